// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/AccessibleRoles.h"

#include "ui/common/LineEditAccessible.h"
#include "ui/common/MenuItemAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QWidget>

namespace velmora::ui {

namespace {

// The sheet: a frame whose children end with its context menu while it is open.
class SheetAccessible : public QAccessibleWidget {
public:
    explicit SheetAccessible(QWidget *sheet) : QAccessibleWidget(sheet, QAccessible::Window) {}

    int childCount() const override { return QAccessibleWidget::childCount() + (openMenu() ? 1 : 0); }

    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own)
            if (QMenu *menu = openMenu())
                return QAccessible::queryAccessibleInterface(menu);
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() && child->object() == openMenu())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QMenu *openMenu() const
    {
        for (QMenu *menu : widget()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
            if (menu->isVisible())
                return menu;
        return nullptr;
    }
};

// A bar with a role and a name and no value interface: Qt's bridge sends a
// value event only for an object that has one.
class QuietBarAccessible : public QAccessibleWidget {
public:
    explicit QuietBarAccessible(QWidget *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
};

// The menu a command is offered in, if it is in one.
QMenu *menuOf(QAction *action)
{
    for (QObject *holder : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(holder))
            return menu;
    return nullptr;
}

QAccessibleInterface *roleFor(const QString &, QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        QMenu *menu = menuOf(action);
        return menu && !action->menu() ? new MenuItemAccessible(action, menu) : nullptr;
    }
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QString name = widget->objectName();
    if (name == QLatin1String("Form1") && widget->isWindow())
        return new SheetAccessible(widget);
    if (name == QLatin1String("Form2") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (name == QLatin1String("ProgressBar1") && qobject_cast<QProgressBar *>(widget))
        return new QuietBarAccessible(widget);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return new LineEditAccessible(edit);
    return nullptr;
}

} // namespace

void installAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace velmora::ui
