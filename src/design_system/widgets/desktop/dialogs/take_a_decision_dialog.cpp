/*
 * Shows a confirmation panel (title, message, two buttons) stacked over a busy page holding a
 * spinner. Each button runs its callback through run, which switches to the spinner, awaits the
 * callback, switches back if the dialog still exists, closes the layer that held it when the press
 * began, and shows an error toast on the window when the callback threw. paintEvent draws the
 * light rounded fill only while the panel page is current. show opens the dialog on the
 * OverlayHost of the context's window.
 */
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"

#include "design_system/look/fonts.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"
#include "design_system/widgets/shared/loading_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace design {
namespace {
// The text area's fixed size; sizeHint adds the margins and the button row to it.
constexpr int kContentWidth = 350, kContentHeight = 160;
}

TakeADecisionDialog::TakeADecisionDialog(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_in(std::move(inputs)), m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("takeADecisionDialog"));
    setAttribute(Qt::WA_NoSystemBackground);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("decisionPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 20, 10, 20);
    column->setSpacing(0);

    auto *content = new QWidget(panel);
    // A fixed size keeps long texts from growing the panel; they wrap inside it.
    content->setFixedSize(kContentWidth, kContentHeight);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(15);
    auto *title = new design::TextLabel(m_in.title, content);
    title->setObjectName(QStringLiteral("decisionTitle"));
    title->setFont(fonts::font(22, 700));
    title->setStyleSheet(QStringLiteral("color: #131313;"));
    title->setWordWrap(true);
    auto *message = new design::TextLabel(m_in.message, content);
    message->setObjectName(QStringLiteral("decisionMessage"));
    message->setFont(fonts::font(14, 400));
    message->setStyleSheet(QStringLiteral("color: #444444;"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    contentColumn->addWidget(title);
    // Stretch 1 gives the message all the room left under the title.
    contentColumn->addWidget(message, 1);
    column->addWidget(content);
    column->addSpacing(20);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch();
    // Both buttons share one look; each lambda holds its own copy of the callback and hands it to
    // run on a press.
    auto button = [this](const QString &label, const QColor &fill, AsyncCallback callback) {
        return new StandardButton({.label = label,
                                   .height = 40,
                                   .width = 150,
                                   .fillColor = fill,
                                   .textColor = Qt::white,
                                   .fontSize = 14,
                                   .radius = 10,
                                   .onPressed = [this, callback] { run(callback); }},
                                  this);
    };
    m_keep = button(m_in.keepLabel, m_in.keepColor, m_in.onKeep);
    m_action = button(m_in.actionLabel, m_in.actionColor, m_in.onAction);
    actions->addWidget(m_keep);
    actions->addWidget(m_action);
    column->addLayout(actions);

    auto *busy = new QWidget(this);
    busy->setObjectName(QStringLiteral("decisionBusy"));
    auto *busyLayout = new QVBoxLayout(busy);
    busyLayout->addWidget(new LoadingWidget(30, palette::color(palette::primaryBlue), busy), 0, Qt::AlignCenter);

    m_stack->addWidget(panel);
    m_stack->addWidget(busy);
}

// Width 350 plus 10 on each side gives 370; height is 20 top margin, 160 content, 20 spacing, 40
// button and 20 bottom margin, so 260.
QSize TakeADecisionDialog::sizeHint() const { return QSize(kContentWidth + 20, 20 + kContentHeight + 20 + 40 + 20); }

LayerHandle TakeADecisionDialog::show(const QWidget *context, Inputs inputs, bool dismissible) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host) return {};
    LayerOptions options;
    options.dismissible = dismissible;
    return host->open(new TakeADecisionDialog(std::move(inputs)), std::move(options));
}

void TakeADecisionDialog::_changeLoadingState(bool loading) {
    m_isLoading = loading;
    // Index 0 is the panel and 1 the busy page, in the order they were added to the stack.
    m_stack->setCurrentIndex(loading ? 1 : 0);
    update();
}

QCoro::Task<void> TakeADecisionDialog::run(AsyncCallback callback) {
    // After the co_await the dialog may have been deleted; self is null then, and the code below
    // skips touching it.
    QPointer<TakeADecisionDialog> self(this);
    // Taken now: the dialog closes exactly its own layer, whatever opens or
    // closes meanwhile.
    const LayerHandle own = LayerHandle::containing(this);
    // Kept for the error toast, since the dialog itself may be gone by then; null if the window is
    // destroyed meanwhile.
    QPointer<QWidget> window = this->window();
    _changeLoadingState(true);
    QString failure;
    // Any exception from the callback is caught and turned into a text here, so it never leaves
    // the coroutine.
    try {
        if (callback) co_await callback();
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // own is a value taken before the wait, so closing works even when the dialog no longer
    // exists.
    if (self) self->_changeLoadingState(false);
    own.close();
    // An empty failure text shows no toast.
    if (!failure.isEmpty() && window) CustomToast(window).errorToast(failure);
}

void TakeADecisionDialog::paintEvent(QPaintEvent *) {
    // The dialog sets no system background, so skipping the fill leaves the spinner over whatever
    // lies beneath.
    if (m_isLoading) return;  // only the spinner shows while busy
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, palette::color(palette::lightSurface));
}

} // namespace design
