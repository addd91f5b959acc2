// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/Progression.h"
#include "ui/sheet/GuildEditor.h"
#include "ui/sheet/TickDriver.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QProgressBar;
class QTimer;

namespace velmora::game {
class GameSession;
struct NameStyle;
} // namespace velmora::game

namespace velmora::tray {
class TrayIcon;
class TrayTrip;
}

namespace velmora::ui {

class CreationPanel;
class MonotonicClock;
class NameStyleDialog;
class PlainLabel;
class ScreenReaderNotice;

// The character sheet: picture, name, guild, race, class, level, experience
// and its bar, in yellow on black. It runs the game session's tick and its
// save, each at its interval (TimerIntervals.h), and the save at close too; it
// asks for a character while there is none, and hides in the tray when
// minimised. The ticks run through a TickDriver, which the window tells when
// the sheet goes off screen and asks for the ticks due before anything shows
// or stores the state.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // How a save forced from outside the window ended.
    enum class ExitSave { Saved, Failed, NothingLoaded };

    // Builds the sheet, its name style dialog and its tray icon, starts both
    // timers and loads the game of `session`. The ticks fall due on `clock`.
    // The session and the clock must outlive the window.
    MainWindow(game::GameSession &session, MonotonicClock &clock);
    ~MainWindow() override;

    // Brings the window back on screen and to the front, out of the tray if it
    // is there (a second start of the game asks for this).
    void bringToFront();

    // Saves as the close does (the ticks due first), without the error box:
    // for an end that nobody may be watching (a termination signal). Nothing is
    // written before the saved game has been read, or a new character would
    // replace it.
    ExitSave saveBeforeExit() noexcept;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // A label of the sheet as laid out: one row of sheetLabels().
    struct SheetLabel;
    // A value of the sheet: its label, its caption and what of a tick it shows.
    struct SheetValue {
        PlainLabel *label;
        QString caption;
        QString (*shows)(const game::TickResult &);
    };

    static std::vector<SheetLabel> sheetLabels();
    void createSheet();
    void createTrayIcon();
    void createTimers();
    void bindMouse();
    void bindKeyboardCommands();

    // Start-up: load the game, then the picture, then the bar's first step.
    void startUp();
    void showPicture();

    void updateSheetAway();
    void runTicks(std::int64_t count);
    void showRun(const game::TickRun &run);
    void showTrayHint();
    void announceNewLevel();
    void autosave();
    void saveGame();
    game::NameStyle nameStyle() const;
    void applyNameFont(int points);

    void openCreationPanel();
    void focusPanelOpenedAway();
    void confirmCharacter();

    void openNameStyle();
    void renameGuildFromKeyboard();

    // What the keyboard reaches and a screen reader hears of the sheet.
    void makeValuesKeyboardStops();
    void setValuesKeyboardStops(bool reachable);
    void focusSheet();
    void nameValues();
    QString spokenExperience() const;

    game::GameSession &m_session;
    // Stopped while a character is made; no timer while the sheet is away.
    TickDriver m_ticks;
    GuildEditor m_guildEditor;
    bool m_pictureShown = false;
    // The creation panel opened while the window was in the tray or minimised.
    bool m_panelOpenedAway = false;
    // The last run of ticks while the sheet was away: nobody saw it, so the
    // sheet shows it once it is back on screen. On screen the sheet shows each
    // run at once, and the bar holds its own position.
    std::optional<game::TickRun> m_runAway;
    // The level the player last saw or was told of.
    std::int32_t m_levelAnnounced = 0;

    // The sheet's values in the order of sheetLabels(); the labels the window
    // also handles on their own have members of their own.
    std::vector<SheetValue> m_values;
    PlainLabel *m_pictureHint = nullptr;
    PlainLabel *m_picture = nullptr;
    PlainLabel *m_levelValue = nullptr;
    PlainLabel *m_experienceValue = nullptr;
    PlainLabel *m_classValue = nullptr;
    PlainLabel *m_raceValue = nullptr;
    PlainLabel *m_guildValue = nullptr;
    PlainLabel *m_nameLabel = nullptr;
    PlainLabel *m_fieldCaption = nullptr;
    QProgressBar *m_experienceBar = nullptr;
    // Made on first use, as are the dialog and the guild's edit: the level-up
    // notice and the creation panel.
    ScreenReaderNotice *m_levelUpNotice = nullptr;
    CreationPanel *m_creationPanel = nullptr;
    tray::TrayIcon *m_trayIcon = nullptr;
    tray::TrayTrip *m_trayTrip = nullptr;
    QTimer *m_autosaveTimer = nullptr;
    NameStyleDialog *m_nameStyleDialog = nullptr;
};

} // namespace velmora::ui
