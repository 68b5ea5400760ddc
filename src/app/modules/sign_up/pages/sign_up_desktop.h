#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The desktop services the sign-up area uses: the image picker and the
// default browser. Tests replace them; nothing real opens then.
namespace sign_up_desktop {

// The chosen file's path, or "" when the choice was cancelled.
using ImagePicker = std::function<QString(QWidget *parent)>;
using UrlOpener = std::function<bool(const QUrl &url)>;

ImagePicker &imagePicker();
UrlOpener &urlOpener();
// Back to the open-file dialog and the default browser.
void restoreDefaults();

} // namespace sign_up_desktop
