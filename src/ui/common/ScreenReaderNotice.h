// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>

namespace velmora::ui {

// A notice for screen readers only: it draws nothing and takes no input. Each
// announcement shows it as a notification with the text as its name, which a
// screen reader speaks wherever its focus is; a while later it goes away.
class ScreenReaderNotice : public QWidget {
    Q_OBJECT
public:
    explicit ScreenReaderNotice(QWidget *parent);

    void announce(const QString &text);

    QSize sizeHint() const override { return {0, 0}; }

private:
    QTimer m_withdraw;
};

} // namespace velmora::ui
