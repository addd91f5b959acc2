// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/GameSession.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velmora::ui {

class PlainLabel;

// The questions asked once, when there is no character yet: name, race, class
// and guild, and the button that confirms them. It lies below the sheet and
// shows while the window is enlarged to make a character.
class CreationPanel : public QWidget {
    Q_OBJECT
public:
    // `pictureShown`: a character picture is on the sheet, which takes the
    // guild caption's place for good.
    CreationPanel(QWidget *window, bool pictureShown);

    game::CharacterAnswers answers() const;
    // The panel's controls in their keyboard order.
    QList<QWidget *> keyboardOrder() const;
    // The name is the first answer: the keyboard goes there, its text selected
    // so that typing replaces it.
    void focusName();
    // The keyboard's guild rename while a character is made comes here.
    void focusGuild();
    // The answers are stored: the panel goes away and cannot confirm again.
    void finish();

signals:
    void confirmed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PlainLabel *caption(const char *name, QPoint at, const QString &text);

    QLineEdit *m_nameEdit = nullptr;
    QComboBox *m_classBox = nullptr;
    QComboBox *m_raceBox = nullptr;
    QLineEdit *m_guildEdit = nullptr;
    QPushButton *m_confirmButton = nullptr;
};

} // namespace velmora::ui
