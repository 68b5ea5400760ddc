/*
 * Builds the overlay shown while a company is under review. It has an hourglass whose looping
 * QVariantAnimation drives a phase from 0 to 1 and repaints it, a centred title row, two justified
 * rich-text paragraphs and a "Sair" button. The responsible user's e-mail is read from
 * HomeController once, when the dialog is built. Leaving signs the account out, closes the overlay
 * layer and navigates to "/". The text getters strip the markup so tests compare plain text.
 */
#include "app/modules/home/pages/company_under_review_dialog.h"

#include "app/modules/home/home_controller.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "platform/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace design;

namespace {

const QString kIntro = QStringLiteral(
    "A sua empresa está passando por um processo de análise pela nossa equipe neste momento, nós estamos validando "
    "todos os dados cadastrais para garantir maior segurança em nossa plataforma.");
const QString kClosingStart = QStringLiteral("Não se preocupe, ao concluirmos a análise, enviaremos um e-mail para ");
const QString kClosingEnd = QStringLiteral(" informando o resultado e os próximos passos.");
// Used both as the layout margins and in sizeHint: 600 + 2 × 24 gives a width of 648.
constexpr int kReviewPadding = 24;

// Rich text is needed so the align attribute and the bold tag render; every caller escapes its
// pieces before wrapping them in markup.
QLabel *greyText(const QString &html, QWidget *parent) {
    auto *label = styledLabel(QString(), LabelStyle{16, 400, palette::mutedGrey}, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(html);
    return label;
}

} // namespace

CompanyReviewHourglass::CompanyReviewHourglass(int size, QColor color, QWidget *parent)
    : QWidget(parent), _size(size), _color(std::move(color)) {
    setFixedSize(_size, _size);
    // The animation is parented to the widget, so it ends with it. A loop count of -1 repeats it
    // without end, and each new value stores the phase and schedules a repaint.
    auto *cycle = new QVariantAnimation(this);
    cycle->setStartValue(0.0);
    cycle->setEndValue(1.0);
    cycle->setDuration(kCycleMs);
    cycle->setLoopCount(-1);
    connect(cycle, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _phase = v.toReal();
        update();
    });
    cycle->start();
}

void CompanyReviewHourglass::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = _size;
    p.translate(s / 2, s / 2);
    // The first 80 % of the cycle runs the sand; the rest turns the glass over.
    const qreal run = std::min(_phase / 0.8, 1.0);
    const qreal turn = _phase > 0.8 ? (_phase - 0.8) / 0.2 : 0.0;
    p.rotate(180.0 * turn);
    // With size 25: w = 9 and h = 10.5. The outline runs from the top corners ±w to a narrow neck
    // at ±0.05·s on the centre line, then out to the bottom corners.
    const qreal w = s * 0.36, h = s * 0.42;
    QPainterPath glass;
    glass.moveTo(-w, -h);
    glass.lineTo(w, -h);
    glass.lineTo(s * 0.05, 0);
    glass.lineTo(w, h);
    glass.lineTo(-w, h);
    glass.lineTo(-s * 0.05, 0);
    glass.closeSubpath();
    // The stroke scales with the size but never goes below 1.5 px; at size 25 it is about 1.79.
    p.setPen(QPen(_color, std::max(1.5, s / 14.0)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glass);
    p.drawLine(QPointF(-w * 1.15, -h), QPointF(w * 1.15, -h));
    p.drawLine(QPointF(-w * 1.15, h), QPointF(w * 1.15, h));
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    // Sand left on top shrinks towards the neck, the pile below grows.
    const qreal top = (1.0 - run) * (h - 2);
    if (top > 0.5) {
        const qreal tw = w * top / h;
        QPolygonF upper({QPointF(-tw, -top), QPointF(tw, -top), QPointF(0, 0)});
        p.drawPolygon(upper);
    }
    const qreal pile = run * (h - 2);
    if (pile > 0.5) {
        // The pile's half-width grows with run; the +1 keeps it from collapsing to a point while
        // the pile is still visible.
        const qreal pw = w * 0.9 * run + 1;
        QPolygonF lower({QPointF(-pw, h - 1), QPointF(pw, h - 1), QPointF(0, h - 1 - pile)});
        p.drawPolygon(lower);
    }
}

CompanyInAnalisysDialog::CompanyInAnalisysDialog(std::shared_ptr<HomeController> controller, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)) {
    setObjectName(QStringLiteral("CompanyInAnalisysDialog"));
    // The address is read only at construction, so a later change to the company does not update
    // the text.
    _email = _controller->currentCompany().responsavel.email;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kReviewPadding, kReviewPadding, kReviewPadding, kReviewPadding);
    column->setSpacing(20);

    auto *titleRow = new QWidget(this);
    // The stretches on both sides centre the hourglass and title together within the fixed 400 px.
    titleRow->setFixedWidth(400);
    auto *tr = new QHBoxLayout(titleRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(0);
    tr->addStretch(1);
    tr->addWidget(new CompanyReviewHourglass(25, palette::color(palette::primaryBlue), titleRow));
    tr->addSpacing(30);
    _title = styledLabel(QStringLiteral("Cadastro em análise"), LabelStyle{24, 700, palette::primaryBlue}, titleRow);
    _title->setObjectName(QStringLiteral("ReviewTitle"));
    _title->setAlignment(Qt::AlignCenter);
    tr->addWidget(_title);
    tr->addStretch(1);
    column->addWidget(titleRow, 0, Qt::AlignHCenter);

    auto *content = new QWidget(this);
    // The fixed 600 px width matches the width reported by sizeHint.
    content->setFixedSize(600, 220);
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    _intro = greyText(QStringLiteral("<p align=\"justify\">%1</p>").arg(kIntro.toHtmlEscaped()), content);
    cl->addWidget(_intro);
    cl->addSpacing(30);
    // The e-mail is the account's own text: escaped, never read as markup.
    _closing = greyText(QStringLiteral("<p align=\"justify\">%1<b>%2</b>%3</p>")
                            .arg(kClosingStart.toHtmlEscaped(), _email.toHtmlEscaped(), kClosingEnd.toHtmlEscaped()),
                        content);
    cl->addWidget(_closing);
    cl->addStretch(1);
    column->addWidget(content, 0, Qt::AlignHCenter);

    _exit = newExitButton([this] { _signOut(); }, this);
    column->addWidget(_exit, 0, Qt::AlignHCenter);
}

QString CompanyInAnalisysDialog::titleText() const { return _title->text(); }

// The label holds escaped HTML; the QTextDocument decodes the entities and drops the tags,
// returning the sentence as the user reads it.
QString CompanyInAnalisysDialog::introText() const {
    QTextDocument doc;
    doc.setHtml(_intro->text());
    return doc.toPlainText();
}

QString CompanyInAnalisysDialog::closingText() const {
    QTextDocument doc;
    doc.setHtml(_closing->text());
    return doc.toPlainText();
}

void CompanyInAnalisysDialog::_signOut() { signOutFromDialog(this, *_controller); }

design::StandardButton *newExitButton(std::function<void()> onPressed, QWidget *parent) {
    return new StandardButton({.label = QStringLiteral("Sair"),
                               .height = 45,
                               .width = 120,
                               .fillColor = QColor::fromRgba(0xFFFE4140),
                               .textColor = Qt::white,
                               .onPressed = std::move(onPressed)},
                              parent);
}

// The account is signed out before the layer closes, and navigation comes last. If there is no
// current router, nothing navigates.
void signOutFromDialog(QWidget *dialog, HomeController &controller) {
    controller.signOut();
    // The dialog is a layer of the window, not of the workspace: it goes first.
    LayerHandle::containing(dialog).close();
    if (auto *router = platform::router::Router::current()) router->navigate(QStringLiteral("/"));
}

QSize CompanyInAnalisysDialog::sizeHint() const { return QSize(600 + 2 * kReviewPadding, QWidget::sizeHint().height()); }

void CompanyInAnalisysDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The white rounded card is painted behind the child widgets, which draw no background of
    // their own.
    paintCardPanel(p, QRectF(rect()), Qt::white, 16);
}

design::LayerHandle showCompanyInAnalisysDialog(const QWidget *context, std::shared_ptr<HomeController> controller) {
    // Non-dismissible: signing out through the button is the only way to close it.
    return OverlayHost::of(context)->open(new CompanyInAnalisysDialog(std::move(controller)), {.dismissible = false});
}
