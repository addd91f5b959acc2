// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocalSocket.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <unistd.h>

namespace velmora::app {

namespace {

// Starts arrive one at a time, from the user; a few waiting ones are plenty.
constexpr int ListenBacklog = 16;
// The state the kernel gives listening sockets of every family (TCP_LISTEN).
constexpr unsigned ListeningState = 10;

FileDescriptor openStreamSocket()
{
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Anyone may bind any abstract name, so each end checks that the other runs as
// this user: another user's process can neither keep our game from starting
// nor pull its window forward.
bool peerIsThisUser(int descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel recorded these credentials when the peer called listen or connect, so they can
    // still be read after a knocking process has hung up. A failed query counts as another user.
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return false;
    return peer.uid == getuid();
}

} // namespace

std::optional<LocalAddress> LocalAddress::abstractName(const QByteArray &name)
{
    LocalAddress result;
    // The leading NUL takes one of sun_path's 108 bytes, which leaves at most 107 for the name.
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof result.m_address.sun_path)
        return std::nullopt;
    result.m_address.sun_family = AF_UNIX;
    result.m_address.sun_path[0] = '\0';
    // For the name "abc" the address holds NUL, a, b, c, and its length is 2 + 1 + 3 = 6.
    std::memcpy(result.m_address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    // The length covers the name exactly: bytes past it would be part of the name.
    result.m_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return result;
}

std::optional<LocalAddress> LocalAddress::path(const QByteArray &path)
{
    LocalAddress result;
    // With its terminating NUL, which the kernel does not need but tools expect.
    if (path.isEmpty() || path.contains('\0')
        || static_cast<std::size_t>(path.size()) >= sizeof result.m_address.sun_path)
        return std::nullopt;
    result.m_address.sun_family = AF_UNIX;
    // The address starts zeroed, so the byte after the copy is already the terminating NUL that
    // the length counts: "/a/b" gives 2 + 4 + 1 = 7.
    std::memcpy(result.m_address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    result.m_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return result;
}

// The result starts as Failed, so a step that goes wrong can simply return; the local descriptor
// then closes the socket.
Listener listenOn(const LocalAddress &address)
{
    Listener result;
    FileDescriptor socket = openStreamSocket();
    if (!socket.isOpen())
        return result;
    if (bind(socket.descriptor(), address.address(), address.length()) != 0) {
        // errno is still bind's here, because the socket closes only on return. For a path, a
        // socket file left by a dead process gives EADDRINUSE too.
        if (errno == EADDRINUSE)
            result.outcome = Listener::Outcome::AddressTaken;
        return result;
    }
    if (listen(socket.descriptor(), ListenBacklog) != 0)
        return result;
    result.outcome = Listener::Outcome::Listening;
    result.socket = std::move(socket);
    return result;
}

Knock knockOn(const LocalAddress &address)
{
    const FileDescriptor socket = openStreamSocket();
    if (!socket.isOpen())
        return Knock::Failed;
    // The queued connection outlives this side's descriptor, so the listener finds it whenever it
    // next accepts.
    if (connect(socket.descriptor(), address.address(), address.length()) == 0)
        return peerIsThisUser(socket.descriptor()) ? Knock::AnsweredByThisUser : Knock::AnsweredByOtherUser;
    switch (errno) {
    // On a non-blocking Unix socket, connect gives EAGAIN when the listener's backlog is full.
    case EAGAIN:
    // A local connection is made or refused at once; one still under way
    // means a listener is there.
    case EINPROGRESS:
        return Knock::Busy;
    // ECONNREFUSED covers an abstract name nobody listens on and a socket file without a listener;
    // ENOENT means the path does not exist.
    case ECONNREFUSED:
    case ENOENT:
        return Knock::NobodyListening;
    default:
        return Knock::Failed;
    }
}

// Drains the queue until accept4 fails for good, normally with EAGAIN once nothing waits. The
// listener must be non-blocking, or that last call would wait for the next start.
bool acceptWaitingKnocksOfThisUser(const FileDescriptor &listener)
{
    bool fromThisUser = false;
    for (;;) {
        const FileDescriptor knock(accept4(listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (knock.isOpen()) {
            fromThisUser = peerIsThisUser(knock.descriptor()) || fromThisUser;
            continue;
        }
        // Neither error means the queue is empty: a signal interrupted the call, or one waiting
        // connection was dropped.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        return fromThisUser;
    }
}

// Requests a dump of the listening Unix sockets and reads it buffer by buffer until an entry bears
// the wanted name. Reaching the end of the dump, or an error, yields nothing.
std::optional<uid_t> abstractListenerOwner(const QByteArray &name)
{
    const FileDescriptor table(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!table.isOpen())
        return std::nullopt;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    // The mask has one bit per state: 1u << 10 is 1024, listening sockets alone. Accepted sockets
    // carry their listener's name as well and would otherwise match too.
    query.request.udiag_states = 1u << ListeningState;
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(table.descriptor(), &query, sizeof query, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel)
        != static_cast<ssize_t>(sizeof query))
        return std::nullopt;

    // The kernel shows an abstract name with its leading NUL.
    const QByteArray wanted = QByteArray(1, '\0') + name;
    // Aligned because the bytes are read in place as netlink headers.
    alignas(nlmsghdr) std::array<char, 32768> buffer;
    for (;;) {
        const ssize_t received = recv(table.descriptor(), buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return std::nullopt;
        auto left = static_cast<unsigned>(received);
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            // The length check also keeps the subtraction below from wrapping around.
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY
                || message->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
                continue;
            auto *entry = static_cast<unix_diag_msg *>(NLMSG_DATA(message));
            // What follows the fixed part is attributes: a 60-byte message, less 16 for the header
            // and 16 for the entry, leaves 28.
            auto attributesLeft = static_cast<unsigned>(message->nlmsg_len - NLMSG_LENGTH(sizeof *entry));
            bool named = false;
            std::optional<uid_t> owner;
            // Walks all attributes before deciding, so the name and the user id may come in either
            // order.
            for (auto *attribute = reinterpret_cast<rtattr *>(entry + 1); RTA_OK(attribute, attributesLeft);
                 attribute = RTA_NEXT(attribute, attributesLeft)) {
                const auto *payload = static_cast<const char *>(RTA_DATA(attribute));
                const auto size = static_cast<qsizetype>(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == UNIX_DIAG_NAME)
                    named = QByteArray::fromRawData(payload, size) == wanted;
                else if (attribute->rta_type == UNIX_DIAG_UID && size >= qsizetype(sizeof(std::uint32_t))) {
                    std::uint32_t uid = 0;
                    std::memcpy(&uid, payload, sizeof uid);
                    owner = static_cast<uid_t>(uid);
                }
            }
            // A matching entry without a user id returns an empty owner, which callers see as
            // unknown.
            if (named)
                return owner;
        }
    }
}

} // namespace velmora::app
