#pragma once

// The notification-area icon of the game. Minimising the owner window sends it
// to the tray; a left click on the icon brings it back.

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

protected:
    void ownerMinimized();
    void showMenu();
    // A press on the icon: left restores, right opens the popup menu.
    void iconPressed(QSystemTrayIcon::ActivationReason reason);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideOwner();
    void restoreOwner();

    QPointer<QWidget> m_owner;
    TrayBackend *m_backend;
    QIcon m_icon;
    QString m_hint;
    bool m_shown = false;
    bool m_actOnMinimize = false;
    QPointer<QMenu> m_popupMenu;

    // Set while the owner is hidden in the tray by this component.
    bool m_ownerHidden = false;
    // Dialogs of the owner that were on screen when it went to the tray.
    QList<QPointer<QWidget>> m_hiddenDialogs;
    // From a restore until the owner is on screen again: a minimised state
    // reported in between is the window manager catching up, not the user.
    bool m_restorePending = false;
    QPointer<QWindow> m_watchedWindow;
    bool m_ownerGone = false;
};

} // namespace velmora::tray
