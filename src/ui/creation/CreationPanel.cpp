// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/creation/CreationPanel.h"

#include "ui/common/EnterKey.h"
#include "ui/common/Fonts.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/Unannounced.h"
#include "ui/creation/CharacterLists.h"
#include "ui/creation/FlatFrameStyle.h"
#include "ui/sheet/SheetLook.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace velmora::ui {

namespace {

// The rows the enlarged window adds below the sheet, across its whole width.
constexpr QRect Area(0, PlayClientSize.height(), CreationClientSize.width(),
                     CreationClientSize.height() - PlayClientSize.height());

// The captions' and the proposed name's colour: navy.
constexpr QColor PanelText(0x00, 0x00, 0x80);

// Places are given in window coordinates, as the panel lies at the window's left edge.
QRect inWindow(int left, int top, int width, int height)
{
    return QRect(left, top - Area.top(), width, height);
}

QComboBox *comboBox(QWidget *parent, const char *name, QRect geometry, const QStringList &items,
                    const QString &text)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // Typed text that is not in the list is accepted as it is, never added to it.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setGeometry(geometry);
    c->setEditText(text);
    return c;
}

QLineEdit *lineEdit(QWidget *parent, const char *name, QRect geometry, const QString &text, const QFont &font)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFont(font);
    e->setGeometry(geometry);
    // Made as the panel opens, just before its name is focused.
    runUnannounced([e, &text] {
        e->setText(text);
        e->setCursorPosition(0);
    });
    return e;
}

} // namespace

CreationPanel::CreationPanel(QWidget *window, bool pictureShown) : QWidget(window)
{
    setObjectName(QStringLiteral("CreationPanel"));
    setGeometry(Area);

    PlainLabel *nameCaption = caption("Label12", {40, 184}, tr("Имя:"));
    PlainLabel *classCaption = caption("Label13", {250, 216}, tr("Класс:"));
    PlainLabel *raceCaption = caption("Label14", {37, 216}, tr("Раса:"));
    PlainLabel *guildCaption = caption("Label15", {16, 240}, tr("Гильдия:"));
    guildCaption->setVisible(!pictureShown);

    m_nameEdit = lineEdit(this, "Edit1", inWindow(80, 184, 393, 25),
                          QStringLiteral("Кирбальмандынтурбинкасы Баршидович"), arial(16, true));
    setTextColour(m_nameEdit, PanelText);
    m_classBox = comboBox(this, "ComboBox1", inWindow(296, 216, 177, 22), characterClasses(),
                          QStringLiteral("Bastard Lunatic"));
    m_raceBox = comboBox(this, "ComboBox2", inWindow(80, 216, 169, 22), characterRaces(),
                         QStringLiteral("Crested Dwarf"));
    m_guildEdit = lineEdit(this, "Edit2", inWindow(80, 240, 393, 19), QStringLiteral("-=BEERguild=-"),
                           msSansSerif(11, true, true));
    // The guild's edit keeps its text unselected when the focus comes to it.
    m_guildEdit->installEventFilter(this);

    // Each caption names its field for a screen reader. The picture takes the
    // guild caption's place: the edit then carries the name itself.
    nameCaption->setBuddy(m_nameEdit);
    classCaption->setBuddy(m_classBox);
    raceCaption->setBuddy(m_raceBox);
    // A list's typed text is an edit of its own in the tree, nameless but for this.
    m_classBox->lineEdit()->setAccessibleName(tr("Класс"));
    m_raceBox->lineEdit()->setAccessibleName(tr("Раса"));
    if (pictureShown)
        m_guildEdit->setAccessibleName(tr("Гильдия"));
    else
        guildCaption->setBuddy(m_guildEdit);

    m_confirmButton = new QPushButton(tr("ГОТОВО!"), this);
    m_confirmButton->setObjectName(QStringLiteral("Button1"));
    m_confirmButton->setGeometry(inWindow(88, 280, 353, 65));
    m_confirmButton->setFont(arialBlack(64));
    setTextColour(m_confirmButton, Qt::black);
    m_confirmButton->setCursor(Qt::PointingHandCursor);
    m_confirmButton->setAttribute(Qt::WA_NoMousePropagation);
    pressOnEnter(m_confirmButton);
    connect(m_confirmButton, &QPushButton::clicked, this, &CreationPanel::confirmed);

    useFlatFrames(this, keyboardOrder());
}

PlainLabel *CreationPanel::caption(const char *name, QPoint at, const QString &text)
{
    auto *l = new PlainLabel(this, PlainLabel::AutoSize::KeepLeft);
    l->setObjectName(QLatin1String(name));
    l->setFont(arial(13, true));
    setTextColour(l, PanelText);
    l->move(at.x(), at.y() - Area.top());
    l->setText(text);
    return l;
}

game::CharacterAnswers CreationPanel::answers() const
{
    return {m_nameEdit->text(), m_classBox->currentText(), m_raceBox->currentText(), m_guildEdit->text()};
}

QList<QWidget *> CreationPanel::keyboardOrder() const
{
    return {m_nameEdit, m_classBox, m_raceBox, m_guildEdit, m_confirmButton};
}

void CreationPanel::focusName()
{
    // Selected before the focus, unheard: the focus is the first a screen
    // reader hears of the field, so it says its name and role (Qt selects an
    // edit's text only for a focus by Tab or a shortcut).
    if (!m_nameEdit->hasFocus())
        runUnannounced([this] { m_nameEdit->selectAll(); });
    m_nameEdit->setFocus(Qt::OtherFocusReason);
}

void CreationPanel::focusGuild()
{
    m_guildEdit->setFocus(Qt::OtherFocusReason);
}

void CreationPanel::finish()
{
    m_confirmButton->setEnabled(false);
    // Hidden, none of its edits can hold the keyboard focus, whose blinking
    // cursor would wake the idle game twice a second.
    hide();
}

bool CreationPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_guildEdit && event->type() == QEvent::FocusIn) {
        // QLineEdit selects all when the keyboard brings the focus; undo that
        // once it is done.
        QMetaObject::invokeMethod(m_guildEdit, [edit = m_guildEdit] { edit->deselect(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::ui
