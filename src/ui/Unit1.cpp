#include "Unit1.h"

#include "game/Cp1251.h"
#include "Fonts.h"
#include "Handler.h"
#include "TrayIcon.h"

#include "Unit2.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

// The pictures are linked in from a static library, so they are registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace velmora::ui {

namespace {

const QColor Yellow(0xFF, 0xFF, 0x00);

TLabel *label(QWidget *parent, const char *name, QRect geometry, const QString &text, const QFont &font,
              const QColor &colour, TLabel::AutoSize autoSize = TLabel::AutoSize::Off)
{
    auto *l = new TLabel(parent, autoSize);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    setTextColour(l, colour);
    l->setGeometry(geometry);
    l->setText(text);
    return l;
}

// A value of the sheet: 225 x 16, centred, Arial 13 bold yellow.
TLabel *valueLabel(QWidget *parent, const char *name, int left, int top, const QString &text)
{
    TLabel *l = label(parent, name, QRect(left, top, 225, 16), text, arial(13, true), Yellow);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

TLabel *panelCaption(QWidget *parent, const char *name, int left, int top, const QString &text)
{
    return label(parent, name, QRect(left, top, 0, 0), text, arial(13, true), QColor(0x00, 0x00, 0x80),
                 TLabel::AutoSize::KeepLeft);
}

QStringList sortedItems(QStringList items)
{
    std::sort(items.begin(), items.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return items;
}

const QStringList ClassItems = {
    "Abyss Walker", "Assassin", "Atrisan", "Barbarian", "Bastard Lunatic", "Battle-Felon", "Birdrider",
    "Bishop :D", "Bladedancer", "Bounty Hunter", "Cleric :DD", "Destroyer", "Illusioner", "Knight",
    "Lowling", "Monk", "Necromancer", "Paladin", "Phantom", "Phantom Ranger", "Phantom Summoner",
    "Plain Walker", "Prophet :D", "Raider", "Ranger", "Scavenger", "Shielen Elder", "Silver Ranger",
    "Slow Poisoner", "Sorca!", "Sorcerer", "Spellhowler", "Spellsinger", "Summoner", "Swordsinger",
    "Tickle-Mimic", "Tongueblade", "Tyrant", "Warlock", "Warsmith"};

const QStringList RaceItems = {
    "Crested Dwarf", "Dark Elf", "Double Hobbit", "Dung Elf", "Dwarf", "Eel Man", "Elf", "Greater Gnome",
    "Gyrognome", "Half Elf", "Half Halfing", "Half Hobbit", "Half Man", "Half Orc", "High Elf", "Hobbit",
    "Human", "Lesser Dwarf", "Low Elf", "Orc", "Panda", "Talking Pony", "Trans-Kobold", "Will o' the Wisp"};

QComboBox *comboBox(QWidget *parent, const char *name, QRect geometry, const QStringList &items,
                    const QString &text)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // Typed text that is not in the list is accepted as it is, never added to it.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(sortedItems(items));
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
    e->setText(text);
    e->setCursorPosition(0);
    return e;
}

// Digits, a sign and a slash: Latin-1 is all they need.
QString numberString(const NumberText &text)
{
    return QString::fromLatin1(text.chars.data(), text.length);
}

} // namespace

QIcon applicationIcon()
{
    initResources();
    QIcon icon;
    // Only the sizes a title bar, taskbar or tray draws (64: the title bar at
    // scale 2); the larger ones are for the menu, through the icon theme.
    for (int size : {16, 32, 48, 64}) {
        const QString path = QStringLiteral(":/velmora/velmora-%1.png").arg(size);
        QPixmap pixmap;
        // Kept in the pixmap cache, so a second call decodes nothing.
        if (!QPixmapCache::find(path, &pixmap)) {
            // Told the format, the reader still loads every image plugin to ask
            // it about PNG unless detection is off: milliseconds and a few
            // hundred KiB at every start.
            QImageReader reader(path, "png");
            reader.setAutoDetectImageFormat(false);
            pixmap = QPixmap::fromImage(reader.read());
            QPixmapCache::insert(path, pixmap);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

TForm1::TForm1(RandomSource *random, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Store(std::make_unique<SaveStore>(QStringLiteral("."))),
      Random(random ? random : &OwnRandom)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("......:::::Velmora:::::......"));
    setWindowIcon(applicationIcon());
    setFont(arial(11));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setClientSize(PlayClientSize);
    move(447, 273);

    createControls();
    bindEvents();
    runHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    using AutoSize = TLabel::AutoSize;

    Label1 = label(this, "Label1", QRect(24, 40, 65, 65), QStringLiteral("Your image from 'Char.bmp' here :D"),
                   arial(11, true), QColor(0x80, 0x00, 0x00));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);

    Image1 = new TLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 97, 129);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblLevel = valueLabel(this, "lblLevel", 112, 104, QStringLiteral("0"));
    Label6 = valueLabel(this, "Label6", 112, 120, QStringLiteral("0/0"));
    Label4 = valueLabel(this, "Label4", 112, 32, QStringLiteral("None"));

    Label7 = label(this, "Label7", QRect(8, 147, 0, 0), QStringLiteral("Velmora 2026"), arial(11, true),
                   QColor(0xFF, 0x00, 0x00), AutoSize::KeepLeft);
    Label7->setToolTip(QStringLiteral("Velmora: an idle role-playing game"));

    Label9 = valueLabel(this, "Label9", 112, 80, QStringLiteral("None"));
    Label11 = valueLabel(this, "Label11", 112, 56, QStringLiteral("None"));

    Label12 = panelCaption(this, "Label12", 40, 184, QStringLiteral("Имя:"));
    Label13 = panelCaption(this, "Label13", 250, 216, QStringLiteral("Класс:"));
    Label14 = panelCaption(this, "Label14", 37, 216, QStringLiteral("Раса:"));
    Label15 = panelCaption(this, "Label15", 16, 240, QStringLiteral("Гильдия:"));

    // Our fonts measure the initial name differently from 119 x 18, so the
    // label is placed by its right edge, which every resize keeps.
    lblName = label(this, "lblName", QRect(216, 8, 119, 18), QString(), arialBlack(13), QColor(0xFF, 0x00, 0x00),
                    AutoSize::KeepRight);
    lblName->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblName->setText(QStringLiteral("Character Name"));

    lblSkaz = label(this, "lblSkaz", QRect(112, 120, 0, 0), QStringLiteral("LBL!"), arial(13, true),
                    QColor(0x00, 0x80, 0x80), AutoSize::KeepLeft);
    lblSkaz->hide();
    // The pointer resting on the caption still counts as resting on the value
    // beneath it, so showing the caption cannot make it flicker.
    lblSkaz->setAttribute(Qt::WA_TransparentForMouseEvents);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(160, 146, 177, 17);
    ProgressBar1->setRange(0, BarMaximum);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // A plain continuous fill. The style's striped fill is drawn with wide pens,
    // which Qt hands to a worker thread: a wake-up more at every tick.
    ProgressBar1->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #808080; border-radius: 2px; background: #ffffff; }"
        "QProgressBar::chunk { background: #3a8ee6; }"));
    ProgressBar1->setToolTip(QStringLiteral("Скока экспы до левелапа"));
    // A double-click on the bar is not one on the window's background.
    ProgressBar1->setAttribute(Qt::WA_NoMousePropagation);

    Edit1 = lineEdit(this, "Edit1", QRect(80, 184, 393, 25), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"),
                     arial(16, true));
    setTextColour(Edit1, QColor(0x00, 0x00, 0x80));
    ComboBox1 = comboBox(this, "ComboBox1", QRect(296, 216, 177, 22), ClassItems, QStringLiteral("Bastard Lunatic"));
    ComboBox2 = comboBox(this, "ComboBox2", QRect(80, 216, 169, 22), RaceItems, QStringLiteral("Crested Dwarf"));
    Edit2 = lineEdit(this, "Edit2", QRect(80, 240, 393, 19), QStringLiteral("-=BEERguild=-"),
                     msSansSerif(11, true, true));
    // The guild's edit keeps its text unselected when the focus comes to it.
    Edit2->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("ГОТОВО!"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(88, 280, 353, 65);
    Button1->setFont(arialBlack(64));
    setTextColour(Button1, Qt::black);
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setAttribute(Qt::WA_NoMousePropagation);

    Edit3 = lineEdit(this, "Edit3", QRect(112, 32, 225, 20), QString(), font());
    Edit3->hide();

    setTabOrder(ProgressBar1, Edit1);
    setTabOrder(Edit1, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Edit3);

    killingTimer = new QTimer(this);
    killingTimer->setObjectName(QStringLiteral("killingTimer"));
    killingTimer->setInterval(1000);

    TrayIcon1 = new TTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setActOnMinimize(true);
    TrayIcon1->setHint(QStringLiteral("Velmora"));
    TrayIcon1->setIcon(windowIcon());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10000);
    Timer1->setTimerType(Qt::VeryCoarseTimer);

    // The panel lies below the client area in play; hidden, it cannot hold the
    // keyboard focus (whose blinking cursor would wake the program twice a second).
    setCreationPanelShown(false);

    killingTimer->start();
    Timer1->start();
}

void TForm1::bindEvents()
{
    connect(killingTimer, &QTimer::timeout, this, handler(this, &TForm1::killingTimerTimer));
    connect(Timer1, &QTimer::timeout, this, handler(this, &TForm1::Timer1Timer));
    connect(Button1, &QPushButton::clicked, this, handler(this, &TForm1::Button1Click));
    connect(lblName, &TLabel::doubleClicked, this, handler(this, &TForm1::lblNameDblClick));
    connect(Label4, &TLabel::doubleClicked, this, handler(this, &TForm1::Label4DblClick));

    const auto hover = [this](TLabel *l, void (TForm1::*enter)(), void (TForm1::*leave)()) {
        connect(l, &TLabel::mouseEntered, this, handler(this, enter));
        connect(l, &TLabel::mouseLeft, this, handler(this, leave));
    };
    hover(lblLevel, &TForm1::lblLevelMouseEnter, &TForm1::lblLevelMouseLeave);
    hover(Label6, &TForm1::Label6MouseEnter, &TForm1::Label6MouseLeave);
    hover(Label4, &TForm1::Label4MouseEnter, &TForm1::Label4MouseLeave);
    hover(Label9, &TForm1::Label9MouseEnter, &TForm1::Label9MouseLeave);
    hover(Label11, &TForm1::Label11MouseEnter, &TForm1::Label11MouseLeave);
    hover(lblName, &TForm1::lblNameMouseEnter, &TForm1::lblNameMouseLeave);

    connect(lblName, &TLabel::mousePressed, this, handler(this, &TForm1::lblNameMouseDown));
    connect(lblName, &TLabel::mouseReleased, this, handler(this, &TForm1::lblNameMouseUp));
    connect(lblName, &TLabel::mouseMoved, this,
            [this](QPointF at) { runHandler([this, at] { lblNameMouseMove(at.x()); }); });
    Edit3->installEventFilter(this);
}

void TForm1::setClientSize(QSize size)
{
    // The window is never resized by the user, in either mode.
    setFixedSize(size);
}

void TForm1::setCreationPanelShown(bool shown)
{
    for (QWidget *w : {static_cast<QWidget *>(Label12), static_cast<QWidget *>(Label13),
                       static_cast<QWidget *>(Label14), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(ComboBox2),
                       static_cast<QWidget *>(Edit2), static_cast<QWidget *>(Button1)})
        w->setVisible(shown);
    // A loaded picture takes the guild caption's place for good.
    Label15->setVisible(shown && !PictureLoaded);
}

void TForm1::FormCreate()
{
    OwnRandom.seed(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    State = newCharacter();
    NewGame = false;
    LoadGame();
    NewGame = !Store->numbersFileExists();
    loadPicture();
    Pending = startupFill(State);
}

void TForm1::loadPicture()
{
    const QFileInfo info(QStringLiteral("Char.bmp"));
    if (!info.exists())
        return;
    if (!info.isFile())
        throw GameError("Bitmap image is not valid");
    // Read as a bitmap whatever the file holds: another format renamed is not one.
    QImageReader reader(info.filePath(), "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        throw GameError("Bitmap image is not valid");
    // Drawn unscaled from its top-left corner; only what fits can be seen.
    Image1->setPixmap(QPixmap::fromImage(image.copy(0, 0, std::min(image.width(), Image1->width()),
                                                    std::min(image.height(), Image1->height()))));
    PictureLoaded = true;
    Label15->hide();
}

void TForm1::killingTimerTimer()
{
    if (NewGame) {
        killingTimer->stop();
        setClientSize(CreationClientSize);
        setCreationPanelShown(true);
        // The name is the first answer: typing goes there at once.
        Edit1->setFocus(Qt::OtherFocusReason);
    }

    const TickResult r = tick(State, Pending, *Random);
    ProgressBar1->setValue(moveBar(ProgressBar1->value(), r.barAdvance));
    Label6->setText(numberString(r.experienceText));
    lblLevel->setText(numberString(r.levelText));
    const QString name = toQString(r.name);
    const QString guild = toQString(r.guild);
    Label9->setText(toQString(r.className));
    Label11->setText(toQString(r.race));
    Label4->setText(guild);
    lblName->setText(name);
    if (r.levelledUp)
        ProgressBar1->setValue(moveBar(ProgressBar1->value(), -BarMaximum));

    TrayIcon1->setHint(QStringLiteral("Velmora - ") + name + QStringLiteral(" [") + guild + QStringLiteral("]"));
}

void TForm1::Timer1Timer()
{
    SaveGame();
}

void TForm1::FormClose()
{
    SaveGame();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!runHandler([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with the main window, and only with it.
    QCoreApplication::quit();
}

void TForm1::applyNameFont(int points)
{
    QFont f = lblName->font();
    setFontPoints(f, clampNameFontSize(points));
    lblName->setFont(f);
}

void TForm1::LoadGame()
{
    const LoadReport report = Store->load(State);
    if (report.numbers.complete) {
        setTextColour(lblName, QColor(State.NameRed & 0xFF, State.NameGreen & 0xFF, State.NameBlue & 0xFF));
        applyNameFont(State.NameFontSize);
    }
    if (report.texts.complete) {
        lblName->setText(toQString(State.Name));
        // NameLeft is the new character's 0 when the numbers file was absent.
        const bool leftKnown = !report.numbers.exists || report.numbers.recordsRead > 8;
        if (leftKnown)
            lblName->move(clampNameLeft(State.NameLeft), lblName->y());
    }
    if (report.error)
        throw IoError(*report.error);
}

void TForm1::CaptureNameAppearance()
{
    const QColor c = lblName->palette().color(QPalette::WindowText);
    State.NameRed = c.red();
    State.NameGreen = c.green();
    State.NameBlue = c.blue();
    State.NameFontSize = fontPoints(lblName->font());
}

void TForm1::WriteNumbersFile()
{
    Store->writeNumbersFile(State);
}

void TForm1::WriteTextsFile()
{
    Store->writeTextsFile(State);
}

void TForm1::SaveGame()
{
    CaptureNameAppearance();
    State.NameLeft = lblName->x();
    WriteNumbersFile();
    WriteTextsFile();
}

void TForm1::Button1Click()
{
    State.Name = toShortText(Edit1->text());
    State.CharacterClass = toShortText(ComboBox1->currentText());
    State.Race = toShortText(ComboBox2->currentText());
    State.Guild = toShortText(Edit2->text());
    WriteTextsFile();
    CaptureNameAppearance();
    WriteNumbersFile();

    NewGame = false;
    killingTimer->start();
    setCreationPanelShown(false);
    setClientSize(PlayClientSize);
    Button1->setEnabled(false);
}

void TForm1::bringToFront()
{
    if (TrayIcon1->Visible()) {
        TrayIcon1->RemoveTrayIcon();
        return;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    runHandler([this] { FormDblClick(); });
}

void TForm1::FormDblClick()
{
    if (Form2)
        Form2->open();
}

void TForm1::lblNameDblClick()
{
    if (Form2)
        Form2->open();
}

// Field captions: one floating label names the value under the pointer.
void TForm1::showCaption(const QString &text, QPoint at)
{
    lblSkaz->setText(text);
    lblSkaz->move(at);
    lblSkaz->show();
}

void TForm1::showCaptionOver(TLabel *value, const QString &text)
{
    showCaption(text, value->pos());
}

void TForm1::lblLevelMouseEnter() { showCaptionOver(lblLevel, QStringLiteral("Уровень")); }
void TForm1::Label6MouseEnter() { showCaptionOver(Label6, QStringLiteral("Опыт")); }
void TForm1::Label4MouseEnter() { showCaptionOver(Label4, QStringLiteral("Гильдия")); }
void TForm1::Label9MouseEnter() { showCaptionOver(Label9, QStringLiteral("Класс")); }
void TForm1::Label11MouseEnter() { showCaptionOver(Label11, QStringLiteral("Раса")); }

void TForm1::lblNameMouseEnter()
{
    // Sized to its text first: the placement uses the caption's new size.
    lblSkaz->setText(QStringLiteral("Имя"));
    const int left = lblName->x() - lblSkaz->width() - 10;
    const double top = lblName->height() / 2.0 - lblSkaz->height() / 2.0 + lblName->y();
    showCaption(QStringLiteral("Имя"), QPoint(left, static_cast<int>(roundHalfEven(top))));
}

void TForm1::hideCaption() { lblSkaz->hide(); }
void TForm1::lblLevelMouseLeave() { hideCaption(); }
void TForm1::Label6MouseLeave() { hideCaption(); }
void TForm1::Label4MouseLeave() { hideCaption(); }
void TForm1::Label9MouseLeave() { hideCaption(); }
void TForm1::Label11MouseLeave() { hideCaption(); }
void TForm1::lblNameMouseLeave() { hideCaption(); }

// Name dragging: while a button is held on the name, its middle follows the
// pointer sideways. Qt keeps sending the moves to the label while the button
// is down, even outside it.
void TForm1::lblNameMouseDown()
{
    DraggingName = true;
}

void TForm1::lblNameMouseUp()
{
    DraggingName = false;
}

void TForm1::lblNameMouseMove(double x)
{
    if (!DraggingName)
        return;
    const double offset = std::trunc(x - lblName->width() / 2.0);
    // Kept within what a window position can hold, as a loaded position is.
    const double left = std::clamp(lblName->x() + offset, double(MinNameLeft), double(MaxNameLeft));
    lblName->move(static_cast<int>(left), lblName->y());
}

// Guild renaming in place.
void TForm1::Label4DblClick()
{
    Edit3->setText(toQString(State.Guild));
    Edit3->show();
    Edit3->raise();
    Edit3->setFocus(Qt::OtherFocusReason);
}

void TForm1::Edit3KeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    State.Guild = toShortText(Edit3->text());
    Edit3->hide();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        runHandler([this, key] { Edit3KeyDown(key); });
    }
    if (watched == Edit2 && event->type() == QEvent::FocusIn) {
        // QLineEdit selects all when the keyboard brings the focus; undo that
        // once it is done.
        QMetaObject::invokeMethod(Edit2, [edit = Edit2] { edit->deselect(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::ui
