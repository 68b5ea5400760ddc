/*
 * Keeps the installed file picker in a function-local static with no default, and gives tests a
 * scripted picker that answers from a queue.
 */
#include "platform/desktop/file_picker.h"

namespace platform::desktop {

namespace {
std::shared_ptr<FilePicker> &installedFilePicker() {
    static std::shared_ptr<FilePicker> picker;
    return picker;
}
} // namespace

std::shared_ptr<FilePicker> FilePicker::current() { return installedFilePicker(); }

void FilePicker::setCurrent(std::shared_ptr<FilePicker> picker) { installedFilePicker() = std::move(picker); }

// The extension is recorded before answering, so a pick answered as a cancel still counts.
std::optional<QString> ScriptedFilePicker::pickFile(const QString &extension) {
    m_extensions.append(extension);
    if (m_answers.isEmpty()) return std::nullopt;
    return m_answers.takeFirst();
}

} // namespace platform::desktop
