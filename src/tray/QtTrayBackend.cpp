// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/QtTrayBackend.h"

#include "tray/TrayTip.h"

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
    return true;
}

void QtTrayBackend::modify(const QIcon &icon, const QString &tip)
{
    tray()->setIcon(icon);
    applyTip(tip);
}

void QtTrayBackend::hide()
{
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
