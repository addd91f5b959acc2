// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace velmora::app {

// What the command line asks for. Only Play opens a window or touches a save;
// the others are answered before the application object exists, so they need
// no display.
enum class CommandLineRequest { Play, Help, Version, Error };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::Play;
    // The help or the version for standard output, or the error for standard
    // error; empty for Play.
    QString text;
};

// The exit status for a command line that was not understood, as getopt's
// programs give.
inline constexpr int UsageErrorStatus = 2;

// Reads the arguments (the program's name first, as main gets them).
CommandLine readCommandLine(const QStringList &arguments);

// Whether the game can open its window: a display for the platform Qt will
// use. `platforms` is QT_QPA_PLATFORM (Qt tries its entries in turn); a
// platform other than X11 or Wayland (offscreen, vnc, eglfs) is the caller's
// own choice and needs neither display.
bool graphicalSessionAvailable(const QString &platforms, const QString &x11Display, const QString &waylandDisplay);

// The one line saying that the game needs a graphical session.
QString noGraphicalSessionMessage();

} // namespace velmora::app
