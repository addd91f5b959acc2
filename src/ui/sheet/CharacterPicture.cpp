// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/CharacterPicture.h"

#include "game/BitmapHeaders.h"
#include "game/GameError.h"
#include "game/PictureFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace velmora::ui {

namespace {

// The colour of the pixels a run-length stream leaves unset: the window's own
// background, as if the picture had a hole there.
constexpr QRgb UnsetPixelColour = qRgb(0, 0, 0);

// Decodes `bytes` as a bitmap, whatever they hold: another format renamed is
// not one. With `fill`, into an image of the reader's size and format filled
// with that pixel value first: Qt's reader decodes into such an image and
// leaves what a run-length stream skips as it was.
QImage decodeBitmap(const QByteArray &bytes, std::optional<uint> fill = std::nullopt)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (fill) {
        // Within the reader's own allocation limit, as its decoding is.
        if (!QImageIOHandler::allocateImage(reader.size(), reader.imageFormat(), &image))
            return {};
        image.fill(*fill);
    }
    if (!reader.read(&image))
        return {};
    return image;
}

// A run-length stream decodes to palette indices. Decoded twice, over two
// different fills, a pixel the stream sets is the same in both; one it leaves
// unset shows the fill, and is made UnsetPixelColour. Nothing then depends on
// what the memory held.
QImage decodeRunLengthBitmap(const QByteArray &bytes)
{
    const QImage first = decodeBitmap(bytes, 0);
    const QImage second = decodeBitmap(bytes, 1);
    QImage shown;
    if (first.format() != QImage::Format_Indexed8 || second.format() != first.format()
        || second.size() != first.size()
        || !QImageIOHandler::allocateImage(first.size(), QImage::Format_RGB32, &shown))
        return {};
    const QList<QRgb> palette = first.colorTable();
    for (int y = 0; y < first.height(); ++y) {
        const uchar *indices = first.constScanLine(y);
        const uchar *others = second.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < first.width(); ++x) {
            const uchar index = indices[x];
            // An index past the palette shows black, as Qt's own conversion makes it.
            out[x] = index != others[x] || index >= palette.size() ? UnsetPixelColour : palette[index];
        }
    }
    return shown;
}

// Whether the picture, drawn from its top-left corner, leaves nothing of the
// area to be seen.
bool coversWhole(const QImage &picture, const QRect &area)
{
    if (!picture.rect().contains(area))
        return false;
    if (!picture.hasAlphaChannel())
        return true;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 255)
                return false;
    return true;
}

} // namespace

std::optional<QImage> decodeCharacterPicture(const game::PictureFile &file)
{
    switch (file.kind) {
    case game::PictureFile::Kind::Absent:
        return std::nullopt;
    case game::PictureFile::Kind::Error:
        throw game::IoError(file.error);
    case game::PictureFile::Kind::Invalid:
        throw game::InvalidBitmapError();
    case game::PictureFile::Kind::Bytes:
        break;
    }
    // The reader fills rows a short file lacks with whatever memory held.
    if (!game::bitmapDataComplete(file.bytes))
        throw game::InvalidBitmapError();
    const QByteArray bytes = QByteArray::fromRawData(file.bytes.data(), qsizetype(file.bytes.size()));
    const QImage image =
        game::bitmapIsRunLengthEncoded(file.bytes) ? decodeRunLengthBitmap(bytes) : decodeBitmap(bytes);
    if (image.isNull())
        throw game::InvalidBitmapError();
    return image;
}

void showCharacterPicture(const QImage &image, QLabel *frame, QWidget *placeholder)
{
    const QImage shown
        = image.copy(0, 0, std::min(image.width(), frame->width()), std::min(image.height(), frame->height()));
    frame->setPixmap(QPixmap::fromImage(shown));
    frame->setAccessibleName(QCoreApplication::translate("velmora::ui::CharacterPicture", "Портрет персонажа"));
    if (coversWhole(shown, placeholder->geometry().translated(-frame->pos())))
        placeholder->hide();
}

} // namespace velmora::ui
