#pragma once

#include <QByteArray>
#include <QString>

// Pix copy-and-paste codes (BR Code: EMV merchant-presented QR payload).
namespace sandbox::pix {

struct Payee {
    QString pixKey;
    QString merchantName; // at most 25 characters, as sent
    QString merchantCity; // at most 15 characters
};

// CRC16-CCITT: polynomial 0x1021, initial value 0xFFFF, no reflection.
quint16 crc16(const QByteArray &data);

// The full payload with its final "6304" + CRC. amountCents > 0; txid of at
// most 25 letters and digits.
QString brCode(const Payee &payee, qint64 amountCents, const QString &txid);

// True when the code ends with the CRC of everything before it.
bool hasValidCrc(const QString &code);

// A PNG of the code as a QR image (empty on failure).
QByteArray qrPng(const QString &code);

} // namespace sandbox::pix
