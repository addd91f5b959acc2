// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

namespace velmora::tray {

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
    // The notification area has taken the shown icon in. Where nothing tells
    // (a host that reads the icon over D-Bus when it likes), right after show().
    void embedded();
    // A press on the icon, delivered from the event loop (never from inside the
    // backend's own event handling, so the receiver may hide the icon).
    void activated(QSystemTrayIcon::ActivationReason reason);
};

} // namespace velmora::tray
