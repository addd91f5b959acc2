#pragma once

#include <QByteArray>

namespace velmora::app {

// Unix stream sockets in Linux's abstract namespace: a name there is no file,
// so nothing is left behind, and it is freed as soon as its socket closes,
// also when the process dies.

// A socket descriptor, closed with its owner.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int descriptor) : m_descriptor(descriptor) {}
    SocketHandle(SocketHandle &&other) noexcept;
    SocketHandle &operator=(SocketHandle &&other) noexcept;
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;
    ~SocketHandle();

    int descriptor() const { return m_descriptor; }
    bool isOpen() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

struct Listener {
    enum class Outcome { Listening, NameTaken, Failed };
    Outcome outcome = Outcome::Failed;
    // Non-blocking; open only when listening.
    SocketHandle socket;
};

// Binds `name` (without the leading NUL) and listens on it.
Listener listenOnAbstractName(const QByteArray &name);

enum class Knock {
    // A process of this user listens there and now has the connection waiting.
    AnsweredByThisUser,
    // Someone else's process holds the name.
    AnsweredByOtherUser,
    // A listener is there, but its queue of waiting connections is full.
    Busy,
    // The name is free or nobody listens on it.
    NobodyListening,
    Failed,
};

// Connects to `name` and hangs up at once: the connection is the whole message.
// Never waits, so a listener that is stopped or stuck cannot hold the caller.
Knock knockOnAbstractName(const QByteArray &name);

// Accepts every connection waiting on `listener` and hangs each up; tells
// whether any of them came from a process of this user.
bool acceptWaitingKnocksOfThisUser(const SocketHandle &listener);

} // namespace velmora::app
