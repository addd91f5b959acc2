#include "Unit2.h"

#include "Fonts.h"
#include "Handler.h"
#include "TLabel.h"
#include "TUpDown.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QShowEvent>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::ui {

namespace {

TUpDown *upDown(QWidget *parent, const char *name, QPoint at, int min, int max, int increment, int position)
{
    auto *u = new TUpDown(parent);
    u->setObjectName(QLatin1String(name));
    u->setGeometry(QRect(at, TUpDown::DefaultSize));
    u->setRange(min, max);
    u->setIncrement(increment);
    u->setPosition(position);
    return u;
}

TLabel *numberLabel(QWidget *parent, const char *name, QPoint at, const QColor &colour)
{
    auto *l = new TLabel(parent, TLabel::AutoSize::KeepLeft);
    l->setObjectName(QLatin1String(name));
    l->setFont(arial(19, true));
    setTextColour(l, colour);
    l->move(at);
    l->setText(QStringLiteral("255"));
    return l;
}

#if QT_CONFIG(xcb)
xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The window manager's view of the dialog. Qt never lets an X11 window's name
// be empty (it puts the application's name there instead), so the names are
// emptied here after Qt has written them. And a dialog has no taskbar entry of
// its own, which some window managers give transient windows unless told.
void fixNativeWindow(QWidget *window, bool beforeMap)
{
    if (!qGuiApp)
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const WId id = window->internalWinId();
    if (!x11 || !x11->connection() || !id)
        return;
    xcb_connection_t *c = x11->connection();
    const auto w = static_cast<xcb_window_t>(id);

    if (window->windowTitle().isEmpty()) {
        const xcb_atom_t netWmName = internAtom(c, "_NET_WM_NAME");
        const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
        if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    }

    // A withdrawn window's state is its own to set; a mapped one's belongs to
    // the window manager, and Qt merges what it finds here when it maps.
    if (beforeMap) {
        const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
        const xcb_atom_t skipTaskbar = internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
        if (state != XCB_ATOM_NONE && skipTaskbar != XCB_ATOM_NONE) {
            std::vector<xcb_atom_t> atoms;
            const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024);
            if (xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr)) {
                if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
                    const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
                    atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
                }
                std::free(reply);
            }
            if (std::find(atoms.begin(), atoms.end(), skipTaskbar) == atoms.end()) {
                atoms.push_back(skipTaskbar);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                                    static_cast<uint32_t>(atoms.size()), atoms.data());
            }
        }
    }
    xcb_flush(c);
}
#else
void fixNativeWindow(QWidget *, bool) {}
#endif

} // namespace

TForm2::TForm2(TLabel *nameLabel, QWidget *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint),
      m_name(nameLabel)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString());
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

void TForm2::createControls()
{
    UpDown1 = upDown(this, "UpDown1", {8, 8}, 0, 255, 3, 0);
    Label1 = numberLabel(this, "Label1", {32, 10}, QColor(0xFF, 0x00, 0x00));
    UpDown2 = upDown(this, "UpDown2", {72, 8}, 0, 255, 3, 0);
    Label2 = numberLabel(this, "Label2", {96, 10}, QColor(0x00, 0xFF, 0x00));
    UpDown3 = upDown(this, "UpDown3", {136, 8}, 0, 255, 3, 0);
    Label3 = numberLabel(this, "Label3", {160, 10}, QColor(0x00, 0x00, 0xFF));
    UpDown4 = upDown(this, "UpDown4", {48, 48}, 1, 22, 1, 1);

    lblSize = new TLabel(this, TLabel::AutoSize::KeepLeft);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    lblSize->move(72, 53);
    lblSize->setText(QStringLiteral("Size"));

    Button1 = new QPushButton(QStringLiteral("ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(136, 56, 57, 17);

    setTabOrder(UpDown1, UpDown2);
    setTabOrder(UpDown2, UpDown3);
    setTabOrder(UpDown3, UpDown4);
    setTabOrder(UpDown4, Button1);
}

void TForm2::bindEvents()
{
    connect(UpDown1, &TUpDown::changing, this, handler(this, &TForm2::UpDown1ChangingEx));
    connect(UpDown2, &TUpDown::changing, this, handler(this, &TForm2::UpDown2ChangingEx));
    connect(UpDown3, &TUpDown::changing, this, handler(this, &TForm2::UpDown3ChangingEx));
    connect(UpDown4, &TUpDown::changing, this, handler(this, &TForm2::UpDown4ChangingEx));
    connect(Button1, &QPushButton::clicked, this, handler(this, &TForm2::Button1Click));
}

void TForm2::open()
{
    show();
    raise();
    activateWindow();
}

bool TForm2::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        runHandler([this] { FormActivate(); });
        break;
    case QEvent::WinIdChange:
    case QEvent::WindowTitleChange:
        // Qt has just written the window's name (again).
        fixNativeWindow(this, false);
        break;
    default:
        break;
    }
    return result;
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Sent before the window is mapped, so the window manager sees it right from the start.
    fixNativeWindow(this, true);
    // Some window managers do not activate a window that is shown while the
    // user works elsewhere: the dialog must show the name's values all the same.
    runHandler([this] { FormActivate(); });
}

void TForm2::FormActivate()
{
    const QColor c = m_name->palette().color(QPalette::WindowText);
    const int points = fontPoints(m_name->font());

    // Positions only: moving them here is not a change by the user.
    UpDown1->setPosition(c.red());
    UpDown2->setPosition(c.green());
    UpDown3->setPosition(c.blue());
    UpDown4->setPosition(points);

    Label1->setText(QString::number(UpDown1->position()));
    Label2->setText(QString::number(UpDown2->position()));
    Label3->setText(QString::number(UpDown3->position()));

    // Changes the name only where a position was clamped.
    setNameSize(UpDown4->position());
    setNameColour(QColor(UpDown1->position(), UpDown2->position(), UpDown3->position()));
}

void TForm2::setNameColour(const QColor &colour)
{
    if (m_name->palette().color(QPalette::WindowText) == colour)
        return;
    setTextColour(m_name, colour);
}

void TForm2::setNameSize(int points)
{
    // Points and pixels do not map one to one both ways: an unchanged size is
    // left as it is rather than rounded through points.
    if (fontPoints(m_name->font()) == points)
        return;
    QFont f = m_name->font();
    setFontPoints(f, points);
    m_name->setFont(f);
}

void TForm2::colourChanged(TUpDown *changed, TLabel *number)
{
    setNameColour(QColor(UpDown1->position(), UpDown2->position(), UpDown3->position()));
    number->setText(QString::number(changed->position()));
}

void TForm2::UpDown1ChangingEx()
{
    colourChanged(UpDown1, Label1);
}

void TForm2::UpDown2ChangingEx()
{
    colourChanged(UpDown2, Label2);
}

void TForm2::UpDown3ChangingEx()
{
    colourChanged(UpDown3, Label3);
}

void TForm2::UpDown4ChangingEx()
{
    setNameSize(UpDown4->position());
}

void TForm2::Button1Click()
{
    close();
}

} // namespace velmora::ui
