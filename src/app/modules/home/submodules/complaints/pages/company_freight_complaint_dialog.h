#pragma once

#include "app/modules/home/workspace.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/freight_model.h"
#include "design_system/overlay/overlay_host.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

namespace complaints {
class ReadView;
}

// The first step of a new complaint: one of the company's freights that has
// no open complaint. Picking one closes this dialog and opens the form.
class CompanyFreightComplaintDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentSize = 500;

    // onCreated runs after the form opened from here has stored a complaint.
    explicit CompanyFreightComplaintDialog(const Workspace &workspace, std::function<void()> onCreated = {},
                                           QWidget *parent = nullptr);
    ~CompanyFreightComplaintDialog() override;

    static CompanyFreightComplaintDialog *open(const QWidget *context, const Workspace &workspace,
                                               std::function<void()> onCreated = {});

    // The freights that can get a new complaint: those without an open one, in list order.
    static QList<core::FreightModel> freightsWithoutOpenComplaint(QList<core::FreightModel> freights,
                                                                  const QList<core::ComplaintModel> &complaints);

    complaints::ReadView *view() const { return _view; }
    QList<core::FreightModel> offered() const { return _offered; }
    // Reads the complaints and the freights again.
    QCoro::Task<void> reload();
    void pick(const core::FreightModel &freight);

    // The list's square and the title above it.
    QSize sizeHint() const override { return {kContentSize + 40, kContentSize + 84}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The freights of the company without an open complaint, as cards.
    void showFreights(const QList<core::FreightModel> &freights, const QList<core::ComplaintModel> &complaints);
    void companyMaybeChanged();
    void showNone(const QString &message);

    Workspace _workspace;
    std::function<void()> _onCreated;
    complaints::ReadView *_view = nullptr;
    QString _companyId;
    int _generation = 0;
    QList<core::FreightModel> _offered;
};
