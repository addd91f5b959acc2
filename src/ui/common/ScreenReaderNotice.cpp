// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/ScreenReaderNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace velmora::ui {

namespace {

// How long a notice stays in the accessibility tree after it was announced:
// long enough for a screen reader to read its name, short enough that nobody
// later finds an old notice there.
constexpr int ShownMs = 3000;

QAccessibleInterface *noticeInterface(const QString &, QObject *object)
{
    if (auto *notice = qobject_cast<ScreenReaderNotice *>(object))
        return new QAccessibleWidget(notice, QAccessible::Notification);
    return nullptr;
}

} // namespace

ScreenReaderNotice::ScreenReaderNotice(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
    hide();
    m_withdraw.setSingleShot(true);
    m_withdraw.setInterval(ShownMs);
    connect(&m_withdraw, &QTimer::timeout, this, &QWidget::hide);
}

void ScreenReaderNotice::announce(const QString &text)
{
    setAccessibleName(text);
    // Screen readers speak a notification when it comes into view: a notice
    // still shown from before comes again.
    hide();
    show();
    m_withdraw.start();
}

} // namespace velmora::ui
