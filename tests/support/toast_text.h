#pragma once

#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"

#include <QString>
#include <QWidget>

namespace testing_support {

// The text of the toast shown over the window of `inWindow`, "" when none is.
inline QString toastText(const QWidget *inWindow) {
    auto *host = design::OverlayHost::of(inWindow);
    auto *toast = host ? host->currentToast() : nullptr;
    return toast ? toast->text() : QString();
}

} // namespace testing_support
