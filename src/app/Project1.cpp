#include "Handler.h"
#include "SingleInstance.h"
#include "Termination.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QDir>


int main(int argc, char *argv[])
{
    // Wayland neither tells a program it was minimised nor lets a window place
    // itself, so the game runs through XWayland unless the user chose otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    // Not the display name: Qt would append it to every window's title.
    QApplication::setApplicationName(QStringLiteral("velmora"));
    velmora::ui::setApplicationTitle(QStringLiteral("Velmora"));
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    // The window ends the program itself, after its save; hiding it in the tray
    // or closing the dialog must not.
    QApplication::setQuitOnLastWindowClosed(false);
    // One style everywhere, so the sheet looks as laid out on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(velmora::ui::applicationIcon());

    // A second game in this folder would overwrite the first one's saves: call
    // the running one forward instead, before anything is loaded.
    velmora::app::SingleInstance instance(QDir::currentPath());
    if (instance.role() == velmora::app::SingleInstance::Role::Secondary)
        return 0;

    velmora::ui::TForm1 form1;
    velmora::ui::TForm2 form2(form1.lblName, &form1);
    form1.setDialog(&form2);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &form1, [&form1] { form1.close(); });
    instance.setActivationHandler([&form1] { form1.bringToFront(); });
    form1.show();
    return app.exec();
}
