// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ErrorBox.h"

#include "game/GameError.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace velmora::ui {

namespace {

// Set from the failure until the user dismisses its box.
bool g_boxOpen = false;
QPointer<QWidget> g_owner;

QWidget *boxParent()
{
    // The sheet's box also while the sheet hides in the tray: it shows at once
    // on its own, and the sheet that comes back takes no input until it is
    // answered. Modal to the whole program, it would also block the tray
    // icon, the one way back to the sheet.
    if (g_owner)
        return g_owner;
    return QApplication::activeWindow();
}

void openBox(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok,
                                boxParent());
    box->setObjectName(QStringLiteral("ErrorBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [] { g_boxOpen = false; });
    // Gone with its parent without being answered: the next error may show again.
    QObject::connect(box, &QObject::destroyed, [] { g_boxOpen = false; });
    // Window-modal to its parent, as the sheet takes no input while an error
    // waits; without a nested event loop, so the timers keep running.
    box->open();
}

} // namespace

// The words are the file errors' own, which players of the game know and
// search for, and so are not translated.
QString errorMessage(const std::exception &error)
{
    using Kind = game::IoError::Kind;
    if (const auto *io = dynamic_cast<const game::IoError *>(&error)) {
        switch (io->kind()) {
        case Kind::ReadBeyondEnd:
            return QStringLiteral("Read beyond end of file");
        case Kind::DiskFull:
            return QStringLiteral("Disk full");
        case Kind::AccessDenied:
            return QStringLiteral("File access denied");
        case Kind::Other:
            break;
        }
        return QStringLiteral("I/O error %1").arg(io->errorCode());
    }
    if (dynamic_cast<const game::InvalidBitmapError *>(&error))
        return QStringLiteral("Bitmap image is not valid");
    return QString::fromUtf8(error.what());
}

QString ErrorBox::withFullStop(const QString &message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

bool ErrorBox::isOpen()
{
    return g_boxOpen;
}

void ErrorBox::setOwner(QWidget *window)
{
    g_owner = window;
}

void ErrorBox::show(const QString &message)
{
    if (g_boxOpen)
        return;
    g_boxOpen = true;
    // Opened from the event loop, after the failing handler has returned: a
    // start-up failure so comes after the main window's show, above it.
    QTimer::singleShot(0, qApp, [text = withFullStop(message)] {
        try {
            openBox(text);
        } catch (...) {
            g_boxOpen = false;
        }
    });
}

bool runHandler(const std::function<void()> &body) noexcept
{
    QString message;
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        message = errorMessage(e);
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    try {
        ErrorBox::show(message);
    } catch (...) {
        // Showing the box failed too (out of memory): nothing more can be done here.
    }
    return false;
}

} // namespace velmora::ui
