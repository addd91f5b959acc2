// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/ErrorBox.h"

#include "game/GameError.h"

#include <QMessageBox>
#include <QTimer>

#include <exception>

namespace velmora::ui {

namespace {

QString withFullStop(const QString &message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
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

ErrorBox::ErrorBox(QWidget *owner) : QObject(owner), m_owner(owner) {}

ErrorBox *ErrorBox::of(const QObject *object)
{
    for (; object; object = object->parent()) {
        if (auto *box = object->findChild<ErrorBox *>(QString(), Qt::FindDirectChildrenOnly))
            return box;
    }
    return nullptr;
}

bool ErrorBox::isOpen() const
{
    return m_open;
}

void ErrorBox::show(const QString &message)
{
    if (m_open)
        return;
    m_open = true;
    // Opened from the event loop, after the failing handler has returned: a
    // start-up failure so comes after the main window's show, above it.
    QTimer::singleShot(0, this, [this, text = withFullStop(message)] {
        try {
            openBox(text);
        } catch (...) {
            m_open = false;
        }
    });
}

void ErrorBox::openBox(const QString &text)
{
    // The owner's box also while the owner hides in the tray: it shows at once
    // on its own, and the sheet that comes back takes no input until it is
    // answered. Modal to the whole program, it would also block the tray
    // icon, the one way back to the sheet.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok, m_owner);
    box->setObjectName(QStringLiteral("ErrorBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] { m_open = false; });
    // Gone with its parent without being answered: the next error may show again.
    connect(box, &QObject::destroyed, this, [this] { m_open = false; });
    // Window-modal to its parent, as the sheet takes no input while an error
    // waits; without a nested event loop, so the timers keep running.
    box->open();
}

bool runHandler(const QObject *context, const std::function<void()> &body) noexcept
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
        if (ErrorBox *box = ErrorBox::of(context)) {
            box->show(message);
        } else {
            // A handler outside every window: still not lost without a word.
            qCritical("%s", qUtf8Printable(message));
        }
    } catch (...) {
        // Showing the box failed too (out of memory): nothing more can be done here.
    }
    return false;
}

} // namespace velmora::ui
