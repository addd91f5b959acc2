// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/SheetCommands.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QMenu>
#include <QShortcut>
#include <QWidget>

namespace velmora::ui {

namespace {

QAction *command(QWidget *window, const QString &text, const QKeySequence &shortcut)
{
    auto *action = new QAction(text, window);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    // Listed where the action is offered, whatever the desktop's default.
    action->setShortcutVisibleInContextMenu(true);
    window->addAction(action);
    return action;
}

} // namespace

SheetCommands::SheetCommands(QWidget *window, QWidget *name, QWidget *bar)
    : QObject(window), m_window(window),
      m_renameGuild(command(window, tr("Переименовать гильдию"), QKeySequence(Qt::Key_F2))),
      m_nameStyle(command(window, tr("Цвет и размер имени…"), QKeySequence(Qt::CTRL | Qt::Key_D)))
{
    connect(m_renameGuild, &QAction::triggered, this, &SheetCommands::renameGuildRequested);
    connect(m_nameStyle, &QAction::triggered, this, &SheetCommands::nameStyleRequested);

    // On X11 Qt sends the context menu on the press: a menu opened there would
    // take the release, and the name would go on following the pointer.
    name->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this,
            [this, bar](QPoint at) { showMenu(bar->mapToGlobal(at), false); });
    window->installEventFilter(this);

    // Qt's xcb platform turns the Menu key into a context menu, but not Shift+F10.
    auto *shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window);
    shiftF10->setContext(Qt::WindowShortcut);
    connect(shiftF10, &QShortcut::activated, this, &SheetCommands::openMenuFromKeyboard);
}

void SheetCommands::showMenu(QPoint globalPos, bool fromKeyboard)
{
    if (!m_menu) {
        m_menu = new QMenu(m_window);
        m_menu->setObjectName(QStringLiteral("SheetMenu"));
        m_menu->addAction(m_renameGuild);
        m_menu->addAction(m_nameStyle);
    }
    m_menu->popup(globalPos);
    // Opened by a key, the menu starts on its first command, as a menu bar's
    // do: a screen reader speaks it at once, and Enter takes it. A click
    // leaves nothing marked under the pointer. The command is marked once
    // the menu has the keyboard: the window system's activation that comes
    // with it would otherwise be the last a screen reader says.
    if (!fromKeyboard)
        return;
    const auto markFirst = [menu = m_menu] {
        if (menu->isVisible() && !menu->activeAction())
            menu->setActiveAction(menu->actions().constFirst());
    };
    if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == m_menu->windowHandle()) {
        markFirst();
        return;
    }
    auto *once = new QObject(m_menu);
    connect(qApp, &QGuiApplication::focusWindowChanged, once, [this, once, markFirst](QWindow *focused) {
        if (focused != m_menu->windowHandle())
            return;
        delete once;
        markFirst();
    });
    connect(m_menu, &QMenu::aboutToHide, once, [once] { once->deleteLater(); });
}

// As Qt does for the Menu key: the focused control's own menu (an edit's),
// else the sheet's, at the control's text cursor or middle.
void SheetCommands::openMenuFromKeyboard()
{
    QWidget *target = m_window->focusWidget();
    if (!target)
        target = m_window;
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

bool SheetCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::ContextMenu) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        showMenu(menuEvent->globalPos(), menuEvent->reason() == QContextMenuEvent::Keyboard);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora::ui
