// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tray/TrayBackend.h"

#include <QPointer>
#include <QWindow>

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSystemTrayIcon *tray();
    void applyTip(const QString &tip);
    void watchEmbedding();
    void reportEmbedded();

    QSystemTrayIcon *m_tray = nullptr;
    // On the XEmbed path: the icon's own window, which Qt maps only once the
    // tray has taken it in.
    QPointer<QWindow> m_iconWindow;
    int m_shows = 0;
};

} // namespace velmora::tray
