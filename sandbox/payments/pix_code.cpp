/*
 * Builds Pix copy-and-paste payloads as a chain of id-length-value fields closed by a CRC16 over
 * the whole text. It can also check such a CRC and draw a payload as a PNG QR image with
 * libqrencode and QImage. brCode uses field for every element and asciiUpper for the name and
 * city; qrPng takes any finished code as text.
 */
#include "sandbox/payments/pix_code.h"

#include <QBuffer>
#include <QImage>
#include <qrencode.h>

namespace sandbox::pix {

namespace {

// Plain ASCII upper case, as the BR Code name and city fields expect.
QString asciiUpper(const QString &text, int maxLength) {
    // Decomposing first splits accents into separate marks that are then dropped, so "São Paulo"
    // becomes "SAO PAULO"; other non-ASCII characters vanish.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) continue;
        out.append(c.toUpper());
    }
    return out.left(maxLength);
}

QString field(const char *id, const QString &value) {
    // The length is the value's UTF-8 byte count in two digits, e.g. field("58", "BR") gives
    // "5802BR".
    return QString::fromLatin1(id) + QStringLiteral("%1").arg(value.toUtf8().size(), 2, 10, QLatin1Char('0')) + value;
}

} // namespace

quint16 crc16(const QByteArray &data) {
    quint16 crc = 0xFFFF;
    for (const char byte : data) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QString brCode(const Payee &payee, qint64 amountCents, const QString &txid) {
    const QString account = field("00", QStringLiteral("br.gov.bcb.pix")) + field("01", payee.pixKey);
    // Cents become a decimal amount: 3500 gives "35.00", and 5 gives "0.05".
    const QString amount = QStringLiteral("%1.%2").arg(amountCents / 100).arg(amountCents % 100, 2, 10, QLatin1Char('0'));
    QString payload = field("00", QStringLiteral("01"))          // payload format indicator
        + field("01", QStringLiteral("12"))                       // one payment only
        + field("26", account)                                    // merchant account: the Pix key
        + field("52", QStringLiteral("0000"))                     // merchant category code
        + field("53", QStringLiteral("986"))                      // BRL
        + field("54", amount)
        + field("58", QStringLiteral("BR"))
        + field("59", asciiUpper(payee.merchantName, 25))
        + field("60", asciiUpper(payee.merchantCity, 15))
        + field("62", field("05", txid.left(25)))
        + QStringLiteral("6304");
    // The trailing "6304" is the CRC field's id and length; it is included in the checksum before
    // the four upper-case hex digits are appended.
    return payload + QStringLiteral("%1").arg(crc16(payload.toUtf8()), 4, 16, QLatin1Char('0')).toUpper();
}

bool hasValidCrc(const QString &code) {
    if (code.size() < 8 || code.mid(code.size() - 8, 4) != QLatin1String("6304")) return false;
    // Compares upper-case hex, the form brCode writes.
    const QString expected = QStringLiteral("%1").arg(crc16(code.left(code.size() - 4).toUtf8()), 4, 16, QLatin1Char('0')).toUpper();
    return code.right(4) == expected;
}

QByteArray qrPng(const QString &code) {
    const QByteArray text = code.toUtf8();
    // Version 0 lets the library pick the smallest symbol; the encoding uses 8-bit mode and is
    // case-sensitive.
    QRcode *qr = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!qr) return {};
    constexpr int kScale = 6;
    constexpr int kQuiet = 4; // modules of white border the readers need
    // A 45-module symbol becomes (45 + 8) × 6 = 318 pixels per side.
    const int size = (qr->width + 2 * kQuiet) * kScale;
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x) {
            // Bit 0 of each module byte marks a dark module.
            if (!(qr->data[y * qr->width + x] & 1)) continue;
            for (int dy = 0; dy < kScale; ++dy) {
                uchar *line = image.scanLine((y + kQuiet) * kScale + dy);
                for (int dx = 0; dx < kScale; ++dx) line[(x + kQuiet) * kScale + dx] = 0;
            }
        }
    QRcode_free(qr);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace sandbox::pix
