#pragma once

#include "app/modules/home/workspace.h"

#include "app/modules/home/submodules/freight/dialogs/progress_card_rules.h"
#include "app/utils/guarded_action.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/freight_status_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class FreightController;
class HomeController;
class QLabel;
class QStackedLayout;
class QHBoxLayout;
class QBoxLayout;
class QVBoxLayout;
class RatingDialog;

namespace design {
class ElidedLabel;
}

// One step of the freight-details timeline: its title and icon in the
// step's state colour, its body text and the entries through which the
// company moves the freight on. The card keeps its state across snapshots
// of the status history; while HomeController::canRebuild is true it shows
// only a spinner.
class ShipmentProgressCardDesktop : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        core::FreightStatusModel status;
        core::FreightModel freight;
        bool showConnector = true;
        qreal height = 180;
        StatusType type = StatusType::published;
        // The present moment (the local time when not set).
        std::function<QDateTime()> now{};
    };
    ShipmentProgressCardDesktop(Inputs inputs, const Workspace &workspace, QWidget *parent = nullptr);
    ~ShipmentProgressCardDesktop() override;

    // A new snapshot of the status history: the card is built again.
    void setStatus(const core::FreightStatusModel &status);

    StatusType type() const { return _in.type; }
    const core::FreightStatusModel &status() const { return _in.status; }

    // What the card shows, for the screen's tests.
    QString titleText() const { return _title.text; }
    QRgb titleColor() const { return _title.color; }
    QString bodyText() const { return _body.text; }
    QList<progress_cards::Entry> entries() const { return _body.entries; }
    QWidget *entryWidget(progress_cards::Entry entry) const { return _entryWidgets.value(entry); }
    RatingDialog *ratingForm() const { return _rating; }
    bool showsSpinner() const;
    bool deliveryActionsVisible() const { return _deliveryActionsVisible; }
    bool ratingVisible() const { return _ratingVisible; }
    QString ratingVisibilityKey() const { return _ratingVisibilityKey; }
    QString cteKey() const { return _cteKey; }
    const QList<core::ComplaintModel> &openComplaints() const { return _openComplaints; }

    // What a press on the entry does (it must be offered).
    void trigger(progress_cards::Entry entry);

Q_SIGNALS:
    // An entry's flow ran to its end.
    void entryFinished(progress_cards::Entry entry);
    void rebuilt();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void watchRebuild();
    void rebuild(bool lookUpComplaints);
    void render();
    void arrangeBody();
    QWidget *makeEntry(progress_cards::Entry entry);
    QWidget *iconEntry(progress_cards::Entry entry, const QString &tooltip, QRgb color, design::Glyph icon);
    QWidget *fiscalEntry(progress_cards::Entry entry, const QString &text, const QString &tooltip);
    QDateTime now() const;
    QCoro::Task<bool> onRate(double rating, QString message);
    // An entry's action that reports entryFinished however it ends.
    app::ActionOptions entryAction(const char *name, progress_cards::Entry entry);

    QCoro::Task<void> lookUpOpenComplaints();
    QCoro::Task<void> deleteFreight();
    QCoro::Task<void> showDriverDetails();
    QCoro::Task<void> notifyDriver();
    QCoro::Task<void> confirmPickup();
    QCoro::Task<void> startDelivery();
    QCoro::Task<void> viewReceipt();
    QCoro::Task<void> viewComplaints();
    QCoro::Task<void> confirmDelivery();
    void issueCte();
    void issueMdfe();
    void payWithPix();
    void createComplaint();

    Inputs _in;
    Workspace _c;
    QList<core::ComplaintModel> _openComplaints;
    bool _deliveryActionsVisible = false;
    bool _ratingVisible = true;
    // The rating's id, chosen at its first send and kept until it is stored.
    QString _ratingId;
    QString _ratingVisibilityKey;
    QString _cteKey;
    int _lookupGeneration = 0;

    progress_cards::CardTitle _title;
    progress_cards::CardBody _body;

    QStackedLayout *_stack = nullptr;
    QWidget *_content = nullptr;
    QWidget *_spinner = nullptr;
    QLabel *_icon = nullptr;
    design::ElidedLabel *_titleLabel = nullptr;
    QWidget *_bodyArea = nullptr;
    QLabel *_bodyText = nullptr;
    QWidget *_entryRow = nullptr;
    QBoxLayout *_bodyLayout = nullptr;
    RatingDialog *_rating = nullptr;
    QMap<progress_cards::Entry, QWidget *> _entryWidgets;
    // The entry control that held the keyboard when its row was hidden or
    // replaced: the new row gives the focus to the same entry's control,
    // unless the user moved it on meanwhile (from movedTo).
    struct HeldFocus {
        progress_cards::Entry entry;
        int control = 0;
        Qt::FocusReason reason = Qt::OtherFocusReason;
        QPointer<QWidget> movedTo;
    };
    std::optional<HeldFocus> _heldFocus;
    void holdFocus();
    void hideContentForRebuild();
    void restoreFocus();
};

// Opens the chat with the driver the workspace's way, behind the loading
// dialog "Carregando mensagens...". Nothing opens when context is gone.
QCoro::Task<void> openChatWithDriver(QPointer<QWidget> context, std::shared_ptr<Navigator> navigator,
                                     core::DriverModel driver);
