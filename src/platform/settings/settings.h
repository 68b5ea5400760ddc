#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// Build settings read at run time, in rising priority: built-in defaults
// (no secret has one), a JSON config file, then DROVANA_* environment
// variables. Keys are dotted ("firebase.apiKey"); the variable for a key is
// DROVANA_ + the key in upper snake case (DROVANA_FIREBASE_API_KEY).
class Settings {
public:
    struct Entry {
        QString key;
        QString defaultValue;
        bool secret = false;
        QString description;
    };

    // Every setting the program knows, with its default and whether it is a secret.
    static const QList<Entry> &known();

    Settings(); // defaults only
    // Defaults, then the file (when given and present), then the environment.
    static Settings load(const QString &configFile = {});
    // The config file load() uses when none is given: --config, DROVANA_CONFIG,
    // then <config folder>/drovana/config.json.
    static QString defaultConfigFile(const QStringList &arguments = {});

    // The process-wide settings, set once at start-up (tests may replace them).
    static Settings &current();
    static void setCurrent(const Settings &settings);

    QString value(const QString &key) const;
    QString value(const QString &key, const QString &fallback) const;
    int intValue(const QString &key, int fallback = 0) const;
    double doubleValue(const QString &key, double fallback = 0.0) const;
    bool boolValue(const QString &key, bool fallback = false) const;
    bool has(const QString &key) const { return !value(key).isEmpty(); }
    void set(const QString &key, const QString &value);
    // A value worked out each time it is read, until set() gives the key one:
    // for what is costly to have ready before anyone asks.
    void setDeferred(const QString &key, std::function<QString()> compute);
    // Keys set in this object (known or not).
    QStringList keys() const;

    static bool isSecret(const QString &key);
    static QString environmentName(const QString &key);
    // A text to print: secrets show only whether they are set.
    QString describe(const QString &key) const;

    // True when no cloud project is configured: the program then runs on the
    // embedded sandbox.
    bool usesEmbeddedSandbox() const;

private:
    QHash<QString, QString> m_values;
    QHash<QString, std::function<QString()>> m_deferred;
};

namespace keys {
inline constexpr auto firebaseApiKey = "firebase.apiKey";
inline constexpr auto firebaseAppId = "firebase.appId";
inline constexpr auto firebaseMessagingSenderId = "firebase.messagingSenderId";
inline constexpr auto firebaseProjectId = "firebase.projectId";
inline constexpr auto firebaseStorageBucket = "firebase.storageBucket";
inline constexpr auto firestoreBaseUrl = "firestore.baseUrl";
inline constexpr auto authBaseUrl = "auth.baseUrl";
inline constexpr auto secureTokenBaseUrl = "auth.secureTokenBaseUrl";
inline constexpr auto streamPollMs = "firestore.streamPollMs";
inline constexpr auto firestoreLiveMode = "firestore.liveMode";
inline constexpr auto firestoreListenPort = "firestore.listenPort";
inline constexpr auto httpTimeoutMs = "http.timeoutMs";
inline constexpr auto pagarmeBaseUrl = "pagarme.baseUrl";
inline constexpr auto pagarmeSecretKey = "pagarme.secretKey";
inline constexpr auto pagarmePlatformRecipientId = "pagarme.platformRecipientId";
inline constexpr auto pagarmePlatformPercentage = "pagarme.platformPercentage";
inline constexpr auto pagarmeDriverPercentage = "pagarme.driverPercentage";
inline constexpr auto fcmBaseUrl = "fcm.baseUrl";
inline constexpr auto fcmServerKey = "fcm.serverKey";
inline constexpr auto mapsBaseUrl = "maps.baseUrl";
inline constexpr auto mapsApiKey = "maps.apiKey";
inline constexpr auto viaCepBaseUrl = "viacep.baseUrl";
inline constexpr auto fcmClickAction = "fcm.clickAction";
inline constexpr auto geocodingBaseUrl = "maps.geocodingBaseUrl";
inline constexpr auto tecnospeedBaseUrl = "tecnospeed.baseUrl";
inline constexpr auto tecnospeedEmail = "tecnospeed.email";
inline constexpr auto tecnospeedPassword = "tecnospeed.password";
inline constexpr auto tecnospeedGroupName = "tecnospeed.groupName";
inline constexpr auto tecnospeedGroupNumber = "tecnospeed.groupNumber";
inline constexpr auto tecnospeedBasicCredentials = "tecnospeed.basicCredentials";
inline constexpr auto tecnospeedAccountPort = "tecnospeed.accountPort";
inline constexpr auto tecnospeedManagerPort = "tecnospeed.managerPort";
inline constexpr auto websiteUrl = "website.url";
inline constexpr auto supportHost = "support.host";
inline constexpr auto supportPhone = "support.phone";
inline constexpr auto sandboxDataDir = "sandbox.dataDir";
inline constexpr auto sandboxPort = "sandbox.port";
} // namespace keys

} // namespace platform
