/*
 * Builds the freight section: a header with "Meus Fretes" and "Cadastrar Frete", three tab links,
 * and a view that slides the three freight lists. FreightPagesView follows a fractional position
 * from the FreightPageController, building only the pages in view and dropping the rest.
 * FreightsPage restyles the headings and tabs from the FreightController's page indices on each
 * pagesChanged. The tabs only ask the controller to change page; the view moves through
 * positionChanged.
 */
#include "app/modules/home/submodules/freight/pages/freights_page.h"
#include "design_system/look/palette.h"

#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "design_system/look/fonts.h"
#include "design_system/widgets/desktop/text/link_text.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

using design::palette::cssColor;

} // namespace

// Without a page controller, the view stays on the first list.
FreightPagesView::FreightPagesView(const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _deps(workspace) {
    setObjectName(QStringLiteral("freightPagesView"));
    FreightPageController *controller = _deps.freights ? _deps.freights->freightPageController() : nullptr;
    if (controller) {
        connect(controller, &FreightPageController::positionChanged, this, &FreightPagesView::follow);
        follow(controller->position());
    } else {
        follow(0);
    }
}

// 0 is in progress, 1 is available, and any other index is finished. A child added to a visible
// widget stays hidden until shown, hence show().
FreightListPage *FreightPagesView::build(int index) {
    FreightListPage *page = nullptr;
    switch (index) {
    case 0: page = new InProgressFreightsPage(_deps, this); break;
    case 1: page = new AvailableFreightsPage(_deps, this); break;
    default: page = new FinishedFreightsPage(_deps, this); break;
    }
    page->show();
    return page;
}

// Position 1.4 gives first 1 and last 2: page 1 sits at x = -0.4 × width and page 2 at 0.6 ×
// width. The position is clamped to the three pages.
void FreightPagesView::follow(double position) {
    _position = std::clamp(position, 0.0, 2.0);
    // The small epsilon makes a position such as 0.9999999999 count as exactly 1, so a settled
    // view keeps a single page.
    const int first = int(std::floor(_position + 1e-9));
    const int last = int(std::ceil(_position - 1e-9));
    // Pages out of view are dropped, so each one reads again when it returns;
    // hidden at once, as the deletion waits for the event loop.
    for (auto it = _pages.begin(); it != _pages.end();) {
        if (it.key() < first || it.key() > last) {
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            // erase returns the next entry, so the loop goes on without skipping one.
            it = _pages.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i)
        if (!_pages.value(i)) _pages.insert(i, build(i));
    for (auto it = _pages.begin(); it != _pages.end(); ++it)
        if (it.value()) it.value()->setGeometry(int(std::lround((it.key() - _position) * width())), 0, width(), height());
}

// Reuses the position so the page offsets scale with the new width.
void FreightPagesView::resizeEvent(QResizeEvent *) { follow(_position); }

FreightsPage::FreightsPage(const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _deps(workspace) {
    setObjectName(QStringLiteral("freightsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *headings = new QHBoxLayout;
    headings->setSpacing(40);
    _myFreights = new design::TextLabel(QStringLiteral("Meus Fretes"), this);
    _newFreight = new design::LinkText(QStringLiteral("Cadastrar Frete"), [this] { openNewFreight(); }, this);
    for (QLabel *heading : {_myFreights, _newFreight}) {
        heading->setFont(design::fonts::font(22, 700));
        headings->addWidget(heading);
    }
    headings->addStretch(1);
    layout->addLayout(headings);
    layout->addSpacing(24);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(32);
    const QStringList names{QStringLiteral("Fretes em andamento"), QStringLiteral("Fretes disponíveis"),
                            QStringLiteral("Fretes finalizados")};
    for (int i = 0; i < 3; ++i) {
        // Links, so the keyboard reaches them too.
        _tabs[i] = new design::LinkText(names[i], [this, i] {
            // Only asks the controller to change page; without a controller the tab does nothing.
            if (_deps.freights) _deps.freights->changeFreightCurrentPage(i);
        }, this);
        tabs->addWidget(_tabs[i], 0, Qt::AlignBottom);
    }
    tabs->addStretch(1);
    layout->addLayout(tabs);
    layout->addSpacing(16);

    _view = new FreightPagesView(_deps, this);
    layout->addWidget(_view, 1);

    if (_deps.freights) connect(_deps.freights.get(), &FreightController::pagesChanged, this, &FreightsPage::refresh);
    refresh();
}

// Main page 0 highlights "Meus Fretes" and 1 highlights "Cadastrar Frete". The selected list tab
// is larger, bolder and underlined.
void FreightsPage::refresh() {
    const int main = _deps.freights ? _deps.freights->mainCurrentPage() : 0;
    const int list = _deps.freights ? _deps.freights->freightsCurrentPage() : 0;
    _myFreights->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(main == 0 ? kSelected : kIdle)));
    _newFreight->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(main == 1 ? kSelected : kIdle)));
    for (int i = 0; i < 3; ++i) {
        const bool selected = i == list;
        QFont font = design::fonts::font(selected ? 17 : 16, selected ? 600 : 500);
        font.setUnderline(selected);
        _tabs[i]->setFont(font);
        _tabs[i]->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(selected ? kSelected : kIdle)));
    }
}

// The main page is 1 while the new-freight dialog is open and returns to 0 when it closes. The
// callback holds its own copy of the controller and does not touch this page.
void FreightsPage::openNewFreight() {
    const std::shared_ptr<FreightController> freights = _deps.freights;
    if (freights) freights->changeFreightMainCurrentPage(1);
    NewFreightDialog::open(this, core::FreightModel::create(), false, [freights] {
        if (freights) freights->changeFreightMainCurrentPage(0);
    }, _deps);
}

