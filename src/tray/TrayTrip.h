// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The owner window's trip to the notification area and back. Minimising the
// owner sends it there, with the dialogs it has open; a click on the icon, or
// a call (a second start), brings it back with them, and with the ones that
// opened meanwhile (an error box). Where there is no notification area, the
// minimise stays an ordinary one.
//
// Every step follows an event of the window system: the owner's state change
// (the user's minimise, the window manager's un-minimise), the tray taking
// the icon in, the click, the owner's exposure once the window manager has
// mapped it back. The one fixed time is the settling of a return (see
// State::Settling), for which no event exists.

#include "tray/TrayIcon.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace velmora::tray {

class TrayTrip : public QObject {
    Q_OBJECT

public:
    enum class State {
        // On screen.
        Shown,
        // Minimised where there is no notification area: its taskbar entry
        // brings it back, through the window manager.
        MinimisedInPlace,
        // Minimised, the icon asked for: the owner and its dialogs hide once
        // the tray has taken the icon in, and stay reachable until then.
        GoingToTray,
        // Hidden with its dialogs; the icon brings them back.
        InTray,
        // Shown again, not yet on screen: waits for the window manager to map
        // the owner. A minimised state reported meanwhile is the window
        // manager catching up, not the user.
        Returning,
        // Back, with a modal box waiting above it: the windows that came back
        // are mapped one by one and the window manager may hand each the
        // focus as it maps it, after the box asked for it; for SettleTime the
        // box takes the focus back from them. No event says when the window
        // manager is done with those maps.
        Settling,
        // The owner is being destroyed: nothing comes back any more.
        Ended,
    };
    Q_ENUM(State)

    static constexpr int SettleTime = 2000; // ms

    // Rides on the owner (its child) and its icon, which outlives it.
    TrayTrip(QWidget *owner, TrayIcon *icon);
    ~TrayTrip() override;

    State state() const { return m_state; }

    // Brings the owner back as it left, out of the tray or out of an ordinary
    // minimise, and to the front. Every return takes this one order, also the
    // window manager's own un-minimise (which has shown the owner already):
    //   1. ownerReturning(): the owner's own work before anything shows;
    //   2. the owner's minimised state is cleared;
    //   3. the owner is shown, raised and activated (unless a modal dialog
    //      waits, see 5);
    //   4. ownerShown(): the owner's own work on the shown window;
    //   5. its dialogs, those that went to the tray and those that opened
    //      meanwhile, are shown above it, not minimised, modal ones last (out
    //      of an ordinary minimise the window manager brings them back with
    //      the owner); a modal one is activated instead of the owner.
    void bringOwnerBack();

signals:
    // Steps 1 and 4 of a return, emitted in order from within it.
    void ownerReturning();
    void ownerShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The events, one function each.
    void ownerMinimised();
    void ownerUnminimised();
    void iconEmbedded();
    void iconClicked();
    void ownerExposed();
    void windowActivated(QObject *watched);
    void settled(int trip);
    void ownerDestroyed();

    void enter(State next);
    void hideInTray();
    void returnOwner(bool fromTray, bool ownerOnScreen);
    void mapAnewAboveOwner();
    void keepInFront(QWidget *modal, const QList<QPointer<QWidget>> &others);
    void stopKeepingInFront();
    void watchOwnerWindow();

    QPointer<QWidget> m_owner;
    QPointer<TrayIcon> m_icon;
    State m_state = State::Shown;

    // InTray: the dialogs that were on screen when the owner left.
    QList<QPointer<QWidget>> m_hiddenDialogs;
    // Returning: those that opened while the owner was in the tray, mapped
    // anew once the owner is on screen.
    QList<QPointer<QWidget>> m_mapAnew;
    // Settling: the box that waits, and the windows that came back with it.
    QPointer<QWidget> m_modalInFront;
    QList<QPointer<QWidget>> m_returningWindows;
    // Counts the returns, so that a settling time ends only its own.
    int m_trips = 0;
    QPointer<QWindow> m_ownerWindow;
};

} // namespace velmora::tray
