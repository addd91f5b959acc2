// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QLineEdit;
class QWidget;

namespace velmora::game {
class GameSession;
}

namespace velmora::ui {

// The guild renamed in place: an edit, "Edit3", covers the guild's value on
// the sheet until Enter stores what it holds as the character's guild.
class GuildEditor : public QObject {
    Q_OBJECT
public:
    // The edit is made a child of `window` when first opened; when it closes,
    // `focusSheet` gives the sheet its focus back. The session must outlive
    // the editor.
    GuildEditor(QWidget *window, game::GameSession &session, std::function<void()> focusSheet);

    // Shows the edit over the guild, focused, holding the guild's name
    // selected; one already open is focused and keeps what was typed.
    void open();
    // The edit comes after `control` in the keyboard order, now or once made.
    void followInKeyboardOrder(QWidget *control);
    // The edit covers `value`, the guild's label, wherever the sheet placed it.
    void placeOver(const QWidget *value);

signals:
    // Enter stored the edit's text as the character's guild.
    void renamed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(int key);

    QWidget *m_window;
    game::GameSession &m_session;
    std::function<void()> m_focusSheet;
    QWidget *m_follows = nullptr;
    const QWidget *m_value = nullptr;
    QLineEdit *m_edit = nullptr;
};

} // namespace velmora::ui
