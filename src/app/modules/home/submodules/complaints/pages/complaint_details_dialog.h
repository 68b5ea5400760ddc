#pragma once

#include "app/modules/home/workspace.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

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
    // The chat with the driver of the page shown.
    using ChatWith = std::function<QCoro::Task<void>(core::DriverModel)>;

    struct Inputs {
        QList<core::ComplaintModel> complaints;
        // A driver already read; each page shows its own complaint's driver,
        // read when the page is first shown (this one is not read again).
        core::DriverModel driver = core::DriverModel::create();
        ChatWith onChat{};
        // Shown on the pages whose complaint has a driver.
        bool showChatButton = false;
        // After a delete or a resolve has been written.
        std::function<void()> onChanged{};
    };

    static constexpr int kWidth = 600;
    static constexpr int kHeight = 510;

    ComplaintDetailsDialog(Inputs inputs, const Workspace &workspace, QWidget *parent = nullptr);

    static design::LayerHandle open(const QWidget *context, Inputs inputs, const Workspace &workspace,
                                    std::function<void()> onClosed = {});

    int currentIndex() const { return _index; }
    int count() const { return static_cast<int>(_in.complaints.size()); }
    const core::ComplaintModel &currentComplaint() const { return _in.complaints.at(_index); }
    // What the page shown says, line by line ("Reclamação 1 de 2", "Aberta por: ...", ...).
    QStringList shownLines() const;
    QColor shownStatusColor() const;
    bool actionsShown() const;
    // "Excluir" is offered only on the complaints the company opened.
    bool deleteShown() const;
    // The driver the page shown names (the complaint's own until its record is read).
    core::DriverModel shownDriver() const { return driverOf(currentComplaint()); }
    bool chatShown() const;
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
    // The parts of a page that name its driver.
    struct DriverParts {
        QLabel *openedBy = nullptr;
        QLabel *name = nullptr;
        QWidget *pictureSlot = nullptr;
        QWidget *chatButton = nullptr;
    };

    QWidget *buildPage(const core::ComplaintModel &complaint, int i);
    void showPage(int index);
    void closeViewer();
    core::DriverModel driverOf(const core::ComplaintModel &complaint) const;
    QStringList linesOf(int i) const;
    void showDriverOn(int i);
    QCoro::Task<void> readDriverOf(int i);

    Inputs _in;
    Workspace _workspace;
    int _index = 0;
    QStackedWidget *_pages = nullptr;
    QList<DriverParts> _driverParts;
    // Drivers read so far, by id; an id being read maps to nothing yet.
    QHash<QString, std::optional<core::DriverModel>> _drivers;
    design::SimpleIconButton *_backArrow = nullptr;
    design::SimpleIconButton *_forwardArrow = nullptr;
    QList<QWidget *> _actions;
};
