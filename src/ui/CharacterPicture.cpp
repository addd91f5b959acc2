#include "ui/CharacterPicture.h"

#include "game/FileSystem.h"
#include "game/GameError.h"
#include "game/PictureFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace velmora::ui {

std::optional<QImage> readCharacterPicture(const QString &folder)
{
    game::PosixFileSystem fs;
    const game::PictureFile file = game::readPictureFile(folder, fs);
    switch (file.kind) {
    case game::PictureFile::Kind::Absent:
        return std::nullopt;
    case game::PictureFile::Kind::Error:
        throw game::IoError(file.error);
    case game::PictureFile::Kind::Bytes:
        break;
    }
    // The reader fills rows a short file lacks with whatever memory held.
    if (!game::bitmapDataComplete(file.bytes))
        throw game::GameError(game::InvalidBitmapMessage);
    QByteArray bytes = QByteArray::fromRawData(file.bytes.data(), qsizetype(file.bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Read as a bitmap whatever the file holds: another format renamed is not one.
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        throw game::GameError(game::InvalidBitmapMessage);
    return image;
}

} // namespace velmora::ui
