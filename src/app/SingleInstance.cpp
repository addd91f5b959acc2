#include "app/SingleInstance.h"

#include "app/FolderIdentity.h"

#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

namespace velmora::app {

namespace {

// A game that ends between a failed claim and the call to it leaves the name
// free again: claim once more, a few times, before giving up the guard.
constexpr int ClaimAttempts = 3;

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
    : QObject(parent), m_name(socketNameFor(folder))
{
    if (m_name.isEmpty())
        return;
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        switch (claim()) {
        case Claim::Held:
            m_role = Role::Primary;
            return;
        case Claim::Failed:
            return;
        case Claim::InUse:
            break;
        }
        switch (knockOnAbstractName(m_name.toLatin1())) {
        case Knock::AnsweredByThisUser:
        // Its queue is full of starts that will bring it forward anyway.
        case Knock::Busy:
            m_role = Role::Secondary;
            return;
        case Knock::AnsweredByOtherUser:
        case Knock::Failed:
            return;
        case Knock::NobodyListening:
            break;
        }
    }
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    Listener listener = listenOnAbstractName(m_name.toLatin1());
    switch (listener.outcome) {
    case Listener::Outcome::Listening:
        break;
    case Listener::Outcome::NameTaken:
        return Claim::InUse;
    case Listener::Outcome::Failed:
        return Claim::Failed;
    }
    m_listener = std::move(listener.socket);
    m_listenerNotifier = std::make_unique<QSocketNotifier>(m_listener.descriptor(), QSocketNotifier::Read);
    connect(m_listenerNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptStarts);
    return Claim::Held;
}

void SingleInstance::acceptStarts()
{
    if (acceptWaitingKnocksOfThisUser(m_listener))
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
