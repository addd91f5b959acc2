// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tray/TrayBackend.h"

#include <QStringList>
#include <QTimer>

// What a fake notification area was asked to do. It lives in the test, so it
// can still be read after the component (which owns the fake) is gone.
struct TrayLog {
    bool hasTray = true;   // whether a notification area exists
    bool takesIcon = true; // whether it takes a shown icon in by itself, soon after
    bool iconShown = false;
    QString tip;           // the tooltip of the shown icon
    qint64 iconKey = 0;    // the shown picture
    QStringList calls;     // "show", "modify", "hide", in order
};

class FakeTray : public velmora::tray::TrayBackend {
    Q_OBJECT
public:
    explicit FakeTray(TrayLog *log) : m_log(log) {}

    bool available() const override { return m_log->hasTray; }

    bool show(const QIcon &icon, const QString &tip) override
    {
        m_log->calls << QStringLiteral("show");
        if (!m_log->hasTray)
            return false;
        m_log->iconShown = true;
        m_log->tip = tip;
        m_log->iconKey = icon.cacheKey();
        if (m_log->takesIcon) {
            QTimer::singleShot(0, this, [this] {
                if (m_log->iconShown)
                    emit embedded();
            });
        }
        return true;
    }

    void modify(const QIcon &icon, const QString &tip) override
    {
        m_log->calls << QStringLiteral("modify");
        m_log->tip = tip;
        m_log->iconKey = icon.cacheKey();
    }

    void hide() override
    {
        m_log->calls << QStringLiteral("hide");
        m_log->iconShown = false;
    }

    // A press on the icon, as the notification area reports it.
    void press(QSystemTrayIcon::ActivationReason reason) { emit activated(reason); }
    // The notification area takes the shown icon in.
    void embed() { emit embedded(); }

private:
    TrayLog *m_log;
};
