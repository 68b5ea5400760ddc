#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace platform::desktop {

// The operating system's picker of pictures on disk. Screens ask the picker
// installed here, so tests hand over a picture without a dialog.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // The path of the picture the user chose; nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;

    // The installed picker; nullptr until one is installed.
    static std::shared_ptr<ImagePicker> current();
    // Installs the picker the screens use (nullptr uninstalls it).
    static void setCurrent(std::shared_ptr<ImagePicker> picker);
};

// A picker for tests: answers each pick with the next queued path, or as a
// cancel when the queue holds nullopt or is empty. Counts the picks.
class ScriptedImagePicker : public ImagePicker {
public:
    void queue(std::optional<QString> path) { m_answers.append(std::move(path)); }
    int picks() const { return m_picks; }

    QCoro::Task<std::optional<QString>> pickImage() override;

private:
    QList<std::optional<QString>> m_answers;
    int m_picks = 0;
};

} // namespace platform::desktop
