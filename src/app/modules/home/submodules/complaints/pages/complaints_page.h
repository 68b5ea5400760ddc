#pragma once

#include "app/modules/home/workspace.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace complaints {
class ReadView;
}
namespace design {
class SimpleIconButton;
template <class T>
class WindowedRows;
}

// Section 4 of the workspace: the company's complaints, newest first, each
// opening the viewer, and the button that starts a new complaint. It reads
// again whenever the workspace asks for a rebuild or the company changes.
class ComplaintsPage : public QWidget {
    Q_OBJECT
public:
    explicit ComplaintsPage(const Workspace &workspace, QWidget *parent = nullptr);
    ~ComplaintsPage() override;

    // Newest "aberto_em" first.
    static QList<core::ComplaintModel> sortedNewestFirst(QList<core::ComplaintModel> complaints);

    complaints::ReadView *view() const { return _view; }
    design::SimpleIconButton *newComplaintButton() const { return _newButton; }
    const QList<core::ComplaintModel> &shown() const { return _sorted; }

    QCoro::Task<void> reload();
    QCoro::Task<void> openComplaint();
    // The chat with the driver, from the viewer.
    QCoro::Task<void> chatWith(core::DriverModel driver);

private:
    Workspace _workspace;
    complaints::ReadView *_view = nullptr;
    design::SimpleIconButton *_newButton = nullptr;
    QList<core::ComplaintModel> _sorted;
    // The list's cards: those in view and a margin, kept by complaint id.
    std::unique_ptr<design::WindowedRows<core::ComplaintModel>> _rows;

    QString _companyId;
    int _generation = 0;
};

