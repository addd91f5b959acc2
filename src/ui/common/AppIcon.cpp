// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/AppIcon.h"

#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>

// The pictures are linked in from a static library, so they are registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace velmora::ui {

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

} // namespace velmora::ui
