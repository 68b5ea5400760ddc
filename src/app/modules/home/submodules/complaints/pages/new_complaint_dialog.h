#pragma once

#include "app/modules/home/workspace.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/freight_model.h"
#include "design_system/overlay/overlay_host.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <functional>

namespace design {
class FocusHandle;
class IconDropdownButtonMobile;
class StandardButton;
class TextController;
} // namespace design

// The form in which the company opens a complaint about one of its freights:
// the freight, a reason and a description. A second open complaint of the
// same reason on the same freight is refused and the open ones are shown.
class NewComplaintDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 670;
    static constexpr int kDescriptionLimit = 200;

    // onCreated runs once the store has finished, whether or not it succeeded
    // (the caller closes the saving indicator there).
    NewComplaintDialog(core::FreightModel freight, std::function<void()> onCreated, const Workspace &workspace,
                       QWidget *parent = nullptr);

    static NewComplaintDialog *open(const QWidget *context, core::FreightModel freight, std::function<void()> onCreated,
                                    const Workspace &workspace,
                                    std::function<void()> onClosed = {});

    // The complaint the form stores for freight, with the company and the reason given.
    static core::ComplaintModel complaintFor(const core::FreightModel &freight, const core::CompanyModel &company,
                                             const QString &reason, const QString &description, const QDateTime &now);

    QString reason() const { return _reason; }
    void setReason(const QString &reason) { _reason = reason; }
    design::TextController *description() const { return _description; }
    design::IconDropdownButtonMobile *reasonDropdown() const { return _dropdown; }
    // The saving indicator while the store runs.
    design::LayerHandle savingIndicator() const { return _saving; }

    QCoro::Task<void> create();

    QSize sizeHint() const override { return {kWidth + 40, kHeight + 32}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    core::FreightModel _freight;
    std::function<void()> _onCreated;
    Workspace _workspace;
    QString _reason = QStringLiteral("Atraso");
    design::TextController *_description = nullptr;
    design::FocusHandle *_descriptionFocus = nullptr;
    design::IconDropdownButtonMobile *_dropdown = nullptr;
    design::LayerHandle _saving;
    // The complaint a failed press left: pressed again with the same reason
    // and text, it is the same complaint, under the same id.
    std::optional<core::ComplaintModel> _pending;
};
