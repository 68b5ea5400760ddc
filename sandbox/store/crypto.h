/*
 * Random, base64url, hashing, HMAC, PBKDF2 and constant-time comparison helpers built on OpenSSL.
 */
#pragma once

#include <QByteArray>
#include <QString>

namespace sandbox::crypto {

QByteArray randomBytes(int count);
// count characters drawn uniformly from alphabet.
QString randomText(int count, const QString &alphabet);
QString randomAlnum(int count);
QString randomDigits(int count);

QByteArray base64Url(const QByteArray &data); // no padding
// *ok, when given, tells whether the text decoded without error; pass null to ignore it.
QByteArray fromBase64Url(const QByteArray &text, bool *ok = nullptr);

QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
// length defaults to 32 bytes, the SHA-256 output size.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length = 32);
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace sandbox::crypto
