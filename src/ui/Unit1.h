#pragma once

#include "game/CharacterState.h"
#include "game/Progression.h"
#include "game/SaveStore.h"
#include "game/SeededRandom.h"
#include "TLabel.h"

#include <QIcon>
#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TTrayIcon;

namespace velmora::ui {

using namespace velmora::game;

class TForm2;

// The game's icon, drawn at every size the desktop asks for.
QIcon applicationIcon();

// The main window: the character sheet, the creation panel below it, and the
// game state for the whole run. Handlers keep the names of the events they serve.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Client sizes of the window in play and while a character is created.
    static constexpr QSize PlayClientSize{341, 171};
    static constexpr QSize CreationClientSize{479, 351};

    // Creates the controls and the timers, then runs FormCreate. The random
    // source is the program's seeded engine unless a test passes its own.
    explicit TForm1(RandomSource *random = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    void setDialog(TForm2 *dialog) { Form2 = dialog; }

    // Game state of the window's module.
    CharacterState State;
    PendingStep Pending;
    bool NewGame = false;
    bool DraggingName = false;

    // Controls, in creation order.
    TLabel *Label1 = nullptr;
    TLabel *Image1 = nullptr;
    TLabel *lblLevel = nullptr;
    TLabel *Label6 = nullptr;
    TLabel *Label4 = nullptr;
    TLabel *Label7 = nullptr;
    TLabel *Label9 = nullptr;
    TLabel *Label11 = nullptr;
    TLabel *Label12 = nullptr;
    TLabel *Label13 = nullptr;
    TLabel *Label14 = nullptr;
    TLabel *Label15 = nullptr;
    TLabel *lblName = nullptr;
    TLabel *lblSkaz = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QTimer *killingTimer = nullptr;
    TTrayIcon *TrayIcon1 = nullptr;
    QTimer *Timer1 = nullptr;

    // Handlers.
    void FormCreate();
    void killingTimerTimer();
    void Timer1Timer();
    void FormClose();
    void Button1Click();
    void FormDblClick();
    void lblNameDblClick();
    void Label4DblClick();
    void Edit3KeyDown(int key);

    void lblLevelMouseEnter();
    void Label6MouseEnter();
    void Label4MouseEnter();
    void Label9MouseEnter();
    void Label11MouseEnter();
    void lblNameMouseEnter();
    void lblLevelMouseLeave();
    void Label6MouseLeave();
    void Label4MouseLeave();
    void Label9MouseLeave();
    void Label11MouseLeave();
    void lblNameMouseLeave();
    void lblNameMouseDown();
    void lblNameMouseMove(double x);
    void lblNameMouseUp();

    // Save files.
    void LoadGame();
    void SaveGame();
    void CaptureNameAppearance();
    void WriteNumbersFile();
    void WriteTextsFile();

    // Brings the window back on screen and to the front, out of the tray if it
    // is there (a second start of the game asks for this).
    void bringToFront();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void bindEvents();
    void loadPicture();
    void setClientSize(QSize size);
    void setCreationPanelShown(bool shown);
    void applyNameFont(int points);
    void showCaption(const QString &text, QPoint at);
    void showCaptionOver(TLabel *value, const QString &text);
    void hideCaption();

    std::unique_ptr<SaveStore> Store;
    SeededRandom OwnRandom;
    RandomSource *Random = nullptr;
    TForm2 *Form2 = nullptr;
    bool PictureLoaded = false;
};

} // namespace velmora::ui
