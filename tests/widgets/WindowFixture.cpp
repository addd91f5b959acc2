// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include "SaveFileBytes.h"

#include "game/SaveStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <stdexcept>

WindowFixture::WindowFixture()
{
    // Thrown before the directory changes: a constructor that throws gets no destructor call to
    // change it back.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    // Still, whatever the test before did with it.
    clock().hold();
}

WindowFixture::~WindowFixture()
{
    // Runs before the members are destroyed, so the process has left the folder by the time m_dir
    // removes it.
    QDir::setCurrent(m_oldDir);
}

std::unique_ptr<velmora::ui::MainWindow> WindowFixture::makeWindow()
{
    // Sessions are held by pointer, so growth of the vector leaves references given to earlier
    // windows valid.
    m_sessions.push_back(std::make_unique<velmora::game::GameSession>(
        std::make_unique<velmora::game::SaveStore>(m_dir.path(), files), random));
    return std::make_unique<velmora::ui::MainWindow>(*m_sessions.back(), clock());
}

velmora::game::GameSession &WindowFixture::session() const
{
    if (m_sessions.empty())
        throw std::logic_error("no window made yet");
    return *m_sessions.back();
}

void WindowFixture::failWritesOf(const char *name, int error)
{
    // The new file is made and then refused its place: the old one stays.
    files->renameFailOnto = name;
    files->renameErrno = error;
}

void WindowFixture::repairFiles()
{
    files->clearFaults();
}

QWidget *WindowFixture::panel(QWidget *window)
{
    return sheet(window, "CreationPanel");
}

QWidget *WindowFixture::dialog(QWidget *window)
{
    return sheet(window, "Form2");
}

const velmora::ui::ErrorBox &WindowFixture::errorBox(QWidget *window)
{
    const velmora::ui::ErrorBox *box = velmora::ui::ErrorBox::of(window);
    if (!box)
        throw std::logic_error("the window has no error box");
    return *box;
}

bool WindowFixture::showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

bool WindowFixture::waitActive(QWidget *window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

bool WindowFixture::makeActive(QWidget *window)
{
    QApplication::setActiveWindow(window);
    return waitActive(window);
}

void WindowFixture::writeSavedCharacter(const QByteArray &guild)
{
    write(QStringLiteral("Save.vn"), numbers({3, 9, 3, 6, 5, 9, 4, 25, 100, 1, 2, 3, 10}));
    write(QStringLiteral("Save.vt"), texts({"Hero", "Monk", "Orc", guild}));
}

QTimer *WindowFixture::tickTimer(QWidget *window)
{
    return sheet<QTimer>(window, "killingTimer");
}

QLineEdit *WindowFixture::guildEdit(QWidget *window)
{
    return sheet<QLineEdit>(window, "Edit3");
}

// Emits the signal by name, so the timer need not be running or due; a lookup that found nothing
// throws here.
void WindowFixture::fire(QTimer *timer)
{
    if (!timer || !QMetaObject::invokeMethod(timer, "timeout"))
        throw std::runtime_error("no such timer");
}

void WindowFixture::tick(QWidget *window)
{
    clock().advance(std::chrono::seconds(1));
    fire(tickTimer(window));
}

// Time carries over between fixtures: after three ticks in one test, the next starts three seconds
// on.
velmora::testing::ScriptedClock &WindowFixture::clock()
{
    static velmora::testing::ScriptedClock shared;
    return shared;
}

void WindowFixture::autosave(QWidget *window)
{
    fire(sheet<QTimer>(window, "Timer1"));
}

namespace {
QByteArray toQByteArray(const velmora::testing::Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}
velmora::testing::Bytes toBytes(const QByteArray &bytes)
{
    return velmora::testing::Bytes(bytes.begin(), bytes.end());
}
} // namespace

QByteArray WindowFixture::numbers(const std::vector<std::int32_t> &values)
{
    return toQByteArray(velmora::testing::numbersFile(values));
}

QByteArray WindowFixture::texts(const std::vector<QByteArray> &records)
{
    std::vector<std::string> texts;
    for (const QByteArray &r : records)
        texts.push_back(r.toStdString());
    return toQByteArray(velmora::testing::textsFile(texts));
}

// The index must not be negative, as the cast would turn it into a huge one.
std::int32_t WindowFixture::numberAt(const QByteArray &file, int index)
{
    return velmora::testing::numberAt(toBytes(file), std::size_t(index));
}

QByteArray WindowFixture::textAt(const QByteArray &file, int index)
{
    return QByteArray::fromStdString(velmora::testing::textAt(toBytes(file), std::size_t(index)));
}

// A file that cannot be opened reads as empty.
QByteArray WindowFixture::read(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Bypasses the scripted file system, so failWritesOf() has no effect here.
void WindowFixture::write(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
}
