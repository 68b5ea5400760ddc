/*
 * Holds the program's settings as strings keyed by dotted names, plus deferred computations that
 * produce a value each time they are read. load layers four sources in order: defaults from the
 * constructor, a JSON config file, DROVANA_ variables for the known keys, then the platform's
 * emulator variables, each later source overwriting the earlier. current() is a function-local
 * static that setCurrent overwrites by copy. The typed getters parse value() and return their
 * fallback when parsing fails. set and setDeferred each remove the key from the other map, so a
 * key lives in at most one of them.
 */
#include "platform/settings/settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QDebug>

namespace platform {

// Each entry gives the key, its default, its secret flag and a description. The list is built
// once, on the first call.
const QList<Settings::Entry> &Settings::known() {
    using namespace keys;
    // Hosts default to the real services; no secret or account has a default.
    static const QList<Entry> entries = {
        {firebaseApiKey, {}, true, "Web API key of the Firebase project"},
        {firebaseAppId, {}, false, "App registration id of the Firebase project (unused)"},
        {firebaseMessagingSenderId, {}, false, "Project number (unused)"},
        {firebaseProjectId, {}, false, "Firebase project id; empty runs on the embedded sandbox"},
        {firebaseStorageBucket, {}, false, "Default storage bucket (unused)"},
        {firestoreBaseUrl, "https://firestore.googleapis.com", false, "Firestore REST origin"},
        {"firestore.listenPort", {}, false, "Sandbox only: port of Firestore's Listen (gRPC) on the firestore.baseUrl host"},
        {authBaseUrl, "https://identitytoolkit.googleapis.com", false, "Identity Toolkit origin"},
        {secureTokenBaseUrl, "https://securetoken.googleapis.com", false, "Secure Token origin"},
        {streamPollMs, "1500", false, "Interval of the live-data polling, in milliseconds"},
        {firestoreLiveMode, "listen", false, "Live data: listen (one Listen stream) or poll (read again at an interval)"},
        {firestoreListenPort, {}, false, "Port of the Listen stream on the host of firestore.baseUrl; empty: the same port"},
        {httpTimeoutMs, "30000", false, "Timeout of one HTTP request, in milliseconds"},
        {pagarmeBaseUrl, "https://api.pagar.me", false, "Payment service origin"},
        {pagarmeSecretKey, {}, true, "Secret API key of the payment service"},
        {pagarmePlatformRecipientId, {}, false, "The platform's recipient id at the payment service"},
        {pagarmePlatformPercentage, "30", false, "The platform's share of a freight payment, in percent"},
        {pagarmeDriverPercentage, "70", false, "The driver's share of a freight payment, in percent"},
        {fcmBaseUrl, "https://fcm.googleapis.com", false, "Push service origin"},
        {fcmServerKey, {}, true, "Legacy server key of the push service"},
        {fcmClickAction, "FLUTTER_NOTIFICATION_CLICK", false, "Click action the drivers' application expects"},
        {mapsBaseUrl, "https://maps.googleapis.com", false, "Google Maps web services origin"},
        {geocodingBaseUrl, "https://maps.googleapis.com", false, "Geocoding origin"},
        {mapsApiKey, {}, true, "Google Maps API key"},
        {viaCepBaseUrl, "https://viacep.com.br", false, "Postal-code service origin"},
        {tecnospeedBaseUrl, {}, false, "Fiscal-document service origin (scheme and host, no port)"},
        {tecnospeedEmail, {}, false, "Fiscal-document service account e-mail"},
        {tecnospeedPassword, {}, true, "Fiscal-document service account password"},
        {tecnospeedGroupName, "drovana2", false, "Group name of the platform's fiscal-document account"},
        {tecnospeedGroupNumber, {}, false, "Group number (six digits) of the platform's fiscal-document account"},
        {tecnospeedBasicCredentials, {}, true, "Base64 Basic credentials of the fiscal-document service"},
        {tecnospeedAccountPort, {}, false, "Sandbox and tests only: port in place of 1337 (fiscal account interface)"},
        {tecnospeedManagerPort, {}, false, "Sandbox and tests only: port in place of 8081 (fiscal document manager)"},
        {websiteUrl, {}, false, "The product's web site (terms of use at /termos.html)"},
        {supportHost, "https://api.whatsapp.com", false, "Support chat host"},
        {supportPhone, {}, false, "Support phone number"},
        {sandboxDataDir, {}, false, "Data folder of the embedded sandbox (default: application data folder)"},
        {sandboxPort, "0", false, "Port of the embedded sandbox (0 picks a free one)"},
    };
    return entries;
}

// Only non-empty defaults are stored, so has() is false for keys without a default.
Settings::Settings() {
    for (const Entry &e : known())
        if (!e.defaultValue.isEmpty()) m_values.insert(e.key, e.defaultValue);
}

// '.' becomes '_', each capital gets '_' before it, and everything else is upper-cased:
// "http.timeoutMs" becomes DROVANA_HTTP_TIMEOUT_MS.
QString Settings::environmentName(const QString &key) {
    QString out = QStringLiteral("DROVANA_");
    for (const QChar c : key) {
        if (c == QLatin1Char('.')) out += QLatin1Char('_');
        else if (c.isUpper()) out += QLatin1Char('_') + c;
        else out += c.toUpper();
    }
    return out;
}

QString Settings::defaultConfigFile(const QStringList &arguments) {
    // Only the first "--config" counts. A trailing "--config" with no argument after it falls
    // through to DROVANA_CONFIG.
    const int i = arguments.indexOf(QStringLiteral("--config"));
    if (i >= 0 && i + 1 < arguments.size()) return arguments.at(i + 1);
    const QString env = qEnvironmentVariable("DROVANA_CONFIG");
    if (!env.isEmpty()) return env;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An empty result makes load read no file.
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/drovana/config.json");
}

Settings Settings::load(const QString &configFile) {
    Settings s;
    // A missing or unreadable file is skipped without a warning; only text that is not a JSON
    // object is reported.
    if (!configFile.isEmpty() && QFile::exists(configFile)) {
        QFile f(configFile);
        if (f.open(QIODevice::ReadOnly)) {
            QJsonParseError err;
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
            if (doc.isObject()) {
                const QJsonObject obj = doc.object();
                for (auto it = obj.begin(); it != obj.end(); ++it) {
                    const QJsonValue v = it.value();
                    // Any key in the file is stored, known or not. Booleans become "true"/"false",
                    // and null, arrays and objects set the key to the empty string, hiding its
                    // default.
                    s.set(it.key(), v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble())
                                                  : v.isBool()               ? (v.toBool() ? "true" : "false")
                                                                             : QString());
                }
            } else {
                qWarning().noquote() << "config file is not a JSON object:" << configFile << err.errorString();
            }
        }
    }
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only known keys are looked up in the environment, so unknown keys can come only from the
    // file.
    for (const Entry &e : known()) {
        const QString name = environmentName(e.key);
        if (env.contains(name)) s.set(e.key, env.value(name));
    }
    // The platform's own emulator variables, honoured as its SDKs honour them.
    if (env.contains(QStringLiteral("FIRESTORE_EMULATOR_HOST"))) {
        // The emulator serves REST and Listen on one plaintext port.
        s.set(keys::firestoreBaseUrl, QStringLiteral("http://") + env.value(QStringLiteral("FIRESTORE_EMULATOR_HOST")));
        // The emulator variables are applied after the DROVANA_ ones and win over them. An empty
        // port means the Listen stream uses the same port.
        s.set(keys::firestoreListenPort, QString());
    }
    if (env.contains(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"))) {
        const QString base = QStringLiteral("http://") + env.value(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"));
        s.set(keys::authBaseUrl, base + QStringLiteral("/identitytoolkit.googleapis.com"));
        s.set(keys::secureTokenBaseUrl, base + QStringLiteral("/securetoken.googleapis.com"));
    }
    return s;
}

// Created on first use with defaults only, so current() before setCurrent sees no file or
// environment values.
static Settings &currentStorage() {
    static Settings s;
    return s;
}

Settings &Settings::current() { return currentStorage(); }
// Replaces the whole object, deferred computations included.
void Settings::setCurrent(const Settings &settings) { currentStorage() = settings; }

QString Settings::value(const QString &key) const {
    if (const auto deferred = m_deferred.constFind(key); deferred != m_deferred.constEnd()) {
        // A copy: working the value out may set() the key, which drops the stored one.
        const std::function<QString()> compute = *deferred;
        return compute();
    }
    return m_values.value(key);
}
QString Settings::value(const QString &key, const QString &fallback) const {
    const QString v = value(key);
    // A key that is unset and a key set to empty both give the fallback.
    return v.isEmpty() ? fallback : v;
}
int Settings::intValue(const QString &key, int fallback) const {
    bool ok = false;
    // Empty or non-numeric text, such as "abc", gives the fallback.
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}
double Settings::doubleValue(const QString &key, double fallback) const {
    bool ok = false;
    const double v = value(key).toDouble(&ok);
    return ok ? v : fallback;
}
bool Settings::boolValue(const QString &key, bool fallback) const {
    // Case is ignored ("TRUE" is true). Any other text, including empty or "on", gives the
    // fallback.
    const QString v = value(key).toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes")) return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no")) return false;
    return fallback;
}
void Settings::set(const QString &key, const QString &value) {
    // A plain value replaces any deferred computation for the key.
    m_deferred.remove(key);
    m_values.insert(key, value);
}

void Settings::setDeferred(const QString &key, std::function<QString()> compute) {
    // Removed so value() reaches the computation instead of a stale stored string.
    m_values.remove(key);
    m_deferred.insert(key, std::move(compute));
}

QStringList Settings::keys() const {
    // Includes default-filled keys and keys set to empty. Because the two maps never share a key,
    // each key appears once.
    QStringList all = m_values.keys();
    for (auto it = m_deferred.constBegin(); it != m_deferred.constEnd(); ++it) all.append(it.key());
    return all;
}

// An unknown key is never secret.
bool Settings::isSecret(const QString &key) {
    for (const Entry &e : known())
        if (e.key == key) return e.secret;
    return false;
}

QString Settings::describe(const QString &key) const {
    // A deferred secret is computed here just to tell whether it is set; an empty result reads as
    // "<not set>".
    if (isSecret(key)) return has(key) ? QStringLiteral("<set>") : QStringLiteral("<not set>");
    return value(key);
}

// Empty by default, so a run with no project id, emulator variables or not, uses the sandbox.
bool Settings::usesEmbeddedSandbox() const { return value(keys::firebaseProjectId).isEmpty(); }

} // namespace platform
