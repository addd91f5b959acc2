// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/FileDescriptor.h"

#include <QByteArray>

#include <optional>

namespace velmora::app {

// The user's own runtime folder, $XDG_RUNTIME_DIR: a folder of this user that
// nobody else may enter, so what lies in it no other user can have put there,
// lock, or reach. Everything in it is reached through the folder opened once,
// never by its path again.
class RuntimeDirectory {
public:
    // Nothing when XDG_RUNTIME_DIR is unset or relative, or names no folder of
    // this user with mode 0700 reached without a symbolic link at its end: it is
    // unset under sudo, cron and many CI runners, and often still the other
    // user's after su.
    static std::optional<RuntimeDirectory> open();

    enum class Lock { Taken, HeldElsewhere, Failed };
    struct LockResult {
        Lock outcome = Lock::Failed;
        // Open while taken; the lock goes when it closes, also when the process dies.
        FileDescriptor file;
    };
    // Takes the lock (flock) on the regular file `name` in the folder, making it
    // if need be, without waiting.
    LockResult lock(const QByteArray &name) const;

    // A path to `name` in the folder through /proc/self/fd: short enough for a
    // socket address however long the folder's own path is, and it leads to the
    // folder that was checked.
    QByteArray pathThroughDescriptor(const QByteArray &name) const;

    // Removes `name` from the folder; gone already is fine.
    void remove(const QByteArray &name) const;

private:
    explicit RuntimeDirectory(FileDescriptor folder) : m_folder(std::move(folder)) {}

    FileDescriptor m_folder;
};

} // namespace velmora::app
