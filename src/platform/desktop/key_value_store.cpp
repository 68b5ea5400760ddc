/*
 * Holds the program's flag store in a function-local static, filling it with a QSettings-backed
 * store on first request, and reads and writes booleans through QSettings. current(),
 * currentShared() and setCurrent() all go through that one slot.
 */
#include "platform/desktop/key_value_store.h"

#include <QSettings>
#include <QVariant>

namespace platform::desktop {

namespace {

std::shared_ptr<KeyValueStore> &installedKeyValueStore() {
    static std::shared_ptr<KeyValueStore> store;
    return store;
}

} // namespace

std::shared_ptr<KeyValueStore> KeyValueStore::currentShared() {
    auto &store = installedKeyValueStore();
    // Made lazily here, so after setCurrent(nullptr) the next request brings a fresh system store.
    if (!store) store = std::make_shared<SettingsKeyValueStore>();
    return store;
}

KeyValueStore &KeyValueStore::current() { return *currentShared(); }

void KeyValueStore::setCurrent(std::shared_ptr<KeyValueStore> store) { installedKeyValueStore() = std::move(store); }

SettingsKeyValueStore::SettingsKeyValueStore() : m_settings(std::make_unique<QSettings>()) {}

SettingsKeyValueStore::SettingsKeyValueStore(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

SettingsKeyValueStore::~SettingsKeyValueStore() = default;

std::optional<bool> SettingsKeyValueStore::boolValue(const QString &key) const {
    const QVariant v = m_settings->value(key);
    if (!v.isValid()) return std::nullopt;
    // INI files give texts back; only what setBool wrote counts.
    const QString text = v.toString();
    // A native bool is taken as is; INI text counts only as the exact words "true" or "false", so
    // "1" or "yes" read as missing.
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

void SettingsKeyValueStore::setBool(const QString &key, bool value) {
    m_settings->setValue(key, value);
    // Synced at once, so the flag reaches storage without waiting for the store to be destroyed.
    m_settings->sync();
}

} // namespace platform::desktop
