// SPDX-License-Identifier: GPL-3.0-or-later
// The character's picture as the window gets it, from run-length encoded
// bitmaps that leave pixels unset (a line or the bitmap ended early, a jump):
// those pixels are black, whatever the memory the decoder was given held.
//
// Each picture is decoded in two processes whose fresh memory glibc fills with
// different bytes (MALLOC_PERTURB_), and both must show the expected pixels.
// The decoder keeps black there only because Qt's reader decodes into an image
// it is handed when that image has the reader's size and format, which Qt
// documents as what it "may" do: these cases are what notices if it stops.
//
// Not under the sanitizers: AddressSanitizer ignores MALLOC_PERTURB_.

#include "BitmapBytes.h"
#include "game/FileSystem.h"
#include "game/GameError.h"
#include "game/PictureFile.h"
#include "ui/sheet/CharacterPicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <string>

namespace {

constexpr int ProcessTimeoutMs = 30000;
constexpr int Rle8 = 1;
constexpr int Rle4 = 2;
// Values glibc fills fresh memory with (their complement, to be exact).
constexpr const char *PerturbValues[] = {"170", "85"};

// No palette entry is black, so a black pixel is one the stream left unset.
QRgb paletteColour(int index)
{
    return qRgb(index, 255 - index, 0x80);
}

// 256 entries even for 4 bits per pixel: whatever byte stray memory holds has a
// colour of its own, and none is black.
std::string fullPalette()
{
    std::string out;
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = paletteColour(i);
        out += {static_cast<char>(qBlue(colour)), static_cast<char>(qGreen(colour)),
                static_cast<char>(qRed(colour)), '\0'};
    }
    return out;
}

std::string runLengthBitmap(int compression, int width, int height, const QByteArray &stream)
{
    velmora::testing::BitmapFields fields;
    fields.width = width;
    fields.height = height;
    fields.compression = static_cast<std::uint32_t>(compression);
    fields.bitsPerPixel = compression == Rle8 ? 8 : 4;
    fields.colorsUsed = 256;
    fields.palette = fullPalette();
    fields.pixels = stream.toStdString();
    return velmora::testing::makeBitmap(fields);
}

// What the decoder printed for the picture: its rows, top first, each pixel
// as #AARRGGBB; or the error it gave.
QStringList shownPixels(const QImage &image)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x)
            row += QStringLiteral("%1 ").arg(image.pixel(x, y), 8, 16, QLatin1Char('0'));
        rows << row.trimmed();
    }
    return rows;
}

// Rows written with one character per pixel: a hex digit is that palette
// entry, '.' a pixel the stream leaves unset.
QStringList expectedPixels(const QStringList &picture)
{
    QImage image(int(picture.first().size()), int(picture.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QChar c = picture[y][x];
            image.setPixel(x, y, c == QLatin1Char('.') ? qRgb(0, 0, 0) : paletteColour(QString(c).toInt(nullptr, 16)));
        }
    return shownPixels(image);
}

QStringList unsetPicture(int width, int height)
{
    return QStringList(height, QString(width, QLatin1Char('.')));
}

// Helper mode: decodes the picture of `folder` and prints what it shows.
int show(const QString &folder)
{
    QTextStream out(stdout);
    velmora::game::PosixFileSystem files;
    try {
        const std::optional<QImage> image = velmora::ui::decodeCharacterPicture(velmora::game::readPictureFile(folder, files));
        if (!image) {
            out << "no picture" << Qt::endl;
            return 0;
        }
        for (const QString &row : shownPixels(*image))
            out << row << '\n';
    } catch (const velmora::game::GameError &error) {
        out << "error: " << error.what() << Qt::endl;
    }
    return 0;
}

} // namespace

class TestCharacterPicture : public QObject {
    Q_OBJECT
private slots:
    void unsetPixelsAreBlackWhateverMemoryHeld_data();
    void unsetPixelsAreBlackWhateverMemoryHeld();
};

void TestCharacterPicture::unsetPixelsAreBlackWhateverMemoryHeld_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("picture");

    // Rows come bottom first; each code is a run (count, value), or 0 and:
    // 0 the end of a line, 1 the end of the bitmap, 2 a jump (right, up), or a
    // count of pixels given one by one, padded to two bytes.
    QTest::newRow("RLE8, every pixel set")
        << Rle8
        << QByteArray("\x06\x01\x00\x00" "\x00\x06\x02\x03\x04\x05\x06\x07\x00\x00" "\x03\x08\x03\x09\x00\x00\x00\x01", 22)
        << QStringList{"888999", "234567", "111111"};
    QTest::newRow("RLE8, only the end of the bitmap")
        << Rle8 << QByteArray("\x00\x01", 2) << unsetPicture(97, 129);
    QTest::newRow("RLE8, lines ended early")
        << Rle8 << QByteArray("\x02\x01\x00\x00" "\x04\x02\x00\x00" "\x00\x00" "\x00\x01", 12)
        << QStringList{"......", "2222..", "11...."};
    QTest::newRow("RLE8, a jump")
        << Rle8 << QByteArray("\x02\x01" "\x00\x02\x02\x01" "\x02\x03\x00\x00" "\x06\x04" "\x00\x01", 14)
        << QStringList{"444444", "....33", "11...."};
    QTest::newRow("RLE8, the bitmap ended after a line")
        << Rle8 << QByteArray("\x06\x05\x00\x00" "\x00\x01", 6) << QStringList{"......", "......", "555555"};

    QTest::newRow("RLE4, every pixel set")
        << Rle4
        << QByteArray("\x06\x11\x00\x00" "\x00\x06\x23\x45\x67\x00\x00\x00" "\x06\x89\x00\x00" "\x00\x01", 18)
        << QStringList{"898989", "234567", "111111"};
    QTest::newRow("RLE4, only the end of the bitmap")
        << Rle4 << QByteArray("\x00\x01", 2) << unsetPicture(97, 129);
    QTest::newRow("RLE4, a line ended early")
        << Rle4 << QByteArray("\x03\x12\x00\x00" "\x00\x01", 6) << QStringList{"......", "......", "121..."};
    QTest::newRow("RLE4, a jump")
        << Rle4 << QByteArray("\x02\x11" "\x00\x02\x03\x01" "\x01\x30" "\x00\x01", 10)
        << QStringList{"......", ".....3", "11...."};
}

void TestCharacterPicture::unsetPixelsAreBlackWhateverMemoryHeld()
{
    QFETCH(int, compression);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, picture);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("Char.bmp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const std::string bitmap = runLengthBitmap(compression, int(picture.first().size()), int(picture.size()), stream);
    file.write(bitmap.data(), qint64(bitmap.size()));
    file.close();

    const QStringList expected = expectedPixels(picture);
    for (const char *perturb : PerturbValues) {
        QProcess decoder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MALLOC_PERTURB_"), QString::fromLatin1(perturb));
        decoder.setProcessEnvironment(environment);
        decoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        decoder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show"), folder.path()});
        QVERIFY(decoder.waitForFinished(ProcessTimeoutMs));
        QCOMPARE(decoder.exitCode(), 0);
        const QStringList shown = QString::fromLatin1(decoder.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(shown.size() == expected.size(),
                 qPrintable(QStringLiteral("MALLOC_PERTURB_=%1: %2").arg(QLatin1String(perturb), shown.value(0))));
        for (int y = 0; y < expected.size(); ++y)
            QVERIFY2(shown[y] == expected[y], qPrintable(QStringLiteral("MALLOC_PERTURB_=%1, row %2:\n  shown    %3\n  expected %4")
                                                             .arg(QLatin1String(perturb)).arg(y).arg(shown[y].left(240), expected[y].left(240))));
    }
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--show"))
        return show(arguments[2]);
    TestCharacterPicture test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_character_picture.moc"
