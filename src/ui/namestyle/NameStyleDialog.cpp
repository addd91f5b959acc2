// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/namestyle/NameStyleDialog.h"

#include "ui/common/EnterKey.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/Fonts.h"
#include "ui/common/PlainLabel.h"
#include "ui/namestyle/ArrowStepper.h"

#include "x11/DialogWindowProperties.h"
#include "x11/ScreenPlacement.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

namespace velmora::ui {

namespace {

ArrowStepper *stepper(QWidget *parent, const char *name, const QString &spokenName, QPoint at, int min, int max,
                      int increment, int position)
{
    auto *s = new ArrowStepper(parent);
    s->setObjectName(QLatin1String(name));
    // Only arrows are drawn: the name is what a screen reader says of it.
    s->setAccessibleName(spokenName);
    s->setGeometry(QRect(at, ArrowStepper::DefaultSize));
    s->setRange(min, max);
    s->setIncrement(increment);
    s->setPosition(position);
    return s;
}

PlainLabel *channelValue(QWidget *parent, const char *name, QPoint at, const QColor &colour)
{
    auto *l = new PlainLabel(parent, PlainLabel::AutoSize::KeepLeft);
    l->setObjectName(QLatin1String(name));
    l->setFont(arial(19, true));
    setTextColour(l, colour);
    l->move(at);
    l->setText(QStringLiteral("255"));
    return l;
}

// One colour channel's controls: the stepper, then the number beside it.
struct ChannelControls {
    const char *stepperName;
    const char *spokenName; // translated where the stepper is made
    QPoint stepperAt;
    const char *valueName;
    QPoint valueAt;
    QColor valueColour;
};

const ChannelControls Channels[] = {
    {"UpDown1", QT_TRANSLATE_NOOP("velmora::ui::NameStyleDialog", "Красный"), {8, 8}, "Label1", {32, 10},
     QColor(0xFF, 0x00, 0x00)},
    {"UpDown2", QT_TRANSLATE_NOOP("velmora::ui::NameStyleDialog", "Зелёный"), {72, 8}, "Label2", {96, 10},
     QColor(0x00, 0xFF, 0x00)},
    {"UpDown3", QT_TRANSLATE_NOOP("velmora::ui::NameStyleDialog", "Синий"), {136, 8}, "Label3", {160, 10},
     QColor(0x00, 0x00, 0xFF)},
};

} // namespace

NameStyleDialog::NameStyleDialog(PlainLabel *nameLabel, QWidget *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint),
      m_name(nameLabel)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString());
    // The title bar stays empty; a screen reader still names the window.
    setAccessibleName(tr("Цвет и размер имени"));
    setFont(msSansSerif(11));
    // The button face of the system's palette, as dialogs have.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    setAutoFillBackground(true);
    resize(ClientSize);
    move(Position);

    createControls();
    bindEvents();
}

void NameStyleDialog::createControls()
{
    for (int c = Red; c < ChannelCount; ++c) {
        const ChannelControls &controls = Channels[c];
        m_channelSteppers[c] = stepper(this, controls.stepperName, tr(controls.spokenName),
                                       controls.stepperAt, 0, 255, 3, 0);
        m_channelValues[c] = channelValue(this, controls.valueName, controls.valueAt, controls.valueColour);
    }
    m_sizeStepper = stepper(this, "UpDown4", tr("Размер"), {48, 48}, 1, 22, 1, 1);

    m_sizeCaption = new PlainLabel(this, PlainLabel::AutoSize::KeepLeft);
    m_sizeCaption->setObjectName(QStringLiteral("lblSize"));
    m_sizeCaption->move(72, 53);
    m_sizeCaption->setText(tr("Size"));

    m_okButton = new QPushButton(tr("ok"), this);
    m_okButton->setObjectName(QStringLiteral("Button1"));
    m_okButton->setGeometry(136, 56, 57, 17);
    pressOnEnter(m_okButton);

    setTabOrder(m_channelSteppers[Red], m_channelSteppers[Green]);
    setTabOrder(m_channelSteppers[Green], m_channelSteppers[Blue]);
    setTabOrder(m_channelSteppers[Blue], m_sizeStepper);
    setTabOrder(m_sizeStepper, m_okButton);
}

void NameStyleDialog::bindEvents()
{
    for (int c = Red; c < ChannelCount; ++c) {
        connect(m_channelSteppers[c], &ArrowStepper::changing, this,
                [this, channel = Channel(c)] { runHandler(this, [this, channel] { colourChanged(channel); }); });
    }
    connect(m_sizeStepper, &ArrowStepper::changing, this, guarded(this, &NameStyleDialog::sizeChanged));
    connect(m_okButton, &QPushButton::clicked, this, [this] { close(); });
}

void NameStyleDialog::open()
{
    show();
    // Iconified with the main window at some time, it would stay minimised
    // and out of reach: it has no taskbar entry of its own. Cleared after the
    // show, as Qt maps a hidden window at once when its state is cleared,
    // before showEvent() has set the window's properties.
    const Qt::WindowStates state = windowState();
    if (state.testFlag(Qt::WindowMinimized))
        setWindowState(state & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

bool NameStyleDialog::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        runHandler(this, [this] { readNameStyle(); });
        break;
    case QEvent::WinIdChange:
    case QEvent::WindowTitleChange:
        // Qt has just written the window's name (again).
        x11::applyDialogWindowProperties(this, false);
        break;
    default:
        break;
    }
    return result;
}

// Escape closes the dialog as its close button does; a plain widget, unlike
// QDialog, does not know the key.
void NameStyleDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NameStyleDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Sent before the window is mapped, so the window manager sees it right from the start.
    x11::applyDialogWindowProperties(this, true);
    // At a large scale its fixed place can lie under a panel or past the edge.
    x11::keepOnScreenOnceMapped(this);
    // Some window managers do not activate a window that is shown while the
    // user works elsewhere: the dialog must show the name's values all the same.
    runHandler(this, [this] { readNameStyle(); });
}

// Each time the dialog becomes active: the steppers take the name's look.
void NameStyleDialog::readNameStyle()
{
    const QColor c = m_name->palette().color(QPalette::WindowText);
    const int channels[ChannelCount] = {c.red(), c.green(), c.blue()};

    // Positions only: moving them here is not a change by the user.
    for (int ch = Red; ch < ChannelCount; ++ch)
        m_channelSteppers[ch]->setPosition(channels[ch]);
    m_sizeStepper->setPosition(fontPoints(m_name->font()));
    for (int ch = Red; ch < ChannelCount; ++ch)
        m_channelValues[ch]->setText(QString::number(m_channelSteppers[ch]->position()));

    // Changes the name only where a position was clamped.
    setNameSize(m_sizeStepper->position());
    setNameColour(chosenColour());
}

QColor NameStyleDialog::chosenColour() const
{
    return QColor(m_channelSteppers[Red]->position(), m_channelSteppers[Green]->position(),
                  m_channelSteppers[Blue]->position());
}

void NameStyleDialog::setNameColour(const QColor &colour)
{
    if (m_name->palette().color(QPalette::WindowText) == colour)
        return;
    setTextColour(m_name, colour);
}

void NameStyleDialog::setNameSize(int points)
{
    // Points and pixels do not map one to one both ways: an unchanged size is
    // left as it is rather than rounded through points.
    if (fontPoints(m_name->font()) == points)
        return;
    QFont f = m_name->font();
    setFontPoints(f, points);
    m_name->setFont(f);
}

void NameStyleDialog::colourChanged(Channel channel)
{
    setNameColour(chosenColour());
    m_channelValues[channel]->setText(QString::number(m_channelSteppers[channel]->position()));
}

void NameStyleDialog::sizeChanged()
{
    setNameSize(m_sizeStepper->position());
}

} // namespace velmora::ui
