#pragma once

#include "ScriptedClock.h"
#include "ScriptedRandom.h"
#include "ui/MainWindow.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

// A main window in a fresh working directory, with scripted chance and time;
// the save files read and written as bytes; the window's widgets found by their object
// names, as a person finds them by what they show.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    std::unique_ptr<velmora::ui::MainWindow> makeWindow();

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

    // Shows a window and makes it the active one, as the window system does
    // for the window a person clicks; false when it did not become active.
    static bool showActive(QWidget *window);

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

private:
    QTemporaryDir m_dir;
    QString m_oldDir;
};
