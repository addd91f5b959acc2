/*
 * Runs handler bodies and turns what they throw into a modal error box, whose open state and title
 * are kept in two globals shared by the functions here.
 */
#include "Handler.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace velmora::ui {

namespace {
bool g_boxOpen = false;
QString g_title;
}

void setApplicationTitle(const QString &title)
{
    g_title = title;
}

QString ErrorBox::withFullStop(const QString &message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

bool ErrorBox::isOpen()
{
    return g_boxOpen;
}

void ErrorBox::show(const QString &message)
{
    if (g_boxOpen)
        return;
    // Clears the flag on every way out, an exception included; left set, it would silence all
    // later errors. exec() runs a nested event loop, so other handlers can fail while the box
    // waits.
    struct Open {
        Open() { g_boxOpen = true; }
        ~Open() { g_boxOpen = false; }
    } open;
    QMessageBox box(QMessageBox::Critical, g_title, withFullStop(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool runHandler(const std::function<void()> &body) noexcept
{
    QString message;
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // This function is noexcept, so an exception escaping from the box would end the program.
    try {
        ErrorBox::show(message);
    } catch (...) {
        // Showing the box failed too (out of memory): nothing more can be done here.
    }
    return false;
}

} // namespace velmora::ui
