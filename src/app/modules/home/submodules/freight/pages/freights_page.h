#pragma once

#include "app/modules/home/submodules/freight/pages/freight_list_pages.h"

#include <QMap>
#include <QWidget>
#include <array>
#include <memory>

class FreightController;
class QLabel;

// The three freight lists side by side, moved only by the tabs: the view
// follows FreightController's page controller, builds a list when it comes
// into view (so it reads again) and drops it once it has left.
class FreightPagesView : public QWidget {
    Q_OBJECT
public:
    FreightPagesView(const Workspace &workspace, QWidget *parent = nullptr);

    // The list built for a page (nullptr when it is out of view).
    FreightListPage *page(int index) const { return _pages.value(index); }
    QList<int> builtPages() const { return _pages.keys(); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void follow(double position);
    FreightListPage *build(int index);

    Workspace _deps;
    QMap<int, QPointer<FreightListPage>> _pages;
    double _position = 0;
};

// Section 1 of the workspace: the company's freights in progress, available
// and finished, and the entry to publish a new one.
class FreightsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSelected = 0xFFFFB23F;
    static constexpr QRgb kIdle = 0xFFBCC0C5;

    explicit FreightsPage(const Workspace &workspace, QWidget *parent = nullptr);

    QLabel *myFreightsHeading() const { return _myFreights; }
    QLabel *newFreightHeading() const { return _newFreight; }
    // "Fretes em andamento", "Fretes disponíveis", "Fretes finalizados".
    QLabel *tab(int index) const { return _tabs[index]; }
    FreightPagesView *pagesView() const { return _view; }

    // "Cadastrar Frete": the new-freight dialog, with the heading lit while it is open.
    void openNewFreight();

private:
    void refresh();

    Workspace _deps;
    QLabel *_myFreights = nullptr;
    QLabel *_newFreight = nullptr;
    std::array<QLabel *, 3> _tabs{};
    FreightPagesView *_view = nullptr;
};
