/*
 * Exercises ImageParser::compressImage through a blocking task runner. Inputs under maxBytes must
 * come back byte for byte. Undecodable inputs, and inputs whose headers claim a huge picture, must
 * come back empty. Decodable pictures at or over the limit must come back as a smaller JPEG that
 * keeps the picture's shape and paints transparent areas white. Helpers build the inputs: seeded
 * noise pictures, which compress badly and so stay large; random bytes with no image signature;
 * and hand-built PNG and BMP headers.
 */
#include "core/utils/image_parser.h"

#include "support/task_runner.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>

using core::ImageParser;

namespace {

// Each scanline is written as 32-bit pixels, which fits both formats the tests pass. The OR makes
// every pixel opaque, and the fixed seed draws the same picture on every run.
QImage noise(int w, int h, QImage::Format format = QImage::Format_RGB32, quint32 seed = 7) {
    QImage image(w, h, format);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = rng.generate() | 0xff000000u;
    }
    return image;
}

QByteArray encode(const QImage &image, const char *format, int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return out;
}

QByteArray garbage(qsizetype size) {
    QByteArray out(size, '\0');
    QRandomGenerator rng(3);
    // The fixed seed gives the same bytes on each run, each drawn from 0 to 255.
    for (auto &c : out) c = char(rng.bounded(256));
    out[0] = 'x'; // no image signature by chance
    return out;
}

// Bit-by-bit CRC-32, as PNG stores it after each chunk. 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, so the polynomial is XORed in only on a set bit.
quint32 crc32(const QByteArray &data) {
    quint32 crc = 0xffffffffu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out a chunk as PNG expects: the big-endian data length, the four-byte type, the data, then
// the CRC over type and data but not over the length.
QByteArray pngChunk(const char *type, const QByteArray &data) {
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + crc;
}

// Headers that claim a 12000 x 12000 picture (576 MB decoded) over a few bytes of data.
QByteArray hugePngHeader() {
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(12000, ihdr.data());
    qToBigEndian<quint32>(12000, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    // qCompress puts a four-byte length before the zlib stream; dropping it leaves what an IDAT
    // chunk holds.
    QByteArray idat = qCompress(QByteArray(1024, '\0')).mid(4); // bare zlib stream
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat)
        + pngChunk("IEND", {});
    // The zero padding brings the file to maxBytes + 10 bytes, over the limit, so the parser has
    // to decode it instead of handing it back.
    return png + QByteArray(ImageParser::maxBytes - png.size() + 10, '\0');
}

QByteArray hugeBmpHeader() {
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The declared file size is 54 + 432,000,000 (12000 × 12000 pixels at three bytes each); the
    // unsigned arithmetic fits in 32 bits. The following fields put the pixels right after the
    // 54-byte header and give a 40-byte info header, the width and height, one plane and 24 bits
    // per pixel.
    qToLittleEndian<quint32>(54u + 12000u * 12000u * 3u, bmp.data() + 2);
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(12000, bmp.data() + 18);
    qToLittleEndian<qint32>(12000, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(24, bmp.data() + 28);
    // The maxBytes of zeros push the file over the limit while staying far short of the declared
    // pixels.
    return bmp + QByteArray(ImageParser::maxBytes, '\0');
}

// Set by the handler below when a log message mentions the allocation limit. It is atomic because
// the handler may be called on whichever thread logs.
std::atomic<bool> allocationRefused{false};
void watchAllocation(QtMsgType, const QMessageLogContext &, const QString &text) {
    if (text.contains(QLatin1String("allocation limit"))) allocationRefused = true;
}

QByteArray compress(const QByteArray &bytes) {
    // Blocks until the coroutine finishes, for at most 60 seconds.
    return testing_support::runTask(ImageParser::compressImage(bytes), std::chrono::seconds(60));
}

QImage decoded(const QByteArray &bytes) { return QImage::fromData(bytes); }

TEST(ImageParserTest, SmallInputComesBackUnchangedWithoutDecoding) {
    const QByteArray smallPng = encode(noise(120, 100), "png");
    ASSERT_LT(smallPng.size(), ImageParser::maxBytes);
    ASSERT_GT(smallPng.size(), 20000);
    const QByteArray justUnder = garbage(ImageParser::maxBytes - 1);
    // The empty array, a real PNG between 20000 bytes and the limit, and random bytes one short of
    // the limit all come back as given. The random bytes would not decode, so getting them back
    // unchanged shows that no decoding was tried.
    for (const QByteArray &input : {QByteArray(), smallPng, justUnder}) EXPECT_EQ(compress(input), input);
}

TEST(ImageParserTest, UndecodableInputAtTheLimitGivesEmptyBytes) {
    EXPECT_TRUE(compress(garbage(ImageParser::maxBytes)).isEmpty());
    EXPECT_TRUE(compress(garbage(ImageParser::maxBytes * 3)).isEmpty());
    // Decoded straight to the start resolution, so the claimed size is never allocated.
    EXPECT_TRUE(compress(hugePngHeader()).isEmpty());

    // A format decoded at full size is refused by the allocation limit.
    allocationRefused = false;
    const QtMessageHandler previous = qInstallMessageHandler(watchAllocation);
    const QByteArray out = compress(hugeBmpHeader());
    // The previous handler is restored right after the call, so later tests log as before.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(allocationRefused);
}

TEST(ImageParserTest, PictureOfExactlyTheLimitIsReencoded) {
    QByteArray png = encode(noise(160, 150), "png");
    ASSERT_LT(png.size(), ImageParser::maxBytes);
    png.append(QByteArray(ImageParser::maxBytes - png.size(), '\0')); // decoders ignore data after the end
    ASSERT_EQ(png.size(), ImageParser::maxBytes);

    const QByteArray out = compress(png);
    ASSERT_FALSE(out.isEmpty());
    // The result must be strictly under the limit, and the 160 × 150 size must be kept, since this
    // picture is small.
    EXPECT_LT(out.size(), ImageParser::maxBytes);
    EXPECT_TRUE(out.startsWith("\xff\xd8")); // JPEG
    EXPECT_EQ(decoded(out).size(), QSize(160, 150));
}

TEST(ImageParserTest, LargeNoisyPictureShrinksUnderTheLimitKeepingItsShape) {
    // Quality 95 on noise keeps the JPEG over a megabyte.
    const QByteArray jpeg = encode(noise(3000, 2000), "jpeg", 95);
    ASSERT_GT(jpeg.size(), 1000000);

    const QByteArray out = compress(jpeg);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_LT(out.size(), ImageParser::maxBytes);
    const QImage image = decoded(out);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 1920);
    EXPECT_LE(image.height(), 1080);
    // 3000 × 2000 has an aspect of 1.5, so with at most 1080 rows there are at most about 1620
    // columns. The 0.02 tolerance covers rounding of the scaled sides.
    EXPECT_NEAR(double(image.width()) / image.height(), 1.5, 0.02);
}

TEST(ImageParserTest, TransparencyBecomesWhite) {
    QImage image = noise(700, 400, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 350; x < image.width(); ++x) image.setPixel(x, y, 0x00000000u);
    const QByteArray png = encode(image, "png");
    // The PNG must reach the limit, or it would come back unchanged and never be flattened.
    ASSERT_GE(png.size(), ImageParser::maxBytes);

    const QImage out = decoded(compress(png));
    ASSERT_FALSE(out.isNull());
    // Five pixels in from the right edge at mid-height lies in the transparent half; a lightness
    // over 240 of 255 means near white.
    const QColor corner = out.pixelColor(out.width() - 5, out.height() / 2);
    EXPECT_GT(corner.lightness(), 240);
}

} // namespace
