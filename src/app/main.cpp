// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the one place that builds the game for its folder and hands it
// to the window.

#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"

#include "ui/common/AppIcon.h"
#include "ui/common/ElapsedClock.h"
#include "ui/common/GameTranslation.h"
#include "ui/common/QtTranslation.h"
#include "ui/common/StartupPhases.h"
#include "ui/sheet/MainWindow.h"

#include "game/FileSystem.h"
#include "game/GameSession.h"
#include "game/SaveStore.h"
#include "game/SeededRandom.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Qt's X11 backing store paints through shared memory (MIT-SHM), and before it
// paints over a region it waits for the X server to say it has read the last
// flush there: a round trip, and two wake-ups more, at every tick's repaint.
// A window this small gains nothing from shared memory (and remote X never has
// it), so the game paints through plain X requests unless the user's
// environment chose. Only the game's own connection: the variable is taken
// back once QApplication has opened it, so nothing the game starts inherits it.
bool paintWithoutSharedMemory()
{
    if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        return false;
    return qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before the application object exists: an option only prints, so it
    // needs no display and leaves the folder it was typed in as it was.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    using velmora::app::CommandLineRequest;
    const velmora::app::CommandLine command = velmora::app::readCommandLine(arguments);
    switch (command.request) {
    case CommandLineRequest::Help:
    case CommandLineRequest::Version:
        print(stdout, command.text);
        return 0;
    case CommandLineRequest::Error:
        print(stderr, command.text);
        return velmora::app::UsageErrorStatus;
    case CommandLineRequest::Play:
        break;
    }
    // Qt would abort without a display, after a message about reinstalling.
    if (!velmora::app::graphicalSessionAvailable(qEnvironmentVariable("QT_QPA_PLATFORM"),
                                                 qEnvironmentVariable("DISPLAY"),
                                                 qEnvironmentVariable("WAYLAND_DISPLAY"))) {
        print(stderr, velmora::app::noGraphicalSessionMessage());
        return 1;
    }

    velmora::app::TerminationSignals::install();

    // Wayland neither tells a program it was minimised nor lets a window place
    // itself, so the game runs through XWayland unless the user chose otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    velmora::ui::markPhase("main");
    const bool sharedMemoryTurnedOff = paintWithoutSharedMemory();
    QApplication app(argc, argv);
    if (sharedMemoryTurnedOff)
        qunsetenv("QT_XCB_NO_MITSHM");
    velmora::ui::markPhase("QApplication");
    // Not the display name: Qt would append it to every window's title.
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // The menu entry's name, as software centres know the game.
    QApplication::setDesktopFileName(QStringLiteral("io.github.velmora.velmora"));
    // The window ends the program itself, after its save; hiding it in the tray
    // or closing the dialog must not.
    QApplication::setQuitOnLastWindowClosed(false);
    // One style everywhere, so the sheet looks as laid out on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(velmora::ui::applicationIcon());
    // Qt's own texts in the user's language; the game's in Russian, or in
    // English for a desktop in a language other than Russian.
    velmora::ui::installQtTranslation(QLocale::system());
    velmora::ui::installGameTranslation(QLocale::system());

    // The game's folder: the working directory. The saves, their temporary
    // files, the picture and the single-instance guard all go by this one name.
    const QString folder = QStringLiteral(".");

    // The ticks fall due on the clock and the session draws its chance from the
    // random source: both outlive the session, which outlives the window.
    velmora::ui::ElapsedClock clock;
    velmora::game::SeededRandom random(
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::optional<velmora::game::GameSession> session;
    std::unique_ptr<velmora::ui::MainWindow> window;
    // A signal saves as the close does, without a box (nobody may be there),
    // and ends the game even when that save failed.
    velmora::app::TerminationSignals termination;
    QObject::connect(&termination, &velmora::app::TerminationSignals::requested, [&window] {
        using ExitSave = velmora::ui::MainWindow::ExitSave;
        const bool failed = window && window->saveBeforeExit() == ExitSave::Failed;
        QCoreApplication::exit(failed ? 1 : 0);
    });

    // A second game in this folder would overwrite the first one's saves: call
    // the running one forward instead, before anything is loaded.
    velmora::app::SingleInstance instance(folder);
    if (instance.role() == velmora::app::SingleInstance::Role::Secondary)
        return 0;
    auto store = std::make_unique<velmora::game::SaveStore>(folder, std::make_shared<velmora::game::PosixFileSystem>());
    // Only the game that holds the folder may clear what killed games left.
    if (instance.role() == velmora::app::SingleInstance::Role::Primary)
        store->removeStaleTemporaryFiles();
    velmora::ui::markPhase("single-instance guard");

    session.emplace(std::move(store), random);
    window = std::make_unique<velmora::ui::MainWindow>(*session, clock);
    velmora::ui::markPhase("window built");
    instance.setActivationHandler([&window] { window->bringToFront(); });
    window->show();
    velmora::ui::markPhase("show");
    return app.exec();
}
