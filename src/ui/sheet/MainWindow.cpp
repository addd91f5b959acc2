// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/MainWindow.h"

#include "game/Cp1251.h"
#include "game/GameError.h"
#include "game/GameSession.h"
#include "tray/TrayIcon.h"
#include "tray/TrayTrip.h"
#include "ui/common/AccessibleRoles.h"
#include "ui/common/AppIcon.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/Fonts.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/ScreenReaderNotice.h"
#include "ui/common/StartupPhases.h"
#include "ui/creation/CreationPanel.h"
#include "ui/namestyle/NameStyleDialog.h"
#include "ui/sheet/CharacterPicture.h"
#include "ui/sheet/FieldCaptions.h"
#include "ui/sheet/NameDragger.h"
#include "ui/sheet/SheetCommands.h"
#include "ui/sheet/SheetLook.h"
#include "ui/sheet/TimerIntervals.h"
#include "ui/sheet/TrayHint.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHideEvent>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>

#include <optional>
#include <utility>

namespace velmora::ui {

using game::GameSession;
using game::TickResult;

namespace {

// Digits, a sign and a slash: Latin-1 is all they need.
QString numberString(const game::NumberText &text)
{
    return QString::fromLatin1(text.chars.data(), text.length);
}

} // namespace

MainWindow::MainWindow(GameSession &session, MonotonicClock &clock)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_session(session),
      m_ticks(this, clock, [this](std::int64_t count) { runTicks(count); }),
      m_guildEditor(this, session, [this] { focusSheet(); })
{
    installAccessibleRoles();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("......:::::Velmora:::::......"));
    // The title's dots and colons are read out one by one.
    setAccessibleName(QStringLiteral("Velmora"));
    setWindowIcon(applicationIcon());
    setFont(SheetLook::windowFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, SheetLook::Background);
    setPalette(p);
    setAutoFillBackground(true);
    // The window is never resized by the user, in either mode.
    setFixedSize(PlayClientSize);
    move(447, 273);
    // The window's error box, which its handlers find through their parents.
    new ErrorBox(this);

    createSheet();
    createTrayIcon();
    createTimers();
    bindMouse();
    bindKeyboardCommands();
    makeValuesKeyboardStops();
    runHandler(this, [this] { startUp(); });
    m_levelAnnounced = m_session.state().Level;
    nameValues();
    focusSheet();
}

MainWindow::~MainWindow() = default;

// A label of the sheet as laid out. A label sized to its text keeps the edge
// its AutoSize names: its place gives that edge and the top. A value also has a
// caption, shown over it while the pointer rests there and the start of its
// accessible name, and the part of a tick's result it shows.
struct MainWindow::SheetLabel {
    PlainLabel *MainWindow::*member; // none: the window needs it only as a value
    const char *objectName;
    QRect place;
    std::optional<QFont> font; // none: the window's
    QColor colour;             // invalid: the window's
    Qt::Alignment alignment;
    PlainLabel::AutoSize autoSize;
    QString text; // until the first tick
    QString toolTip;
    QString caption;
    QString (*shows)(const TickResult &);
};

// The sheet's labels in the order they are made, which is also the order they
// stack in (the picture over its placeholder, the caption over the values) and
// the order a screen reader reads them in.
std::vector<MainWindow::SheetLabel> MainWindow::sheetLabels()
{
    using AutoSize = PlainLabel::AutoSize;
    const QColor valueText = SheetLook::ValueText;
    const QFont valueFont = SheetLook::valueFont();
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    // QLabel's own, for the labels sized to their text.
    const Qt::Alignment plain = Qt::AlignLeft | Qt::AlignVCenter;
    return {
        {&MainWindow::m_pictureHint, "Label1", {24, 40, 65, 65}, SheetLook::pictureHintFont(),
         SheetLook::PictureHintText, Qt::AlignCenter, AutoSize::Off, tr("Your image from 'Char.bmp' here :D"), {}, {},
         nullptr},
        {&MainWindow::m_picture, "Image1", {8, 8, 97, 129}, std::nullopt, QColor(), Qt::AlignLeft | Qt::AlignTop,
         AutoSize::Off, {}, {}, {}, nullptr},
        {&MainWindow::m_levelValue, "lblLevel", {112, 104, 225, 16}, valueFont, valueText, centred, AutoSize::Off, QStringLiteral("0"),
         {}, tr("Уровень"), [](const TickResult &r) { return numberString(r.levelText); }},
        {&MainWindow::m_experienceValue, "Label6", {112, 120, 225, 16}, valueFont, valueText, centred, AutoSize::Off,
         QStringLiteral("0/0"), {}, tr("Опыт"),
         [](const TickResult &r) { return numberString(r.experienceText); }},
        {&MainWindow::m_guildValue, "Label4", {112, 32, 225, 16}, valueFont, valueText, centred, AutoSize::Off,
         tr("None"), {}, tr("Гильдия"),
         [](const TickResult &r) { return game::toQString(r.guild); }},
        {nullptr, "Label7", {8, 147, 0, 0}, SheetLook::creditFont(), SheetLook::CreditText, plain, AutoSize::KeepLeft,
         QStringLiteral("Velmora 2026"), tr("Velmora: an idle role-playing game"), {}, nullptr},
        {&MainWindow::m_classValue, "Label9", {112, 80, 225, 16}, valueFont, valueText, centred, AutoSize::Off, tr("None"), {},
         tr("Класс"), [](const TickResult &r) { return game::toQString(r.className); }},
        {&MainWindow::m_raceValue, "Label11", {112, 56, 225, 16}, valueFont, valueText, centred, AutoSize::Off, tr("None"), {},
         tr("Раса"), [](const TickResult &r) { return game::toQString(r.race); }},
        // Our fonts measure the initial name differently from 119 x 18, so the
        // label is placed by its right edge, which every resize keeps. Its text
        // comes with the load.
        {&MainWindow::m_nameLabel, "lblName", {216, 8, 119, 18}, SheetLook::nameFont(), SheetLook::NameText,
         Qt::AlignRight | Qt::AlignTop, AutoSize::KeepRight, {}, {}, tr("Имя"),
         [](const TickResult &r) { return game::toQString(r.name); }},
        {&MainWindow::m_fieldCaption, "lblSkaz", {112, 120, 0, 0}, SheetLook::captionFont(), SheetLook::CaptionText,
         plain, AutoSize::KeepLeft, QStringLiteral("LBL!"), {}, {}, nullptr},
    };
}

void MainWindow::createSheet()
{
    for (const SheetLabel &row : sheetLabels()) {
        auto *l = new PlainLabel(this, row.autoSize);
        l->setObjectName(QLatin1String(row.objectName));
        if (row.font)
            l->setFont(*row.font);
        if (row.colour.isValid())
            setTextColour(l, row.colour);
        l->setGeometry(row.place);
        l->setAlignment(row.alignment);
        l->setText(row.text);
        if (!row.toolTip.isEmpty())
            l->setToolTip(row.toolTip);
        if (row.member)
            this->*row.member = l;
        if (row.shows)
            m_values.push_back({l, row.caption, row.shows});
    }
    m_pictureHint->setWordWrap(true);

    m_experienceBar = new QProgressBar(this);
    m_experienceBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_experienceBar->setGeometry(160, 146, 177, 17);
    m_experienceBar->setRange(0, game::BarMaximum);
    m_experienceBar->setValue(0);
    m_experienceBar->setTextVisible(false);
    m_experienceBar->setStyleSheet(SheetLook::barStyleSheet());
    m_experienceBar->setToolTip(tr("Скока экспы до левелапа"));
    // Named, it is no longer given the credit beside it as its label.
    m_experienceBar->setAccessibleName(tr("Опыт до следующего уровня"));
    // A double-click on the bar is not one on the window's background.
    m_experienceBar->setAttribute(Qt::WA_NoMousePropagation);
}

void MainWindow::createTrayIcon()
{
    m_trayIcon = new tray::TrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    // Until a character is loaded or made, which names it.
    m_trayIcon->setHint(QStringLiteral("Velmora"));
    m_trayIcon->setIcon(windowIcon());
    // Minimising the window sends it to the tray.
    m_trayTrip = new tray::TrayTrip(this, m_trayIcon);
    // The window's own steps of the tray's one return order: the ticks that
    // fell due while away, before anything shows; then the shown sheet's focus.
    connect(m_trayTrip, &tray::TrayTrip::ownerReturning, &m_ticks, guarded(&m_ticks, &TickDriver::runDueTicks));
    connect(m_trayTrip, &tray::TrayTrip::ownerShown, this, guarded(this, &MainWindow::focusPanelOpenedAway));
}

void MainWindow::createTimers()
{
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setObjectName(QStringLiteral("Timer1"));
    m_autosaveTimer->setInterval(AutosaveInterval);
    m_autosaveTimer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_autosaveTimer, &QTimer::timeout, this, guarded(this, &MainWindow::autosave));

    m_ticks.start();
    m_autosaveTimer->start();
}

// The mouse on the labels: a caption names the value under the pointer, a
// button held on the name drags it, double-clicks open the name's style and
// the guild's edit.
void MainWindow::bindMouse()
{
    auto *captions = new FieldCaptions(m_fieldCaption, m_nameLabel, this);
    for (const SheetValue &v : m_values)
        captions->add(v.label, v.caption);
    new NameDragger(m_nameLabel, this);
    connect(m_nameLabel, &PlainLabel::doubleClicked, this, guarded(this, &MainWindow::openNameStyle));
    m_guildEditor.placeOver(m_guildValue);
    connect(m_guildValue, &PlainLabel::doubleClicked, &m_guildEditor, guarded(&m_guildEditor, &GuildEditor::open));
    connect(&m_guildEditor, &GuildEditor::renamed, this, guarded(this, &MainWindow::showTrayHint));
}

// What the double-clicks do, by keys and a context menu as well.
void MainWindow::bindKeyboardCommands()
{
    auto *commands = new SheetCommands(this, m_nameLabel, m_experienceBar);
    connect(commands, &SheetCommands::renameGuildRequested, this, guarded(this, &MainWindow::renameGuildFromKeyboard));
    connect(commands, &SheetCommands::nameStyleRequested, this, guarded(this, &MainWindow::openNameStyle));
}

void MainWindow::startUp()
{
    const game::LoadOutcome loaded = m_session.load();
    if (loaded.nameStyle) {
        const game::NameStyle &style = *loaded.nameStyle;
        setTextColour(m_nameLabel, QColor(style.red, style.green, style.blue));
        applyNameFont(style.points);
    }
    // Set once, in the loaded font: a text set before would size the label
    // in a font the sheet may never show.
    if (loaded.nameLoaded) {
        m_nameLabel->setText(game::toQString(m_session.state().Name));
        if (loaded.nameLeft)
            m_nameLabel->move(game::clampNameLeft(*loaded.nameLeft), m_nameLabel->y());
    } else {
        m_nameLabel->setText(QStringLiteral("Character Name"));
    }
    if (!m_session.newGamePending())
        showTrayHint();
    if (loaded.error)
        throw *loaded.error;
    showPicture();
    m_session.fillPendingStep();
}

void MainWindow::showPicture()
{
    const std::optional<QImage> image = decodeCharacterPicture(m_session.readPicture());
    if (!image)
        return;
    showCharacterPicture(*image, m_picture, m_pictureHint);
    m_pictureShown = true;
}

void MainWindow::applyNameFont(int points)
{
    QFont f = m_nameLabel->font();
    setFontPoints(f, game::clampNameFontSize(points));
    m_nameLabel->setFont(f);
}

// Whether the sheet is away, read afresh at each show, hide and window-state
// change. Off screen (hidden in the tray, or minimised) nobody sees a tick: the
// driver stops its timer and counts the ticks on the clock, and the sheet's
// labels, their accessible names and the bar wait; back on screen they show
// the last tick at once.
void MainWindow::updateSheetAway()
{
    m_ticks.setSheetAway(!isVisible() || isMinimized());
    if (m_ticks.sheetAway()) {
        // A notice is for its moment: one still up goes with the sheet, or
        // the return would tell it again.
        if (m_levelUpNotice)
            m_levelUpNotice->hide();
    } else if (m_runAway) {
        showRun(*std::exchange(m_runAway, std::nullopt));
    }
}

// However many ticks fell due, the core runs them in one go and the windows
// show the last one once: a day's backlog is one update, not 86,400.
void MainWindow::runTicks(std::int64_t count)
{
    if (m_session.newGamePending()) {
        // The tick that asks for a character stops the ticks: the rest never fall due.
        openCreationPanel();
        count = 1;
    }
    const std::int32_t bar = m_runAway ? m_runAway->barPosition : m_experienceBar->value();
    const game::TickRun run = m_session.runTicks(count, bar);
    // The tray's tooltip is seen while the sheet is away too.
    m_trayIcon->setHint(trayHint(run.last));
    if (m_ticks.sheetAway())
        m_runAway = run;
    else
        showRun(run);
}

void MainWindow::showRun(const game::TickRun &run)
{
    for (const SheetValue &v : m_values)
        v.label->setText(v.shows(run.last));
    // The bar paints at once when it moves, and flushes the window: moved
    // after the labels, that one flush takes their changes too.
    m_experienceBar->setValue(run.barPosition);
    // After the bar: the experience is spoken with its share of the level.
    nameValues();
    announceNewLevel();
}

// The tick keeps the tooltip up to date only where one runs: in the tray none
// does, so what changes the name or the guild between ticks sets it at once.
void MainWindow::showTrayHint()
{
    m_trayIcon->setHint(trayHint(m_session.state().Name, m_session.state().Guild));
}

// The sheet shows the new level only at the next tick, and a screen reader
// follows no label of it: a notice tells of it now. One notice however many
// levels came at once or while the sheet was away, with the level reached.
void MainWindow::announceNewLevel()
{
    if (m_session.state().Level == m_levelAnnounced)
        return;
    m_levelAnnounced = m_session.state().Level;
    if (!m_levelUpNotice) {
        m_levelUpNotice = new ScreenReaderNotice(this);
        m_levelUpNotice->setObjectName(QStringLiteral("LevelUpNotice"));
    }
    m_levelUpNotice->announce(tr("Новый уровень %1").arg(m_session.state().Level));
}

game::NameStyle MainWindow::nameStyle() const
{
    const QColor c = m_nameLabel->palette().color(QPalette::WindowText);
    return {c.red(), c.green(), c.blue(), fontPoints(m_nameLabel->font())};
}

void MainWindow::autosave()
{
    // A save that fails leaves the ticks run: they are the game's, not the file's.
    m_ticks.runDueTicks();
    saveGame();
}

void MainWindow::saveGame()
{
    m_session.save(nameStyle(), m_nameLabel->x());
}

MainWindow::ExitSave MainWindow::saveBeforeExit() noexcept
{
    if (!m_session.loaded())
        return ExitSave::NothingLoaded;
    try {
        m_ticks.runDueTicks();
        saveGame();
        return ExitSave::Saved;
    } catch (...) {
        return ExitSave::Failed;
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!runHandler(this, [this] {
            m_ticks.runDueTicks();
            saveGame();
        })) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with the main window, and only with it.
    QCoreApplication::quit();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    runHandler(this, [this] { updateSheetAway(); });
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    runHandler(this, [this] { updateSheetAway(); });
}

// A minimise where there is no tray, and the window manager's own un-minimise.
void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        runHandler(this, [this] { updateSheetAway(); });
}

void MainWindow::openCreationPanel()
{
    // The wait in the panel is never played back: the ticks fall due again
    // from the confirmation on.
    m_ticks.stop();
    setFixedSize(CreationClientSize);
    // The panel's fields are what the keyboard reaches until the confirmation.
    setValuesKeyboardStops(false);
    // Made while the window is hidden, the panel is hidden only with it, never
    // on its own.
    const bool made = !m_creationPanel;
    if (made) {
        m_creationPanel = new CreationPanel(this, m_pictureShown);
        // Beneath the sheet's labels, whose pointer events must still arrive.
        m_creationPanel->lower();
        connect(m_creationPanel, &CreationPanel::confirmed, this, guarded(this, &MainWindow::confirmCharacter));
        // Made after the window's other controls, the panel joins the end of
        // the keyboard order: its controls go before the guild edit.
        const QList<QWidget *> order = m_creationPanel->keyboardOrder();
        for (qsizetype i = 1; i < order.size(); ++i)
            setTabOrder(order[i - 1], order[i]);
        m_guildEditor.followInKeyboardOrder(order.last());
    }
    if (made || m_creationPanel->isHidden()) {
        m_creationPanel->show();
        m_creationPanel->focusName();
        m_panelOpenedAway = !isVisible() || isMinimized();
        markPhase("creation panel shown");
    }
}

// A panel that opened while the window was away greets its return as one
// opened on screen does: the name focused, its text selected. One already seen
// keeps the caret where the user left it.
void MainWindow::focusPanelOpenedAway()
{
    if (!std::exchange(m_panelOpenedAway, false))
        return;
    if (m_creationPanel && !m_creationPanel->isHidden())
        m_creationPanel->focusName();
}

void MainWindow::confirmCharacter()
{
    m_session.confirmCharacter(m_creationPanel->answers(), nameStyle());
    showTrayHint();
    m_ticks.start();
    setValuesKeyboardStops(true);
    // Before the panel hides: Qt would leave the focus in its hidden edit.
    focusSheet();
    m_creationPanel->finish();
    setFixedSize(PlayClientSize);
}

void MainWindow::bringToFront()
{
    m_trayTrip->bringOwnerBack();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        runHandler(this, [this] { openNameStyle(); });
}

void MainWindow::openNameStyle()
{
    // Made when first asked for: its fonts cost the start a few milliseconds.
    if (!m_nameStyleDialog)
        m_nameStyleDialog = new NameStyleDialog(m_nameLabel, this);
    m_nameStyleDialog->open();
}

// Tab and Shift+Tab go through the values in the order they are read, top
// down; the picture, the credit and the bar are no stops.
void MainWindow::makeValuesKeyboardStops()
{
    PlainLabel *const readingOrder[] = {m_nameLabel, m_guildValue, m_raceValue,
                                        m_classValue, m_levelValue, m_experienceValue};
    for (PlainLabel *value : readingOrder)
        value->makeKeyboardStop();
    for (std::size_t i = 1; i < std::size(readingOrder); ++i)
        setTabOrder(readingOrder[i - 1], readingOrder[i]);
}

void MainWindow::setValuesKeyboardStops(bool reachable)
{
    for (const SheetValue &v : m_values)
        v.label->setFocusPolicy(reachable ? Qt::TabFocus : Qt::NoFocus);
}

// Where the sheet's focus rests when the program gives it: the level, whose
// name also holds the experience, so that a screen reader says where the
// character stands as the sheet comes.
void MainWindow::focusSheet()
{
    m_levelValue->setFocus(Qt::OtherFocusReason);
}

// A screen reader has no pointer to show the captions: each value's name says
// what it is and what it holds, "Гильдия Beer", "Опыт 34 из 99, 34 %"; the
// level's adds the experience. No colon, which screen readers speak as a
// word. Orca speaks no change of a label's name, also for the focused one,
// yet reads the new name when asked (where-am-I).
void MainWindow::nameValues()
{
    const QString experience = spokenExperience();
    for (const SheetValue &v : m_values) {
        const QString text = v.label->text();
        QString name = text.isEmpty() ? v.caption : v.caption + QLatin1Char(' ') + text;
        if (v.label == m_experienceValue)
            name = experience;
        else if (v.label == m_levelValue)
            name = tr("%1, %2").arg(name, experience);
        if (v.label->accessibleName() != name)
            v.label->setAccessibleName(name);
    }
}

// The experience as the label shows it, and the bar's share of the level in
// whole percent. The sign keeps the phrase free of a plural's forms.
QString MainWindow::spokenExperience() const
{
    const QString shown = m_experienceValue->text();
    const int percent = m_experienceBar->value() * 100 / game::BarMaximum;
    const qsizetype slash = shown.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return tr("Опыт %1, %2 %").arg(shown).arg(percent);
    return tr("Опыт %1 из %2, %3 %").arg(shown.left(slash), shown.mid(slash + 1)).arg(percent);
}

// While a character is made, the guild that counts is the panel's answer,
// which the confirmation stores over the sheet's.
void MainWindow::renameGuildFromKeyboard()
{
    if (m_creationPanel && !m_creationPanel->isHidden())
        m_creationPanel->focusGuild();
    else
        m_guildEditor.open();
}

} // namespace velmora::ui
