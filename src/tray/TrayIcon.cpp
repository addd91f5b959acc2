#include "tray/TrayIcon.h"

#include "tray/QtTrayBackend.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace velmora::tray {

namespace {

// Windows of their own that belong to the owner and go to the tray with it;
// menus, tooltips and the like close by themselves.
bool isDialogWindow(const QWidget *widget)
{
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

} // namespace

TrayIcon::TrayIcon(QWidget *owner, TrayBackend *backend)
    : QObject(owner),
      m_owner(owner),
      m_backend(backend ? backend : new QtTrayBackend),
      m_hint(QGuiApplication::applicationDisplayName())
{
    m_backend->setParent(this);
    connect(m_backend, &TrayBackend::activated, this, &TrayIcon::iconPressed);
    if (owner) {
        owner->installEventFilter(this);
        // A window emits this before it deletes its children: from then on the
        // window is going away and must not be brought back.
        connect(owner, &QObject::destroyed, this, [this] { m_ownerGone = true; });
    }
}

TrayIcon::~TrayIcon()
{
    if (m_owner && !m_ownerGone)
        m_owner->removeEventFilter(this);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    removeIcon();
}

void TrayIcon::setShown(bool value)
{
    if (value == m_shown)
        return;
    if (value)
        showIcon();
    else
        removeIcon();
}

void TrayIcon::setHint(const QString &value)
{
    if (value == m_hint)
        return;
    m_hint = value;
    refreshIcon();
}

void TrayIcon::setIcon(const QIcon &value)
{
    m_icon = value;
    refreshIcon();
}

void TrayIcon::showIcon()
{
    // With nowhere to put the icon the window stays where the user can reach
    // it: an ordinary minimise, taskbar entry and all.
    if (!m_backend->show(m_icon, trayTipOf(m_hint)))
        return;
    m_shown = true;
    hideOwner();
}

void TrayIcon::removeIcon()
{
    m_backend->hide();
    restoreOwner();
    m_shown = false;
}

void TrayIcon::refreshIcon()
{
    if (m_shown)
        m_backend->modify(m_icon, trayTipOf(m_hint));
}

void TrayIcon::ownerMinimized()
{
    if (m_actOnMinimize && !m_shown)
        showIcon();
}

void TrayIcon::showMenu()
{
    QMenu *menu = m_popupMenu;
    if (!menu)
        return;
    // Left edge at the pointer, the menu standing above it, as tray menus open.
    const QPoint cursor = QCursor::pos();
    menu->ensurePolished();
    menu->popup(QPoint(cursor.x(), cursor.y() - menu->sizeHint().height()));
}

void TrayIcon::iconPressed(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        removeIcon();
        break;
    case QSystemTrayIcon::Context:
        showMenu();
        break;
    default:
        break;
    }
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::WindowStateChange) {
        // Only the state now counts: the event's old state is the platform
        // window's, which need not be what the form last had.
        if (m_owner->windowState().testFlag(Qt::WindowMinimized)) {
            if (m_restorePending) {
                // The window manager reports the state from before the restore
                // (a window mapped back while still marked iconic): finish the
                // restore rather than going back into the tray.
                QTimer::singleShot(0, this, [this] {
                    if (!m_owner || m_ownerHidden)
                        return;
                    const Qt::WindowStates state = m_owner->windowState();
                    if (state.testFlag(Qt::WindowMinimized)) {
                        m_owner->setWindowState(state & ~Qt::WindowMinimized);
                        m_owner->raise();
                        m_owner->activateWindow();
                    }
                });
            } else {
                ownerMinimized();
            }
        }
    } else if (watched == m_watchedWindow && event->type() == QEvent::Expose) {
        if (m_watchedWindow->isExposed())
            m_restorePending = false;
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::hideOwner()
{
    QWidget *owner = m_owner;
    if (!owner || m_ownerGone || !owner->isVisible())
        return;
    // Going to the tray is a minimise; a window the user minimised already is.
    const Qt::WindowStates state = owner->windowState();
    if (!state.testFlag(Qt::WindowMinimized))
        owner->setWindowState(state | Qt::WindowMinimized);
    m_hiddenDialogs.clear();
    const QList<QWidget *> children = owner->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->isWindow() && child->isVisible() && isDialogWindow(child))
            m_hiddenDialogs.append(child);
    }
    for (const QPointer<QWidget> &dialog : std::as_const(m_hiddenDialogs))
        dialog->hide();
    // A hidden window has no taskbar entry.
    owner->hide();
    m_ownerHidden = true;
    m_restorePending = false;
}

void TrayIcon::restoreOwner()
{
    QWidget *owner = m_owner;
    if (!m_ownerHidden || !owner || m_ownerGone) {
        m_ownerHidden = false;
        m_hiddenDialogs.clear();
        return;
    }
    m_ownerHidden = false;
    m_restorePending = true;
    // A window hidden while minimised comes back minimised unless the state is
    // cleared before it is shown again.
    const Qt::WindowStates state = owner->windowState();
    if (state.testFlag(Qt::WindowMinimized))
        owner->setWindowState(state & ~Qt::WindowMinimized);
    owner->show();
    if (QWindow *window = owner->windowHandle(); window && window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    owner->raise();
    owner->activateWindow();
    for (const QPointer<QWidget> &dialog : std::as_const(m_hiddenDialogs)) {
        if (dialog)
            dialog->show();
    }
    m_hiddenDialogs.clear();
}

} // namespace velmora::tray
