#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace velmora::app {

namespace {

// How long a later start waits to reach the running game. A local connection is
// made at once, even while that game is busy; the wait only matters when its
// queue of unanswered connections is full.
constexpr int ConnectTimeoutMs = 2000;
// A game that ends between a failed claim and the call to it leaves the name
// free again: claim once more, a few times, before giving up the guard.
constexpr int ClaimAttempts = 3;

QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

// Anyone may bind any abstract name, so each end checks that the other runs as
// this user: another user's process can neither stop our game from starting
// nor pull its window forward.
bool peerIsThisUser(qintptr descriptor)
{
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
        || length != sizeof peer)
        return false;
    return peer.uid == getuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

} // namespace

QString SingleInstance::serverNameFor(const QString &folder)
{
    const QByteArray digest =
        QCryptographicHash::hash(canonicalFolder(folder).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("velmora-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest.left(32)));
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), Name(serverNameFor(folder))
{
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        switch (claim()) {
        case Claim::Held:
            Mode = Role::Primary;
            return;
        case Claim::Failed:
            Mode = Role::Unguarded;
            return;
        case Claim::InUse:
            break;
        }
        switch (reachHolder()) {
        case Holder::Ours:
        case Holder::Busy:
            Mode = Role::Secondary;
            return;
        case Holder::Stranger:
            Mode = Role::Unguarded;
            return;
        case Holder::Gone:
            break;
        }
    }
    Mode = Role::Unguarded;
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (server->listen(Name)) {
        Server = server;
        connect(Server, &QLocalServer::newConnection, this, &SingleInstance::acceptStarts);
        return Claim::Held;
    }
    const bool inUse = server->serverError() == QAbstractSocket::AddressInUseError;
    delete server;
    return inUse ? Claim::InUse : Claim::Failed;
}

SingleInstance::Holder SingleInstance::reachHolder()
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(Name);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Holder::Busy : Holder::Gone;
    // The connection itself is the request; nothing is sent.
    const bool ours = peerIsThisUser(socket.socketDescriptor());
    socket.abort();
    return ours ? Holder::Ours : Holder::Stranger;
}

void SingleInstance::acceptStarts()
{
    while (QLocalSocket *start = Server->nextPendingConnection()) {
        if (peerIsThisUser(start->socketDescriptor()))
            Pending = true;
        start->abort();
        start->deleteLater();
    }
    deliverPending();
}

void SingleInstance::setActivationHandler(std::function<void()> handler)
{
    Handler = std::move(handler);
    if (Pending)
        QTimer::singleShot(0, this, &SingleInstance::deliverPending);
}

void SingleInstance::deliverPending()
{
    if (!Pending || !Handler)
        return;
    Pending = false;
    Handler();
}

} // namespace velmora::app
