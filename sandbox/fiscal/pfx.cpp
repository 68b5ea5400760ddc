/*
 * Wraps OpenSSL for PKCS#12 files. opens checks that a file decodes and unlocks with a password,
 * and reads its certificate subject. subjectCnpj pulls a lone 14-digit number out of such a
 * subject. makeSelfSigned builds a fresh key and certificate and packs them into
 * password-protected PKCS#12 bytes.
 */
#include "sandbox/fiscal/pfx.h"

#include <QRegularExpression>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <stdexcept>

namespace sandbox::pfx {

bool opens(const QByteArray &pfx, const QString &password, QString *subject) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(pfx.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, long(pfx.size()));
    if (!p12) {
        // Clears the error queue so a failed decode leaves no stale OpenSSL errors for later
        // calls.
        ERR_clear_error();
        return false;
    }
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    const QByteArray pass = password.toUtf8();
    // A file that unlocks but lacks either the key or the certificate still counts as not opening.
    const bool ok = PKCS12_parse(p12, pass.constData(), &key, &cert, nullptr) == 1 && key && cert;
    if (ok && subject) {
        char *line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
        *subject = QString::fromUtf8(line);
        OPENSSL_free(line);
    }
    EVP_PKEY_free(key);
    X509_free(cert);
    PKCS12_free(p12);
    ERR_clear_error();
    return ok;
}

QString subjectCnpj(const QString &subject) {
    // The lookarounds reject longer digit runs: a 15-digit run has no 14-digit match inside it.
    static const QRegularExpression cnpj(QStringLiteral("(?<![0-9])([0-9]{14})(?![0-9])"));
    const auto m = cnpj.match(subject);
    return m.hasMatch() ? m.captured(1) : QString();
}

QByteArray makeSelfSigned(const QString &password, const QString &commonName) {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("cannot make a key");
    X509 *cert = X509_new();
    // Serial 1, valid from now for 365 days (31,536,000 seconds).
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    // Setting the issuer to the subject and signing with the certificate's own key makes it
    // self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    const QByteArray pass = password.toUtf8();
    // The common name doubles as the PKCS#12 friendly name; the zeros take OpenSSL's default
    // algorithms, iteration counts and key type.
    PKCS12 *p12 = PKCS12_create(pass.constData(), cn.constData(), key, cert, nullptr, 0, 0, 0, 0, 0);
    QByteArray out;
    if (p12) {
        unsigned char *der = nullptr;
        const int size = i2d_PKCS12(p12, &der);
        if (size > 0) out = QByteArray(reinterpret_cast<const char *>(der), size);
        OPENSSL_free(der);
        PKCS12_free(p12);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    // An empty result means creation or encoding failed; the throw comes only after the cleanup
    // above.
    if (out.isEmpty()) throw std::runtime_error("cannot make the PKCS#12 file");
    return out;
}

} // namespace sandbox::pfx
