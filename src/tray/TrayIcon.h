// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The game's icon in the notification area: shown and taken away, with a
// picture and a tooltip, and what happens to it (taken in by the tray,
// clicked). Where the owner window goes meanwhile is TrayTrip's business.

#include "tray/TrayBackend.h"

#include <QIcon>
#include <QObject>
#include <QString>

namespace velmora::tray {

class TrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString hint READ hint WRITE setHint)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)

public:
    // Without a backend, Qt's system tray is used; a given backend is taken over.
    explicit TrayIcon(QObject *parent, TrayBackend *backend = nullptr);
    ~TrayIcon() override;

    // Whether the icon was put into the notification area and not taken away.
    bool isShown() const { return m_shown; }
    // Puts the icon there with the current picture and hint; false where there
    // is no notification area, and the icon is then not shown.
    bool show();
    // Takes the icon away; harmless when it is not shown.
    void hide();

    // The tooltip; its first TrayTipLength characters show.
    QString hint() const { return m_hint; }
    void setHint(const QString &value);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &value);

signals:
    // The notification area has taken the shown icon in: the user can see it now.
    void embedded();
    // A left click on the icon. Other buttons do nothing: the icon has no menu.
    void clicked();

private:
    void refresh();

    TrayBackend *m_backend;
    QIcon m_icon;
    QString m_hint;
    bool m_shown = false;
};

} // namespace velmora::tray
