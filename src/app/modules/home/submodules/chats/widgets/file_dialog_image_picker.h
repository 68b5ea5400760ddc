#pragma once

#include "platform/desktop/image_picker.h"

// The picture picker of the desktop: the toolkit's file dialog over the
// active window, limited to picture files.
class FileDialogImagePicker : public platform::desktop::ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage() override;

    // The one the screens fall back to when no picker is installed.
    static std::shared_ptr<platform::desktop::ImagePicker> shared();
};
