/*
 * Thin wrappers over OpenSSL for random bytes and text, URL-safe base64, SHA-256, HMAC-SHA-256,
 * PBKDF2 key derivation and constant-time comparison. Each function stands alone, except that
 * randomText draws its bytes from randomBytes. A random-number or PBKDF2 failure throws
 * std::runtime_error instead of returning weak output.
 */
#include "sandbox/store/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <stdexcept>

namespace sandbox::crypto {

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

QString randomText(int count, const QString &alphabet) {
    QString out;
    out.reserve(count);
    const int n = int(alphabet.size());
    // Rejection sampling keeps every character equally likely.
    const int limit = 256 - (256 % n);
    while (out.size() < count) {
        // Twice the needed bytes per round leaves room for rejections; the outer loop draws again
        // if too many were skipped, and count 0 returns an empty string.
        const QByteArray b = randomBytes(count * 2);
        for (const char c : b) {
            const int v = static_cast<unsigned char>(c);
            if (v >= limit) continue;
            out.append(alphabet.at(v % n));
            if (out.size() == count) break;
        }
    }
    return out;
}

QString randomAlnum(int count) {
    return randomText(count, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
}

QString randomDigits(int count) { return randomText(count, QStringLiteral("0123456789")); }

QByteArray base64Url(const QByteArray &data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray fromBase64Url(const QByteArray &text, bool *ok) {
    // Invalid characters make the decoding fail rather than being skipped.
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (ok) *ok = bool(r);
    return r.decoded;
}

QByteArray sha256(const QByteArray &data) {
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    // HMAC sets len to the digest size, 32 for SHA-256, out of a buffer sized for any digest.
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
         size_t(data.size()), out, &len);
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length) {
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("pbkdf2 failed");
    return out;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    // A length mismatch returns false at once; only equal-length contents are compared without
    // stopping at the first difference.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace sandbox::crypto
