#include "app/AbstractSocket.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::app {

namespace {

// Starts arrive one at a time, from the user; a few waiting ones are plenty.
constexpr int ListenBacklog = 16;

struct AbstractAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

// The length covers the name exactly: bytes past it would be part of the name.
std::optional<AbstractAddress> abstractAddress(const QByteArray &name)
{
    AbstractAddress result;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof result.address.sun_path)
        return std::nullopt;
    result.address.sun_family = AF_UNIX;
    result.address.sun_path[0] = '\0';
    std::memcpy(result.address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return result;
}

SocketHandle openStreamSocket()
{
    return SocketHandle(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Anyone may bind any abstract name, so each end checks that the other runs as
// this user: another user's process can neither keep our game from starting
// nor pull its window forward.
bool peerIsThisUser(int descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return false;
    return peer.uid == getuid();
}

} // namespace

SocketHandle::SocketHandle(SocketHandle &&other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

SocketHandle &SocketHandle::operator=(SocketHandle &&other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

SocketHandle::~SocketHandle()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

Listener listenOnAbstractName(const QByteArray &name)
{
    Listener result;
    const auto address = abstractAddress(name);
    if (!address)
        return result;
    SocketHandle socket = openStreamSocket();
    if (!socket.isOpen())
        return result;
    if (bind(socket.descriptor(), reinterpret_cast<const sockaddr *>(&address->address), address->length) != 0) {
        if (errno == EADDRINUSE)
            result.outcome = Listener::Outcome::NameTaken;
        return result;
    }
    if (listen(socket.descriptor(), ListenBacklog) != 0)
        return result;
    result.outcome = Listener::Outcome::Listening;
    result.socket = std::move(socket);
    return result;
}

Knock knockOnAbstractName(const QByteArray &name)
{
    const auto address = abstractAddress(name);
    if (!address)
        return Knock::Failed;
    const SocketHandle socket = openStreamSocket();
    if (!socket.isOpen())
        return Knock::Failed;
    if (connect(socket.descriptor(), reinterpret_cast<const sockaddr *>(&address->address), address->length) == 0)
        return peerIsThisUser(socket.descriptor()) ? Knock::AnsweredByThisUser : Knock::AnsweredByOtherUser;
    switch (errno) {
    case EAGAIN:
    // A local connection is made or refused at once; one still under way
    // means a listener is there.
    case EINPROGRESS:
        return Knock::Busy;
    case ECONNREFUSED:
        return Knock::NobodyListening;
    default:
        return Knock::Failed;
    }
}

bool acceptWaitingKnocksOfThisUser(const SocketHandle &listener)
{
    bool fromThisUser = false;
    for (;;) {
        const SocketHandle knock(accept4(listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (knock.isOpen()) {
            fromThisUser = peerIsThisUser(knock.descriptor()) || fromThisUser;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        return fromThisUser;
    }
}

} // namespace velmora::app
