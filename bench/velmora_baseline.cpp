// SPDX-License-Identifier: GPL-3.0-or-later
// The floors the game's desktop costs are measured against: the smallest Qt
// Widgets program that shows one window of the sheet's size with one label and
// waits.
//
//   (no option)   the label keeps a fixed size: its text is first measured at
//                 its first paint, after the window is mapped.
//   --fit         the label is in the sheet's value font (Arial, else
//                 Liberation Sans, 13 px bold) on the sheet's black background
//                 and sized to its text before the window is shown, as the
//                 game's auto-sized labels are: the font system's first use
//                 (font database, matching, a font engine) comes before the
//                 map, as in the game. The floor of the game's start-up and
//                 memory.
//   --tick        changes the label's text once a second, with the game's kind
//                 of timer (a 1000 ms QTimer of the default type).
//   --tick-save   as --tick, and every ten seconds, on a Qt::VeryCoarseTimer as
//                 the game's autosave, durably replaces a 52-byte file in the
//                 working directory: write a temporary file, fsync it, rename
//                 it over the old one. The floor of the game's wake-ups shown.
//   --save        the save of --tick-save alone, without the tick: the floor of
//                 the game's wake-ups in the tray, where nothing is seen to
//                 tick.
//
// With VELMORA_PHASES set it prints the game's start-up marks (main, after
// QApplication, after the window is built, after show), for the phase table.

#include "ui/common/StartupPhases.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char *SaveName = "Save.vn";
constexpr const char *TemporaryName = "Save.vn.tmp";

// What any durable replacement of a small file must do, and no more.
void replaceFile(unsigned count)
{
    std::array<char, 52> bytes{};
    std::snprintf(bytes.data(), bytes.size(), "%u", count);
    const int fd = ::open(TemporaryName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(TemporaryName);
        return;
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced || ::rename(TemporaryName, SaveName) != 0)
        std::perror(SaveName);
}

} // namespace

int main(int argc, char *argv[])
{
    bool ticking = false;
    bool saving = false;
    bool fit = false;
    for (int i = 1; i < argc; ++i) {
        const bool tickSave = std::strcmp(argv[i], "--tick-save") == 0;
        saving = saving || tickSave || std::strcmp(argv[i], "--save") == 0;
        ticking = ticking || tickSave || std::strcmp(argv[i], "--tick") == 0;
        fit = fit || std::strcmp(argv[i], "--fit") == 0;
    }

    velmora::ui::markPhase("main");
    QApplication app(argc, argv);
    velmora::ui::markPhase("QApplication");
    QWidget window;
    window.setWindowTitle(QStringLiteral("velmora_baseline"));
    // The size of the game's sheet, so that both repaint and map the same area.
    window.setFixedSize(341, 171);
    QLabel label(QStringLiteral("0"), &window);
    label.setGeometry(112, 120, 225, 16);
    if (fit) {
        QPalette p = window.palette();
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
        window.setPalette(p);
        window.setAutoFillBackground(true);
        // The font the game's value labels are made with.
        QFont font;
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        font.setPixelSize(13);
        font.setWeight(QFont::Bold);
        font.setStyleStrategy(QFont::PreferAntialias);
        label.setFont(font);
        label.setText(QStringLiteral("Character Name"));
        label.adjustSize();
    }

    QTimer tickTimer;
    QTimer saveTimer;
    unsigned count = 0;
    unsigned saves = 0;
    if (ticking) {
        tickTimer.setInterval(1000);
        QObject::connect(&tickTimer, &QTimer::timeout, &label, [&] { label.setText(QString::number(++count)); });
        tickTimer.start();
    }
    if (saving) {
        saveTimer.setInterval(10000);
        saveTimer.setTimerType(Qt::VeryCoarseTimer);
        // New bytes at every save, as the game's progress makes them.
        QObject::connect(&saveTimer, &QTimer::timeout, [&] { replaceFile(ticking ? count : ++saves); });
        saveTimer.start();
    }
    velmora::ui::markPhase("window built");

    window.show();
    velmora::ui::markPhase("show");
    return app.exec();
}
