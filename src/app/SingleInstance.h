#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace velmora::app {

// One game per save folder. Two games in one folder would both rewrite the
// same save files every ten seconds, and the one behind would throw away the
// other's progress. The first game in a folder holds a local socket named
// after the folder; a later start finds it there, asks that game to come
// forward and ends before it reads or writes anything.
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
        // The folder could not be claimed (no local sockets, or the name is held by
        // another user); the game runs unguarded rather than not at all.
        Unguarded,
    };

    // Claims `folder` or reaches the game that holds it. Needs a QCoreApplication.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return Mode; }

    // The socket name standing for `folder`: the same for every path that leads to
    // the same directory (symbolic links, "..", a trailing slash), and per user.
    static QString serverNameFor(const QString &folder);
    QString serverName() const { return Name; }

    // `handler` runs from the event loop when later starts in the folder asked for
    // the game, also for those that came before it was set; starts arriving
    // together run it once.
    void setActivationHandler(std::function<void()> handler);

private:
    enum class Claim { Held, InUse, Failed };
    enum class Holder { Ours, Stranger, Busy, Gone };

    Claim claim();
    Holder reachHolder();
    void acceptStarts();
    void deliverPending();

    QString Name;
    Role Mode = Role::Unguarded;
    QLocalServer *Server = nullptr;
    std::function<void()> Handler;
    bool Pending = false;
};

} // namespace velmora::app
