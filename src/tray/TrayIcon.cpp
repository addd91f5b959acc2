// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayIcon.h"

#include "tray/QtTrayBackend.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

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

// The owner's modal dialog on screen (an error box), which takes the input
// while it waits; else the owner.
QWidget *inputWindowOf(QWidget *owner)
{
    QWidget *front = owner;
    const QList<QWidget *> children = owner->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->isWindow() && child->isVisible() && child->isModal())
            front = child;
    }
    return front;
}

// A window hidden or iconified while minimised comes back minimised unless
// its state is cleared before it is shown again.
void clearMinimised(QWidget *window)
{
    const Qt::WindowStates state = window->windowState();
    if (state.testFlag(Qt::WindowMinimized))
        window->setWindowState(state & ~Qt::WindowMinimized);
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
    // Out of the tray before the return begins: what the owner does on its way
    // back (a new hint) is no longer for the icon.
    m_shown = false;
    if (m_ownerHidden)
        returnOwner(false);
    m_hiddenDialogs.clear();
}

void TrayIcon::bringOwnerBack()
{
    if (m_shown)
        removeIcon();
    else
        returnOwner(false);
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
    if (event->type() == QEvent::WindowActivate)
        windowActivated(watched);
    if (watched == m_owner && event->type() == QEvent::WindowStateChange) {
        ownerStateChanged();
    } else if (watched == m_watchedWindow && event->type() == QEvent::Expose) {
        if (m_watchedWindow->isExposed() && std::exchange(m_restorePending, false) && m_owner) {
            mapAnewAboveOwner();
            if (QWidget *input = inputWindowOf(m_owner); input != m_owner)
                input->activateWindow();
        }
    }
    return QObject::eventFilter(watched, event);
}

// A dialog that opened while the owner was in the tray was mapped while its
// owner was not, and the window manager reads a window's owner only when it
// maps it: it is mapped anew once the returned owner is, so that it stacks
// above it. Mapped again before the window manager has taken the owner back,
// it could be lost between the two.
void TrayIcon::mapAnewAboveOwner()
{
    const QList<QPointer<QWidget>> dialogs = std::exchange(m_mapAnew, {});
    for (const QPointer<QWidget> &dialog : dialogs) {
        if (!dialog)
            continue;
        dialog->show();
        dialog->raise();
    }
}

void TrayIcon::ownerStateChanged()
{
    // Only the state now counts: the event's old state is the platform
    // window's, which need not be what the owner last had.
    if (!m_owner->windowState().testFlag(Qt::WindowMinimized)) {
        // The window manager brought back an owner that did not go to the
        // tray (its taskbar entry): the rest of the return follows.
        if (m_minimisedInPlace)
            returnOwner(true);
        return;
    }
    if (m_restorePending) {
        // The window manager reports the state from before the restore (a
        // window mapped back while still marked iconic): finish the restore
        // rather than going back into the tray.
        QTimer::singleShot(0, this, [this] {
            if (!m_owner || m_ownerHidden)
                return;
            const Qt::WindowStates state = m_owner->windowState();
            if (state.testFlag(Qt::WindowMinimized)) {
                m_owner->setWindowState(state & ~Qt::WindowMinimized);
                m_owner->raise();
                inputWindowOf(m_owner)->activateWindow();
            }
        });
        return;
    }
    ownerMinimized();
    m_minimisedInPlace = !m_shown && !m_ownerHidden;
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
    // Those still waiting to be mapped anew go to the tray as if they were shown.
    for (const QPointer<QWidget> &dialog : std::exchange(m_mapAnew, {})) {
        if (dialog && !m_hiddenDialogs.contains(dialog))
            m_hiddenDialogs.append(dialog);
    }
    for (const QPointer<QWidget> &dialog : std::as_const(m_hiddenDialogs))
        dialog->hide();
    // A hidden window has no taskbar entry.
    owner->hide();
    m_ownerHidden = true;
    m_minimisedInPlace = false;
    m_restorePending = false;
}

// `ownerOnScreen`: the window manager has already brought the owner back.
void TrayIcon::returnOwner(bool ownerOnScreen)
{
    QWidget *owner = m_owner;
    const bool fromTray = std::exchange(m_ownerHidden, false);
    m_minimisedInPlace = false;
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenDialogs, {});
    if (!owner || m_ownerGone)
        return;

    emit ownerReturning();
    if (!m_owner || m_ownerGone)
        return;

    // The dialogs that went to the tray, then those on screen now: opened
    // while the owner was in the tray (an error box), or minimised along with
    // an owner that did not go there. Modal ones last: they end above the
    // rest and take the input.
    QList<QPointer<QWidget>> dialogs;
    for (const QPointer<QWidget> &dialog : hidden) {
        if (dialog)
            dialogs.append(dialog);
    }
    QList<QWidget *> shownNow;
    const QList<QWidget *> children = owner->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->isWindow() && child->isVisible() && isDialogWindow(child) && !hidden.contains(child)) {
            shownNow.append(child);
            dialogs.append(child);
        }
    }
    std::stable_partition(dialogs.begin(), dialogs.end(),
                          [](const QPointer<QWidget> &d) { return !d->isModal(); });
    const bool modalWaits = !dialogs.isEmpty() && dialogs.last()->isModal();

    clearMinimised(owner);
    if (fromTray)
        m_restorePending = true;
    if (!ownerOnScreen)
        owner->show();
    if (QWindow *window = owner->windowHandle(); window && window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    owner->raise();
    if (!modalWaits)
        owner->activateWindow();

    emit ownerShown();
    if (!m_owner || m_ownerGone)
        return;

    QWidget *input = nullptr;
    for (const QPointer<QWidget> &dialog : std::as_const(dialogs)) {
        if (!dialog)
            continue;
        if (dialog->isModal())
            input = dialog;
        // Out of an ordinary minimise the window manager brings the dialogs
        // back with their owner, as it took them.
        if (!fromTray)
            continue;
        // One that opened while the owner was in the tray comes off the
        // screen until the owner is back on it (mapAnewAboveOwner()).
        if (shownNow.contains(dialog)) {
            dialog->hide();
            m_mapAnew.append(dialog);
            continue;
        }
        // Shown first, then cleared: Qt maps a hidden window at once when its
        // minimised state is cleared, before the dialog has set what the
        // window manager must see at the map.
        dialog->show();
        clearMinimised(dialog);
        dialog->raise();
    }
    if (!m_mapAnew.isEmpty()) {
        // Should the owner's exposure never be reported, the dialogs still come back.
        QTimer::singleShot(MapAnewFallback, this, [this] {
            if (m_mapAnew.isEmpty())
                return;
            m_restorePending = false;
            mapAnewAboveOwner();
            if (QWidget *modal = m_owner ? inputWindowOf(m_owner) : nullptr; modal && modal != m_owner)
                modal->activateWindow();
        });
    }
    if (input) {
        input->activateWindow();
        if (fromTray)
            keepInFrontWhileReturning(input, dialogs);
    }
}

// The windows come back mapped one by one, and the window manager may hand the
// focus to each as it maps, after the modal one asked for it: for a moment the
// modal one takes it back from any of them.
void TrayIcon::keepInFrontWhileReturning(QWidget *modal, const QList<QPointer<QWidget>> &others)
{
    for (const QPointer<QWidget> &window : std::as_const(m_returningWindows)) {
        if (window && window != m_owner)
            window->removeEventFilter(this);
    }
    m_modalInFront = modal;
    m_returningWindows.clear();
    for (const QPointer<QWidget> &window : others) {
        if (window && window != modal) {
            window->installEventFilter(this);
            m_returningWindows.append(window);
        }
    }
    const int generation = ++m_returnGeneration;
    QTimer::singleShot(ReturnSettleTime, this, [this, generation] {
        if (generation == m_returnGeneration)
            stopKeepingInFront();
    });
}

void TrayIcon::stopKeepingInFront()
{
    for (const QPointer<QWidget> &window : std::as_const(m_returningWindows)) {
        if (window && window != m_owner)
            window->removeEventFilter(this);
    }
    m_returningWindows.clear();
    m_modalInFront = nullptr;
}

void TrayIcon::windowActivated(QObject *watched)
{
    if (!m_owner || m_ownerGone)
        return;
    QWidget *modal = nullptr;
    if (watched == m_owner) {
        // The sheet takes no input while a box waits: its activation is the
        // box's.
        modal = inputWindowOf(m_owner);
        if (modal == m_owner)
            return;
    } else if (m_modalInFront && m_returningWindows.contains(watched)) {
        modal = m_modalInFront;
    } else {
        return;
    }
    if (!modal->isVisible())
        return;
    QTimer::singleShot(0, modal, [modal] {
        if (modal->isVisible() && !modal->isActiveWindow())
            modal->activateWindow();
    });
}

} // namespace velmora::tray
