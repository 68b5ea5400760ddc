#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace platform::desktop {

// A small persistent store of flags that belong to this computer (which
// freights still ask for a rating). Screens reach current(); tests install
// an in-memory double so nothing lands in the user's real settings.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The stored flag; nullopt when the key was never written (or holds no boolean).
    virtual std::optional<bool> boolValue(const QString &key) const = 0;
    virtual void setBool(const QString &key, bool value) = 0;

    // The stored flag, or fallback when the key is missing.
    bool boolOr(const QString &key, bool fallback) const { return boolValue(key).value_or(fallback); }

    // The program's store (the system's unless a test installed another).
    static KeyValueStore &current();
    static std::shared_ptr<KeyValueStore> currentShared();
    // Installs a store; nullptr brings the system's back.
    static void setCurrent(std::shared_ptr<KeyValueStore> store);
};

// The system's per-user settings (QSettings under the application's
// organisation and name), or a given file for tools and tests.
class SettingsKeyValueStore : public KeyValueStore {
public:
    SettingsKeyValueStore();
    explicit SettingsKeyValueStore(const QString &iniFile);
    ~SettingsKeyValueStore() override;

    std::optional<bool> boolValue(const QString &key) const override;
    void setBool(const QString &key, bool value) override;

private:
    std::unique_ptr<QSettings> m_settings;
};

// Lives as long as the object: for tests.
class MemoryKeyValueStore : public KeyValueStore {
public:
    std::optional<bool> boolValue(const QString &key) const override {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd()) return std::nullopt;
        return *it;
    }
    void setBool(const QString &key, bool value) override { m_values.insert(key, value); }
    int size() const { return int(m_values.size()); }

private:
    QHash<QString, bool> m_values;
};

} // namespace platform::desktop
