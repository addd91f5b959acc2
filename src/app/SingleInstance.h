// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/FileDescriptor.h"
#include "app/RuntimeDirectory.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace velmora::app {

// One game per save folder. Two games in one folder would both rewrite the
// same save files every ten seconds, and the one behind would throw away the
// other's progress. The first game in a folder claims it; a later start finds
// it, asks it to come forward, and ends before it reads or writes anything.
//
// With the user's own runtime folder ($XDG_RUNTIME_DIR, see RuntimeDirectory),
// the claim is a lock on the file "<socketName>.lock" there and the call a
// connection to the socket "<socketName>.socket" beside it: no other user can
// reach either, so nobody else can keep the game from starting, call it
// forward, or let a second one in. The lock dies with its process, so a crashed
// game never blocks the next start; its socket file, left behind, is replaced.
//
// Where there is no such folder, the claim and the call are one socket with an
// abstract name, which leaves no file and vanishes with its process, but which
// any user may take: then the game checks who answers, and starts unguarded
// when it is someone else. A game with the runtime folder listens on the
// abstract name as well, so that starts with and without the folder (a
// terminal, cron, sudo -u) still find each other.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process holds the folder.
        Primary,
        // A game of this user already runs in the folder; it was asked to come forward.
        Secondary,
        // The folder could not be claimed (it cannot be looked at, there are no
        // local sockets, or another user holds the abstract name and there is no
        // runtime folder); the game runs unguarded rather than not at all.
        Unguarded,
    };

    // Claims `folder` or reaches the game that holds it, without ever waiting
    // for another process. Needs a QCoreApplication.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return m_role; }

    // The abstract socket name (without its leading NUL) standing for `folder`:
    // the same for every path that leads to the same directory (symbolic links,
    // "..", a trailing slash, bind mounts), and per user. Empty when the folder
    // cannot be looked at. The files in the runtime folder take their names from it.
    static QString socketNameFor(const QString &folder);
    QString socketName() const { return m_name; }

    // `handler` runs from the event loop when later starts in the folder asked for
    // the game, also for those that came before it was set; starts arriving
    // together run it once.
    void setActivationHandler(std::function<void()> handler);

private:
    enum class Meeting { Listening, OwnGameThere, Unavailable };

    Role claimThroughRuntimeDirectory();
    Meeting meetOnAbstractName();
    void listen(FileDescriptor socket);
    void acceptStarts(int listener);
    void deliverPendingActivation();

    struct Listening {
        FileDescriptor socket;
        // Declared after the socket it watches, so it goes first.
        std::unique_ptr<QSocketNotifier> notifier;
    };

    QString m_name;
    Role m_role = Role::Unguarded;
    std::optional<RuntimeDirectory> m_runtime;
    FileDescriptor m_lock;
    bool m_ownsSocketFile = false;
    std::vector<Listening> m_listeners;
    std::function<void()> m_activationHandler;
    bool m_activationPending = false;
};

} // namespace velmora::app
