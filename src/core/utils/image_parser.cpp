/*
 * Shrinks an encoded picture until it fits under ImageParser::maxBytes. Input already under the
 * limit comes back untouched. Larger input is decoded to no more than startResolution, laid on
 * white if it has alpha, and written as JPEG at falling qualities; when none of them fits, the
 * picture is shrunk and the qualities are tried again. compressImage runs the same blocking work
 * on a QtConcurrent thread and awaits it, and applyAllocationLimit runs before any decode so the
 * reader's memory ceiling is in force.
 */
#include "core/utils/image_parser.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>

namespace core {

namespace {

void applyAllocationLimit() {
    // The limit is process-wide in Qt; set it once, before the first decode.
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(ImageParser::decodeAllocationLimitMb); });
}

QByteArray encodeJpeg(const QImage &image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // A failed write gives empty bytes, which the caller treats as no fit and moves on to the next
    // quality.
    if (!writer.write(image)) return {};
    return out;
}

QImage decodeBounded(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The reader reports the size from the header without decoding the pixels, so an unreadable or
    // zero-area picture stops here cheaply.
    if (!full.isValid() || full.isEmpty()) return {};
    // Decoders that can scale (JPEG) then decode straight to the smaller size;
    // a picture turned by its orientation tag is fitted again after reading.
    if (full.width() > ImageParser::startResolution.width()
        || full.height() > ImageParser::startResolution.height()) {
        reader.setScaledSize(full.scaled(ImageParser::startResolution, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() > ImageParser::startResolution.width()
        || image.height() > ImageParser::startResolution.height()) {
        image = image.scaled(ImageParser::startResolution, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel()) {
        // JPEG has no alpha: lay the picture on white rather than black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    return image;
}

} // namespace

QByteArray ImageParser::compressImageBlocking(const QByteArray &bytes) {
    if (bytes.size() < maxBytes) return bytes;
    applyAllocationLimit();
    QImage image = decodeBounded(bytes);
    if (image.isNull()) return {};

    static constexpr int qualities[] = {85, 70, 55, 40, 25};
    // Each round tries all five qualities and then shrinks both sides by a quarter: 1920x1080
    // becomes 1440x810, then 1080x607; once a side is under 16 pixels it gives up.
    while (image.width() >= 16 && image.height() >= 16) {
        for (const int quality : qualities) {
            const QByteArray jpeg = encodeJpeg(image, quality);
            if (!jpeg.isEmpty() && jpeg.size() < maxBytes) return jpeg;
        }
        image = image.scaled(image.width() * 3 / 4, image.height() * 3 / 4, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    return {};
}

QCoro::Task<QByteArray> ImageParser::compressImage(QByteArray bytes) {
    qDebug().noquote() << "Before size: " + QString::number(bytes.size());
    // bytes is held by value in the coroutine frame, so it stays alive across the await, and run
    // keeps its own copy for the worker thread.
    const QByteArray result = co_await QtConcurrent::run(&ImageParser::compressImageBlocking, bytes);
    if (result.isEmpty()) co_return QByteArray();
    qDebug().noquote() << "After size: " + QString::number(result.size());
    co_return result;
}

} // namespace core
