// SPDX-License-Identifier: GPL-3.0-or-later
// The optional picture "Char.bmp": read through one descriptor, whatever sits
// in its place, and checked to hold all that its bitmap headers declare.
#include "BitmapBytes.h"
#include "FileTestSupport.h"
#include "game/BitmapHeaders.h"
#include "game/PictureFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Starts from the default fields, so a case states only how it differs. The callback may also
// replace the whole object; changes to single fields must then come after the assignment.
BitmapFields with(const std::function<void(BitmapFields &)> &change)
{
    BitmapFields b;
    change(b);
    return b;
}

// An RLE picture of 4 x 2 pixels holding `stream`.
BitmapFields rle(std::uint32_t compression, std::string stream)
{
    BitmapFields b;
    b.width = 4;
    b.height = 2;
    b.compression = compression;
    // Pairs each encoding with the depth it needs: compression 1 with 8 bits per pixel, 2 with 4.
    // A case that wants a mismatch overrides this afterwards.
    b.bitsPerPixel = compression == 1 ? 8 : 4;
    b.pixels = std::move(stream);
    return b;
}

// The explicit lengths keep the NUL bytes, at which a plain literal would end. "abc" stands apart
// because \x03abc would be read as one hex escape. The absolute run has three data bytes, so a
// fourth pads it to an even count. The stream has no end mark, which lets a case add or omit it.
const std::string Rle8Body = std::string("\x04\x07", 2) + std::string("\x00\x00", 2)     // run, end of line
                             + std::string("\x00\x03" "abc" "\x00", 6)                    // absolute, padded
                             + std::string("\x00\x02\x01\x00", 4);                        // delta
// The two-byte code that ends a run-length stream. It counts only where the decoder expects a
// code, not inside run data, as several cases below show.
const std::string EndOfBitmap("\x00\x01", 2);

struct BitmapCase {
    // Also becomes the test's name through the generator at the end of the table, so it must be
    // unique and made of characters GoogleTest accepts.
    const char *name;
    BitmapFields fields;
    bool complete;
};

// Found by GoogleTest through the argument's type; a failure then shows the case's name instead of
// a dump of the object's bytes.
void PrintTo(const BitmapCase &c, std::ostream *os)
{
    *os << c.name;
}

// Serves only the TEST_P below, whose cases run as Crafted/Bitmaps. The plain TESTs that also use
// the name Bitmaps do not derive from it.
class Bitmaps : public ::testing::TestWithParam<BitmapCase> {};

} // namespace

TEST_P(Bitmaps, AreCompleteOnlyWithAllTheirHeadersDeclare)
{
    EXPECT_EQ(bitmapDataComplete(makeBitmap(GetParam().fields)), GetParam().complete);
}

// The sizes below rest on the default 24-bit picture: 97 pixels of 3 bytes are 291, padded to a
// row of 292, and 129 such rows after 54 header bytes make 37722 bytes. Completeness depends on
// the bytes the headers call for, so extra data and wrong size fields do no harm, while one
// missing byte does.
INSTANTIATE_TEST_SUITE_P(
    Crafted, Bitmaps,
    ::testing::Values(
        BitmapCase{"Whole24Bit", BitmapFields{}, true},
        BitmapCase{"CutTo5000Bytes", with([](BitmapFields &b) { b.cutTo = 5000; }), false},
        BitmapCase{"OneByteShort", with([](BitmapFields &b) { b.cutTo = 54 + 292 * 129 - 1; }), false},
        BitmapCase{"LongerThanItsData", with([](BitmapFields &b) { b.pixels = std::string(292 * 129 + 9, 'p'); }), true},
        BitmapCase{"FileSizeFieldWrong", with([](BitmapFields &b) { b.fileSizeField = 1234; }), true},
        BitmapCase{"FileSizeFieldHuge", with([](BitmapFields &b) { b.fileSizeField = 0xFFFFFFFF; }), true},
        BitmapCase{"SizeImageGiven", with([](BitmapFields &b) { b.sizeImage = 292 * 129; }), true},
        BitmapCase{"SizeImageWrong", with([](BitmapFields &b) { b.sizeImage = 0xFFFFFFF0; }), true},
        BitmapCase{"TopDown", with([](BitmapFields &b) { b.height = -129; }), true},
        BitmapCase{"TopDownCut", with([](BitmapFields &b) {
                       // A negative height only means that the top row comes first. The 129 rows
                       // still need 37668 bytes, more than a file of 20000 can hold.
                       b.height = -129;
                       b.cutTo = 20000;
                   }), false},
        BitmapCase{"OneBit", with([](BitmapFields &b) { b.bitsPerPixel = 1; }), true},
        BitmapCase{"FourBit", with([](BitmapFields &b) { b.bitsPerPixel = 4; }), true},
        BitmapCase{"EightBitFullPalette", with([](BitmapFields &b) { b.bitsPerPixel = 8; }), true},
        BitmapCase{"EightBitSixteenColoursUsed", with([](BitmapFields &b) {
                       // Sixteen declared colours need a palette of 64 bytes, not the 1024 of a
                       // full one.
                       b.bitsPerPixel = 8;
                       b.colorsUsed = 16;
                   }), true},
        BitmapCase{"EightBitPaletteMissing", with([](BitmapFields &b) {
                       b.bitsPerPixel = 8;
                       b.paletteEntries = 0;
                   }), false},
        BitmapCase{"EightBitPaletteCut", with([](BitmapFields &b) {
                       // A full palette is 256 entries of 4 bytes, 1024 in all, so the cut leaves
                       // it 24 bytes short. With no pixels, the palette is the last thing in the
                       // file.
                       b.bitsPerPixel = 8;
                       b.pixels = "";
                       b.cutTo = 54 + 1000;
                   }), false},
        BitmapCase{"Sixteen", with([](BitmapFields &b) { b.bitsPerPixel = 16; }), true},
        BitmapCase{"ThirtyTwo", with([](BitmapFields &b) { b.bitsPerPixel = 32; }), true},
        BitmapCase{"CoreHeader24", with([](BitmapFields &b) { b.headerSize = 12; }), true},
        BitmapCase{"CoreHeader8", with([](BitmapFields &b) {
                       b.headerSize = 12;
                       b.bitsPerPixel = 8;
                   }), true},
        BitmapCase{"CoreHeaderPaletteCut", with([](BitmapFields &b) {
                       // Palette entries after a 12-byte header take 3 bytes, and that header has
                       // no field for a smaller count. 256 entries need 768 bytes; 200 give only
                       // 600.
                       b.headerSize = 12;
                       b.bitsPerPixel = 8;
                       b.paletteEntries = 200;
                   }), false},
        BitmapCase{"CoreHeaderPixelsCut", with([](BitmapFields &b) {
                       // The pixels start at 14 + 12 = 26, so this keeps 128 of the 129 rows.
                       b.headerSize = 12;
                       b.cutTo = 26 + 292 * 128;
                   }), false},
        BitmapCase{"CoreHeaderSixteenBits", with([](BitmapFields &b) {
                       // The 12-byte header knows only 1, 4, 8 and 24 bits per pixel.
                       b.headerSize = 12;
                       b.bitsPerPixel = 16;
                   }), false},
        BitmapCase{"BitFields16", with([](BitmapFields &b) {
                       b.bitsPerPixel = 16;
                       b.compression = 3;
                   }), true},
        BitmapCase{"BitFieldsMasksMissing", with([](BitmapFields &b) {
                       // The three colour masks, 12 bytes, follow the 40-byte header. Pixels
                       // starting at 54 leave no room for them.
                       b.bitsPerPixel = 16;
                       b.compression = 3;
                       b.dataOffset = 54;
                   }), false},
        BitmapCase{"BitFieldsOn24Bits", with([](BitmapFields &b) { b.compression = 3; }), false},
        BitmapCase{"AlphaBitFields32", with([](BitmapFields &b) {
                       b.bitsPerPixel = 32;
                       b.compression = 6;
                   }), true},
        BitmapCase{"AlphaBitFieldsMaskCut", with([](BitmapFields &b) {
                       // Compression 6 adds a fourth mask for alpha: 16 bytes of masks are needed,
                       // and this offset leaves 12.
                       b.bitsPerPixel = 32;
                       b.compression = 6;
                       b.dataOffset = 54 + 12;
                   }), false},
        BitmapCase{"V4HeaderBitFields", with([](BitmapFields &b) {
                       // A header of 108 bytes holds the masks itself, so none have to follow it.
                       b.headerSize = 108;
                       b.bitsPerPixel = 32;
                       b.compression = 3;
                   }), true},
        BitmapCase{"V5Header", with([](BitmapFields &b) { b.headerSize = 124; }), true},
        BitmapCase{"V5HeaderCut", with([](BitmapFields &b) {
                       // The headers alone end at 14 + 124 = 138, so the cut falls inside them.
                       b.headerSize = 124;
                       b.cutTo = 100;
                   }), false},
        BitmapCase{"Rle8WithEnd", rle(1, Rle8Body + EndOfBitmap), true},
        BitmapCase{"Rle8WithoutEnd", rle(1, Rle8Body), false},
        BitmapCase{"Rle8EndOnlyInsideAnAbsoluteRun", rle(1, std::string("\x00\x04\x00\x01\x00\x01", 6)), false},
        BitmapCase{"Rle8EndAsADelta", rle(1, std::string("\x00\x02\x00\x01", 4)), false},
        BitmapCase{"Rle8EndAsARunValue", rle(1, std::string("\x01\x00\x01\x01", 4)), false},
        BitmapCase{"Rle8AbsoluteRunPastTheEnd", rle(1, std::string("\x00\xFF", 2) + std::string(10, 'a')), false},
        BitmapCase{"Rle8PaddingMissing", rle(1, std::string("\x00\x03" "abc", 5) + EndOfBitmap), false},
        BitmapCase{"Rle8LoneByte", rle(1, std::string("\x00", 1)), false},
        BitmapCase{"Rle8TopDown", with([](BitmapFields &b) {
                       // Assigned first, since it replaces every field. Run-length pictures must
                       // be stored bottom-up, so the negative height alone makes this one invalid.
                       b = rle(1, Rle8Body + EndOfBitmap);
                       b.height = -2;
                   }), false},
        BitmapCase{"Rle8OnFourBits", with([](BitmapFields &b) {
                       b = rle(1, Rle8Body + EndOfBitmap);
                       b.bitsPerPixel = 4;
                   }), false},
        // Five pixels take three bytes, padded to four: read as bytes, the mark would be data.
        BitmapCase{"Rle4WithEnd", rle(2, std::string("\x00\x05\x11\x22\x33\x00", 6) + EndOfBitmap), true},
        BitmapCase{"Rle4WithoutEnd", rle(2, std::string("\x00\x05\x11\x22\x33\x00\x02\x07", 8)), false},
        BitmapCase{"JpegInside", with([](BitmapFields &b) { b.compression = 4; }), false},
        BitmapCase{"PngInside", with([](BitmapFields &b) { b.compression = 5; }), false},
        BitmapCase{"UnknownCompression", with([](BitmapFields &b) { b.compression = 0x7FFFFFFF; }), false},
        BitmapCase{"HugeWidth", with([](BitmapFields &b) {
                       // One row would take 2147483647 * 4 = 8589934588 bytes, more than 32 bits
                       // can hold. A wrapped size must not pass for one that the 64 bytes present
                       // could satisfy.
                       b.width = INT_MAX;
                       b.height = 1;
                       b.bitsPerPixel = 32;
                       b.pixels = std::string(64, 'p');
                   }), false},
        BitmapCase{"HugeWidthAndHeight", with([](BitmapFields &b) {
                       // The data size comes to 2^64 - 2^34 + 4 bytes, beyond a signed 64-bit
                       // number, and the same size in bits overflows an unsigned one too.
                       b.width = INT_MAX;
                       b.height = INT_MAX;
                       b.bitsPerPixel = 32;
                       b.pixels = std::string(64, 'p');
                   }), false},
        BitmapCase{"MostNegativeHeight", with([](BitmapFields &b) {
                       // INT_MIN has no positive counterpart in an int, so the row count cannot be
                       // had by simply negating the height.
                       b.height = INT_MIN;
                       b.pixels = std::string(64, 'p');
                   }), false},
        BitmapCase{"NegativeWidth", with([](BitmapFields &b) { b.width = -97; }), false},
        BitmapCase{"MostNegativeWidth", with([](BitmapFields &b) {
                       // Unlike a height, a width has no meaning when negative, whatever its size.
                       b.width = INT_MIN;
                       b.pixels = std::string(64, 'p');
                   }), false},
        BitmapCase{"ZeroHeight", with([](BitmapFields &b) { b.height = 0; }), false},
        BitmapCase{"NoBitsPerPixel", with([](BitmapFields &b) { b.bitsPerPixel = 0; b.pixels = "x"; }), false},
        BitmapCase{"SevenBitsPerPixel", with([](BitmapFields &b) { b.bitsPerPixel = 7; }), false},
        BitmapCase{"HugePaletteDeclared", with([](BitmapFields &b) {
                       // In 32-bit arithmetic 54 + 4 * 0xFFFFFFFF wraps round to 50, which would
                       // seem to fit in the file.
                       b.bitsPerPixel = 8;
                       b.colorsUsed = 0xFFFFFFFF;
                       b.paletteEntries = 4;
                   }), false},
        BitmapCase{"DataOffsetPastTheEnd", with([](BitmapFields &b) { b.dataOffset = 0xFFFFFFFF; b.pixels = ""; }), false},
        BitmapCase{"DataOffsetInsideTheHeader", with([](BitmapFields &b) { b.dataOffset = 30; }), false},
        BitmapCase{"GapBeforeTheData", with([](BitmapFields &b) { b.dataOffset = 54 + 10; }), true},
        BitmapCase{"UnknownHeaderSize", with([](BitmapFields &b) { b.headerSize = 64; }), false},
        BitmapCase{"NotABitmap", with([](BitmapFields &b) { b.magic = "PN"; }), false},
        BitmapCase{"HeaderCut", with([](BitmapFields &b) { b.cutTo = 30; }), false},
        BitmapCase{"OnlyTheFileHeader", with([](BitmapFields &b) { b.cutTo = 14; }), false},
        BitmapCase{"Empty", with([](BitmapFields &b) { b.cutTo = 0; }), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Bitmaps, RunLengthOnesAreKnownByTheirCompression)
{
    EXPECT_TRUE(bitmapIsRunLengthEncoded(makeBitmap(rle(1, EndOfBitmap))));
    EXPECT_TRUE(bitmapIsRunLengthEncoded(makeBitmap(rle(2, EndOfBitmap))));
    EXPECT_FALSE(bitmapIsRunLengthEncoded(makeBitmap(BitmapFields{})));
    // Eight bits per pixel without the compression field set is plain data: the depth alone does
    // not decide.
    EXPECT_FALSE(bitmapIsRunLengthEncoded(makeBitmap(with([](BitmapFields &b) { b.bitsPerPixel = 8; }))));
    // RLE8 declared on 4 bits per pixel is no bitmap at all.
    EXPECT_FALSE(bitmapIsRunLengthEncoded(makeBitmap(with([](BitmapFields &b) {
        b = rle(1, EndOfBitmap);
        b.bitsPerPixel = 4;
    }))));
    // Too short for any header, which must give false and not a read past the end.
    EXPECT_FALSE(bitmapIsRunLengthEncoded(""));
}

TEST(Bitmaps, EveryCutOfAWholeOneIsIncomplete)
{
    // Three layouts whose last byte is needed: plain rows, a stream closed by its end mark, and a
    // 12-byte header with a palette.
    for (const BitmapFields &fields : {BitmapFields{}, rle(1, Rle8Body + EndOfBitmap), with([](BitmapFields &b) {
                                       b.headerSize = 12;
                                       b.bitsPerPixel = 8;
                                   })}) {
        const std::string whole = makeBitmap(fields);
        // Without this the loop would prove nothing, as cuts of a picture that is incomplete
        // anyway are incomplete too.
        ASSERT_TRUE(bitmapDataComplete(whole));
        // Tries each size up to 2000, which covers headers and palettes (at most 54 + 1024 bytes
        // here), then strides of 97 through the pixels to keep the test quick.
        for (std::size_t size = 0; size < whole.size(); size += size < 2000 ? 1 : 97)
            EXPECT_FALSE(bitmapDataComplete(std::string_view(whole).substr(0, size))) << size << " bytes";
    }
}

// ---------------------------------------------------------------------------
// Reading the file.

namespace {

// Gives each test its own folder and a file system without faults. A test puts something at
// picture(), may arm a fault in fs, and then calls read().
class PictureRead : public ::testing::Test {
protected:
    std::filesystem::path picture() const { return dir / PictureFileName; }
    PictureFile read() { return readPictureFile(dir.qpath(), *fs); }

    TempDir dir;
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
};

// Something other than a readable picture to put at the picture's path. The maker returns its
// system call's result, so that errno explains a failure.
struct InPlace {
    const char *name;
    std::function<int(const std::filesystem::path &)> make; // 0 once made
};

// PictureRead is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class NoPicture : public PictureRead, public ::testing::WithParamInterface<InPlace> {};

} // namespace

TEST_P(NoPicture, IsAbsentAndNoError)
{
    ASSERT_EQ(GetParam().make(picture()), 0) << std::strerror(errno);
    const PictureFile got = read();
    EXPECT_EQ(got.kind, PictureFile::Kind::Absent) << got.error;
    EXPECT_TRUE(got.bytes.empty());
    EXPECT_EQ(got.error, 0);
}

// A link is judged by what it leads to: nothing or a device counts as no picture, while
// ThroughALinkToo has one to a regular file read.
INSTANTIATE_TEST_SUITE_P(
    Places, NoPicture,
    ::testing::Values(
        InPlace{"Missing", [](const std::filesystem::path &) { return 0; }},
        InPlace{"DanglingLink", [](const std::filesystem::path &p) { return ::symlink("nowhere.bmp", p.c_str()); }},
        InPlace{"Directory", [](const std::filesystem::path &p) { return ::mkdir(p.c_str(), 0755); }},
        // Read without a writer, a FIFO would block for ever.
        InPlace{"Fifo", [](const std::filesystem::path &p) { return ::mkfifo(p.c_str(), 0666); }},
        InPlace{"Socket", makeSocket},
        InPlace{"LinkToDevNull", [](const std::filesystem::path &p) { return ::symlink("/dev/null", p.c_str()); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PictureRead, IsJudgedOnTheDescriptorItReadsAndNamedOnce)
{
    // A regular file that becomes a FIFO the moment the reader names it: what
    // was opened is what is judged, and nothing looks at the name again.
    struct SwappedAtTheName : FaultyFileSystem {
        std::filesystem::path picture;
        int namings = 0;
        int openat(int dirFd, const std::string &path, int flags, mode_t mode) override
        {
            if (path.ends_with(PictureFileName)) {
                ++namings;
                std::filesystem::remove(picture);
                ::mkfifo(picture.c_str(), 0666);
            }
            return FaultyFileSystem::openat(dirFd, path, flags, mode);
        }
    };
    writeBytes(picture(), Bytes(100, 0x42));
    SwappedAtTheName swapped;
    swapped.picture = picture();
    const PictureFile got = readPictureFile(dir.qpath(), swapped);
    EXPECT_EQ(got.kind, PictureFile::Kind::Absent);
    EXPECT_EQ(swapped.namings, 1);
}

TEST_F(PictureRead, RegularFileIsReadWhole)
{
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(37722), std::size_t(300000)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        writeBytes(picture(), Bytes(bytes.begin(), bytes.end()));
        const PictureFile got = read();
        EXPECT_EQ(got.kind, PictureFile::Kind::Bytes);
        EXPECT_EQ(got.bytes, bytes);
        EXPECT_EQ(got.error, 0);
    }
}

TEST_F(PictureRead, ThroughALinkToo)
{
    const std::string bitmap = makeBitmap(BitmapFields{});
    writeBytes(dir / "real.bmp", Bytes(bitmap.begin(), bitmap.end()));
    // The link's text is relative and is resolved from the link's own folder, not from the working
    // directory.
    std::filesystem::create_symlink("real.bmp", picture());
    const PictureFile got = read();
    ASSERT_EQ(got.kind, PictureFile::Kind::Bytes);
    EXPECT_EQ(got.bytes, bitmap);
    EXPECT_TRUE(bitmapDataComplete(got.bytes));
}

TEST_F(PictureRead, LargestFileIsReadAndALargerOneIsNoBitmap)
{
    // Sparse files: the sizes cost no disk.
    for (const std::size_t size : {MaxPictureFileSize, MaxPictureFileSize + 1}) {
        SCOPED_TRACE(size);
        writeBytes(picture(), {});
        std::filesystem::resize_file(picture(), size);
        const PictureFile got = read();
        if (size <= MaxPictureFileSize) {
            EXPECT_EQ(got.kind, PictureFile::Kind::Bytes);
            EXPECT_EQ(got.bytes.size(), size);
        } else {
            EXPECT_EQ(got.kind, PictureFile::Kind::Invalid);
            EXPECT_TRUE(got.bytes.empty());
        }
    }
}

TEST_F(PictureRead, FailuresAreErrorsWithTheUsersMessage)
{
    struct Case {
        const char *name;
        std::function<void(FaultyFileSystem &)> arm;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"ReadFails", [](FaultyFileSystem &f) { f.readFailName = PictureFileName; f.readErrno = EIO; }, "I/O error 5"},
        {"OpenDenied", [](FaultyFileSystem &f) { f.openFailName = PictureFileName; f.openErrno = EACCES; },
         "File access denied"},
        {"FstatFails", [](FaultyFileSystem &f) { f.fstatErrno = EIO; }, "I/O error 5"},
    };
    writeBytes(picture(), Bytes(5000, 0x42));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arm(*fs);
        const PictureFile got = read();
        EXPECT_EQ(got.kind, PictureFile::Kind::Error);
        EXPECT_EQ(errorText(IoError(got.error)), c.message);
        EXPECT_TRUE(got.bytes.empty());
        fs->clearFaults();
        EXPECT_EQ(read().kind, PictureFile::Kind::Bytes) << "the file itself is fine";
    }
}

TEST_F(PictureRead, ClosesWhatItOpens)
{
    writeBytes(picture(), Bytes(10, 1));
    // The read fails after the open has succeeded, so the first call leaves by the error path with
    // a descriptor to close. The second call takes the normal path.
    fs->readFailName = PictureFileName;
    fs->readErrno = EIO;
    read();
    fs->clearFaults();
    read();
    // Counts log entries that match exactly, such as "open Char.bmp". The log has to outlast
    // clearFaults, since both calls are counted together.
    const auto count = [&](const std::string &prefix) {
        return std::count_if(fs->log.begin(), fs->log.end(),
                             [&](const std::string &s) { return s == prefix + " " + PictureFileName; });
    };
    EXPECT_EQ(count("open"), 2);
    // A descriptor leaked on the error path would leave this at 1 against two opens.
    EXPECT_EQ(count("close"), 2);
}
