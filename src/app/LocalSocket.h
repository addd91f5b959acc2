// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/FileDescriptor.h"

#include <QByteArray>

#include <optional>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

namespace velmora::app {

// Unix stream sockets that carry one message: the connection itself. Each end
// checks that the other runs as this user.
//
// An address is either a name in Linux's abstract namespace, which is no file,
// is freed as soon as its socket closes (also when the process dies), and which
// anyone may take; or a path, which the permissions of its folder guard and
// which stays behind when its process dies.
class LocalAddress {
public:
    // `name` without its leading NUL. Nothing when it does not fit.
    static std::optional<LocalAddress> abstractName(const QByteArray &name);
    // Nothing when `path` does not fit in sun_path's 108 bytes.
    static std::optional<LocalAddress> path(const QByteArray &path);

    const sockaddr *address() const { return reinterpret_cast<const sockaddr *>(&m_address); }
    socklen_t length() const { return m_length; }

private:
    sockaddr_un m_address{};
    socklen_t m_length = 0;
};

struct Listener {
    enum class Outcome { Listening, AddressTaken, Failed };
    Outcome outcome = Outcome::Failed;
    // Non-blocking; open only when listening.
    FileDescriptor socket;
};

Listener listenOn(const LocalAddress &address);

enum class Knock {
    // A process of this user listens there and now has the connection waiting.
    AnsweredByThisUser,
    // Someone else's process holds the address.
    AnsweredByOtherUser,
    // A listener is there, but its queue of waiting connections is full, so who
    // it is cannot be asked.
    Busy,
    // The address is free or nobody listens on it.
    NobodyListening,
    Failed,
};

// Connects to `address` and hangs up at once. Never waits, so a listener that
// is stopped or stuck cannot hold the caller.
Knock knockOn(const LocalAddress &address);

// Accepts every connection waiting on `listener` and hangs each up; tells
// whether any of them came from a process of this user.
bool acceptWaitingKnocksOfThisUser(const FileDescriptor &listener);

// The user who made the socket that listens on the abstract `name` (without
// its leading NUL), as the kernel's socket table tells it (sock_diag): the
// answer for a listener too busy to be asked itself. Nothing when nobody
// listens there or the kernel does not tell.
std::optional<uid_t> abstractListenerOwner(const QByteArray &name);

} // namespace velmora::app
