/*
 * Helpers the step pages share: a scrolling white column to lay fields in, and bindings that make
 * a FocusHandle focus, clear or reveal a widget. A picture picker reads the chosen file and
 * compresses it under a loading dialog.
 */
#include "app/modules/sign_up/pages/step_page_parts.h"

#include "app/modules/sign_up/pages/sign_up_desktop.h"
#include "core/utils/image_parser.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sign_up_parts {

// Returns the inner column that fields are added to; pass area to get the scroll area back for
// bindFocus and followFocus.
QVBoxLayout *scrollingColumn(QWidget *page, int spacing, bool alwaysShowBar, QScrollArea **area) {
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // its frame is no stop; focus inside scrolls it
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(alwaysShowBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("stepContent"));
    content->setStyleSheet(QStringLiteral("#stepContent { background: white; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 6, 12, 6);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    if (area) *area = scroll;
    return column;
}

// A focus request focuses target and scrolls it into view with a 10-pixel margin. An unfocus
// request clears focus whether target or a widget inside it holds it. target is the connections'
// context, so both end when it is destroyed.
void bindFocus(design::FocusHandle *handle, QWidget *target, QScrollArea *area) {
    QPointer<QScrollArea> scroll(area);
    QObject::connect(handle, &design::FocusHandle::focusRequested, target, [target, scroll] {
        target->setFocus(Qt::OtherFocusReason);
        if (scroll) scroll->ensureWidgetVisible(target, 0, 10);
    });
    QObject::connect(handle, &design::FocusHandle::unfocusRequested, target, [target] {
        if (target->hasFocus() || target->isAncestorOf(target->focusWidget())) target->clearFocus();
        if (QWidget *inner = target->focusWidget(); inner && inner->hasFocus()) inner->clearFocus();
    });
}

// Only scrolls, for fields that take focus by themselves.
void followFocus(design::FocusHandle *handle, QWidget *field, QScrollArea *area) {
    QPointer<QScrollArea> scroll(area);
    QObject::connect(handle, &design::FocusHandle::focusRequested, field, [field, scroll] {
        if (scroll) scroll->ensureWidgetVisible(field, 0, 10);
    });
}

// Gives nullopt when the choice is cancelled or when the widget is gone, before or after
// compressing. An unreadable file gives an empty array, not nullopt.
QCoro::Task<std::optional<QByteArray>> pickPicture(QWidget *context) {
    QPointer<QWidget> self(context);
    const QString path = sign_up_desktop::imagePicker()(context->window());
    if (path.isEmpty() || !self) co_return std::nullopt;
    design::LayerHandle loading = design::showLoadingDialog(context, QStringLiteral("Processando..."));
    QByteArray bytes;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    else qDebug().noquote() << "could not read the picked picture";
    QByteArray compressed;
    if (!bytes.isEmpty()) compressed = co_await core::ImageParser::compressImage(bytes);
    // The dialog closes before the final check, so it never outlives the compression.
    loading.close();
    if (!self) co_return std::nullopt;
    co_return compressed;
}

} // namespace sign_up_parts
