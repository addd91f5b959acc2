// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FaultyFileSystem.h"
#include "ScriptedClock.h"
#include "ScriptedRandom.h"

#include "game/GameSession.h"
#include "ui/common/ErrorBox.h"
#include "ui/sheet/MainWindow.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QLineEdit;
class QTimer;

// A main window on the game of a fresh folder, which is also the working
// directory, built as the program builds it but with scripted chance and time
// and a file system whose faults a test switches on; the save files read and
// written as bytes; the window's widgets found by their object names, as a
// person finds them by what they show.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // A window on a new session of the folder: the files as they are now are
    // loaded. Windows go before their fixture.
    std::unique_ptr<velmora::ui::MainWindow> makeWindow();
    // The session of the window made last.
    velmora::game::GameSession &session() const;

    // Makes every write of the save file `name` ("Save.vn" or "Save.vt") fail
    // with `error`, the file left as it was, until repairFiles().
    void failWritesOf(const char *name, int error = EACCES);
    void repairFiles();

    // A widget of the sheet itself (not of the creation panel or the dialog,
    // which have names of their own: "Label1" and "Button1" are in both windows).
    template <class T = QWidget>
    static T *sheet(QWidget *window, const char *name)
    {
        return window->findChild<T *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }
    // The creation panel (none until a character is asked for) and its controls.
    static QWidget *panel(QWidget *window);
    template <class T = QWidget>
    static T *panelControl(QWidget *window, const char *name)
    {
        QWidget *p = panel(window);
        return p ? p->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    // The name style dialog (none until it is first opened) and its controls.
    static QWidget *dialog(QWidget *window);
    template <class T = QWidget>
    static T *dialogControl(QWidget *window, const char *name)
    {
        QWidget *d = dialog(window);
        return d ? d->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // The window's error box; a window without one fails the test.
    static const velmora::ui::ErrorBox &errorBox(QWidget *window);

    // Shows a window and makes it the active one, as the window system does
    // for the window a person clicks; false when it did not become active.
    static bool showActive(QWidget *window);
    // Waits until `window` is active as the widgets see it, not only as the
    // platform window does; false when it did not become so.
    static bool waitActive(QWidget *window);
    // Makes a shown window the active one, then waits as waitActive() does.
    static bool makeActive(QWidget *window);

    // A character saved in the folder, so that a window opens in play: level
    // 3, 4 of 25 experience, "Hero", a "Monk" "Orc" of `guild`.
    static void writeSavedCharacter(const QByteArray &guild);
    // The sheet's one-second tick timer and its guild edit (none until the
    // guild is first renamed on the sheet).
    static QTimer *tickTimer(QWidget *window);
    static QLineEdit *guildEdit(QWidget *window);

    // Runs the handler of a timer's event, as when it fires.
    static void fire(QTimer *timer);
    // One second of the game: the clock moves on a second and the progression
    // timer fires.
    static void tick(QWidget *window);
    // The clock the windows count their ticks on. One for the test process,
    // as the working directory is, so that the static helpers can move it;
    // each window counts from the time it was made.
    static velmora::testing::ScriptedClock &clock();
    // The autosave timer fires.
    static void autosave(QWidget *window);

    static QByteArray numbers(const std::vector<std::int32_t> &values);
    static QByteArray texts(const std::vector<QByteArray> &records);
    static std::int32_t numberAt(const QByteArray &file, int index);
    static QByteArray textAt(const QByteArray &file, int index);

    static QByteArray read(const QString &name);
    static void write(const QString &name, const QByteArray &bytes);

    velmora::testing::ScriptedRandom random;
    // What every session of the fixture reads and writes through.
    const std::shared_ptr<velmora::testing::FaultyFileSystem> files =
        std::make_shared<velmora::testing::FaultyFileSystem>();

private:
    QTemporaryDir m_dir;
    QString m_oldDir;
    // Kept to the fixture's end, as the program keeps its session beyond its window.
    std::vector<std::unique_ptr<velmora::game::GameSession>> m_sessions;
};
