// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/GuildEditor.h"

#include "game/Cp1251.h"
#include "game/GameSession.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/Unannounced.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace velmora::ui {

namespace {

// The value's left, top and width; the height an edit of the window's font
// needs for its frame, a little more than the value's own.
QRect coveringPlace(const QWidget *value)
{
    constexpr int EditHeight = 20;
    return value ? QRect(value->x(), value->y(), value->width(), EditHeight) : QRect();
}

} // namespace

// A child of the window, so that its handlers find the window's error box; a
// member of the window too, it leaves the window's children as it goes first.
GuildEditor::GuildEditor(QWidget *window, game::GameSession &session, std::function<void()> focusSheet)
    : QObject(window), m_window(window), m_session(session), m_focusSheet(std::move(focusSheet))
{
}

void GuildEditor::open()
{
    // Made when first asked for: an edit's fonts cost the start a few milliseconds.
    if (!m_edit) {
        m_edit = new QLineEdit(m_window);
        m_edit->setObjectName(QStringLiteral("Edit3"));
        m_edit->setGeometry(coveringPlace(m_value));
        m_edit->setAccessibleName(tr("Гильдия"));
        m_edit->installEventFilter(this);
        if (m_follows)
            QWidget::setTabOrder(m_follows, m_edit);
    } else if (!m_edit->isHidden()) {
        // Already open: what was typed stays.
        m_edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Filled and selected while hidden, then focused: the focus is the first
    // a screen reader hears of it (Qt selects an edit's text only for a focus
    // by Tab or a shortcut).
    runUnannounced([this] {
        m_edit->setText(game::toQString(m_session.state().Guild));
        m_edit->selectAll();
    });
    m_edit->show();
    m_edit->raise();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void GuildEditor::followInKeyboardOrder(QWidget *control)
{
    m_follows = control;
    if (m_edit)
        QWidget::setTabOrder(m_follows, m_edit);
}

void GuildEditor::placeOver(const QWidget *value)
{
    m_value = value;
    if (m_edit)
        m_edit->setGeometry(coveringPlace(m_value));
}

void GuildEditor::finish(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    m_session.renameGuild(m_edit->text());
    emit renamed();
    // Before the edit hides: Qt would leave the focus in it.
    m_focusSheet();
    m_edit->hide();
}

bool GuildEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        runHandler(this, [this, key] { finish(key); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora::ui
