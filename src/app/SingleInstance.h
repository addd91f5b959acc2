#pragma once

#include "app/AbstractSocket.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmora::app {

// One game per save folder. Two games in one folder would both rewrite the
// same save files every ten seconds, and the one behind would throw away the
// other's progress. The first game in a folder listens on a local socket named
// after the folder; a later start connects to it, which asks that game to come
// forward, and ends before it reads or writes anything.
//
// The socket lives in Linux's abstract namespace, so it leaves no file behind
// and vanishes with its process: a crashed game never blocks the next start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process holds the folder.
        Primary,
        // A game of this user already runs in the folder; it was asked to come forward.
        Secondary,
        // The folder could not be claimed (it cannot be looked at, there are no
        // local sockets, or the name is held by another user); the game runs
        // unguarded rather than not at all.
        Unguarded,
    };

    // Claims `folder` or reaches the game that holds it. Needs a QCoreApplication.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return m_role; }

    // The abstract socket name (without its leading NUL) standing for `folder`:
    // the same for every path that leads to the same directory (symbolic links,
    // "..", a trailing slash, bind mounts), and per user. Empty when the folder
    // cannot be looked at.
    static QString socketNameFor(const QString &folder);
    QString socketName() const { return m_name; }

    // `handler` runs from the event loop when later starts in the folder asked for
    // the game, also for those that came before it was set; starts arriving
    // together run it once.
    void setActivationHandler(std::function<void()> handler);

private:
    enum class Claim { Held, InUse, Failed };

    Claim claim();
    void acceptStarts();
    void deliverPendingActivation();

    QString m_name;
    Role m_role = Role::Unguarded;
    SocketHandle m_listener;
    // Declared after the socket it watches, so it goes first.
    std::unique_ptr<QSocketNotifier> m_listenerNotifier;
    std::function<void()> m_activationHandler;
    bool m_activationPending = false;
};

} // namespace velmora::app
