// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace velmora::ui {

// The sheet's two commands that the mouse reaches by double-clicks, for the
// keyboard as well: shortcuts on the window, and a context menu that lists
// them with their shortcuts (the Menu key, Shift+F10, a right click anywhere
// on the sheet but on the name).
class SheetCommands : public QObject {
    Q_OBJECT
public:
    // `name` is dragged with any button, so a right click on it opens nothing;
    // `bar` keeps the pointer's events from the window and opens the menu itself.
    SheetCommands(QWidget *window, QWidget *name, QWidget *bar);

    // Shows the menu at a point of the screen and returns at once.
    void showMenu(QPoint globalPos, bool fromKeyboard);

signals:
    void renameGuildRequested();
    void nameStyleRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openMenuFromKeyboard();

    QWidget *m_window;
    QAction *m_renameGuild;
    QAction *m_nameStyle;
    // Made when first asked for, as the sheet's other extras are.
    QMenu *m_menu = nullptr;
};

} // namespace velmora::ui
