#pragma once

#include "app/utils/guarded_action.h"
#include "core/cte/fiscal_sending.h"
#include "core/models/apps/driver_model.h"
#include "design_system/look/icons.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "platform/firestore/references.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <exception>
#include <optional>

class FiredartRefs;
class HomeController;
class FreightController;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Pieces shared by the CT-e and MDF-e issuing dialogs: their message dialogs,
// the vertical stepper, the default browser and the certificate file picker.
namespace fiscal_dialogs {

struct Dependencies {
    std::shared_ptr<HomeController> home;
    std::shared_ptr<FreightController> freights;
    // The references the numbering writes through; the program's client when empty.
    std::function<FiredartRefs()> refs;
};
FiredartRefs refsOf(const Dependencies &deps);

// The freight's own driver, read for the dialog alone (the workspace's current
// driver may be another freight's). Throws with the user's text when the
// record is missing, broken or not that driver's.
QCoro::Task<core::DriverModel> loadFreightDriver(Dependencies deps, QString driverId);
inline const QString kDriverNotLoaded = QStringLiteral("Não foi possível carregar o motorista do frete.");

// The step icon the progress card shows for its fiscal documents.
design::Glyph documentScannerIcon();

// What the dialogs say when a sending got no usable answer: the document may
// have been issued, and its number is kept for the next sending.
QString mayHaveBeenIssuedText(const QString &document, bool feminine, qint64 number,
                              const core::fiscal::SendingOutcome &outcome);

// The dialogs that report a fiscal call: a white panel with the text and,
// when okLabel is given, one button that runs onOk and closes it. A tap
// outside closes one without a button.
struct MessageDialog {
    QString text;
    bool boldCentred = false;
    bool withOk = false;
    std::function<void()> onOk;
};
design::LayerHandle showMessage(QWidget *context, MessageDialog dialog);

// A layer whose closing can be awaited: open it with openWatched, then
// co_await untilClosed(watch).
class LayerWatch : public QObject {
    Q_OBJECT
public:
    bool isClosed() const { return m_closed; }
    void markClosed() {
        m_closed = true;
        Q_EMIT closed();
    }
Q_SIGNALS:
    void closed();

private:
    bool m_closed = false;
};
struct WatchedLayer {
    design::LayerHandle handle;
    std::shared_ptr<LayerWatch> watch;
};
WatchedLayer openWatched(QWidget *context, QWidget *content, bool dismissible);
QCoro::Task<void> untilClosed(std::shared_ptr<LayerWatch> watch);

// The default browser, opened through the application's URL opener. Only
// http and https addresses are opened: the link comes from an outside service.
bool openLink(const QString &link);
// Opens the printable document's link; throws with the user's text when
// there is none or it cannot be opened.
void openPrintLink(const std::optional<QString> &printLink);

// The open-file dialog for one PFX file (the installed picker, or the
// toolkit's file dialog).
std::optional<QString> pickPfx();

// One step of a vertical stepper: its circle with an icon, its title and,
// while open, its content.
struct StepSpec {
    QString title;
    design::Glyph icon;
};

// A vertical stepper 400 by 400: the steps' headers one under the other, the
// open step's content and the "próximo" / "voltar" buttons under it.
class VerticalStepper : public QWidget {
    Q_OBJECT
public:
    VerticalStepper(QList<StepSpec> steps, QWidget *parent = nullptr);

    int currentStep() const { return m_current; }
    void setCurrentStep(int step);
    // The open step's content, rebuilt by the owner on every change.
    void setContent(int step, QWidget *content);
    int stepCount() const { return int(m_steps.size()); }
    design::Glyph stepIcon(int step) const { return m_steps.value(step).icon; }

Q_SIGNALS:
    void stepTapped(int step);
    void currentStepChanged(int step);
    void nextPressed();
    void backPressed();

private:
    void rebuild();

    QList<StepSpec> m_steps;
    QList<QPointer<QWidget>> m_contents;
    int m_current = 0;
    QVBoxLayout *m_column = nullptr;
};

// A caption with a line edit under it, added to into: the dialogs' fields.
QLineEdit *labelledField(const QString &label, QVBoxLayout *into, QWidget *parent);

// The spinner that stands for a dialog's action while the freight busy flag is on.
QWidget *busySpinner(QWidget *parent);
// The action under a dialog's fields: its button, or the spinner while the
// freight busy flag is on, following the flag for as long as it lives.
QWidget *busyAction(QWidget *parent, std::shared_ptr<FreightController> freights, design::StandardButton::Inputs button,
                    const QString &objectName);

// The freight busy flag on for as long as this lives (when it was off): the
// dialogs' actions show spinners meanwhile, and their buttons come back also
// when the dialog closed first.
class FreightsBusy {
public:
    explicit FreightsBusy(std::shared_ptr<FreightController> freights);
    ~FreightsBusy();
    FreightsBusy(const FreightsBusy &) = delete;
    FreightsBusy &operator=(const FreightsBusy &) = delete;

private:
    std::shared_ptr<FreightController> m_freights;
    bool m_set = false;
};

// The options of a dialog's action (see app::guardedAction): its failure is
// logged under name and shown in a message dialog with an OK button, over
// `over` while it is there (over the owner otherwise), as failurePrefix
// followed by failureText() below.
app::ActionOptions fiscalAction(const char *name, QWidget *owner, QString failurePrefix, QWidget *over = nullptr);

// "Download aqui" of both dialogs, the busy flag on meanwhile: link() gets the
// printable copy's address and open() opens it. A failure of either shows
// "Erro ao fazer download do <document>: ..." over the dialog.
struct PrintableDownload {
    QString document; // "CT-e", "MDF-e"
    // Names the action in the debug console.
    const char *action = "downloading a fiscal document";
    std::function<QCoro::Task<QString>()> link;
    std::function<void(const QString &)> open;
};
QCoro::Task<void> downloadPrintable(QWidget *dialog, std::shared_ptr<FreightController> freights, PrintableDownload download);

// The text of a failure for the dialogs: the service's reply when it sent one,
// on one line and never as raw JSON.
QString failureText(const std::exception &error);
// The same, passed through redaction, for the debug console.
void logFailure(const QString &what, const std::exception &error);

// The frame of both issuing dialogs.
QWidget *dialogFrame(QWidget *inside, QWidget *parent);

} // namespace fiscal_dialogs
