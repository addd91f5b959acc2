// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/MenuItemAccessible.h"

#include <QAction>
#include <QMenu>
#include <QStyle>

namespace velmora::ui {

MenuItemAccessible::MenuItemAccessible(QAction *action, QMenu *menu) : m_action(action), m_menu(menu) {}

bool MenuItemAccessible::isValid() const
{
    return m_action && m_menu;
}

QObject *MenuItemAccessible::object() const
{
    return m_action;
}

QWindow *MenuItemAccessible::window() const
{
    QAccessibleInterface *menu = parent();
    return menu ? menu->window() : nullptr;
}

QAccessibleInterface *MenuItemAccessible::parent() const
{
    return m_menu ? QAccessible::queryAccessibleInterface(m_menu) : nullptr;
}

QAccessibleInterface *MenuItemAccessible::child(int) const
{
    return nullptr;
}

QAccessibleInterface *MenuItemAccessible::childAt(int, int) const
{
    return nullptr;
}

int MenuItemAccessible::childCount() const
{
    return 0;
}

int MenuItemAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QString MenuItemAccessible::text(QAccessible::Text t) const
{
    if (!m_action)
        return QString();
    if (t == QAccessible::Name)
        return QString(m_action->text()).remove(QLatin1Char('&'));
    if (t == QAccessible::Accelerator)
        return m_action->shortcut().toString(QKeySequence::NativeText);
    return QString();
}

void MenuItemAccessible::setText(QAccessible::Text, const QString &) {}

QRect MenuItemAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const QRect place = m_menu->actionGeometry(m_action);
    return place.translated(m_menu->mapToGlobal(QPoint(0, 0)));
}

QAccessible::Role MenuItemAccessible::role() const
{
    return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    if (!m_menu->isVisible() || !m_action->isVisible())
        state.invisible = true;
    state.focusable = true;
    if (m_menu->activeAction() == m_action)
        state.focused = true;
    if (m_menu->style()->styleHint(QStyle::SH_Menu_MouseTracking))
        state.hotTracked = true;
    if (m_action->isSeparator() || !m_action->isEnabled())
        state.disabled = true;
    state.checkable = m_action->isCheckable();
    state.checked = m_action->isChecked();
    return state;
}

void *MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QStringList MenuItemAccessible::actionNames() const
{
    if (!m_action || m_action->isSeparator())
        return {};
    return {pressAction()};
}

void MenuItemAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && m_action && m_action->isEnabled())
        m_action->trigger();
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName != pressAction() || !m_action || m_action->shortcut().isEmpty())
        return {};
    // No mnemonic, no path: the accelerator alone.
    return {QStringLiteral(";;") + m_action->shortcut().toString(QKeySequence::PortableText)};
}

} // namespace velmora::ui
