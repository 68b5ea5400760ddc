#pragma once

#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"

#include <QString>
#include <QWidget>

namespace testing_support {

// The text of the toast the host shows, "" when none is.
inline QString toastText(const design::OverlayHost *host) {
    auto *toast = host ? host->currentToast() : nullptr;
    return toast ? toast->text() : QString();
}

// The text of the toast shown over the window of `inWindow`, "" when none is.
inline QString toastText(const QWidget *inWindow) { return toastText(design::OverlayHost::of(inWindow)); }

} // namespace testing_support
