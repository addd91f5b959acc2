// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/QtTrayBackend.h"

#include "tray/TrayTip.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace velmora::tray {

QtTrayBackend::QtTrayBackend(QObject *parent)
    : TrayBackend(parent)
{
}

QSystemTrayIcon *QtTrayBackend::tray()
{
    // Made on first use: Qt asks the session bus for a notification host when
    // the icon is made, a round trip the start of the game need not wait for.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        // Queued: on the XEmbed path the signal comes from inside the icon
        // window's own mouse handler, on the StatusNotifierItem path from inside
        // a D-Bus call on the icon; the receiver may remove the icon, which
        // deletes either.
        connect(m_tray, &QSystemTrayIcon::activated, this, &TrayBackend::activated, Qt::QueuedConnection);
    }
    return m_tray;
}

bool QtTrayBackend::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayBackend::show(const QIcon &icon, const QString &tip)
{
    // Without a notification area Qt would accept the icon and show nothing.
    if (!available())
        return false;
    tray()->setIcon(icon);
    m_tray->show();
    applyTip(tip);
    watchEmbedding();
    return true;
}

// Qt makes the XEmbed icon a window of its own, a top-level widget named
// QSystemTrayIconSys, made anew at every show, and maps it when the tray's
// XEMBED_EMBEDDED_NOTIFY arrives: its exposure is the embedding. On the
// StatusNotifierItem path there is no such window and no event: the host
// reads the icon over D-Bus when it likes.
void QtTrayBackend::watchEmbedding()
{
    if (m_iconWindow)
        m_iconWindow->removeEventFilter(this);
    m_iconWindow = nullptr;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys") && window->windowHandle())
            m_iconWindow = window->windowHandle();
    }
    ++m_shows;
    if (m_iconWindow && !m_iconWindow->isExposed())
        m_iconWindow->installEventFilter(this);
    else
        reportEmbedded();
}

// Queued like the presses, since the receiver may take the icon away; not
// for an icon taken away and shown again meanwhile.
void QtTrayBackend::reportEmbedded()
{
    QTimer::singleShot(0, this, [this, shows = m_shows] {
        if (shows == m_shows && m_tray && m_tray->isVisible())
            emit embedded();
    });
}

bool QtTrayBackend::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_iconWindow && event->type() == QEvent::Expose && m_iconWindow->isExposed()) {
        m_iconWindow->removeEventFilter(this);
        m_iconWindow = nullptr;
        reportEmbedded();
    }
    return TrayBackend::eventFilter(watched, event);
}

void QtTrayBackend::modify(const QIcon &icon, const QString &tip)
{
    tray()->setIcon(icon);
    applyTip(tip);
}

void QtTrayBackend::hide()
{
    if (m_iconWindow)
        m_iconWindow->removeEventFilter(this);
    m_iconWindow = nullptr;
    ++m_shows;
    if (m_tray)
        m_tray->hide();
}

void QtTrayBackend::applyTip(const QString &tip)
{
    // On the XEmbed path the icon is a small window of this process and Qt
    // draws the tooltip in its own label, which guesses rich text; only there
    // does the icon have a geometry. On the StatusNotifierItem path the host
    // gets the text as the tooltip's title, which that protocol keeps plain.
    const bool drawnByQt = m_tray->isVisible() && m_tray->geometry().isValid();
    m_tray->setToolTip(drawnByQt ? plainForAutoTextLabel(tip) : tip);
}

} // namespace velmora::tray
