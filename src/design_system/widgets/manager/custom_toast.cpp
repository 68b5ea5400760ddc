/*
 * Each toast method picks a ToastKind and passes it with the message to the OverlayHost found for
 * the context widget, which gets text and style from the rules. When no host is found, nothing is
 * shown.
 */
#include "design_system/widgets/manager/custom_toast.h"

#include "design_system/overlay/overlay_host.h"

namespace design {
namespace {
void show(QWidget *context, rules::ToastKind kind, const QString &message) {
    if (auto *host = OverlayHost::of(context)) host->showToast(rules::toastText(kind, message), rules::toastStyle(kind));
}
} // namespace

// The message is empty; the shown text comes from toastText for the standard kind.
void CustomToast::standardToast() { show(m_context, rules::ToastKind::standard, {}); }
void CustomToast::errorToast(const QString &message) { show(m_context, rules::ToastKind::error, message); }
void CustomToast::successToast(const QString &message) { show(m_context, rules::ToastKind::success, message); }
void CustomToast::warningToast(const QString &message) { show(m_context, rules::ToastKind::warning, message); }

} // namespace design
