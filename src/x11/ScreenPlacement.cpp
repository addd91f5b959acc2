// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11/ScreenPlacement.h"

#include "x11/Properties.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace velmora::x11 {

namespace {

int shiftIntoSpan(int start, int length, int areaStart, int areaLength)
{
    if (length > areaLength || start < areaStart)
        return areaStart - start;
    const int overshoot = start + length - (areaStart + areaLength);
    return overshoot > 0 ? -overshoot : 0;
}

// In the X server's pixels: at a fractional scale Qt's own figures are rounded
// to whole logical pixels, and a frame fitted by them can still end a pixel
// under the panel.
struct NativePlacement {
    QRect frame;
    QRect area;
};

std::optional<NativePlacement> measure(xcb_connection_t *c, xcb_window_t window, const QScreen &screen)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return std::nullopt;
    const xcb_window_t root = geometry->root;
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    if (!origin)
        return std::nullopt;
    QRect frame(QPoint(origin->dst_x, origin->dst_y), size);
    std::free(origin);

    // left, right, top, bottom; none without a window manager.
    const std::vector<std::uint32_t> extents = property32(c, window, "_NET_FRAME_EXTENTS");
    if (extents.size() >= 4)
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));

    // Qt keeps a screen's top-left in the server's pixels and divides its size.
    const double ratio = screen.devicePixelRatio();
    const QRect logical = screen.geometry();
    QRect area(logical.topLeft(), QSize(int(std::ceil(logical.width() * ratio)),
                                        int(std::ceil(logical.height() * ratio))));
    // One rectangle per desktop: what the panels leave free.
    const std::vector<std::uint32_t> workAreas = property32(c, root, "_NET_WORKAREA");
    const std::vector<std::uint32_t> desktop = property32(c, root, "_NET_CURRENT_DESKTOP");
    const std::size_t index = 4 * (desktop.empty() ? 0 : desktop[0]);
    if (workAreas.size() >= index + 4)
        area &= QRect(int(workAreas[index]), int(workAreas[index + 1]), int(workAreas[index + 2]),
                      int(workAreas[index + 3]));
    return NativePlacement{frame, area};
}

// A shift in the server's pixels as a move in Qt's: each place Qt maps back
// is rounded, so at a fractional scale one pixel more keeps the frame inside.
int logicalShift(int native, double ratio)
{
    if (native == 0)
        return 0;
    const bool whole = ratio == std::floor(ratio);
    const int length = int(std::ceil((std::abs(native) + (whole ? 0 : 1)) / ratio));
    return native < 0 ? -length : length;
}

// The window manager frames a window after it maps it and only then names the
// frame's size: a fit measured before would move the bare window, and Qt, not
// knowing the frame either, would place the frame off by its border.
bool framePending(QWidget *window)
{
    const std::optional<NativeWindow> native = nativeWindow(window);
    if (!native)
        return false;
    xcb_connection_t *c = native->connection;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::vector<std::uint32_t> supported = property32(c, root, "_NET_SUPPORTED");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), extents) == supported.end())
        return false;
    return property32(c, native->window, "_NET_FRAME_EXTENTS").size() < 4;
}

void fitOnScreen(QWidget *window)
{
    const std::optional<NativeWindow> x11Window = nativeWindow(window);
    QScreen *screen = window->screen();
    if (!x11Window || !screen)
        return;
    const std::optional<NativePlacement> placement = measure(x11Window->connection, x11Window->window, *screen);
    if (!placement || placement->area.isEmpty())
        return;
    const QPoint native = shiftIntoArea(placement->frame, placement->area);
    const double ratio = window->devicePixelRatioF();
    const QPoint shift(logicalShift(native.x(), ratio), logicalShift(native.y(), ratio));
    if (shift.isNull())
        return;
    // From where the server has the frame, not from Qt's own idea of it: Qt
    // may not yet have heard where the window manager put the window.
    const QPoint origin = screen->geometry().topLeft();
    const QPoint frameAt = origin + QPoint(qRound((placement->frame.x() - origin.x()) / ratio),
                                           qRound((placement->frame.y() - origin.y()) / ratio));
    window->move(frameAt + shift);
}

// Waits for the window's first exposure after it was shown, then fits it once.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget *window) : QObject(window), m_window(window) {}

    void watch(QWindow *handle)
    {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        m_handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
            m_handle->removeEventFilter(this);
            m_handle = nullptr;
            m_framePolls = 0;
            fitOnceFramed();
        }
        return false;
    }

private:
    // A window manager names the frame within moments of the map; one that
    // never does leaves the window to be fitted as it is.
    static constexpr int FramePollInterval = 20; // ms
    static constexpr int MaxFramePolls = 100;

    void fitOnceFramed()
    {
        if (framePending(m_window) && m_framePolls++ < MaxFramePolls) {
            QTimer::singleShot(FramePollInterval, this, [this] { fitOnceFramed(); });
            return;
        }
        fitOnScreen(m_window);
    }

    QWidget *m_window;
    QWindow *m_handle = nullptr;
    int m_framePolls = 0;
};

} // namespace

QPoint shiftIntoArea(const QRect &frame, const QRect &area)
{
    return {shiftIntoSpan(frame.left(), frame.width(), area.left(), area.width()),
            shiftIntoSpan(frame.top(), frame.height(), area.top(), area.height())};
}

void keepOnScreenOnceMapped(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle())
        return;
    ScreenKeeper *keeper = nullptr;
    for (QObject *child : window->children()) {
        if ((keeper = dynamic_cast<ScreenKeeper *>(child)))
            break;
    }
    if (!keeper)
        keeper = new ScreenKeeper(window);
    keeper->watch(window->windowHandle());
}

} // namespace velmora::x11
