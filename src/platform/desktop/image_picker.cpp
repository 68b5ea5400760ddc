/*
 * Keeps the installed image picker in a function-local static with no default, and gives tests a
 * scripted coroutine picker that answers from a queue.
 */
#include "platform/desktop/image_picker.h"

namespace platform::desktop {

namespace {
std::shared_ptr<ImagePicker> &installedImagePicker() {
    static std::shared_ptr<ImagePicker> picker;
    return picker;
}
} // namespace

std::shared_ptr<ImagePicker> ImagePicker::current() { return installedImagePicker(); }

void ImagePicker::setCurrent(std::shared_ptr<ImagePicker> picker) { installedImagePicker() = std::move(picker); }

QCoro::Task<std::optional<QString>> ScriptedImagePicker::pickImage() {
    // Counted first, so a cancel from an empty queue still counts as a pick.
    ++m_picks;
    if (m_answers.isEmpty()) co_return std::nullopt;
    co_return m_answers.takeFirst();
}

} // namespace platform::desktop
