#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"

#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/sign_up/pages/sign_up_desktop.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "design_system/widgets/shared/painted_button.h"
#include "design_system/overlay/overlay_host.h"
#include "app/modules/home/submodules/freight/dialogs/progress_card_rules.h"
#include "core/cte/fiscal_reply.h"
#include "core/cte/fiscal_service.h"
#include "core/database/references.h"
#include "platform/desktop/file_picker.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

namespace fiscal_dialogs {

using namespace design;

namespace {

// Paints its own white; what it holds stays clear of the page's backgrounds.
class WhitePanel : public QWidget {
public:
    explicit WhitePanel(QWidget *parent = nullptr) : QWidget(parent) {
        setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), 12, 12);
    }
};

// The toolkit's open-file dialog, filtered to one extension.
class FileDialogPicker : public platform::desktop::FilePicker {
public:
    std::optional<QString> pickFile(const QString &extension) override {
        const QString filter = QStringLiteral("*.%1 (*.%1)").arg(extension);
        const QString path =
            QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Selecionar certificado"), {}, filter);
        if (path.isEmpty()) return std::nullopt;
        return path;
    }
};

QPixmap stepCircle(const Glyph &icon, bool active) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(30, 30) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(active ? palette::color(palette::primaryBlue) : palette::color(palette::idleIconGrey));
    p.drawEllipse(QRectF(1, 1, 28, 28));
    paintGlyph(p, QRectF(1, 1, 28, 28), icon, Qt::white, 16);
    return pm;
}

} // namespace

QWidget *dialogFrame(QWidget *inside, QWidget *parent) {
    auto *panel = new WhitePanel(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(inside);
    return panel;
}

LayerHandle showMessage(QWidget *context, MessageDialog dialog) {
    auto *panel = new WhitePanel;
    panel->setObjectName(QStringLiteral("fiscalMessageDialog"));
    panel->setFixedWidth(460);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(18);
    // The service's replies hold long runs without blanks: they may break after a comma.
    QString shown = dialog.text;
    shown.replace(u',', QStringLiteral(",\u200B"));
    auto *text = new design::TextLabel(shown, panel);
    text->setObjectName(QStringLiteral("fiscalMessageText"));
    text->setProperty("message", dialog.text);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(fonts::font(13, dialog.boldCentred ? 700 : 400));
    text->setStyleSheet(QStringLiteral("color: #131313;"));
    if (dialog.boldCentred) text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto *host = OverlayHost::of(context);
    if (dialog.withOk) {
        auto onOk = std::move(dialog.onOk);
        auto *ok = new StandardButton({.label = QStringLiteral("OK"), .height = 36, .width = 100,
                                       .onPressed = [panel, onOk] {
                                           if (onOk) onOk();
                                           LayerHandle::containing(panel).close();
                                       }},
                                      panel);
        ok->setObjectName(QStringLiteral("fiscalMessageOk"));
        layout->addWidget(ok, 0, Qt::AlignRight);
    }
    panel->adjustSize();
    return host->open(panel, {.dismissible = true});
}

WatchedLayer openWatched(QWidget *context, QWidget *content, bool dismissible) {
    auto watch = std::make_shared<LayerWatch>();
    std::weak_ptr<LayerWatch> weak = watch;
    LayerHandle handle = OverlayHost::of(context)->open(content, {.dismissible = dismissible, .onClosed = [weak] {
                                                                      if (auto w = weak.lock()) w->markClosed();
                                                                  }});
    return {handle, watch};
}

QCoro::Task<void> untilClosed(std::shared_ptr<LayerWatch> watch) {
    if (!watch || watch->isClosed()) co_return;
    co_await qCoro(watch.get(), &LayerWatch::closed);
}

FiredartRefs refsOf(const Dependencies &deps) { return deps.refs ? deps.refs() : FiredartRefs(); }

QCoro::Task<core::DriverModel> loadFreightDriver(Dependencies deps, QString driverId) {
    const FiredartRefs refs = refsOf(deps);
    std::optional<core::DriverModel> driver;
    try {
        if (!driverId.isEmpty()) driver = core::DriverModel::fromDocument(co_await refs.driversRef.document(driverId).get());
    } catch (const std::exception &e) {
        qDebug().noquote() << "fiscal: the freight's driver could not be read:" << platform::redactText(QString::fromUtf8(e.what()));
    }
    if (!driver || driver->id.isEmpty() || driver->id != driverId)
        throw platform::PlatformError(platform::ErrorKind::NotFound, kDriverNotLoaded);
    co_return *driver;
}

design::Glyph documentScannerIcon() { return progress_cards::icons::documentScanner; }

QString mayHaveBeenIssuedText(const QString &document, bool feminine, qint64 number,
                              const core::fiscal::SendingOutcome &outcome) {
    QString text = QStringLiteral("Não foi possível confirmar o envio %1 %2 nº %3: %4.")
                       .arg(feminine ? QStringLiteral("da") : QStringLiteral("do"), document)
                       .arg(number)
                       .arg(outcome.why);
    if (!outcome.reply.isEmpty()) text += QStringLiteral(" Resposta do serviço: ") + core::fiscal::serviceText(outcome.reply) + u'.';
    text += feminine ? QStringLiteral("\nA %1 pode ter sido emitida. O número %2 foi mantido: envie de novo para confirmar; "
                                      "o mesmo número será usado e nenhuma segunda %1 será emitida.")
                           .arg(document)
                           .arg(number)
                     : QStringLiteral("\nO %1 pode ter sido emitido. O número %2 foi mantido: envie de novo para confirmar; "
                                      "o mesmo número será usado e nenhum segundo %1 será emitido.")
                           .arg(document)
                           .arg(number);
    return text;
}

QString failureText(const std::exception &error) {
    if (const auto *fiscal = dynamic_cast<const core::fiscal::FiscalServiceError *>(&error)) {
        // A gateway's page is never shown: its status and what it means are.
        if (fiscal->hasReply() && core::fiscal::isForeignBody(fiscal->replyText()) && !fiscal->replyText().trimmed().startsWith(u'{'))
            return core::fiscal::unreadableAnswerText(fiscal->httpStatus());
        if (fiscal->hasReply() && !fiscal->reply().isEmpty()) return core::fiscal::serviceText(fiscal->replyText());
        return fiscal->message();
    }
    if (const auto *platformError = dynamic_cast<const platform::PlatformError *>(&error)) return platformError->message();
    return QString::fromUtf8(error.what());
}

void logFailure(const QString &what, const std::exception &error) {
    qDebug().noquote() << what << platform::redactText(failureText(error));
}

bool openLink(const QString &link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) return false;
    return sign_up_desktop::urlOpener()(url);
}

void openPrintLink(const std::optional<QString> &printLink) {
    const QString link = printLink.value_or(QString());
    if (link.trimmed().isEmpty()) throw std::runtime_error("nenhum link de download recebido.");
    if (!openLink(link)) throw std::runtime_error(("Não foi possível pegar a URL de Download. " + link).toStdString());
}

QLineEdit *labelledField(const QString &label, QVBoxLayout *into, QWidget *parent) {
    auto *caption = new design::TextLabel(label, parent);
    caption->setFont(fonts::font(12, 500));
    caption->setStyleSheet(QStringLiteral("color: #444444;"));
    into->addWidget(caption);
    auto *edit = new QLineEdit(parent);
    edit->setFixedHeight(44);
    edit->setFont(fonts::font(14));
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #C7C7CC; border-radius: 10px; padding: 0 12px;"
                                       " background: white; color: #131313; lineedit-password-character: 8226; }"
                                       "QLineEdit:focus { border: 2px solid #263A96; }"));
    into->addWidget(edit);
    return edit;
}

QWidget *busySpinner(QWidget *parent) {
    auto *spinner = new LoadingWidget(30, palette::color(palette::primaryBlue), parent);
    spinner->setObjectName(QStringLiteral("fiscalBusySpinner"));
    return spinner;
}

QWidget *busyAction(QWidget *parent, std::shared_ptr<FreightController> freights, StandardButton::Inputs button,
                    const QString &objectName) {
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Not owned: the connection below ends with the holder.
    QPointer<FreightController> flag(freights.get());
    auto rebuild = [holder, layout, flag, button, objectName] {
        QList<QWidget *> before;
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget()) before << w;
            delete item;
        }
        QWidget *action = nullptr;
        if (flag && flag->isLoading()) {
            action = busySpinner(holder);
        } else {
            action = new StandardButton(button, holder);
            action->setObjectName(objectName);
        }
        layout->addWidget(action, 0, Qt::AlignLeft);
        action->show();
        // The button and the spinner in its place are one control to the
        // keyboard: the focus, and a dialog's way back, follow the swap.
        for (QWidget *w : before) {
            design::OverlayHost::handOver(w, action);
            w->hide();
            w->deleteLater();
        }
    };
    rebuild();
    if (freights) QObject::connect(freights.get(), &FreightController::loadingChanged, holder, rebuild);
    return holder;
}

FreightsBusy::FreightsBusy(std::shared_ptr<FreightController> freights) : m_freights(std::move(freights)) {
    if (!m_freights || m_freights->isLoading()) return;
    m_freights->changeLoadingState();
    m_set = true;
}

FreightsBusy::~FreightsBusy() {
    if (m_set && m_freights->isLoading()) m_freights->changeLoadingState();
}

app::ActionOptions fiscalAction(const char *name, QWidget *owner, QString failurePrefix, QWidget *over) {
    QPointer<QWidget> ownerPtr(owner), overPtr(over);
    return {.name = name,
            .failurePrefix = std::move(failurePrefix),
            .describe = [](const std::exception &e) { return failureText(e); },
            .showFailure = [ownerPtr, overPtr](const QString &text) {
                if (QWidget *target = overPtr ? overPtr.data() : ownerPtr.data())
                    showMessage(target, {.text = text, .withOk = true});
            }};
}

QCoro::Task<void> downloadPrintable(QWidget *dialog, std::shared_ptr<FreightController> freights, PrintableDownload download) {
    const QString document = download.document;
    app::ActionOptions options = fiscalAction(download.action, dialog, {});
    options.describe = [document](const std::exception &e) {
        return QStringLiteral("Erro ao fazer download do %1: ").arg(document) + failureText(e) +
               QStringLiteral(" Download não está mais disponível. Após a emissão, faça o download imediato.");
    };
    QPointer<QWidget> over(dialog);
    options.showFailure = [over](const QString &text) {
        if (over) showMessage(over, {.text = text});
    };
    auto action = app::guardedAction(dialog, std::move(options),
                                     [freights, download](app::ActionRun &run) -> QCoro::Task<void> {
                                         FreightsBusy busy(freights);
                                         const QString link = co_await run(download.link());
                                         download.open(link);
                                     });
    co_await std::move(action);
}

std::optional<QString> pickPfx() {
    std::shared_ptr<platform::desktop::FilePicker> picker = platform::desktop::FilePicker::current();
    if (!picker) picker = std::make_shared<FileDialogPicker>();
    return picker->pickFile(QStringLiteral("pfx"));
}

// --- VerticalStepper ------------------------------------------------------

namespace {

// A step's title with its numbered circle: a button with the design
// system's hover light and focus ring.
class StepHeader : public PaintedButton {
public:
    StepHeader(const QString &title, QPixmap circle, bool open, QWidget *parent)
        : PaintedButton(parent), m_circle(std::move(circle)), m_open(open) {
        setText(title);
        setFont(fonts::font(14, open ? 600 : 400));
        setFixedHeight(38);
    }
    QSize sizeHint() const override {
        return {kTextLeft + QFontMetrics(font()).horizontalAdvance(text()) + 10, 38};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect inner(0, 0, sizeHint().width(), height());
        p.drawPixmap(QRect(2, (height() - 30) / 2, 30, 30), m_circle);
        p.setFont(font());
        p.setPen(QColor(m_open ? 0xFF131313 : 0xFF7F7F81));
        p.drawText(inner.adjusted(kTextLeft, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        paintInteraction(p, QRectF(inner), 8, Qt::transparent);
    }

private:
    static constexpr int kTextLeft = 40;
    QPixmap m_circle;
    bool m_open;
};

} // namespace

VerticalStepper::VerticalStepper(QList<StepSpec> steps, QWidget *parent) : QWidget(parent), m_steps(std::move(steps)) {
    setObjectName(QStringLiteral("verticalStepper"));
    setFixedSize(400, 400);
    m_contents.resize(m_steps.size());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    rebuild();
}

void VerticalStepper::setCurrentStep(int step) {
    if (step < 0 || step >= m_steps.size() || step == m_current) return;
    m_current = step;
    rebuild();
    Q_EMIT currentStepChanged(step);
}

void VerticalStepper::setContent(int step, QWidget *content) {
    if (step < 0 || step >= m_steps.size()) return;
    // Hidden at once: a widget waiting for its deletion must not show through.
    if (m_contents[step]) {
        m_contents[step]->hide();
        m_contents[step]->deleteLater();
    }
    m_contents[step] = content;
    rebuild();
}

void VerticalStepper::rebuild() {
    // The keyboard stays in the stepper: the rebuilt step takes the focus
    // the old header or button had, on its first field or else its header.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    // The contents outlive the step bodies that held them.
    for (const auto &c : m_contents) {
        if (!c) continue;
        c->hide();
        c->setParent(this);
    }
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < m_steps.size(); ++i) {
        const bool open = i == m_current;
        auto *header = new StepHeader(m_steps[i].title, stepCircle(m_steps[i].icon, open), open, this);
        header->setObjectName(QStringLiteral("stepHeader%1").arg(i));
        connect(header, &QAbstractButton::clicked, this, [this, i] {
            Q_EMIT stepTapped(i);
            setCurrentStep(i);
        });
        m_column->addWidget(header);
        header->show();
        if (!open) continue;
        auto *body = new QWidget(this);
        body->setObjectName(QStringLiteral("stepBody"));
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(44, 6, 0, 6);
        bodyLayout->setSpacing(14);
        if (QWidget *content = m_contents[i]) {
            content->setParent(body);
            bodyLayout->addWidget(content, 0, Qt::AlignLeft);
            content->show();
        }
        auto *controls = new QHBoxLayout;
        controls->setSpacing(12);
        auto *next = new StandardButton({.label = QStringLiteral("próximo"), .height = 36, .width = 110,
                                         .fillColor = palette::color(palette::successGreen),
                                         .onPressed = [this] { Q_EMIT nextPressed(); }},
                                        body);
        next->setObjectName(QStringLiteral("stepNext"));
        auto *back = new StandardButton({.label = QStringLiteral("voltar"), .height = 36, .width = 110,
                                         .fillColor = palette::color(palette::errorRed),
                                         .onPressed = [this] { Q_EMIT backPressed(); }},
                                        body);
        back->setObjectName(QStringLiteral("stepBack"));
        controls->addWidget(next);
        controls->addWidget(back);
        controls->addStretch();
        bodyLayout->addLayout(controls);
        m_column->addWidget(body);
        body->show();
    }
    m_column->addStretch();
    m_column->activate();
    if (!hadFocus) return;
    QPointer<VerticalStepper> self(this);
    const int step = m_current;
    QTimer::singleShot(0, this, [self, step] {
        if (!self || self->m_current != step) return;
        QWidget *target = self->findChild<QWidget *>(QStringLiteral("stepHeader%1").arg(step));
        if (QWidget *content = self->m_contents.value(step)) {
            for (QWidget *w : focus_order::tabStops(content))
                if (qobject_cast<QLineEdit *>(w)) {
                    target = w;
                    break;
                }
        }
        if (target) target->setFocus(Qt::TabFocusReason);
    });
}

} // namespace fiscal_dialogs
