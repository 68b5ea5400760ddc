#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QSize>

namespace core {

class ImageParser {
public:
    // Pictures at or above this many bytes are re-encoded as JPEG below it.
    static constexpr qsizetype maxBytes = 90000;
    // The largest picture the encoder starts from; smaller ones keep their size.
    static constexpr QSize startResolution{1920, 1080};
    // Ceiling for one decoded picture, so a picture whose header claims huge
    // dimensions is refused instead of exhausting memory. JPEG and PNG are
    // decoded straight to the start resolution; the ceiling matters for
    // formats that decode at full size first (BMP, GIF, ...).
    static constexpr int decodeAllocationLimitMb = 128;

    // Re-encodes the picture on a worker thread; the caller's thread stays
    // free while it runs. Input under maxBytes comes back unchanged without
    // being decoded; a picture that cannot be decoded, or that no JPEG under
    // maxBytes can hold, gives empty bytes.
    static QCoro::Task<QByteArray> compressImage(QByteArray bytes);

    // The same work done on the calling thread.
    static QByteArray compressImageBlocking(const QByteArray &bytes);
};

} // namespace core
