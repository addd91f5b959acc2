#pragma once

// The notification-area icon of the game. Minimising the owner window sends it
// to the tray; a left click on the icon brings it back.

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class QWidget;
class QWindow;

// What the component needs of a notification area. The default one is Qt's
// QSystemTrayIcon; tests put a fake in its place.
class TrayBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayBackend() override;

    // Whether there is a notification area to put an icon into right now.
    virtual bool available() const = 0;
    // Puts the icon there with a plain-text tooltip. False when no icon could be
    // shown.
    virtual bool show(const QIcon &icon, const QString &tip) = 0;
    // Changes the shown icon's picture and tooltip.
    virtual void modify(const QIcon &icon, const QString &tip) = 0;
    // Takes the icon away; harmless when none is shown.
    virtual void hide() = 0;

signals:
    // A press on the icon, delivered from the event loop (never from inside the
    // backend's own event handling, so the receiver may hide the icon).
    void activated(QSystemTrayIcon::ActivationReason reason);
};

// The tray's tooltip holds at most this many characters of the hint.
inline constexpr int TrayTipLength = 63;

// The first TrayTipLength characters of a hint, without splitting a surrogate
// pair.
QString trayTipOf(const QString &hint);

// Text that a Qt label in automatic text format (as Qt's own tooltips are)
// shows exactly as the given plain text.
QString plainForAutoTextLabel(const QString &plain);

// QSystemTrayIcon behind the TrayBackend interface.
class QtTrayBackend : public TrayBackend {
    Q_OBJECT
public:
    explicit QtTrayBackend(QObject *parent = nullptr);

    bool available() const override;
    bool show(const QIcon &icon, const QString &tip) override;
    void modify(const QIcon &icon, const QString &tip) override;
    void hide() override;

private:
    QSystemTrayIcon *tray();
    void applyTip(const QString &tip);

    QSystemTrayIcon *m_tray = nullptr;
};

class TTrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool ActOnMinimize READ ActOnMinimize WRITE setActOnMinimize)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
    Q_PROPERTY(QIcon Icon READ Icon WRITE setIcon)
    Q_PROPERTY(QMenu *PopupMenu READ PopupMenu WRITE setPopupMenu)

public:
    // The owner is the form: it owns the component, and its minimising is the
    // application's minimise event. Without a backend, Qt's system tray is used;
    // a given backend is taken over.
    explicit TTrayIcon(QWidget *owner, TrayBackend *backend = nullptr);
    ~TTrayIcon() override;

    bool Visible() const { return m_visible; }
    void setVisible(bool value);
    bool ActOnMinimize() const { return m_actOnMinimize; }
    void setActOnMinimize(bool value) { m_actOnMinimize = value; }
    QString Hint() const { return m_hint; }
    void setHint(const QString &value);
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon &value);
    QMenu *PopupMenu() const { return m_popupMenu; }
    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }

    void ShowTrayIcon();
    void RemoveTrayIcon();
    void RefreshTrayIcon();

protected:
    void ApplicationMinimized();
    void ShowTrayMenu();
    // A press on the icon: left restores, right opens the popup menu.
    virtual void TrayWindowProc(QSystemTrayIcon::ActivationReason reason);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideOwner();
    void restoreOwner();

    QPointer<QWidget> m_owner;
    TrayBackend *m_backend;
    QIcon m_icon;
    QString m_hint;
    bool m_visible = false;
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
