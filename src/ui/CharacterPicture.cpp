#include "ui/CharacterPicture.h"

#include "game/GameError.h"

#include <QFileInfo>
#include <QImageReader>

namespace velmora::ui {

std::optional<QImage> readCharacterPicture(const QString &folder)
{
    const QFileInfo info(folder + QStringLiteral("/Char.bmp"));
    if (!info.exists())
        return std::nullopt;
    if (!info.isFile())
        throw game::GameError("Bitmap image is not valid");
    // Read as a bitmap whatever the file holds: another format renamed is not one.
    QImageReader reader(info.filePath(), "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        throw game::GameError("Bitmap image is not valid");
    return image;
}

} // namespace velmora::ui
