/*
 * Builds the dashboard: a white scrolling column with a header, a chart panel with "Dia" and "Mês"
 * choices over a DashboardChart, and a drivers panel whose stacked layout holds one widget at a
 * time. Controller signals drive it. chartsChanged redraws the chart from the selected chart's
 * points, scaled by axisFor. A change of company or latest drivers schedules a drivers read,
 * coalesced to one per event-loop turn and tagged with a generation, so a stale result is dropped.
 * freightsChanged rereads the counts. The coroutines keep a QPointer to the page and a copy of the
 * controller's shared_ptr, and stop after an await once the page is gone.
 */
#include "app/modules/home/submodules/dashboard/pages/dashboard_page.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/user_card.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "design_system/widgets/shared/painted_button.h"
#include "platform/http/redaction.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDebug>
#include <QEasingCurve>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

using namespace design;

namespace {

constexpr QRgb kBrandOrange = 0xFFFFB23F;
constexpr QRgb kDayOrange = 0xFFE88B00;
constexpr QRgb kDashboardDarkGrey = 0xFF424242;
constexpr QRgb kChartGrey = 0xFFEEEEEE;
constexpr QRgb kDriversGrey = 0xFFE0E0E0;
constexpr int kChartAnimationMs = 150;
// Room a bottom label needs beyond its text: the chart cuts a label to "…"
// when its slot is narrower than the text and the label's own margins.
constexpr qreal kBottomLabelRoom = 10;
// Shown after "Erro ao buscar dados." in place of the service's own message.
const QString kDriversUnreadable =
    QStringLiteral("não foi possível ler os motoristas. Verifique sua conexão e tente novamente.");

// A rounded panel of one colour.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QRgb color, QWidget *parent) : QWidget(parent), _color(color) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Corners outside the rounded path are left unpainted.
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, palette::color(_color));
    }

private:
    QRgb _color;
};

} // namespace

// The chart's own top and step (20 by 2 a day, 100 by 25 a month) times as
// many as the largest count needs: every spot stays on the chart, with the
// same number of ticks.
std::pair<qreal, qreal> DashboardPage::axisFor(const QList<QPointF> &spots, qreal top, qreal step) {
    qreal largest = 0;
    for (const QPointF &spot : spots) largest = qMax(largest, spot.y());
    // Example: on the day chart (top 20, step 2) a largest count of 45 gives times = ceil(2.25) =
    // 3, so top 60 and step 6: still ten steps. A largest of 0 or below keeps times at 1.
    const qreal times = qMax<qreal>(1, std::ceil(largest / top));
    return {top * times, step * times};
}

// Uses as many columns as it takes to keep each cell plus its gap within kMaxCellWidth + kAcross.
// A width of 0 or below still gives 1.
int DriversGrid::columnsFor(int width) { return qMax(1, int(std::ceil(double(width) / (kMaxCellWidth + kAcross)))); }

QSizeF DriversGrid::cellFor(int width) {
    const int columns = columnsFor(width);
    // The gaps between columns are taken off first and the rest is shared evenly, clamped at 0
    // when the gaps alone exceed the width. Cells are four times as wide as tall.
    const qreal cellWidth = qMax<qreal>(0, (width - (columns - 1) * kAcross) / qreal(columns));
    return {cellWidth, cellWidth / 4};
}

DriversGrid::DriversGrid(QWidget *parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, so the grid grows with its rows at the width it is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DriversGrid::addCell(QWidget *cell) {
    cell->setParent(this);
    _cells.append(cell);
    cell->show();
    layoutCells();
    // Lays the cells out at once and asks the parent layout to measure the grid again.
    updateGeometry();
}

int DriversGrid::heightForWidth(int width) const {
    if (_cells.isEmpty()) return 0;
    const int columns = columnsFor(width);
    // Rounds up: 5 cells in 2 columns make 3 rows, so the height is 3 cell heights plus 2 kDown
    // gaps.
    const int rows = (int(_cells.size()) + columns - 1) / columns;
    return qCeil(rows * cellFor(width).height() + (rows - 1) * kDown);
}

QSize DriversGrid::sizeHint() const { return QSize(kMaxCellWidth, heightForWidth(kMaxCellWidth)); }

void DriversGrid::layoutCells() {
    const int columns = columnsFor(width());
    const QSizeF cell = cellFor(width());
    for (int i = 0; i < _cells.size(); ++i) {
        const int row = i / columns, column = i % columns;
        // Row-major placement: cell i goes in row i / columns and column i % columns, each step
        // being a cell plus its gap.
        const QRectF box(column * (cell.width() + kAcross), row * (cell.height() + kDown), cell.width(), cell.height());
        // A cell's size is the grid's, whatever size its card asks for.
        _cells[i]->setFixedSize(box.toRect().size());
        _cells[i]->move(box.toRect().topLeft());
    }
}

void DriversGrid::resizeEvent(QResizeEvent *) { layoutCells(); }

// "Dia" or "Mês": underlined and coloured while in force.
class DashboardChoice : public QWidget {
public:
    DashboardChoice(const QString &label, QRgb activeColor, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _label(label), _activeColor(activeColor), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        // Measured in the same font paintEvent draws with.
        const QFontMetrics fm(fonts::font(18, 700));
        // Room for the focus ring around the text.
        setFixedSize(fm.horizontalAdvance(label) + 12, fm.height() + 12);
    }
    void setActive(bool active) {
        if (_active == active) return;
        _active = active;
        update();
    }
    bool isActive() const { return _active; }
    QString label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(fonts::font(18, 700));
        p.setPen(_active ? palette::color(_activeColor) : palette::color(kDashboardDarkGrey));
        // Text sits above the bottom 8 px, where the 2 px underline is drawn at height - 6.
        p.drawText(QRect(0, 0, width(), height() - 8), Qt::AlignCenter, _label);
        if (_active) p.fillRect(QRectF(4, height() - 6, width() - 8, 2), palette::color(kBrandOrange));
        if (_focusRing) paintFocusRing(p, QRectF(rect()), 6, palette::color(kChartGrey));
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (tapsFocused(*event)) {
            event->accept();
            // The key is accepted even on auto-repeat, but only the first press taps, so holding
            // the key taps once.
            if (!event->isAutoRepeat() && _onTap) _onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override {
        // The ring is only for focus that did not come from a mouse click.
        _focusRing = event->reason() != Qt::MouseFocusReason;
        update();
    }
    void focusOutEvent(QFocusEvent *) override {
        _focusRing = false;
        update();
    }
    // Accepting the press makes the release come to this widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Taps only on a left release inside the widget, so dragging out before releasing cancels.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _label;
    QRgb _activeColor;
    std::function<void()> _onTap;
    bool _active = false;
    bool _focusRing = false;
};

// The line chart of the freight counts: one orange line over an area that
// fades downwards, labels on the left and along the bottom only.
class DashboardChart : public QChartView {
public:
    // Given its chart at construction: a chart set later leaves the view's
    // own first chart to nobody.
    explicit DashboardChart(QWidget *parent) : QChartView(new QChart(), parent) {
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);  // a picture: nothing in it takes keys
        QChart *chart = this->chart();
        chart->legend()->hide();
        chart->setBackgroundBrush(palette::color(kChartGrey));
        chart->setBackgroundRoundness(0);
        chart->setMargins(QMargins(0, 10, 10, 0));
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(kChartAnimationMs);
        chart->setAnimationEasingCurve(QEasingCurve::Linear);
        setBackgroundBrush(palette::color(kChartGrey));

        // _line draws the visible line. The area lies between its own upper series and _lower, a
        // copy of the spots pushed down to the axis bottom.
        _line = new QLineSeries(chart);
        _lower = new QLineSeries(chart);
        // The upper series is separate from _line but always gets the same points in show.
        _area = new QAreaSeries(new QLineSeries(chart), _lower);
        QLinearGradient fade(QPointF(0, 0), QPointF(0, 1));
        // Bounding-box mode maps 0 to 1 onto the area's own top and bottom, so the fade spans the
        // area whatever its height.
        fade.setCoordinateMode(QGradient::ObjectBoundingMode);
        fade.setColorAt(0, palette::color(kBrandOrange));
        fade.setColorAt(1, palette::atOpacity(kBrandOrange, 0.01));
        _area->setBrush(fade);
        _area->setPen(Qt::NoPen);
        QPen pen(palette::color(kBrandOrange), 3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        _line->setPen(pen);
        _line->setPointsVisible(false);
        chart->addSeries(_area);
        chart->addSeries(_line);

        _y = new QValueAxis(chart);
        _y->setLabelFormat(QStringLiteral("%.1f"));
        _y->setTickType(QValueAxis::TicksDynamic);
        // Dynamic ticks anchored at 0 fall on multiples of the step set in show.
        _y->setTickAnchor(0);
        _y->setLabelsFont(fonts::font(12, 700));
        _y->setLabelsColor(palette::color(kDashboardDarkGrey));
        _y->setGridLineColor(QColor(0, 0, 0, 25));
        _y->setLineVisible(false);
        _x = new QCategoryAxis(chart);
        // Each label sits on its own x value, the index of its spot, not between two values.
        _x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        _x->setLabelsFont(fonts::font(12, 700));
        _x->setLabelsColor(palette::color(kDashboardDarkGrey));
        _x->setGridLineVisible(false);
        _x->setLineVisible(false);
        chart->addAxis(_y, Qt::AlignLeft);
        chart->addAxis(_x, Qt::AlignBottom);
        // Each series must be attached to both axes to be placed by their ranges.
        for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(_area), static_cast<QAbstractSeries *>(_line)}) {
            s->attachAxis(_x);
            s->attachAxis(_y);
        }
        // A narrower chart may need fewer labels along the bottom, a wider one more.
        connect(chart, &QChart::plotAreaChanged, this, [this] {
            // Relabels only when the spacing of the labels would change.
            if (labelEvery() != _every) placeBottomLabels();
        });
    }

    // spots: x is the index of a label; top and step follow the chart in force.
    void show(const QList<QPointF> &spots, const QStringList &labels, qreal top, qreal step, int edgeRoom) {
        // One opening redraws several times with the same figures (each
        // count and total tells): a series or axis set again relays and
        // animates the whole chart, so only what changed is set.
        const bool sameSpots = _shown && spots == _spots;
        _shown = true;
        _spots = spots;
        _labels = labels;
        qreal bottom = top;
        // The axis starts at the lowest spot, not at 0. Spots at 3, 5 and 7 under a top of 20 give
        // a range of 3 to 20. An empty list uses 0.
        for (const QPointF &s : spots) bottom = qMin(bottom, s.y());
        if (spots.isEmpty()) bottom = 0;
        _bottom = bottom;
        _top = top;
        _step = step;
        _x->setStartValue(0);
        const qreal last = qMax(0, int(labels.size()) - 1);
        // Room beside the first and the last label, in axis units (about
        // edgeRoom pixels on a chart of the section's usual width).
        const qreal room = edgeRoom / 30.0 * (labels.size() > 12 ? 0.6 : 0.35);
        _x->setRange(-room, last + room);
        // Must follow setRange: labelEvery reads the axis span.
        placeBottomLabels();
        _y->setRange(bottom, top);
        _y->setTickInterval(step);
        // The first call always sets the series, since _shown was false. After that, the series
        // are set only when the spots or the bottom they rest on differ.
        if (sameSpots && bottom == _placedBottom) return;
        _placedBottom = bottom;
        QList<QPointF> lower;
        // Projects each spot onto the bottom, so the area fills from the line down to the axis.
        for (const QPointF &s : spots) lower.append(QPointF(s.x(), bottom));
        _area->upperSeries()->replace(spots);
        _lower->replace(lower);
        _line->replace(spots);
    }

    const QList<QPointF> &spots() const { return _spots; }
    QStringList labels() const { return _labels; }

    // A label at every position where each one fits its slot whole; on a chart
    // too narrow for that, at every second (third, ...) position from the first,
    // so the labels drawn are whole and evenly spread.
    int labelEvery() const {
        const qreal span = _x->max() - _x->min();
        const qreal width = chart()->plotArea().width();
        if (span <= 0 || width <= 0) return 1;
        const QFontMetricsF metrics(_x->labelsFont());
        qreal widest = 0;
        for (const QString &l : _labels) widest = qMax(widest, metrics.horizontalAdvance(l));
        const qreal perPosition = width / span;
        int every = 1;
        while (every < _labels.size() && perPosition * every < widest + kBottomLabelRoom) ++every;
        return every;
    }
    void placeBottomLabels() {
        const int every = labelEvery();
        // Skips the rebuild when neither the spacing nor the labels changed.
        if (every == _every && _labels == _placedLabels) return;
        _every = every;
        _placedLabels = _labels;
        for (const QString &l : _x->categoriesLabels()) _x->remove(l);
        // Always keeps the first label, then every _every-th one after it.
        for (int i = 0; i < _labels.size(); i += _every) _x->append(_labels[i], i);
    }
    qreal top() const { return _top; }
    qreal bottom() const { return _bottom; }
    qreal step() const { return _step; }

private:
    QLineSeries *_line;
    QLineSeries *_lower;
    QAreaSeries *_area;
    QValueAxis *_y;
    QCategoryAxis *_x;
    QList<QPointF> _spots;
    QStringList _labels;
    qreal _top = 0, _bottom = 0, _step = 1;
    int _every = 1;
    QStringList _placedLabels;
    qreal _placedBottom = 0;
    bool _shown = false;
};

DashboardPage::DashboardPage(const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _controller(workspace.home), _navigator(workspace.navigator) {
    setObjectName(QStringLiteral("DashboardPage"));
    // Fills the bottom labels before redrawChart uses them below.
    _fillYearlyBottomTitles();
    _fillMontlhyBottomTitles();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // its frame is no stop; focus inside scrolls it
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *column = new QWidget(scroll);
    column->setAutoFillBackground(true);
    QPalette white = column->palette();
    white.setColor(QPalette::Window, Qt::white);
    column->setPalette(white);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(white);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 12, 20);
    layout->setSpacing(0);
    // Must follow the column's layout: buildHeader fetches it through column->layout().
    buildHeader(column);
    layout->addSpacing(20);
    layout->addWidget(buildChartPanel(column));
    layout->addSpacing(25);
    layout->addWidget(buildDriversPanel(column));
    layout->addStretch(1);

    connect(_controller.get(), &HomeController::chartsChanged, this, &DashboardPage::redrawChart);
    // The drivers depend on the company and its freights, not on the chart.
    connect(_controller.get(), &HomeController::companyChanged, this, &DashboardPage::scheduleDriversRead);
    connect(_controller.get(), &HomeController::latestDriversChanged, this, &DashboardPage::scheduleDriversRead);
    // The counts come from the followed freights: nothing is read for them.
    connect(_controller.get(), &HomeController::freightsChanged, this, [this] { _getData(); });
    // Draws at once from what the controller already holds.
    redrawChart();
    scheduleDriversRead();
    // Next turn: counts of freights already held end at once, and their
    // change must not reach the workspace while it is still building this page.
    QTimer::singleShot(0, this, [this] { _getData(); });
}

DashboardPage::~DashboardPage() = default;

void DashboardPage::_fillYearlyBottomTitles() {
    _monthLabels = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
}

void DashboardPage::_fillMontlhyBottomTitles() {
    _dayLabels.clear();
    // Thirty-one labels, 0 to 30, so label i sits at spot x = i.
    for (int i = 0; i <= 30; ++i) _dayLabels.append(QString::number(i));
}

void DashboardPage::buildHeader(QWidget *column) {
    auto *layout = static_cast<QVBoxLayout *>(column->layout());
    auto *welcome =
        styledLabel(QStringLiteral("Bem vindo ao Painel de Controle"), LabelStyle{24, 700, palette::textDark}, column);
    layout->addWidget(welcome);
    auto *follow = styledLabel(QStringLiteral("Acompanhe suas últimas atualizações"),
                               LabelStyle{18, 400, palette::secondaryGrey}, column);
    layout->addWidget(follow);
}

QWidget *DashboardPage::buildChartPanel(QWidget *parent) {
    auto *panel = new RoundedPanel(kChartGrey, parent);
    // Fixed heights keep both panels the same size whatever their content.
    panel->setFixedHeight(500);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout();
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    _chartTitle = styledLabel(QString(), LabelStyle{20, 700, palette::textDark}, panel);
    _chartTitle->setObjectName(QStringLiteral("chartTitle"));
    _total = styledLabel(QString(), label_styles::subtitle, panel);
    _total->setObjectName(QStringLiteral("chartTotal"));
    titles->addWidget(_chartTitle);
    titles->addWidget(_total);
    header->addLayout(titles);
    header->addStretch(1);
    _day = new DashboardChoice(QStringLiteral("Dia"), kDayOrange, [this] { showDailyChart(); }, panel);
    _month = new DashboardChoice(QStringLiteral("Mês"), kBrandOrange, [this] { showMonthlyChart(); }, panel);
    header->addWidget(_day, 0, Qt::AlignTop);
    header->addSpacing(20);
    header->addWidget(_month, 0, Qt::AlignTop);
    column->addLayout(header);
    _chart = new DashboardChart(panel);
    column->addWidget(_chart, 1);
    return panel;
}

QWidget *DashboardPage::buildDriversPanel(QWidget *parent) {
    _driversBox = new RoundedPanel(kDriversGrey, parent);
    _driversBox->setObjectName(QStringLiteral("latestDrivers"));
    _driversBox->setFixedHeight(340);
    auto *inner = new QVBoxLayout(_driversBox);
    inner->setContentsMargins(20, 20, 20, 20);
    auto *stack = new QWidget(_driversBox);
    // Holds exactly one widget at a time, swapped in through setDriversWidget.
    _driversStack = new QStackedLayout(stack);
    inner->addWidget(stack);
    return _driversBox;
}

QString DashboardPage::companyId() const { return _controller->currentCompany().id; }

void DashboardPage::redrawChart() {
    const int chart = _controller->selectedChart();
    _chartTitle->setText(_controller->chartTitle());
    // Chart 0 is the day chart; any other value takes the monthly total, the month labels and the
    // month axis, though only 1 marks "Mês" active.
    const int total = chart != 0 ? _controller->totalMonthlyFreightCount() : _controller->totalDailyFreightCount();
    _total->setText(QStringLiteral("Fretes totais: ") + QString::number(total));
    _day->setActive(chart == 0);
    _month->setActive(chart == 1);
    const QList<QPointF> spots = _controller->getSelectedChartData(chart);
    if (chart == 0) {
        const auto [top, step] = axisFor(spots, 20, 2);
        _chart->show(spots, _dayLabels, top, step, 10);
    } else {
        const auto [top, step] = axisFor(spots, 100, 25);
        _chart->show(spots, _monthLabels, top, step, 30);
    }
}

// Several changes of one turn of the loop rebuild the part once, so they
// read the drivers once.
void DashboardPage::scheduleDriversRead() {
    // Repeated calls in one turn only set the flag once; the read runs on the next turn.
    if (_driversReadScheduled) return;
    _driversReadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _driversReadScheduled = false;
        // Each run gets a new generation, so any read still running sees a mismatch when it ends
        // and drops its result.
        readDrivers(++_driversGeneration);
    });
}

void DashboardPage::setDriversWidget(QWidget *widget, DriversState state) {
    // The old widget goes out of the stack at once and is deleted on the event loop. The pointers
    // below are reset because they pointed into it.
    if (_driversWidget) {
        _driversStack->removeWidget(_driversWidget);
        _driversWidget->deleteLater();
    }
    _cards.clear();
    _driversPanel = nullptr;
    _driversError = nullptr;
    _driversWidget = widget;
    _driversState = state;
    _driversStack->addWidget(widget);
    _driversStack->setCurrentWidget(widget);
}

QCoro::Task<void> DashboardPage::readDrivers(int generation) {
    // Checked after the await, since the page may be deleted while the read runs.
    QPointer<DashboardPage> self(this);
    // A read again keeps what is shown until it ends: the spinner is only for
    // the first one.
    if (_driversWidget == nullptr) {
        auto *spinnerBox = new QWidget();
        auto *l = new QVBoxLayout(spinnerBox);
        l->addWidget(new LoadingWidget(30, palette::color(palette::primaryBlue), spinnerBox), 0, Qt::AlignCenter);
        setDriversWidget(spinnerBox, DriversState::loading);
    }
    // A copy held by the coroutine keeps the controller alive through the await even if the page
    // is gone.
    std::shared_ptr<HomeController> controller = _controller;
    const QString id = companyId();
    QList<core::DriverModel> drivers;
    QString error;
    try {
        // A page closed meanwhile asks for no more drivers.
        std::function<bool()> wanted = [self] { return !self.isNull(); };
        drivers = co_await controller->getLastDrivers(id, std::move(wanted));
    } catch (const std::exception &e) {
        // The service's text is kept only for the debug console; the user sees fixed text.
        error = QString::fromUtf8(e.what());
    }
    // A closed page or a newer read drops this result, and whatever is shown stays.
    if (!self || generation != self->_driversGeneration) co_return;
    if (!error.isEmpty()) {
        // The service's own text stays in the debug console.
        qDebug().noquote() << "latest drivers:" << platform::redactText(error);
        auto *label = styledLabel(QStringLiteral("Erro ao buscar dados.\nErro: ") + kDriversUnreadable,
                                  LabelStyle{16, 400, palette::textDark});
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        setDriversWidget(label, DriversState::error);
        _driversError = label;
    } else if (drivers.isEmpty()) {
        auto *panel = new MessageWidgetHandler({.title = QStringLiteral("Não há nenhum motorista com fretes recentes!"),
                                                .message = QString(),
                                                .handlerType = HandlerType::emptyFreight,
                                                .showButton = false});
        setDriversWidget(panel, DriversState::empty);
        _driversPanel = panel;
    } else {
        auto *scroll = new QScrollArea();
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        auto *grid = new DriversGrid();
        QList<design::UserCard *> cards;
        for (const core::DriverModel &driver : drivers) {
            // Each card's menu opens a chat with its own copy of the driver.
            auto *card = new UserCard({.onMenuTap = [this, driver] { openChatWith(driver); },
                                       .name = driver.nome,
                                       .subtitle = QString(),
                                       .photo = driver.imagemPerfil});
            // A long name is cut in a narrow cell; the whole one is a hover away.
            card->setToolTip(design::plainToolTip(driver.nome));
            grid->addCell(card);
            cards.append(card);
        }
        scroll->setWidget(grid);
        // The scroll area fills its widget by default: the panel's grey shows between the cards.
        grid->setAutoFillBackground(false);
        setDriversWidget(scroll, DriversState::list);
        // Set after setDriversWidget, which clears _cards.
        _cards = cards;
    }
}

QString DashboardPage::driversErrorText() const { return _driversError ? _driversError->text() : QString(); }

QCoro::Task<void> DashboardPage::_getData() {
    QPointer<DashboardPage> self(this);
    std::shared_ptr<HomeController> controller = _controller;
    const QString id = companyId();
    try {
        // The monthly count is read only after the daily one succeeds; a throw from either skips
        // the rest, including both totals.
        co_await controller->getDailyFreightCount(id);
        // A page closed meanwhile asks for nothing more.
        if (!self) co_return;
        co_await controller->getMonthlyFreightCount(id);
        if (!self) co_return;
        // Totals are computed from the points the controller holds after both reads.
        controller->getTotalDailyFreightCount(controller->dailyPoints());
        controller->getTotalMonthlyFreightCount(controller->monthlyPoints());
    } catch (const std::exception &e) {
        // The chart keeps the points it had.
        qDebug().noquote() << "freight counts:" << platform::redactText(QString::fromUtf8(e.what()));
    }
}

// A failed count keeps the chart's points; the console has the cause.
QCoro::Task<void> DashboardPage::showDailyChart() {
    // The title and selection change before the read, whether or not it succeeds.
    _controller->changeChartTitle(0);
    _controller->changeSelectedChart(0);
    return app::guardedAction(this, {.name = "reading the daily freight count", .showFailure = [](const QString &) {}},
                              [controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
                                  co_await run(controller->getDailyFreightCount(controller->currentCompany().id));
                                  // The total is computed from the daily points the controller
                                  // holds after the read.
                                  controller->getTotalDailyFreightCount(controller->dailyPoints());
                              });
}

QCoro::Task<void> DashboardPage::showMonthlyChart() {
    _controller->changeChartTitle(1);
    _controller->changeSelectedChart(1);
    return app::guardedAction(this, {.name = "reading the monthly freight count", .showFailure = [](const QString &) {}},
                              [controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
                                  co_await run(controller->getMonthlyFreightCount(controller->currentCompany().id));
                                  // The total is computed from the monthly points the controller
                                  // holds after the read.
                                  controller->getTotalMonthlyFreightCount(controller->monthlyPoints());
                              });
}

QCoro::Task<void> DashboardPage::openChatWith(core::DriverModel driver) {
    // A double click opens one chat. A failure is not shown: the messages
    // dialog simply does not open.
    return app::guardedAction(this, {.name = "opening a chat from the dashboard", .showFailure = [](const QString &) {}},
                              [this, driver, navigator = _navigator](app::ActionRun &run) -> QCoro::Task<void> {
                                  // A guarded pointer to the page is passed as the chat's context.
                                  const QPointer<QWidget> context(this);
                                  co_await run(navigator->openChat(context, driver));
                                  // Emitted only after openChat's task ends.
                                  Q_EMIT chatOpened();
                              });
}

// Read-only views of the chart section's shown state, from here to the end.
QString DashboardPage::chartTitleText() const { return _chartTitle->text(); }
QString DashboardPage::totalText() const { return _total->text(); }
QWidget *DashboardPage::dayChoice() const { return _day; }
QWidget *DashboardPage::monthChoice() const { return _month; }
bool DashboardPage::dayChoiceActive() const { return _day->isActive(); }
bool DashboardPage::monthChoiceActive() const { return _month->isActive(); }
QList<QPointF> DashboardPage::chartSpots() const { return _chart->spots(); }
qreal DashboardPage::axisTop() const { return _chart->top(); }
qreal DashboardPage::axisBottom() const { return _chart->bottom(); }
qreal DashboardPage::axisStep() const { return _chart->step(); }
QStringList DashboardPage::bottomLabels() const { return _chart->labels(); }
QWidget *DashboardPage::chartView() const { return _chart; }
