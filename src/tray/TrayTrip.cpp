// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayTrip.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace velmora::tray {

namespace {

// The trip's states and events, for a failing desktop test's log
// (QT_LOGGING_RULES="velmora.tray.debug=true").
Q_LOGGING_CATEGORY(lcTrip, "velmora.tray", QtWarningMsg)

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

const char *nameOf(TrayTrip::State state)
{
    return QMetaEnum::fromType<TrayTrip::State>().valueToKey(static_cast<int>(state));
}

} // namespace

TrayTrip::TrayTrip(QWidget *owner, TrayIcon *icon)
    : QObject(owner),
      m_owner(owner),
      m_icon(icon)
{
    owner->installEventFilter(this);
    // A window emits this before it deletes its children: from then on the
    // window is going away and must not be brought back.
    connect(owner, &QObject::destroyed, this, &TrayTrip::ownerDestroyed);
    connect(icon, &TrayIcon::embedded, this, &TrayTrip::iconEmbedded);
    connect(icon, &TrayIcon::clicked, this, &TrayTrip::iconClicked);
}

TrayTrip::~TrayTrip()
{
    if (m_state == State::Ended)
        return;
    // The owner stays reachable without the trip that took it away (which
    // takes the icon away too), with the dialogs that would wait for its map.
    if (m_state == State::InTray || m_state == State::GoingToTray)
        bringOwnerBack();
    else if (m_icon)
        m_icon->hide();
    if (m_state != State::Ended)
        mapAnewAboveOwner();
    stopKeepingInFront();
    if (m_ownerWindow)
        m_ownerWindow->removeEventFilter(this);
    if (m_owner)
        m_owner->removeEventFilter(this);
}

void TrayTrip::enter(State next)
{
    qCDebug(lcTrip, "trip: %s -> %s", nameOf(m_state), nameOf(next));
    m_state = next;
}

bool TrayTrip::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
        // Only the state now counts: the event's old state is the platform
        // window's, which need not be what the owner last had.
        if (watched == m_owner) {
            if (m_owner->windowState().testFlag(Qt::WindowMinimized))
                ownerMinimised();
            else
                ownerUnminimised();
        }
        break;
    case QEvent::Expose:
        if (watched == m_ownerWindow && m_ownerWindow->isExposed())
            ownerExposed();
        break;
    case QEvent::WindowActivate:
        windowActivated(watched);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- the events

void TrayTrip::ownerMinimised()
{
    qCDebug(lcTrip, "event: owner minimised in %s", nameOf(m_state));
    switch (m_state) {
    case State::Shown:
    case State::Settling:
        stopKeepingInFront();
        // With nowhere to put the icon the window stays where the user can
        // reach it: an ordinary minimise, taskbar entry and all.
        enter(m_icon && m_icon->show() ? State::GoingToTray : State::MinimisedInPlace);
        break;
    case State::Returning:
        // The window manager reports the state from before the return (a
        // window mapped back while still marked iconic): finish the return
        // rather than going back into the tray.
        QTimer::singleShot(0, this, [this] {
            if (!m_owner || (m_state != State::Returning && m_state != State::Settling))
                return;
            if (m_owner->windowState().testFlag(Qt::WindowMinimized)) {
                clearMinimised(m_owner);
                m_owner->raise();
                inputWindowOf(m_owner)->activateWindow();
            }
        });
        break;
    case State::MinimisedInPlace:
    case State::GoingToTray:
    case State::InTray:
    case State::Ended:
        break;
    }
}

void TrayTrip::ownerUnminimised()
{
    qCDebug(lcTrip, "event: owner not minimised in %s", nameOf(m_state));
    switch (m_state) {
    case State::GoingToTray:
        // Brought back through its taskbar entry before the tray took the icon.
        if (m_icon)
            m_icon->hide();
        returnOwner(false, true);
        break;
    case State::MinimisedInPlace:
        // The window manager brought it back (its taskbar entry): the rest of
        // the return follows.
        returnOwner(false, true);
        break;
    case State::Shown:
    case State::InTray:
    case State::Returning:
    case State::Settling:
    case State::Ended:
        break;
    }
}

void TrayTrip::iconEmbedded()
{
    qCDebug(lcTrip, "event: icon embedded in %s", nameOf(m_state));
    if (m_state == State::GoingToTray)
        hideInTray();
}

void TrayTrip::iconClicked()
{
    qCDebug(lcTrip, "event: icon clicked in %s", nameOf(m_state));
    if (m_state == State::InTray || m_state == State::GoingToTray)
        bringOwnerBack();
}

void TrayTrip::bringOwnerBack()
{
    qCDebug(lcTrip, "event: brought back in %s", nameOf(m_state));
    switch (m_state) {
    case State::InTray:
        // Out of the tray before the return begins: what the owner does on
        // its way back (a new hint) is no longer for the icon.
        if (m_icon)
            m_icon->hide();
        returnOwner(true, false);
        break;
    case State::GoingToTray:
        if (m_icon)
            m_icon->hide();
        returnOwner(false, false);
        break;
    case State::Shown:
    case State::MinimisedInPlace:
    case State::Settling:
        returnOwner(false, false);
        break;
    case State::Returning:
    case State::Ended:
        break;
    }
}

// The window manager has mapped the returned owner: it now reads the owner of
// a dialog that is mapped, so the ones that opened in the tray come back now.
void TrayTrip::ownerExposed()
{
    if (m_state != State::Returning)
        return;
    qCDebug(lcTrip, "event: owner exposed in %s", nameOf(m_state));
    mapAnewAboveOwner();
    QWidget *input = m_owner ? inputWindowOf(m_owner) : nullptr;
    if (!input || input == m_owner || !m_modalInFront) {
        stopKeepingInFront();
        enter(State::Shown);
        return;
    }
    input->activateWindow();
    enter(State::Settling);
    QTimer::singleShot(SettleTime, this, [this, trip = m_trips] { settled(trip); });
}

void TrayTrip::settled(int trip)
{
    if (m_state != State::Settling || trip != m_trips)
        return;
    stopKeepingInFront();
    enter(State::Shown);
}

void TrayTrip::windowActivated(QObject *watched)
{
    if (!m_owner || m_state == State::Ended)
        return;
    QWidget *modal = nullptr;
    if (watched == m_owner) {
        // The owner takes no input while a box waits: its activation is the box's.
        modal = inputWindowOf(m_owner);
        if (modal == m_owner)
            return;
    } else if (m_modalInFront && m_returningWindows.contains(watched)
               && (m_state == State::Returning || m_state == State::Settling)) {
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

void TrayTrip::ownerDestroyed()
{
    enter(State::Ended);
}

// ---- what the transitions do

void TrayTrip::hideInTray()
{
    QWidget *owner = m_owner;
    if (!owner || !owner->isVisible()) {
        enter(State::InTray);
        return;
    }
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
    enter(State::InTray);
    for (const QPointer<QWidget> &dialog : std::as_const(m_hiddenDialogs))
        dialog->hide();
    // A hidden window has no taskbar entry.
    owner->hide();
}

// `fromTray`: the owner was hidden in the tray. `ownerOnScreen`: the window
// manager has brought the owner back already.
void TrayTrip::returnOwner(bool fromTray, bool ownerOnScreen)
{
    QWidget *owner = m_owner;
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenDialogs, {});
    if (!owner)
        return;
    ++m_trips;
    stopKeepingInFront();
    // Entered first: the state changes the return itself causes are read in it.
    enter(fromTray ? State::Returning : State::Shown);

    emit ownerReturning();
    if (!m_owner || m_state == State::Ended)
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

    // One that opened while the owner was in the tray was mapped while its
    // owner was not, and the window manager reads a window's owner only when
    // it maps it: it comes off the screen now and is mapped anew once the
    // owner is on screen (ownerExposed()). Off before the owner is shown: a
    // window mapped again before the window manager has taken in its
    // withdrawal is lost (icewm drops the map request of a window it is still
    // letting go), and the window manager, reading its events in order, maps
    // the owner only after that withdrawal.
    if (fromTray) {
        for (QWidget *dialog : std::as_const(shownNow)) {
            dialog->hide();
            m_mapAnew.append(dialog);
        }
    }

    clearMinimised(owner);
    if (!ownerOnScreen)
        owner->show();
    watchOwnerWindow();
    owner->raise();
    if (!modalWaits)
        owner->activateWindow();

    emit ownerShown();
    if (!m_owner || m_state == State::Ended)
        return;

    QWidget *input = nullptr;
    for (const QPointer<QWidget> &dialog : std::as_const(dialogs)) {
        if (!dialog)
            continue;
        if (dialog->isModal())
            input = dialog;
        // Out of an ordinary minimise the window manager brings the dialogs
        // back with their owner, as it took them; those to map anew wait.
        if (!fromTray || m_mapAnew.contains(dialog))
            continue;
        // Shown first, then cleared: Qt maps a hidden window at once when its
        // minimised state is cleared, before the dialog has set what the
        // window manager must see at the map.
        dialog->show();
        clearMinimised(dialog);
        dialog->raise();
    }
    if (input) {
        input->activateWindow();
        if (fromTray)
            keepInFront(input, dialogs);
    }
}

void TrayTrip::mapAnewAboveOwner()
{
    const QList<QPointer<QWidget>> dialogs = std::exchange(m_mapAnew, {});
    for (const QPointer<QWidget> &dialog : dialogs) {
        if (!dialog)
            continue;
        dialog->show();
        dialog->raise();
    }
}

void TrayTrip::keepInFront(QWidget *modal, const QList<QPointer<QWidget>> &others)
{
    stopKeepingInFront();
    m_modalInFront = modal;
    for (const QPointer<QWidget> &window : others) {
        if (window && window != modal) {
            window->installEventFilter(this);
            m_returningWindows.append(window);
        }
    }
}

void TrayTrip::stopKeepingInFront()
{
    for (const QPointer<QWidget> &window : std::as_const(m_returningWindows)) {
        if (window && window != m_owner)
            window->removeEventFilter(this);
    }
    m_returningWindows.clear();
    m_modalInFront = nullptr;
}

void TrayTrip::watchOwnerWindow()
{
    QWindow *window = m_owner ? m_owner->windowHandle() : nullptr;
    if (!window || window == m_ownerWindow)
        return;
    if (m_ownerWindow)
        m_ownerWindow->removeEventFilter(this);
    m_ownerWindow = window;
    window->installEventFilter(this);
}

} // namespace velmora::tray
