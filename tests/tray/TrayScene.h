// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeTray.h"
#include "tray/TrayIcon.h"
#include "tray/TrayTrip.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>

using State = velmora::tray::TrayTrip::State;

// The main window's use of the components: a shown window that minimising sends
// to the tray, whose icon has the hint "Velmora" and the window's icon.
struct Scene {
    TrayLog log;
    QWidget window;
    FakeTray *fake = nullptr;
    velmora::tray::TrayIcon *icon = nullptr;
    velmora::tray::TrayTrip *trip = nullptr;

    explicit Scene(bool goesToTray = true, bool hasTray = true)
    {
        log.hasTray = hasTray;
        QPixmap picture(32, 32);
        picture.fill(Qt::yellow);
        window.setWindowIcon(QIcon(picture));
        window.resize(341, 171);
        window.show();
        fake = new FakeTray(&log);
        icon = new velmora::tray::TrayIcon(&window, fake);
        icon->setObjectName(QStringLiteral("TrayIcon1"));
        icon->setHint(QStringLiteral("Velmora"));
        icon->setIcon(window.windowIcon());
        if (goesToTray)
            trip = new velmora::tray::TrayTrip(&window, icon);
    }

    // Lets the window system's reports arrive, then waits for the window to be
    // on screen.
    bool exposed()
    {
        QCoreApplication::processEvents();
        return QTest::qWaitForWindowExposed(&window);
    }

    // The window manager reports the owner minimised.
    void minimise() { window.setWindowState(window.windowState() | Qt::WindowMinimized); }
    // ...and un-minimised, through its taskbar entry.
    void unminimise() { window.setWindowState(window.windowState() & ~Qt::WindowMinimized); }

    // Minimised, and hidden once the fake tray has taken the icon in.
    bool toTray()
    {
        minimise();
        return QTest::qWaitFor([this] { return trip->state() == State::InTray; }) && window.isHidden();
    }

    // The window as a person finds it: on screen in its normal state.
    bool onScreenNormal() const
    {
        return window.isVisible() && !window.windowState().testFlag(Qt::WindowMinimized);
    }
};
