// SPDX-License-Identifier: GPL-3.0-or-later
// The guard that keeps one game per save folder: in one process, across
// processes, through other paths to the folder (bind mounts too), after a
// holder dies or while it is stopped, and against other users' processes.
// Every case runs twice: with a private runtime folder in XDG_RUNTIME_DIR, as a
// desktop session has, and without one, as under sudo, cron or ctest.

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using velmora::app::SingleInstance;
using SocketHandle = velmora::app::FileDescriptor;
using Role = SingleInstance::Role;

Q_DECLARE_METATYPE(Role)

namespace {

constexpr int ProcessTimeoutMs = 10000;
constexpr uid_t Nobody = 65534;
// More than any listener's queue of waiting connections needs.
constexpr int MaxQueuedKnocks = 4096;

const char *roleName(Role role)
{
    switch (role) {
    case Role::Primary:
        return "primary";
    case Role::Secondary:
        return "secondary";
    case Role::Unguarded:
        return "unguarded";
    }
    return "?";
}

// Plain sockets, as any process may use them: on an abstract name, or on a
// path when the address begins with '/'. They are written apart from the
// game's, and the kernel's table of listeners (listeningAbstractNames) and the
// runtime folder's files show that both use the same addresses.

struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

SocketAddress socketAddressOf(const QString &name)
{
    const QByteArray bytes = QFile::encodeName(name);
    const bool path = bytes.startsWith('/');
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    Q_ASSERT(static_cast<std::size_t>(bytes.size()) < sizeof result.address.sun_path);
    std::memcpy(result.address.sun_path + (path ? 0 : 1), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (path ? 0 : 1) + bytes.size());
    return result;
}

// A connection to `name`, made or refused at once; errno tells why not.
SocketHandle connectTo(const QString &name)
{
    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
    const SocketAddress address = socketAddressOf(name);
    if (socket.isOpen()
        && ::connect(socket.descriptor(), reinterpret_cast<const sockaddr *>(&address.address), address.length) != 0)
        return {};
    return socket;
}

// Connects to `name` until its listener's queue is full; the connections stay
// open while the result lives. Empty when not even one was made.
std::vector<SocketHandle> fillQueue(const QString &name)
{
    std::vector<SocketHandle> waiting;
    while (static_cast<int>(waiting.size()) < MaxQueuedKnocks) {
        SocketHandle knocked = connectTo(name);
        if (!knocked.isOpen())
            break;
        waiting.push_back(std::move(knocked));
    }
    if (errno != EAGAIN)
        waiting.clear();
    return waiting;
}

// The abstract names that sockets listen on, each with its leading '@', as the
// kernel shows them (any NUL inside or after a name shows as '@' too).
QSet<QString> listeningAbstractNames()
{
    constexpr unsigned Listening = 0x10000; // __SO_ACCEPTCON
    QSet<QString> names;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    table.readLine(); // column titles
    while (!table.atEnd()) {
        const QStringList fields = QString::fromLatin1(table.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 8 || !fields[7].startsWith(QLatin1Char('@')))
            continue;
        bool ok = false;
        const unsigned flags = fields[3].toUInt(&ok, 16);
        if (ok && (flags & Listening))
            names.insert(fields[7].trimmed());
    }
    return names;
}

// Helper modes of this binary, each run as a process of its own.

// Holds `folder` as a running game does: prints its role, then "activated"
// whenever a later start calls it.
int hold(const QString &folder)
{
    SingleInstance guard(folder);
    QTextStream out(stdout);
    out << roleName(guard.role()) << Qt::endl;
    guard.setActivationHandler([&out] { out << "activated" << Qt::endl; });
    return QCoreApplication::exec();
}

// Starts as a game does and prints the role it got.
int start(const QString &folder)
{
    SingleInstance guard(folder);
    QTextStream(stdout) << roleName(guard.role()) << Qt::endl;
    return 0;
}

// Takes `name` without the guard, as any process may: "bound" only binds it,
// "listening" listens on it too, "full" listens with the shortest queue there
// is and fills it itself, so that nobody else's connection gets in.
int squat(const QString &name, const QString &how)
{
    const SocketHandle server(::socket(AF_UNIX, SOCK_STREAM, 0));
    const SocketAddress address = socketAddressOf(name);
    bool ready = server.isOpen()
                 && bind(server.descriptor(), reinterpret_cast<const sockaddr *>(&address.address), address.length) == 0;
    std::vector<SocketHandle> waiting;
    if (how == QLatin1String("listening"))
        ready = ready && listen(server.descriptor(), 16) == 0;
    if (how == QLatin1String("full")) {
        ready = ready && listen(server.descriptor(), 0) == 0;
        waiting = fillQueue(name);
        ready = ready && !waiting.empty();
    }
    QTextStream(stdout) << (ready ? "ready" : "failed") << Qt::endl;
    return QCoreApplication::exec();
}

// Connects to `name` (an abstract name, or a path) once, as a later start does.
int knock(const QString &name)
{
    return connectTo(name).isOpen() ? 0 : 1;
}

// In a mount namespace of its own, binds `folder` onto `mountPoint`, then starts
// through the mount point; prints the name it finds there and its role, or
// "unpermitted: " and why it could not mount.
int startThroughBindMount(const QString &folder, const QString &mountPoint)
{
    QTextStream out(stdout);
    const auto refuse = [&out](const char *why) {
        out << "unpermitted: " << why << " (" << std::strerror(errno) << ")" << Qt::endl;
        return 0;
    };
    if (unshare(CLONE_NEWNS) != 0)
        return refuse("no mount namespace of its own");
    // Private first, so the bind mount stays in this namespace and dies with it.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return refuse(errno == EINVAL ? "/ is not a mount point (a chroot?), so a bind mount could not be kept private"
                                      : "/ cannot be made private to the test");
    if (mount(QFile::encodeName(folder).constData(), QFile::encodeName(mountPoint).constData(), nullptr, MS_BIND,
              nullptr)
        != 0)
        return refuse("the folder cannot be bind-mounted");
    out << SingleInstance::socketNameFor(mountPoint) << Qt::endl;
    return start(mountPoint);
}

// The other user may not reach this build tree (a clone in a private folder),
// so that user runs a copy of this program from a folder anyone can enter.
QString programForNobody()
{
    static QTemporaryDir dir;
    static QString program;
    if (program.isEmpty() && dir.isValid()) {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        const QString copy = dir.filePath(QStringLiteral("test_single_instance"));
        if (QFile::copy(QCoreApplication::applicationFilePath(), copy)) {
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
            program = copy;
        }
    }
    return program;
}

enum class User { This, Nobody };
enum class RuntimeFolder { AsThisProcess, None };

// A helper still running at the end of its test is killed and reaped.
struct HelperEnd {
    void operator()(QProcess *process) const
    {
        process->kill();
        process->waitForFinished(ProcessTimeoutMs);
        delete process;
    }
};
using Helper = std::unique_ptr<QProcess, HelperEnd>;

// Starts this binary in a helper mode, as this user or as nobody, with this
// process's environment or without its runtime folder.
Helper helper(const QString &mode, const QStringList &arguments, User user = User::This,
              RuntimeFolder runtime = RuntimeFolder::AsThisProcess)
{
    Helper process(new QProcess);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (runtime == RuntimeFolder::None) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process->setProcessEnvironment(environment);
    }
    if (user == User::Nobody)
        process->setChildProcessModifier([] {
            if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
                _exit(99);
        });
    process->start(user == User::Nobody ? programForNobody() : QCoreApplication::applicationFilePath(),
                   QStringList{mode} + arguments);
    return process;
}

QString readLine(QProcess &process)
{
    while (!process.canReadLine())
        if (!process.waitForReadyRead(ProcessTimeoutMs))
            return QStringLiteral("<no line; exit code %1>").arg(process.exitCode());
    return QString::fromUtf8(process.readLine()).trimmed();
}

QString abstractAddressShown(const QString &name)
{
    return QLatin1Char('@') + name;
}

// A runtime folder as a session has it: this user's, mode 0700.
bool makePrivateFolder(const QString &path)
{
    return QDir().mkpath(path)
           && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool runsAsRoot()
{
    return getuid() == 0;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void laterStartSeesFirst_data();
    void laterStartSeesFirst();
    void nameStandsForUserAndFolderIdentity();
    void gameListensOnItsAddresses();
    void runtimeFolderOnlyWhenPrivate_data();
    void runtimeFolderOnlyWhenPrivate();
    void callReachesGameThroughLongRuntimeFolderPath();
    void startsWithAndWithoutRuntimeFolderMeet_data();
    void startsWithAndWithoutRuntimeFolderMeet();
    void unreadableFolderRunsUnguarded_data();
    void unreadableFolderRunsUnguarded();
    void startsBeforeHandlerAreKept();
    void startInOtherProcessCallsRunningGame();
    void startThroughBindMountSeesFirst();
    void folderFreedWhenHolderEnds_data();
    void folderFreedWhenHolderEnds();
    void stoppedGameDoesNotHoldNextStart_data();
    void stoppedGameDoesNotHoldNextStart();
    void otherUsersSquatterNeitherBlocksNorLetsInASecondGame_data();
    void otherUsersSquatterNeitherBlocksNorLetsInASecondGame();
    void otherUsersCannotCallTheGame();

private:
    // The game's socket in the runtime folder; empty without one.
    QString runtimeSocketPath() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    QString m_runtime;
};

void TestSingleInstance::initTestCase_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("runtime folder") << true;
    QTest::newRow("no runtime folder") << false;
}

void TestSingleInstance::init()
{
    QFETCH_GLOBAL(bool, runtimeFolder);
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_folder = m_root->filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("other"))));
    QVERIFY(QFile::link(m_folder, m_root->filePath(QStringLiteral("link"))));
    m_runtime.clear();
    qunsetenv("XDG_RUNTIME_DIR");
    if (runtimeFolder) {
        m_runtime = m_root->filePath(QStringLiteral("runtime"));
        QVERIFY(makePrivateFolder(m_runtime));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    }
}

void TestSingleInstance::cleanup()
{
    qunsetenv("XDG_RUNTIME_DIR");
}

QString TestSingleInstance::runtimeSocketPath() const
{
    if (m_runtime.isEmpty())
        return {};
    return m_runtime + QLatin1Char('/') + SingleInstance::socketNameFor(m_folder) + QStringLiteral(".socket");
}

void TestSingleInstance::laterStartSeesFirst_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Role>("expected");

    QTest::newRow("same path") << "saves" << Role::Secondary;
    QTest::newRow("symbolic link") << "link" << Role::Secondary;
    QTest::newRow("trailing slash") << "saves/" << Role::Secondary;
    QTest::newRow("dot and dot-dot") << "other/../saves/." << Role::Secondary;
    QTest::newRow("relative to the working folder") << "@relative" << Role::Secondary;
    QTest::newRow("another folder") << "other" << Role::Primary;
}

void TestSingleInstance::laterStartSeesFirst()
{
    QFETCH(QString, path);
    QFETCH(Role, expected);

    SingleInstance first(m_folder);
    QCOMPARE(first.role(), Role::Primary);
    int calls = 0;
    first.setActivationHandler([&calls] { ++calls; });

    const QString previous = QDir::currentPath();
    if (path == QLatin1String("@relative")) {
        QVERIFY(QDir::setCurrent(m_root->path()));
        path = QStringLiteral("saves");
    } else {
        path = m_root->filePath(path);
    }
    SingleInstance later(path);
    QDir::setCurrent(previous);

    QCOMPARE(later.role(), expected);
    QCOMPARE(later.socketName() == first.socketName(), expected == Role::Secondary);
    if (expected == Role::Secondary) {
        QTRY_COMPARE(calls, 1);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }
}

void TestSingleInstance::nameStandsForUserAndFolderIdentity()
{
    // Device and inode, not the path: the name stays put when the folder is
    // reached another way, and changes when another folder takes its path.
    const QString name = SingleInstance::socketNameFor(m_folder);
    const QRegularExpression format(QStringLiteral("^velmora-(\\d+)-([0-9a-f]+)-([0-9a-f]+)$"));
    const QRegularExpressionMatch match = format.match(name);
    QVERIFY2(match.hasMatch(), qPrintable(name));
    QVERIFY(name.size() <= 107);

    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(m_folder).constData(), &status), 0);
    QCOMPARE(match.captured(1).toULongLong(), static_cast<qulonglong>(getuid()));
    QCOMPARE(match.captured(2).toULongLong(nullptr, 16), static_cast<qulonglong>(status.st_dev));
    QCOMPARE(match.captured(3).toULongLong(nullptr, 16), static_cast<qulonglong>(status.st_ino));

    const QString moved = m_root->filePath(QStringLiteral("moved"));
    QVERIFY(QDir().rename(m_folder, moved));
    QCOMPARE(SingleInstance::socketNameFor(moved), name);
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(SingleInstance::socketNameFor(m_folder) != name);
}

void TestSingleInstance::gameListensOnItsAddresses()
{
    // The helpers below squat and knock on "@" + socketNameFor(), and on its
    // socket in the runtime folder; this is where the game really listens, so
    // they test the game's own addresses.
    const QString shown = abstractAddressShown(SingleInstance::socketNameFor(m_folder));
    const QString socketPath = runtimeSocketPath();
    QVERIFY(!listeningAbstractNames().contains(shown));
    {
        SingleInstance game(m_folder);
        QCOMPARE(game.role(), Role::Primary);
        QVERIFY2(listeningAbstractNames().contains(shown), qPrintable(shown));
        const SocketHandle knocked = connectTo(game.socketName());
        QVERIFY2(knocked.isOpen(), std::strerror(errno));
        if (!socketPath.isEmpty()) {
            const SocketHandle knockedThere = connectTo(socketPath);
            QVERIFY2(knockedThere.isOpen(), std::strerror(errno));
            QVERIFY(QFile::exists(m_runtime + QLatin1Char('/') + game.socketName() + QStringLiteral(".lock")));
        }
    }
    QVERIFY(!listeningAbstractNames().contains(shown));
    // The game takes its socket file with it; the empty lock file stays for the next one.
    if (!socketPath.isEmpty())
        QVERIFY(!QFileInfo::exists(socketPath));
}

void TestSingleInstance::runtimeFolderOnlyWhenPrivate_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("used");

    // XDG_RUNTIME_DIR as it may come: the session's own, or one this user must not trust.
    QTest::newRow("private") << "runtime-given" << true;
    QTest::newRow("group may enter") << "runtime-given:0750" << false;
    QTest::newRow("anyone may write") << "runtime-given:0777" << false;
    QTest::newRow("another user's, as after su") << "runtime-given:nobody" << false;
    QTest::newRow("a symbolic link to a private one") << "runtime-link" << false;
    QTest::newRow("relative") << "@relative" << false;
    QTest::newRow("a file") << "runtime-file" << false;
    QTest::newRow("missing") << "runtime-missing" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSingleInstance::runtimeFolderOnlyWhenPrivate()
{
    QFETCH(QString, setting);
    QFETCH(bool, used);

    const QString given = m_root->filePath(QStringLiteral("runtime-given"));
    QVERIFY(makePrivateFolder(given));
    QVERIFY(QFile::link(given, m_root->filePath(QStringLiteral("runtime-link"))));
    QFile file(m_root->filePath(QStringLiteral("runtime-file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString value = setting.section(QLatin1Char(':'), 0, 0);
    const QString change = setting.section(QLatin1Char(':'), 1);
    if (change == QLatin1String("0750"))
        QCOMPARE(chmod(QFile::encodeName(given).constData(), 0750), 0);
    if (change == QLatin1String("0777"))
        QCOMPARE(chmod(QFile::encodeName(given).constData(), 0777), 0);
    if (change == QLatin1String("nobody")) {
        if (!runsAsRoot())
            QSKIP("needs root to give a folder to another user");
        QCOMPARE(chown(QFile::encodeName(given).constData(), Nobody, Nobody), 0);
    }
    const QString previous = QDir::currentPath();
    if (value == QLatin1String("@relative")) {
        QVERIFY(QDir::setCurrent(m_root->path()));
        value = QStringLiteral("runtime-given");
    } else if (!value.isEmpty()) {
        value = m_root->filePath(value);
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));

    {
        SingleInstance game(m_folder);
        QDir::setCurrent(previous);
        // Guarded either way: the abstract name stands in.
        QCOMPARE(game.role(), Role::Primary);
        QCOMPARE(QFile::exists(given + QLatin1Char('/') + game.socketName() + QStringLiteral(".lock")), used);
        QCOMPARE(QDir(given).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), !used);
        SingleInstance later(m_folder);
        QCOMPARE(later.role(), Role::Secondary);
    }
}

void TestSingleInstance::callReachesGameThroughLongRuntimeFolderPath()
{
    // A socket's path holds 108 bytes; a runtime folder may be deeper than that.
    QString deep = m_root->path();
    while (deep.size() < 200)
        deep += QStringLiteral("/a-rather-long-folder-name");
    QVERIFY(makePrivateFolder(deep));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));

    auto game = helper(QStringLiteral("--hold"), {m_folder});
    QCOMPARE(readLine(*game), QStringLiteral("primary"));
    QVERIFY(QFileInfo::exists(deep + QLatin1Char('/') + SingleInstance::socketNameFor(m_folder) + QStringLiteral(".socket")));
    SingleInstance later(m_folder);
    QCOMPARE(later.role(), Role::Secondary);
    QCOMPARE(readLine(*game), QStringLiteral("activated"));
}

void TestSingleInstance::startsWithAndWithoutRuntimeFolderMeet_data()
{
    QTest::addColumn<bool>("firstHasFolder");
    QTest::newRow("first with, later without") << true;
    QTest::newRow("first without, later with") << false;
}

void TestSingleInstance::startsWithAndWithoutRuntimeFolderMeet()
{
    // One game from the desktop, one from a terminal or cron without the
    // session's environment: they still share the save folder.
    QFETCH(bool, firstHasFolder);
    const QString own = m_root->filePath(QStringLiteral("runtime-own"));
    QVERIFY(makePrivateFolder(own));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));

    auto game = helper(QStringLiteral("--hold"), {m_folder}, User::This,
                       firstHasFolder ? RuntimeFolder::AsThisProcess : RuntimeFolder::None);
    QCOMPARE(readLine(*game), QStringLiteral("primary"));
    if (firstHasFolder)
        qunsetenv("XDG_RUNTIME_DIR");
    SingleInstance later(m_folder);
    QCOMPARE(later.role(), Role::Secondary);
    QCOMPARE(readLine(*game), QStringLiteral("activated"));
}

void TestSingleInstance::unreadableFolderRunsUnguarded_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("below a file") << "file/saves";
}

void TestSingleInstance::unreadableFolderRunsUnguarded()
{
    QFETCH(QString, path);
    QFile file(m_root->filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QString folder = m_root->filePath(path);
    QCOMPARE(SingleInstance::socketNameFor(folder), QString());
    SingleInstance first(folder);
    QCOMPARE(first.role(), Role::Unguarded);
    SingleInstance later(folder);
    QCOMPARE(later.role(), Role::Unguarded);
}

void TestSingleInstance::startsBeforeHandlerAreKept()
{
    // The game sets its handler only once its window exists; starts arriving
    // while it loads must still bring it forward, once.
    SingleInstance first(m_folder);
    QCOMPARE(first.role(), Role::Primary);
    for (int i = 0; i < 2; ++i) {
        SingleInstance later(m_folder);
        QCOMPARE(later.role(), Role::Secondary);
    }
    QTest::qWait(200);

    int calls = 0;
    first.setActivationHandler([&calls] { ++calls; });
    QTRY_COMPARE(calls, 1);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TestSingleInstance::startInOtherProcessCallsRunningGame()
{
    auto game = helper(QStringLiteral("--hold"), {m_folder});
    QCOMPARE(readLine(*game), QStringLiteral("primary"));

    SingleInstance later(m_root->filePath(QStringLiteral("link")));
    QCOMPARE(later.role(), Role::Secondary);
    QCOMPARE(readLine(*game), QStringLiteral("activated"));
}

void TestSingleInstance::startThroughBindMountSeesFirst()
{
    if (getuid() != 0)
        QSKIP("needs root to bind-mount a folder");
    const QString mountPoint = m_root->filePath(QStringLiteral("mount"));
    QVERIFY(QDir().mkpath(mountPoint));

    SingleInstance first(m_folder);
    QCOMPARE(first.role(), Role::Primary);
    int calls = 0;
    first.setActivationHandler([&calls] { ++calls; });
    // Until the mount, the mount point is a folder of its own.
    QVERIFY(SingleInstance::socketNameFor(mountPoint) != first.socketName());

    auto later = helper(QStringLiteral("--start-through-bind"), {m_folder, mountPoint});
    const QString name = readLine(*later);
    if (name.startsWith(QLatin1String("unpermitted: ")))
        QSKIP(qPrintable(name.mid(13)));
    QCOMPARE(name, first.socketName());
    QCOMPARE(readLine(*later), QStringLiteral("secondary"));
    QTRY_COMPARE(calls, 1);
}

void TestSingleInstance::folderFreedWhenHolderEnds_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("guard destroyed") << false;
    QTest::newRow("game killed") << true;
}

void TestSingleInstance::folderFreedWhenHolderEnds()
{
    QFETCH(bool, killed);

    if (killed) {
        auto game = helper(QStringLiteral("--hold"), {m_folder});
        QCOMPARE(readLine(*game), QStringLiteral("primary"));
        game->kill(); // SIGKILL: no destructor, no clean-up of any kind
        QVERIFY(game->waitForFinished(ProcessTimeoutMs));
    } else {
        auto first = std::make_unique<SingleInstance>(m_folder);
        QCOMPARE(first->role(), Role::Primary);
        first.reset();
    }

    SingleInstance next(m_folder);
    QCOMPARE(next.role(), Role::Primary);
    SingleInstance after(m_folder);
    QCOMPARE(after.role(), Role::Secondary);
}

void TestSingleInstance::stoppedGameDoesNotHoldNextStart_data()
{
    QTest::addColumn<bool>("queueFull");
    QTest::newRow("stopped") << false;
    QTest::newRow("stopped, its queue full") << true;
}

void TestSingleInstance::stoppedGameDoesNotHoldNextStart()
{
    // A stopped game accepts nothing: a later start must not wait for it, and
    // the game comes forward once it runs again.
    QFETCH(bool, queueFull);

    auto game = helper(QStringLiteral("--hold"), {m_folder});
    QCOMPARE(readLine(*game), QStringLiteral("primary"));
    const auto gamePid = static_cast<pid_t>(game->processId());
    QCOMPARE(kill(gamePid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{gamePid};

    // A start with the runtime folder calls through its socket there, one
    // without through the abstract name: both are full.
    std::vector<std::vector<SocketHandle>> waiting;
    if (queueFull) {
        for (const QString &address : {SingleInstance::socketNameFor(m_folder), runtimeSocketPath()}) {
            if (address.isEmpty())
                continue;
            waiting.push_back(fillQueue(address));
            QVERIFY2(!waiting.back().empty(), qPrintable(address));
        }
    }

    auto later = helper(QStringLiteral("--start"), {m_folder});
    QVERIFY2(later->waitForFinished(ProcessTimeoutMs), "the later start waited for the stopped game");
    QCOMPARE(QString::fromUtf8(later->readAll()).trimmed(), QStringLiteral("secondary"));
    QCOMPARE(later->exitCode(), 0);

    QCOMPARE(kill(gamePid, SIGCONT), 0);
    QCOMPARE(readLine(*game), QStringLiteral("activated"));
}

void TestSingleInstance::otherUsersSquatterNeitherBlocksNorLetsInASecondGame_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("bound only") << "bound";
    QTest::newRow("listening") << "listening";
    QTest::newRow("its queue full") << "full";
}

void TestSingleInstance::otherUsersSquatterNeitherBlocksNorLetsInASecondGame()
{
    if (!runsAsRoot())
        QSKIP("needs root to run a helper as another user");
    QFETCH(QString, how);

    // Another user holds the game's abstract name before it starts.
    const QString name = SingleInstance::socketNameFor(m_folder);
    auto squatter = helper(QStringLiteral("--squat"), {name, how}, User::Nobody);
    QCOMPARE(readLine(*squatter), QStringLiteral("ready"));

    // The game starts all the same.
    SingleInstance game(m_folder);
    int calls = 0;
    game.setActivationHandler([&calls] { ++calls; });
    SingleInstance later(m_folder);
    if (!m_runtime.isEmpty()) {
        // And its runtime folder still keeps a second game of this user out,
        // bringing the first forward instead.
        QCOMPARE(game.role(), Role::Primary);
        QCOMPARE(later.role(), Role::Secondary);
        QTRY_COMPARE(calls, 1);
    } else {
        // Without one there is no place the squatter cannot reach: both games run.
        QCOMPARE(game.role(), Role::Unguarded);
        QCOMPARE(later.role(), Role::Unguarded);
        QTest::qWait(200);
        QCOMPARE(calls, 0);
    }
}

void TestSingleInstance::otherUsersCannotCallTheGame()
{
    if (!runsAsRoot())
        QSKIP("needs root to run a helper as another user");

    SingleInstance game(m_folder);
    QCOMPARE(game.role(), Role::Primary);
    int calls = 0;
    game.setActivationHandler([&calls] { ++calls; });

    // Another user's process may connect to the abstract name, which calls
    // nothing; it cannot even reach the socket in the runtime folder.
    const QString name = SingleInstance::socketNameFor(m_folder);
    auto stranger = helper(QStringLiteral("--knock"), {name}, User::Nobody);
    QVERIFY(stranger->waitForFinished(ProcessTimeoutMs));
    QCOMPARE(stranger->exitCode(), 0);
    if (!m_runtime.isEmpty()) {
        auto strangerThere = helper(QStringLiteral("--knock"), {runtimeSocketPath()}, User::Nobody);
        QVERIFY(strangerThere->waitForFinished(ProcessTimeoutMs));
        QCOMPARE(strangerThere->exitCode(), 1);
    }
    QTest::qWait(200);
    QCOMPARE(calls, 0);

    auto ours = helper(QStringLiteral("--knock"), {name});
    QVERIFY(ours->waitForFinished(ProcessTimeoutMs));
    QCOMPARE(ours->exitCode(), 0);
    QTRY_COMPARE(calls, 1);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 2) {
        const QString &mode = arguments[0];
        if (mode == QLatin1String("--hold"))
            return hold(arguments[1]);
        if (mode == QLatin1String("--start"))
            return start(arguments[1]);
        if (mode == QLatin1String("--knock"))
            return knock(arguments[1]);
    }
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--squat"))
        return squat(arguments[1], arguments[2]);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--start-through-bind"))
        return startThroughBindMount(arguments[1], arguments[2]);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance.moc"
