/*
 * Holds two replaceable hooks, one for choosing an image file and one for opening a URL, each a
 * function-local static that starts as the real dialog or desktop call. Assigning a hook changes
 * every later use, and restoreDefaults puts both back.
 */
#include "app/modules/sign_up/pages/sign_up_desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStandardPaths>

namespace sign_up_desktop {
namespace {

QString pickWithDialog(QWidget *parent) {
    // Opens in the user's pictures folder with an image filter, and returns an empty string when
    // the dialog is cancelled.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Escolha uma imagem"),
                                        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                        QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp *.webp)"));
}

bool openInBrowser(const QUrl &url) { return QDesktopServices::openUrl(url); }

} // namespace

ImagePicker &imagePicker() {
    static ImagePicker picker = pickWithDialog;
    return picker;
}

UrlOpener &urlOpener() {
    static UrlOpener opener = openInBrowser;
    return opener;
}

void restoreDefaults() {
    imagePicker() = pickWithDialog;
    urlOpener() = openInBrowser;
}

} // namespace sign_up_desktop
