// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The notification-area icon of the game. Minimising the owner window sends it
// to the tray; a left click on the icon brings it back, with the dialogs that
// went with it.

#include "tray/TrayBackend.h"
#include "tray/TrayTip.h"

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class QWindow;

namespace velmora::tray {

class TrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ isShown WRITE setShown)
    Q_PROPERTY(bool actOnMinimize READ actOnMinimize WRITE setActOnMinimize)
    Q_PROPERTY(QString hint READ hint WRITE setHint)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
    Q_PROPERTY(QMenu *popupMenu READ popupMenu WRITE setPopupMenu)

public:
    // The owner window owns the component, and its minimising is what sends
    // the game to the tray. Without a backend, Qt's system tray is used;
    // a given backend is taken over.
    explicit TrayIcon(QWidget *owner, TrayBackend *backend = nullptr);
    ~TrayIcon() override;

    // Whether the icon is in the tray; setting it shows or removes the icon.
    bool isShown() const { return m_shown; }
    void setShown(bool value);
    // Minimising the owner sends it to the tray.
    bool actOnMinimize() const { return m_actOnMinimize; }
    void setActOnMinimize(bool value) { m_actOnMinimize = value; }
    // The tooltip; its first TrayTipLength characters show.
    QString hint() const { return m_hint; }
    void setHint(const QString &value);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &value);
    // The menu a right click on the icon opens; none by default.
    QMenu *popupMenu() const { return m_popupMenu; }
    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }

    // Puts the icon into the tray and hides the owner and its dialogs there.
    void showIcon();
    // Takes the icon away and brings the owner back.
    void removeIcon();
    // The shown icon takes the current picture and hint.
    void refreshIcon();

    // Brings the owner back as it left, out of the tray or out of an ordinary
    // minimise, and to the front. Every return takes this one order, also the
    // window manager's own un-minimise of an owner that did not go to the tray
    // (which has shown the owner already):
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
    void ownerMinimized();
    void showMenu();
    // A press on the icon: left restores, right opens the popup menu.
    void iconPressed(QSystemTrayIcon::ActivationReason reason);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideOwner();
    void returnOwner(bool ownerOnScreen);
    void ownerStateChanged();
    void mapAnewAboveOwner();
    void keepInFrontWhileReturning(QWidget *modal, const QList<QPointer<QWidget>> &others);
    void stopKeepingInFront();
    void windowActivated(QObject *watched);

    QPointer<QWidget> m_owner;
    TrayBackend *m_backend;
    QIcon m_icon;
    QString m_hint;
    bool m_shown = false;
    bool m_actOnMinimize = false;
    QPointer<QMenu> m_popupMenu;

    // Set while the owner is hidden in the tray by this component.
    bool m_ownerHidden = false;
    // Set while the owner is minimised without going to the tray.
    bool m_minimisedInPlace = false;
    // Dialogs of the owner that were on screen when it went to the tray.
    QList<QPointer<QWidget>> m_hiddenDialogs;
    // From a restore until the owner is on screen again: a minimised state
    // reported in between is the window manager catching up, not the user.
    bool m_restorePending = false;
    QPointer<QWindow> m_watchedWindow;
    bool m_ownerGone = false;
    // For a moment after a return: the modal dialog that must end in front,
    // and the other windows that came back with it.
    static constexpr int ReturnSettleTime = 2000; // ms
    static constexpr int MapAnewFallback = 2000; // ms
    // Dialogs to map again once the returned owner is on screen.
    QList<QPointer<QWidget>> m_mapAnew;
    QPointer<QWidget> m_modalInFront;
    QList<QPointer<QWidget>> m_returningWindows;
    int m_returnGeneration = 0;
};

} // namespace velmora::tray
