#pragma once

#include "app/modules/home/submodules/complaints/pages/complaint_screens.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace design {
class StandardButton;
class SimpleIconButton;
} // namespace design

// The complaint viewer: one complaint per page, with wrap-around at both
// ends; who opened it, its status, reason, opening time, the driver and the
// description; "Excluir" and "Resolver" while it is open; its protocol opens
// the freight. It keeps the list it was given: deleting or resolving closes it.
class ComplaintDetailsDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<core::ComplaintModel> complaints;
        core::DriverModel driver = core::DriverModel::create();
        design::AsyncCallback onChat{};
        bool showChatButton = false;
    };

    static constexpr int kWidth = 600;
    static constexpr int kHeight = 510;

    ComplaintDetailsDialog(Inputs inputs, ComplaintScreens screens, QWidget *parent = nullptr);

    static design::LayerHandle open(const QWidget *context, Inputs inputs, ComplaintScreens screens = ComplaintScreens::fromContainer(),
                                    std::function<void()> onClosed = {});

    int currentIndex() const { return _index; }
    int count() const { return static_cast<int>(_in.complaints.size()); }
    const core::ComplaintModel &currentComplaint() const { return _in.complaints.at(_index); }
    // What the page shown says, line by line ("Reclamação 1 de 2", "Aberta por: ...", ...).
    QStringList shownLines() const;
    QColor shownStatusColor() const;
    bool actionsShown() const;
    bool arrowsShown() const { return count() >= 2; }

    void forward();
    void back();
    void askToDelete();
    QCoro::Task<void> resolve();
    QCoro::Task<void> openFreight();
    QCoro::Task<void> chat();

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildPage(const core::ComplaintModel &complaint, int i);
    void showPage(int index);
    void closeViewer();

    Inputs _in;
    ComplaintScreens _screens;
    int _index = 0;
    bool _busy = false;
    QStackedWidget *_pages = nullptr;
    QList<QStringList> _lines;
    design::SimpleIconButton *_backArrow = nullptr;
    design::SimpleIconButton *_forwardArrow = nullptr;
    QList<QWidget *> _actions;
};
