/*
 * Loads the folder's credentials file and fills in each credential it lacks from a fixed list of
 * generators. String values already present are kept, and values of other JSON types are ignored.
 * The file is rewritten only when a credential was generated, with keys in the generators' order.
 */
#include "sandbox/store/credentials.h"

#include "sandbox/store/crypto.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sandbox {

namespace {

QString googleStyleKey() {
    // The fixed prefix "AIza" followed by 35 characters drawn from a 64-character alphabet.
    return QStringLiteral("AIza") +
           crypto::randomText(35, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"));
}

// A new stand-in that checks a credential adds one line here; folders made
// before it get the credential on their next start.
const std::vector<std::pair<QString, std::function<QString()>>> &generators() {
    // The order here fixes the key order of the rewritten file.
    static const std::vector<std::pair<QString, std::function<QString()>>> list = {
        {QStringLiteral("idTokenSecret"), [] { return QString::fromLatin1(crypto::base64Url(crypto::randomBytes(32))); }},
        {QStringLiteral("adminKey"), [] { return crypto::randomAlnum(32); }},
        {QStringLiteral("firebaseApiKey"), googleStyleKey},
        {QStringLiteral("projectNumber"), [] { return QStringLiteral("9") + crypto::randomDigits(11); }},
        {QStringLiteral("firebaseAppId"), [] { return QStringLiteral("1:sandbox:web:") + crypto::randomAlnum(22).toLower(); }},
        {QStringLiteral("paymentSecretKey"), [] { return QStringLiteral("sk_test_") + crypto::randomAlnum(32); }},
        {QStringLiteral("paymentPlatformRecipientId"), [] { return QStringLiteral("rp_") + crypto::randomAlnum(16); }},
        {QStringLiteral("pushServerKey"), [] { return QStringLiteral("AAAA") + crypto::randomAlnum(7) + ':' + crypto::randomAlnum(64); }},
        {QStringLiteral("mapsApiKey"), googleStyleKey},
        {QStringLiteral("fiscalEmail"), [] { return QStringLiteral("fiscal-") + crypto::randomAlnum(8).toLower() + QStringLiteral("@sandbox.invalid"); }},
        {QStringLiteral("fiscalPassword"), [] { return crypto::randomAlnum(24); }},
        {QStringLiteral("fiscalGroupNumber"), [] { return crypto::randomDigits(6); }},
        {QStringLiteral("fiscalBasicUser"), [] { return QStringLiteral("sandbox-") + crypto::randomAlnum(8).toLower(); }},
        {QStringLiteral("fiscalBasicPassword"), [] { return crypto::randomAlnum(24); }},
    };
    return list;
}

} // namespace

Credentials Credentials::loadOrCreate(const QString &dataDir) {
    Credentials c;
    const QString path = QDir(dataDir).filePath(fileName());
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
        const QByteArray text = in.readAll();
        // Parsing without exceptions yields a discarded value on bad JSON, which is not an object,
        // so a malformed file throws below instead of being replaced.
        const auto j = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (!j.is_object()) throw std::runtime_error(path.toStdString() + " is not a JSON object");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.value().is_string())
                c.m_values.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    }
    bool changed = false;
    for (const auto &[name, make] : generators()) {
        // A missing key and an empty string are both treated as absent and regenerated.
        if (c.m_values.value(name).isEmpty()) {
            c.m_values.insert(name, make());
            changed = true;
        }
    }
    if (changed) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        // Only generator keys are written, so any other key the file held is left out when it is
        // rewritten.
        for (const auto &[name, make] : generators()) out[name.toStdString()] = c.m_values.value(name).toStdString();
        // QSaveFile writes to a temporary file and replaces the old one only on commit, so a
        // failed write leaves the previous file whole.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(QByteArray::fromStdString(out.dump(2)));
        if (!f.commit()) throw std::runtime_error("cannot write " + path.toStdString());
    }
    // Owner-only permissions are reapplied on every load, even when nothing was rewritten.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return c;
}

QByteArray Credentials::idTokenSecret() const {
    // Reverses the generator's base64url encoding, giving back the 32 random bytes.
    return crypto::fromBase64Url(value(QStringLiteral("idTokenSecret")).toLatin1());
}

QString Credentials::fiscalBasicCredentials() const {
    // Encodes user:password in base64, the form of an HTTP Basic authorization value.
    return QString::fromLatin1((fiscalBasicUser() + ':' + fiscalBasicPassword()).toUtf8().toBase64());
}

} // namespace sandbox
