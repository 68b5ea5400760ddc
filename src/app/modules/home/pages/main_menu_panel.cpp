/*
 * Builds the menu panel at the left edge of the workspace as two forms, folded and unfolded, each
 * in its own scroll area, and draws the star rating shown in the folded form. The constructor
 * builds both forms, hides the unfolded one, and then fills them from the controller's company and
 * current section and from the rating callbacks. The controller's companyChanged signal redraws
 * the logos and name, and sectionChanged recolours the entries; the rating is only read again when
 * refreshRating is called. toggleFold swaps which form is visible and moves the panel's width
 * towards 150 or 300, either at once or through an animation that emits widthAnimated at each
 * step.
 */
#include "app/modules/home/pages/main_menu_panel.h"

#include "app/modules/home/home_controller.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/outlined_icon_button.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/painted_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

using namespace design;

namespace {

// Idle icon and label colour (used at reduced opacity), the panel background, and the fold arrows.
constexpr QRgb kDarkGrey = 0xFF424242;
constexpr QRgb kPanelGrey = 0xFFEEEEEE;
constexpr QRgb kToggleGrey = 0xFFBDBDBD;

// An entry's label, its preferred icon, and the icon used when the bundled font lacks the
// preferred one.
struct Entry {
    const char *label;
    Glyph icon;
    Glyph fallback;
};

// Section entries in the order of the home page's sections.
const Entry kEntries[] = {
    {"Painel de Controle", {GlyphFont::Material, 0xE871}, {GlyphFont::Material, 0xE871}},  // dashboard
    {"Fretes", {GlyphFont::Material, 0xE558}, glyphs::truck},                            // local_shipping
    {"Galpões", {GlyphFont::Material, 0xEA09}, {GlyphFont::Material, 0xE8D1}},           // home_work, store
    {"Conversas", {GlyphFont::Material, 0xE0CA}, glyphs::speechBubble},                  // chat_bubble
    {"Reclamações", {GlyphFont::Material, 0xE8B2}, glyphs::warningTriangle},             // report_problem
};
// Must equal the number of rows in kEntries: both forms index kEntries by 0..kEntryCount-1
// unchecked, and that index is also the section index sent to the controller.
constexpr int kEntryCount = 5;
constexpr Glyph kBackArrow{GlyphFont::Material, 0xE5E0};     // arrow_back_ios
constexpr Glyph kForwardArrow{GlyphFont::Material, 0xE5E1};  // arrow_forward_ios

// The bundled icon font is older than some icons; an older look of the same
// meaning stands in.
Glyph entryIcon(int index) {
    // index must lie in 0..kEntryCount-1; there is no bounds check.
    const Entry &e = kEntries[index];
    return glyphAvailable(e.icon) ? e.icon : e.fallback;
}

// The labels hold accented UTF-8 text such as "Galpões", so they are decoded as UTF-8 and not as
// Latin-1.
QString menuLabel(int index) { return QString::fromUtf8(kEntries[index].label); }

QColor withOpacity(QRgb rgb, qreal opacity) { return palette::atOpacity(rgb, opacity); }

// Each form scrolls when the window is shorter than it: its parts keep their
// sizes and never overlap (the rating over the logo, the entries over the
// rating).
QScrollArea *formScroll(QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // its frame is no stop; its entries are
    // A resizable widget lets the form grow to the viewport's height, so the stretch in each
    // column pushes sign-out and the arrows to the bottom; in a shorter window the form keeps its
    // minimum height and the vertical bar appears.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Both the area and its viewport stay unfilled so the grey that paintEvent draws shows
    // through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 3px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    return scroll;
}

void setFormOf(QScrollArea *scroll, QWidget *form) {
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    form->setAutoFillBackground(false);  // setWidget turns it on
}

// The two arrows that fold and unfold the panel; a Tab stop like the entries.
class FoldToggle : public PaintedButton {
public:
    // 60x24 fits two 24px arrows at x=6 and x=30, leaving 6px at each side; a tap runs onTap
    // through clicked.
    FoldToggle(bool unfolded, std::function<void()> onTap, QWidget *parent) : PaintedButton(parent), _unfolded(unfolded) {
        setFixedSize(60, 24);
        setAccessibleName(QStringLiteral("fold"));
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The order of the two arrows flips with the panel's state, so the folded and unfolded
        // toggles look different.
        const Glyph first = _unfolded ? kForwardArrow : kBackArrow;
        const Glyph second = _unfolded ? kBackArrow : kForwardArrow;
        paintGlyph(p, QRectF(6, 0, 24, 24), first, palette::color(kToggleGrey), 22);
        paintGlyph(p, QRectF(30, 0, 24, 24), second, palette::color(kToggleGrey), 22);
        paintInteraction(p, QRectF(rect()), 6, QColor(0, 0, 0, 0));
    }

private:
    bool _unfolded;
};

} // namespace

StarRatingIndicator::StarRatingIndicator(qreal starSize, QWidget *parent) : QWidget(parent), _starSize(starSize) {
    // The size is fixed once from the star size; with 22 the widget is 110x22, and changing
    // _starSize later would not resize it.
    setFixedSize(sizeHint());
}

void StarRatingIndicator::setRating(qreal rating) {
    rating = qBound<qreal>(0, rating, 5);
    // Adding 1 keeps qFuzzyCompare usable near zero, where comparing two zeros directly fails; an
    // unchanged rating causes no repaint.
    if (qFuzzyCompare(rating + 1, _rating + 1)) return;
    _rating = rating;
    update();
}

// Five square cells side by side, rounded up: a star size of 22.5 gives 113x23.
QSize StarRatingIndicator::sizeHint() const { return QSize(qCeil(_starSize * 5), qCeil(_starSize)); }

void StarRatingIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor amber = palette::color(MainMenuPanel::kActiveAmber);
    for (int i = 0; i < 5; ++i) {
        const QRectF cell(i * _starSize, 0, _starSize, _starSize);
        QPainterPath star;
        const QPointF c = cell.center();
        // The outer radius leaves a small margin inside each cell; the inner points sit at 42% of
        // the outer radius.
        const qreal outer = _starSize * 0.46, inner = outer * 0.42;
        for (int k = 0; k < 10; ++k) {
            // Ten vertices 36° apart, alternating outer and inner, start straight up at -90°, so
            // the star points upward; k=1 is an inner point at -54°.
            const qreal angle = -M_PI / 2 + k * M_PI / 5;
            const qreal r = k % 2 ? inner : outer;
            const QPointF pt(c.x() + r * qCos(angle), c.y() + r * qSin(angle));
            // The first vertex starts the path; the rest join it with lines.
            k ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        // A rating of 3.4 gives fills 1, 1, 1, 0.4 and 0 (clamped up from -0.6); the clip
        // rectangle keeps only the left 40% of the fourth star's fill.
        const qreal fill = qBound<qreal>(0, _rating - i, 1);
        if (fill > 0) {
            p.save();
            p.setClipRect(QRectF(cell.left(), cell.top(), cell.width() * fill, cell.height()));
            p.fillPath(star, amber);
            p.restore();
        }
        // Every star gets its outline after the fill, so empty stars still show as outlines.
        p.setPen(QPen(amber, 1.2));
        p.drawPath(star);
    }
}

MainMenuPanel::MainMenuPanel(std::shared_ptr<HomeController> controller, Inputs inputs, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("mainMenuPanel"));
    setAttribute(Qt::WA_StyledBackground, false);
    // Both forms exist for the panel's whole life; hiding the unfolded one matches _unfolded
    // starting as false.
    buildFolded();
    buildUnfolded();
    _unfoldedScroll->hide();
    resize(kFoldedWidth, 600);
    // The connections are made before the first refresh so no change is missed; the rating has no
    // signal, so callers must call refreshRating themselves.
    connect(_controller.get(), &HomeController::companyChanged, this, &MainMenuPanel::refreshCompany);
    connect(_controller.get(), &HomeController::sectionChanged, this, &MainMenuPanel::refreshEntries);
    refreshCompany();
    refreshEntries();
    refreshRating();
}

MainMenuPanel::~MainMenuPanel() = default;

QColor MainMenuPanel::_getButtonColor(int index) const {
    // The entry whose index equals the controller's current page is filled amber; the others have
    // no fill.
    return index == _controller->homeCurrentPage() ? palette::color(kActiveAmber) : QColor(Qt::transparent);
}

QColor MainMenuPanel::_getIconColor(int index) const {
    return index == _controller->homeCurrentPage() ? QColor(Qt::white) : withOpacity(kDarkGrey, 0.4);
}

QColor MainMenuPanel::_getFontColor(int index) const {
    return index == _controller->homeCurrentPage() ? QColor(Qt::white) : withOpacity(kDarkGrey, 0.8);
}

// Returns the toggle of the form that is currently shown, so its result changes with _unfolded.
QWidget *MainMenuPanel::foldToggle() const { return _unfolded ? _unfoldedToggle : _foldedToggle; }

QString MainMenuPanel::ratingCountText() const { return _ratingCount->text(); }

QString MainMenuPanel::companyNameText() const { return _companyName->text(); }

void MainMenuPanel::buildFolded() {
    _foldedScroll = formScroll(this);
    _folded = new QWidget;
    auto *column = new QVBoxLayout(_folded);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(30);
    // An empty fixed-size slot holds the logo so refreshCompany can replace the picture without
    // touching the column's layout.
    _foldedLogoSlot = new QWidget(_folded);
    _foldedLogoSlot->setFixedSize(120, 100);
    column->addWidget(_foldedLogoSlot, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    _stars = new StarRatingIndicator(22, _folded);
    column->addWidget(_stars, 0, Qt::AlignHCenter);
    _ratingCount = styledLabel(QString(), LabelStyle{13, 400, palette::mutedGrey}, _folded);
    _ratingCount->setAlignment(Qt::AlignCenter);
    column->addWidget(_ratingCount, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    // The entries start with their default colours; refreshEntries, run by the constructor, gives
    // them the section colours.
    for (int i = 0; i < kEntryCount; ++i) {
        auto *button = new SimpleIconButton({.height = 60, .width = 90, .iconSize = 30, .radius = 10,
                                             .icon = entryIcon(i), .tooltip = menuLabel(i),
                                             .onTap = [this, i] { chooseEntry(i); }},
                                            _folded);
        button->setAccessibleName(menuLabel(i));
        _foldedEntries.append(button);
        // Spacing is added only between entries, not before the first one.
        if (i) column->addSpacing(10);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    // The folded sign-out asks for confirmation first through askToSignOut.
    _foldedSignOut = new SimpleIconButton({.height = 60, .width = 90, .fillColor = palette::color(palette::lightSurface),
                                           .iconColor = withOpacity(0xFF000000, 0.3),
                                           .borderColor = withOpacity(0xFF000000, 0.3), .iconSize = 25, .radius = 10,
                                           .icon = glyphs::logout, .tooltip = QStringLiteral("desconectar"),
                                           .onTap = [this] { askToSignOut(); }},
                                          _folded);
    column->addWidget(_foldedSignOut, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    _foldedToggle = new FoldToggle(false, [this] { toggleFold(); }, _folded);
    column->addWidget(_foldedToggle, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    setFormOf(_foldedScroll, _folded);
}

void MainMenuPanel::buildUnfolded() {
    _unfoldedScroll = formScroll(this);
    _unfoldedForm = new QWidget;
    auto *column = new QVBoxLayout(_unfoldedForm);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(30);
    _unfoldedLogoSlot = new QWidget(_unfoldedForm);
    _unfoldedLogoSlot->setFixedSize(120, 100);
    column->addWidget(_unfoldedLogoSlot, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    _companyName = styledLabel(QString(), LabelStyle{22, 700, palette::textDark}, _unfoldedForm);
    _companyName->setAlignment(Qt::AlignCenter);
    // A fixed width of 270 gives refreshCompany a known width to elide the name to.
    _companyName->setFixedWidth(kUnfoldedWidth - 30);
    column->addWidget(_companyName, 0, Qt::AlignHCenter);
    column->addSpacing(25);
    for (int i = 0; i < kEntryCount; ++i) {
        // The first entry's icon is drawn at 25, the others at 20.
        auto *button = new IconFilledButton({.label = menuLabel(i), .height = 60, .width = 240, .fontSize = 16,
                                             .iconSize = qreal(i == 0 ? 25 : 20), .radius = 20, .icon = entryIcon(i),
                                             .onTap = [this, i]() -> QCoro::Task<void> {
                                                 chooseEntry(i);
                                                 co_return;
                                             }},
                                            _unfoldedForm);
        _unfoldedEntries.append(button);
        if (i) column->addSpacing(10);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    const QColor faded = withOpacity(0xFF000000, 0.3);
    _unfoldedSignOut = new OutlinedIconButton({.width = 240, .textColor = faded, .iconColor = faded,
                                               .borderColor = faded, .onTap = [this] {
                                                   // Unfolded, the button signs out without asking.
                                                   if (_in.onSignOut) _in.onSignOut();
                                               }},
                                              _unfoldedForm);
    column->addWidget(_unfoldedSignOut, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    _unfoldedToggle = new FoldToggle(true, [this] { toggleFold(); }, _unfoldedForm);
    column->addWidget(_unfoldedToggle, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    setFormOf(_unfoldedScroll, _unfoldedForm);
}

void MainMenuPanel::refreshCompany() {
    const core::CompanyModel &company = _controller->currentCompany();
    const QPixmap picture = pictureOrPlaceholder(company.logoEmpresa, brand::kCompanyPlaceholder);
    const CoverPicture::Look look{.clipRadius = 7, .borderColor = palette::color(palette::idleBorderGrey),
                                  .borderRadius = 7};
    // The old pictures are deleted and new ones built for the current company; on the first call
    // both pointers are null and delete does nothing.
    delete _foldedLogo;
    delete _unfoldedLogo;
    _foldedLogo = new CoverPicture(picture, look, _foldedLogoSlot);
    // Each picture fills its 120x100 slot.
    _foldedLogo->setGeometry(_foldedLogoSlot->rect());
    _foldedLogo->show();
    _unfoldedLogo = new CoverPicture(picture, look, _unfoldedLogoSlot);
    _unfoldedLogo->setGeometry(_unfoldedLogoSlot->rect());
    _unfoldedLogo->show();
    const QString name = company.razaoSocial;
    // Long names are cut with an ellipsis to the label's width; the tooltip keeps the full name.
    _companyName->setText(QFontMetrics(_companyName->font()).elidedText(name, Qt::ElideRight, _companyName->width()));
    _companyName->setToolTip(design::plainToolTip(name));
}

void MainMenuPanel::refreshRating() {
    // A missing callback counts as a rating of 0 and a total of 0.
    const double rating = _in.companyRating ? _in.companyRating() : 0.0;
    const int total = _in.totalCompanyEvaliations ? _in.totalCompanyEvaliations() : 0;
    _stars->setRating(rating);
    // The line break puts the count on its own line under the caption.
    _ratingCount->setText(QStringLiteral("total de avaliações: \n ") + QString::number(total));
}

void MainMenuPanel::refreshEntries() {
    for (int i = 0; i < kEntryCount; ++i) {
        // The folded entry's inputs are rebuilt in full, with its tap handler included.
        SimpleIconButton::Inputs folded{.height = 60, .width = 90, .fillColor = _getButtonColor(i),
                                        .iconColor = _getIconColor(i), .borderColor = _getButtonColor(i),
                                        .iconSize = 30, .radius = 10, .icon = entryIcon(i), .tooltip = menuLabel(i),
                                        .onTap = [this, i] { chooseEntry(i); }};
        _foldedEntries[i]->setInputs(std::move(folded));
        // The unfolded entry's current inputs are copied and only the colours changed, so its
        // label, sizes and tap handler stay as built.
        IconFilledButton::Inputs unfolded = _unfoldedEntries[i]->inputs();
        unfolded.fillColor = _getButtonColor(i);
        unfolded.textColor = _getFontColor(i);
        unfolded.iconColor = _getIconColor(i);
        _unfoldedEntries[i]->setInputs(std::move(unfolded));
    }
}

// Only the controller is told; the entries are recoloured when it emits sectionChanged.
void MainMenuPanel::chooseEntry(int index) { _controller->changeSelectedHomePage(index); }

void MainMenuPanel::askToSignOut() {
    // The dialog's action may run after the panel is gone; the guarded pointer turns sign-out into
    // a no-op then, and choosing to stay does nothing.
    QPointer<MainMenuPanel> self(this);
    TakeADecisionDialog::show(this, {.title = QStringLiteral("Sair da conta"),
                                     .message = QStringLiteral("Deseja sair da sua conta atual?"),
                                     .keepLabel = QStringLiteral("Permanecer"),
                                     .onKeep = []() -> QCoro::Task<void> { co_return; },
                                     .actionLabel = QStringLiteral("Sair"),
                                     .onAction = [self]() -> QCoro::Task<void> {
                                         if (self && self->_in.onSignOut) self->_in.onSignOut();
                                         co_return;
                                     }});
}

void MainMenuPanel::toggleFold() {
    // The arrows pressed from the keyboard hide with their form: the other form's arrows take the focus.
    QWidget *pressed = foldToggle();
    // Focus is read before _unfolded flips, because foldToggle() returns the other form's toggle
    // afterwards.
    const bool hadFocus = pressed->hasFocus();
    _unfolded = !_unfolded;
    _foldedScroll->setVisible(!_unfolded);
    _unfoldedScroll->setVisible(_unfolded);
    if (hadFocus) foldToggle()->setFocus(Qt::TabFocusReason);
    // A running animation is stopped, which also deletes it; the new one starts from the current
    // width, so a second toggle 200ms into a 150→300 move runs from about 225 back to 150 over a
    // full 400ms.
    if (_animation) _animation->stop();
    const int target = targetWidth();
    // A duration of zero or less jumps straight to the target width and still emits widthAnimated
    // once.
    if (_animationMs <= 0) {
        resize(target, height());
        Q_EMIT widthAnimated(target);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    _animation = animation;
    animation->setDuration(_animationMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(width());
    animation->setEndValue(target);
    // Each step resizes the panel and emits the new width so listeners can follow the animation.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        resize(v.toInt(), height());
        Q_EMIT widthAnimated(v.toInt());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainMenuPanel::placeForms() {
    // Both areas sit at the top-left with their own fixed widths whatever the panel's width; the
    // panel clips the wider one while it is narrower, and a swap of visibility needs no new
    // layout.
    _foldedScroll->setGeometry(0, 0, kFoldedWidth, height());
    _unfoldedScroll->setGeometry(0, 0, kUnfoldedWidth, height());
}

void MainMenuPanel::resizeEvent(QResizeEvent *) { placeForms(); }

void MainMenuPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette::color(kPanelGrey));
    // The card's raised edge over the sections.
    for (int i = 0; i < 4; ++i) p.fillRect(QRect(width() - 1 - i, 0, 1, height()), QColor(0, 0, 0, 40 - 9 * i));
}
