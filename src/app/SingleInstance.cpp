// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "app/FolderIdentity.h"
#include "app/LocalSocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

namespace velmora::app {

namespace {

// A game that ends between a failed claim and the call to it leaves the name
// free again: claim once more, a few times, before giving up the guard.
constexpr int ClaimAttempts = 3;

QByteArray lockFileName(const QString &name)
{
    return name.toLatin1() + ".lock";
}

QByteArray socketFileName(const QString &name)
{
    return name.toLatin1() + ".socket";
}

} // namespace

QString SingleInstance::socketNameFor(const QString &folder)
{
    const auto identity = identifyFolder(folder);
    if (!identity)
        return {};
    return QStringLiteral("velmora-%1-%2-%3")
        .arg(getuid())
        .arg(identity->device, 0, 16)
        .arg(identity->inode, 0, 16);
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), m_name(socketNameFor(folder)), m_runtime(RuntimeDirectory::open())
{
    if (m_name.isEmpty())
        return;
    if (m_runtime) {
        m_role = claimThroughRuntimeDirectory();
        if (m_runtime)
            return;
    }
    switch (meetOnAbstractName()) {
    case Meeting::Listening:
        m_role = Role::Primary;
        break;
    case Meeting::OwnGameThere:
        m_role = Role::Secondary;
        break;
    case Meeting::Unavailable:
        m_role = Role::Unguarded;
        break;
    }
}

SingleInstance::~SingleInstance()
{
    // Still holding the lock, so no later game has put its own socket there yet.
    if (m_ownsSocketFile)
        m_runtime->remove(socketFileName(m_name));
}

// Forgets the runtime folder when its lock cannot be used at all, so that the
// abstract name alone guards the folder.
SingleInstance::Role SingleInstance::claimThroughRuntimeDirectory()
{
    RuntimeDirectory::LockResult lock = m_runtime->lock(lockFileName(m_name));
    const auto socketAddress = LocalAddress::path(m_runtime->pathThroughDescriptor(socketFileName(m_name)));
    switch (lock.outcome) {
    case RuntimeDirectory::Lock::Failed:
        m_runtime.reset();
        return Role::Unguarded;
    case RuntimeDirectory::Lock::HeldElsewhere:
        // Only this user's processes can hold it. One that is stopped, or still
        // starting, may not take the call; it is there all the same.
        if (socketAddress)
            knockOn(*socketAddress);
        return Role::Secondary;
    case RuntimeDirectory::Lock::Taken:
        break;
    }
    m_lock = std::move(lock.file);

    // A game of this user started without this runtime folder holds the
    // abstract name: it has the folder.
    switch (meetOnAbstractName()) {
    case Meeting::OwnGameThere:
        m_lock.reset();
        return Role::Secondary;
    case Meeting::Listening:
    case Meeting::Unavailable:
        break;
    }
    if (socketAddress) {
        // What is there was left by a game that died: a live one holds the lock.
        m_runtime->remove(socketFileName(m_name));
        Listener listener = listenOn(*socketAddress);
        if (listener.outcome == Listener::Outcome::Listening) {
            m_ownsSocketFile = true;
            listen(std::move(listener.socket));
        }
    }
    return Role::Primary;
}

SingleInstance::Meeting SingleInstance::meetOnAbstractName()
{
    const QByteArray name = m_name.toLatin1();
    const auto address = LocalAddress::abstractName(name);
    if (!address)
        return Meeting::Unavailable;
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        Listener listener = listenOn(*address);
        switch (listener.outcome) {
        case Listener::Outcome::Listening:
            listen(std::move(listener.socket));
            return Meeting::Listening;
        case Listener::Outcome::Failed:
            return Meeting::Unavailable;
        case Listener::Outcome::AddressTaken:
            break;
        }
        switch (knockOn(*address)) {
        case Knock::AnsweredByThisUser:
            return Meeting::OwnGameThere;
        case Knock::Busy:
            // A full queue may be a stopped game of ours, its queue full of starts
            // that will bring it forward anyway, or someone else's socket filled
            // on purpose; the kernel tells which.
            return abstractListenerOwner(name) == getuid() ? Meeting::OwnGameThere : Meeting::Unavailable;
        case Knock::AnsweredByOtherUser:
        case Knock::Failed:
            return Meeting::Unavailable;
        case Knock::NobodyListening:
            break;
        }
    }
    return Meeting::Unavailable;
}

void SingleInstance::listen(FileDescriptor socket)
{
    const int descriptor = socket.descriptor();
    auto notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this, descriptor] { acceptStarts(descriptor); });
    m_listeners.push_back({std::move(socket), std::move(notifier)});
}

void SingleInstance::acceptStarts(int listener)
{
    for (const Listening &listening : m_listeners)
        if (listening.socket.descriptor() == listener && acceptWaitingKnocksOfThisUser(listening.socket))
            m_activationPending = true;
    deliverPendingActivation();
}

void SingleInstance::setActivationHandler(std::function<void()> handler)
{
    m_activationHandler = std::move(handler);
    if (m_activationPending)
        QTimer::singleShot(0, this, &SingleInstance::deliverPendingActivation);
}

void SingleInstance::deliverPendingActivation()
{
    if (!m_activationPending || !m_activationHandler)
        return;
    m_activationPending = false;
    m_activationHandler();
}

} // namespace velmora::app
