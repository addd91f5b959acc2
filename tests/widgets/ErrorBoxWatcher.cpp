// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBoxWatcher.h"

#include "ui/common/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>

ErrorBoxWatcher::ErrorBoxWatcher()
{
    connect(&m_timer, &QTimer::timeout, this, &ErrorBoxWatcher::poll);
    m_timer.start(5);
}

void ErrorBoxWatcher::poll()
{
    QList<QMessageBox *> open;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible() && box->objectName() == QLatin1String("ErrorBox"))
            open.append(box);
    }
    // Counted before the clicks below start closing boxes.
    openAtOnce = std::max(openAtOnce, int(open.size()));
    for (QMessageBox *box : open) {
        messages.append(box->text());
        titles.append(box->windowTitle());
        if (box->icon() == QMessageBox::Critical && box->standardButtons() == QMessageBox::Ok)
            ++critical;
        box->button(QMessageBox::Ok)->click();
    }
}

bool ErrorBoxWatcher::anyOpen()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        for (const auto *box : w->findChildren<velmora::ui::ErrorBox *>()) {
            if (box->isOpen())
                return true;
        }
    }
    return false;
}

void ErrorBoxWatcher::drain()
{
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(!anyOpen(), 5000);
}
