#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace platform::desktop {

// The operating system's open-file dialog for one file of a given extension.
// Screens ask the picker installed here, so tests hand over a file without a
// dialog.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // The path of the file the user chose (extension without the dot, e.g.
    // "pfx"); nullopt when the user cancels.
    virtual std::optional<QString> pickFile(const QString &extension) = 0;

    // The installed picker; nullptr until one is installed.
    static std::shared_ptr<FilePicker> current();
    // Installs the picker the screens use (nullptr uninstalls it).
    static void setCurrent(std::shared_ptr<FilePicker> picker);
};

// A picker for tests: answers each pick with the next queued path, or as a
// cancel when the queue holds nullopt or is empty. Keeps the extensions asked.
class ScriptedFilePicker : public FilePicker {
public:
    void queue(std::optional<QString> path) { m_answers.append(std::move(path)); }
    int picks() const { return m_extensions.size(); }
    const QList<QString> &extensions() const { return m_extensions; }

    std::optional<QString> pickFile(const QString &extension) override;

private:
    QList<std::optional<QString>> m_answers;
    QList<QString> m_extensions;
};

} // namespace platform::desktop
