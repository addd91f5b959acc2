// The guard that keeps one game per save folder: in one process, across
// processes, through other paths to the folder, after a holder dies, and
// against other users' processes.

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <memory>

#include <unistd.h>

using velmora::app::SingleInstance;
using Role = SingleInstance::Role;

Q_DECLARE_METATYPE(Role)

namespace {

constexpr int ProcessTimeoutMs = 10000;
constexpr uid_t Nobody = 65534;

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

// Binds `name` without the guard, as any process may.
int squat(const QString &name)
{
    QLocalServer server;
    server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    QTextStream out(stdout);
    out << (server.listen(name) ? "listening" : "failed") << Qt::endl;
    return QCoreApplication::exec();
}

// Connects to `name` once, as a later start does.
int knock(const QString &name)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    return socket.waitForConnected(ProcessTimeoutMs) ? 0 : 1;
}

// Starts this binary in a helper mode, optionally as the user nobody.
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

std::unique_ptr<QProcess> helper(const QString &mode, const QString &argument, bool asNobody = false)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (asNobody)
        process->setChildProcessModifier([] {
            if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
                _exit(99);
        });
    process->start(asNobody ? programForNobody() : QCoreApplication::applicationFilePath(), {mode, argument});
    return process;
}

QString readLine(QProcess &process)
{
    while (!process.canReadLine())
        if (!process.waitForReadyRead(ProcessTimeoutMs))
            return QStringLiteral("<no line; exit code %1>").arg(process.exitCode());
    return QString::fromUtf8(process.readLine()).trimmed();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();

    void laterStartSeesFirst_data();
    void laterStartSeesFirst();
    void startsBeforeHandlerAreKept();
    void startInOtherProcessCallsRunningGame();
    void folderFreedWhenHolderEnds_data();
    void folderFreedWhenHolderEnds();
    void otherUsersCannotBlockOrCall();

private:
    std::unique_ptr<QTemporaryDir> Root;
    QString Folder;
};

void TestSingleInstance::init()
{
    Root = std::make_unique<QTemporaryDir>();
    QVERIFY(Root->isValid());
    Folder = Root->filePath(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(Folder));
    QVERIFY(QDir().mkpath(Root->filePath(QStringLiteral("other"))));
    QVERIFY(QFile::link(Folder, Root->filePath(QStringLiteral("link"))));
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

    SingleInstance first(Folder);
    QCOMPARE(first.role(), Role::Primary);
    int calls = 0;
    first.setActivationHandler([&calls] { ++calls; });

    const QString previous = QDir::currentPath();
    if (path == QLatin1String("@relative")) {
        QVERIFY(QDir::setCurrent(Root->path()));
        path = QStringLiteral("saves");
    } else {
        path = Root->filePath(path);
    }
    SingleInstance later(path);
    QDir::setCurrent(previous);

    QCOMPARE(later.role(), expected);
    QCOMPARE(later.serverName() == first.serverName(), expected == Role::Secondary);
    if (expected == Role::Secondary) {
        QTRY_COMPARE(calls, 1);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }
}

void TestSingleInstance::startsBeforeHandlerAreKept()
{
    // The game sets its handler only once its window exists; starts arriving
    // while it loads must still bring it forward, once.
    SingleInstance first(Folder);
    QCOMPARE(first.role(), Role::Primary);
    for (int i = 0; i < 2; ++i) {
        SingleInstance later(Folder);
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
    auto game = helper(QStringLiteral("--hold"), Folder);
    QCOMPARE(readLine(*game), QStringLiteral("primary"));

    SingleInstance later(Root->filePath(QStringLiteral("link")));
    QCOMPARE(later.role(), Role::Secondary);
    QCOMPARE(readLine(*game), QStringLiteral("activated"));

    game->kill();
    game->waitForFinished(ProcessTimeoutMs);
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
        auto game = helper(QStringLiteral("--hold"), Folder);
        QCOMPARE(readLine(*game), QStringLiteral("primary"));
        game->kill(); // SIGKILL: no destructor, no clean-up of any kind
        QVERIFY(game->waitForFinished(ProcessTimeoutMs));
    } else {
        auto first = std::make_unique<SingleInstance>(Folder);
        QCOMPARE(first->role(), Role::Primary);
        first.reset();
    }

    SingleInstance next(Folder);
    QCOMPARE(next.role(), Role::Primary);
    SingleInstance after(Folder);
    QCOMPARE(after.role(), Role::Secondary);
}

void TestSingleInstance::otherUsersCannotBlockOrCall()
{
    if (getuid() != 0)
        QSKIP("needs root to run a helper as another user");

    const QString name = SingleInstance::serverNameFor(Folder);
    {
        // Another user holding our name must not keep the game from starting.
        auto squatter = helper(QStringLiteral("--squat"), name, true);
        QCOMPARE(readLine(*squatter), QStringLiteral("listening"));
        SingleInstance guard(Folder);
        QCOMPARE(guard.role(), Role::Unguarded);
        squatter->kill();
        squatter->waitForFinished(ProcessTimeoutMs);
    }

    // Nor may another user's process pull the window forward.
    SingleInstance game(Folder);
    QCOMPARE(game.role(), Role::Primary);
    int calls = 0;
    game.setActivationHandler([&calls] { ++calls; });

    auto stranger = helper(QStringLiteral("--knock"), name, true);
    QVERIFY(stranger->waitForFinished(ProcessTimeoutMs));
    QCOMPARE(stranger->exitCode(), 0);
    QTest::qWait(200);
    QCOMPARE(calls, 0);

    auto ours = helper(QStringLiteral("--knock"), name);
    QVERIFY(ours->waitForFinished(ProcessTimeoutMs));
    QCOMPARE(ours->exitCode(), 0);
    QTRY_COMPARE(calls, 1);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3) {
        const QString mode = QString::fromLocal8Bit(argv[1]);
        const QString argument = QString::fromLocal8Bit(argv[2]);
        if (mode == QLatin1String("--hold"))
            return hold(argument);
        if (mode == QLatin1String("--squat"))
            return squat(argument);
        if (mode == QLatin1String("--knock"))
            return knock(argument);
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance.moc"
