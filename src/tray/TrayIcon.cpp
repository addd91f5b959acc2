#include "TrayIcon.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QWindow>

TrayBackend::~TrayBackend() = default;

QString trayTipOf(const QString &hint)
{
    if (hint.size() <= TrayTipLength)
        return hint;
    int length = TrayTipLength;
    // Half a character would show as a box; leave it out whole.
    if (hint.at(length - 1).isHighSurrogate())
        --length;
    return hint.left(length);
}

QString plainForAutoTextLabel(const QString &plain)
{
    // Such a label takes text for rich text by the same guess; only then does
    // it need saying that every character is meant as it stands.
    if (!Qt::mightBeRichText(plain))
        return plain;
    return QStringLiteral("<p style=\"white-space:pre\">") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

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

TTrayIcon::TTrayIcon(QWidget *owner, TrayBackend *backend)
    : QObject(owner),
      m_owner(owner),
      m_backend(backend ? backend : new QtTrayBackend),
      m_hint(QGuiApplication::applicationDisplayName())
{
    m_backend->setParent(this);
    connect(m_backend, &TrayBackend::activated, this, &TTrayIcon::TrayWindowProc);
    if (owner) {
        owner->installEventFilter(this);
        // A form emits this before it deletes its components: from then on the
        // window is going away and must not be brought back.
        connect(owner, &QObject::destroyed, this, [this] { m_ownerGone = true; });
    }
}

TTrayIcon::~TTrayIcon()
{
    if (m_owner && !m_ownerGone)
        m_owner->removeEventFilter(this);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    RemoveTrayIcon();
}

void TTrayIcon::setVisible(bool value)
{
    if (value == m_visible)
        return;
    if (value)
        ShowTrayIcon();
    else
        RemoveTrayIcon();
}

void TTrayIcon::setHint(const QString &value)
{
    if (value == m_hint)
        return;
    m_hint = value;
    RefreshTrayIcon();
}

void TTrayIcon::setIcon(const QIcon &value)
{
    m_icon = value;
    RefreshTrayIcon();
}

void TTrayIcon::ShowTrayIcon()
{
    // With nowhere to put the icon the window stays where the user can reach
    // it: an ordinary minimise, taskbar entry and all.
    if (!m_backend->show(m_icon, trayTipOf(m_hint)))
        return;
    m_visible = true;
    hideOwner();
}

void TTrayIcon::RemoveTrayIcon()
{
    m_backend->hide();
    restoreOwner();
    m_visible = false;
}

void TTrayIcon::RefreshTrayIcon()
{
    if (m_visible)
        m_backend->modify(m_icon, trayTipOf(m_hint));
}

void TTrayIcon::ApplicationMinimized()
{
    if (m_actOnMinimize && !m_visible)
        ShowTrayIcon();
}

void TTrayIcon::ShowTrayMenu()
{
    QMenu *menu = m_popupMenu;
    if (!menu)
        return;
    // Left edge at the pointer, the menu standing above it, as tray menus open.
    const QPoint cursor = QCursor::pos();
    menu->ensurePolished();
    menu->popup(QPoint(cursor.x(), cursor.y() - menu->sizeHint().height()));
}

void TTrayIcon::TrayWindowProc(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        RemoveTrayIcon();
        break;
    case QSystemTrayIcon::Context:
        ShowTrayMenu();
        break;
    default:
        break;
    }
}

bool TTrayIcon::eventFilter(QObject *watched, QEvent *event)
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
                ApplicationMinimized();
            }
        }
    } else if (watched == m_watchedWindow && event->type() == QEvent::Expose) {
        if (m_watchedWindow->isExposed())
            m_restorePending = false;
    }
    return QObject::eventFilter(watched, event);
}

void TTrayIcon::hideOwner()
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

void TTrayIcon::restoreOwner()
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
