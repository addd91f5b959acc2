// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayIcon.h"

#include "tray/QtTrayBackend.h"
#include "tray/TrayTip.h"

#include <QGuiApplication>

namespace velmora::tray {

TrayIcon::TrayIcon(QObject *parent, TrayBackend *backend)
    : QObject(parent),
      m_backend(backend ? backend : new QtTrayBackend),
      m_hint(QGuiApplication::applicationDisplayName())
{
    m_backend->setParent(this);
    connect(m_backend, &TrayBackend::embedded, this, [this] {
        if (m_shown)
            emit embedded();
    });
    connect(m_backend, &TrayBackend::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (m_shown && reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
}

TrayIcon::~TrayIcon()
{
    m_backend->hide();
}

bool TrayIcon::show()
{
    if (m_shown)
        return true;
    m_shown = m_backend->show(m_icon, trayTipOf(m_hint));
    return m_shown;
}

void TrayIcon::hide()
{
    m_shown = false;
    m_backend->hide();
}

void TrayIcon::setHint(const QString &value)
{
    if (value == m_hint)
        return;
    m_hint = value;
    refresh();
}

void TrayIcon::setIcon(const QIcon &value)
{
    m_icon = value;
    refresh();
}

void TrayIcon::refresh()
{
    if (m_shown)
        m_backend->modify(m_icon, trayTipOf(m_hint));
}

} // namespace velmora::tray
