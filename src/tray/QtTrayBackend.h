// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tray/TrayBackend.h"

namespace velmora::tray {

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

} // namespace velmora::tray
