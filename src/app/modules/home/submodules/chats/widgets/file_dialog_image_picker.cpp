/*
 * Asks for one picture file through the toolkit's open dialog; a cancelled dialog gives an empty
 * path, reported as no result. shared() builds one picker on its first call and returns that same
 * instance afterwards.
 */
#include "app/modules/home/submodules/chats/widgets/file_dialog_image_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

QCoro::Task<std::optional<QString>> FileDialogImagePicker::pickImage() {
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QStringLiteral("Escolher imagem"),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

std::shared_ptr<platform::desktop::ImagePicker> FileDialogImagePicker::shared() {
    static const auto picker = std::make_shared<FileDialogImagePicker>();
    return picker;
}
