/*
 * Builds the driver rating form: a five-star bar, an optional message field and a send button. The
 * bar keeps its own rating and reports each chosen star through ratingChosen, which the dialog
 * copies into its own rating; the field's text is copied on every change. Sending runs under
 * guardedAction, whose busy hook marks the dialog as sending and disables the button. It refuses a
 * zero rating, then awaits onRate and closes the enclosing layer only when onRate yields true.
 */
#include "app/modules/home/submodules/freight/dialogs/rating_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/submodules/freight/dialogs/progress_card_rules.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const QColor kAmber = QColor::fromRgb(0xFFC107);
}

RatingStarBar::RatingStarBar(double initial, QWidget *parent) : QWidget(parent), _rating(initial) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

// Maps x to a 1-based star: with kStar at 30, x from 0 to 29 gives 1, x 45 gives 2, and anything
// from 120 up is clamped to 5, while any negative x gives 0.
int RatingStarBar::starAt(qreal x) {
    if (x < 0) return 0;
    return qBound(1, int(x / kStar) + 1, 5);
}

void RatingStarBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 1; i <= 5; ++i) {
        const QRectF r((i - 1) * kStar, 0, kStar, kStar);
        if (i == _touched) {
            // The glow of a touched star.
            QColor glow = kAmber;
            glow.setAlphaF(0.35);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(r.adjusted(2, 2, -2, -2));
        }
        // Stars up to the current rating are filled and the rest outlined, so a rating of 3 fills
        // stars 1 to 3.
        design::paintGlyph(p, r, i <= _rating ? progress_cards::icons::star : progress_cards::icons::starBorder, kAmber,
                           kStar);
    }
}

void RatingStarBar::mousePressEvent(QMouseEvent *event) {
    _touched = starAt(event->position().x());
    update();
}

void RatingStarBar::mouseMoveEvent(QMouseEvent *event) {
    // Clamping only on the right keeps a drag past the bar's end on star 5, while a drag left of
    // the bar gets 0 from starAt and clears the highlight.
    _touched = starAt(qMin(event->position().x(), qreal(width() - 1)));
    update();
}

void RatingStarBar::mouseReleaseEvent(QMouseEvent *event) {
    // Clamping x into the bar on both sides means a release left of it chooses star 1 and one
    // right of it chooses star 5.
    const int star = starAt(qBound(qreal(0), event->position().x(), qreal(width() - 1)));
    _touched = 0;
    if (star > 0) {
        _rating = star;
        Q_EMIT ratingChosen(_rating);
    }
    update();
}

RatingDialog::RatingDialog(OnRate onRate, QWidget *parent) : QWidget(parent), _onRate(std::move(onRate)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    auto *title = design::styledLabel(QStringLiteral("Classificar Motorista"),
                                      design::label_styles::sectionTitle.withWeight(700), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // The bar starts from the dialog's rating of 0, so no star is filled until one is chosen.
    _stars = new RatingStarBar(_rating, this);
    layout->addWidget(_stars, 0, Qt::AlignHCenter);
    connect(_stars, &RatingStarBar::ratingChosen, this, [this](double r) { _rating = r; });

    _field = new QLineEdit(this);
    _field->setPlaceholderText(QStringLiteral("Mensagem de avaliação (Opcional)."));
    _field->setFont(design::fonts::font(14));
    _field->setMinimumWidth(300);
    _field->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #AFAFAF; background: "
                                         "transparent; padding: 4px 2px; color: #131313; }"
                                         "QLineEdit:focus { border-bottom: 2px solid #6BA539; }"));
    connect(_field, &QLineEdit::textChanged, this, [this](const QString &text) { _message = text; });
    layout->addWidget(_field);
    // A spacing of 3 minus the layout's 8 is negative, pulling the button closer to the field than
    // the usual 8-pixel gap.
    layout->addSpacing(3 - layout->spacing());

    _send = new design::StandardButton({.label = QStringLiteral("Enviar Classificação"),
                                        .height = 40,
                                        .width = 220,
                                        .fillColor = design::palette::color(design::palette::successGreen),
                                        .fontSize = 16,
                                        .onPressed = [this] { send(); }},
                                       this);
    layout->addWidget(_send, 0, Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// The busy hook sets _sending and disables the button while the run is busy, so a second press
// cannot start another send while onRate is pending.
QCoro::Task<void> RatingDialog::send() {
    return app::guardedAction(
        this, {.name = "sending the rating", .busy = [this](bool on) {
                    _sending = on;
                    _send->setEnabled(!on);
                }},
        [this, rate = _onRate](app::ActionRun &run) -> QCoro::Task<void> {
            // No star is no rating: a zero would count in the driver's average.
            if (_rating < 1) {
                design::CustomToast(this).warningToast(QStringLiteral("Selecione uma nota"));
                co_return;
            }
            // Without an onRate there is nothing to store, so the form just stays.
            if (!rate) co_return;
            // The enclosing layer is captured before awaiting, so the handle closed afterwards is
            // the layer the form was in when the send began.
            const design::LayerHandle route = design::LayerHandle::containing(this);
            // The layer closes only on true; false leaves the form, its stars and its message in
            // place for another try.
            if (co_await run(rate(_rating, _message))) route.close();
        });
}
