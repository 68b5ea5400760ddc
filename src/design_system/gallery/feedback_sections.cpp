/*
 * Builds the gallery blocks for toasts, loading indicators, the decision dialog and the message
 * panel. Most blocks pair a still preview, drawn in place so the page's picture includes it, with
 * an opener button that shows the live overlay on top of the window. ToastPreview reuses
 * ToastWidget's sizing and painting. SizedLoading gives a loading dialog a fixed size hint, so
 * stage() can center it. opener links a press to a callback that receives the pressed button as
 * its anchor widget. Live overlays appear only through these callbacks, after a press.
 */
#include "design_system/gallery/gallery_section.h"
#include "design_system/gallery/gallery_widgets.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/loading_widget.h"

#include <QCoroTimer>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace design::gallery {
namespace {
using namespace palette;

// A toast drawn in place, for the page's picture.
class ToastPreview : public QWidget {
public:
    // Text and style are taken from rules::toastText and rules::toastStyle for the kind. The
    // widget is then fixed at ToastWidget::contentSize for them, with 420 as the last argument, so
    // the layout reserves exactly the area paintToast fills. The standard kind is given an empty
    // message.
    ToastPreview(rules::ToastKind kind, const QString &message)
        : m_text(rules::toastText(kind, message)), m_style(rules::toastStyle(kind)) {
        setFixedSize(ToastWidget::contentSize(m_text, m_style, 420));
    }

protected:
    // The whole preview is one painted surface with no child widgets; paintToast draws into
    // rect(), which equals the fixed size set in the constructor.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        ToastWidget::paintToast(p, rect(), m_text, m_style);
    }

private:
    // Set once in the constructor. The fixed size and every paint depend on these fields, so
    // changing them later would leave the size stale.
    QString m_text;
    rules::ToastStyle m_style;
};

// A loading panel at a fixed size, as it sits in a window.
class SizedLoading : public LoadingDialog {
public:
    // sizeHint is overridden because stage() centers its content by sizeHint. Returning m_size
    // places, for example, a 130×110 panel at (115, 55) inside a 360×220 stage.
    SizedLoading(const QString &title, QSize size) : LoadingDialog(title), m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// Makes a 170×40 button. Unlike standard() in the controls file, it constructs the button once,
// copies inputs() back and changes only onPressed, so size and colors are written in one place.
StandardButton *opener(const QString &label, QRgb fill, QRgb text, std::function<void(QWidget *)> open) {
    auto *button = new StandardButton({.label = label, .height = 40, .width = 170, .fillColor = color(fill),
                                       .textColor = color(text), .fontSize = 14, .radius = 10});
    // The guard lets the callback skip the call if the button has been destroyed. Otherwise open
    // receives the button as the anchor widget for the overlay.
    QPointer<StandardButton> guard(button);
    auto inputs = button->inputs();
    inputs.onPressed = [guard, open] {
        if (guard) open(guard);
    };
    button->setInputs(inputs);
    return button;
}

} // namespace

// The upper row holds still previews of the four toast kinds. The lower row, with spacing 12,
// holds buttons that show the same four toasts live through CustomToast, anchored at the pressed
// button.
QWidget *buildToastsSection() {
    return column({
        row({specimen(new ToastPreview(rules::ToastKind::standard, {}), QStringLiteral("standardToast")),
             specimen(new ToastPreview(rules::ToastKind::success, QStringLiteral("Frete salvo com sucesso!")),
                      QStringLiteral("successToast")),
             specimen(new ToastPreview(rules::ToastKind::warning, QStringLiteral("Preencha o CEP de entrega.")),
                      QStringLiteral("warningToast")),
             specimen(new ToastPreview(rules::ToastKind::error, QStringLiteral("Erro ao salvar frete!")),
                      QStringLiteral("errorToast"))}),
        row({opener(QStringLiteral("Mostrar padrão"), primaryBlue, white, [](QWidget *w) { CustomToast(w).standardToast(); }),
             opener(QStringLiteral("Mostrar sucesso"), successGreen, white,
                    [](QWidget *w) { CustomToast(w).successToast(QStringLiteral("Frete salvo com sucesso!")); }),
             opener(QStringLiteral("Mostrar aviso"), warningOrange, textDark,
                    [](QWidget *w) { CustomToast(w).warningToast(QStringLiteral("Preencha o CEP de entrega.")); }),
             opener(QStringLiteral("Mostrar erro"), errorRed, white,
                    [](QWidget *w) { CustomToast(w).errorToast(QStringLiteral("Erro ao salvar frete!")); })},
            12),
    });
}

QWidget *buildLoadingSection() {
    // The spinners come in sizes 25 and 30 with row spacing 32. The white one sits on a dimmed
    // 60×40 stage so it stays visible against a dark backdrop.
    auto spinners = row({specimen(new LoadingWidget(25, color(primaryBlue)), QStringLiteral("25 · azul")),
                         specimen(new LoadingWidget(30, color(primaryBlue)), QStringLiteral("30 · azul")),
                         specimen(new LoadingWidget(25, color(warningOrange)), QStringLiteral("25 · laranja")),
                         specimen(stage(new LoadingWidget(25, Qt::white), {60, 40}, true), QStringLiteral("25 · branco"))},
                        32);
    // The titled panel has a 130×110 hint and the untitled one a 64×64 hint. Both sit on dimmed
    // 360×220 stages that imitate a window behind the dialog.
    auto *withTitle = stage(new SizedLoading(QStringLiteral("Salvando..."), {130, 110}), {360, 220});
    auto *alone = stage(new SizedLoading(QString(), {64, 64}), {360, 220});
    // The live dialog closes after 2500 ms through the LayerHandle copied into the timer lambda.
    // The single-shot timer has no context object, so it fires even if the gallery button is gone
    // by then.
    auto *open = opener(QStringLiteral("Abrir diálogo"), primaryBlue, white, [](QWidget *w) {
        const LayerHandle loading = showLoadingDialog(w, QStringLiteral("Carregando dados..."));
        QTimer::singleShot(2500, [loading] { loading.close(); });
    });
    return column({spinners,
                   row({specimen(withTitle, QStringLiteral("showLoadingDialog com título")),
                        specimen(alone, QStringLiteral("Sem título")),
                        specimen(open, QStringLiteral("Fecha sozinho em 2,5 s (ou com 11 toques)"))})});
}

// Shows a still 560×330 preview of a sign-out dialog whose callbacks finish at once. Next to it,
// an opener shows a live delete dialog through TakeADecisionDialog::show.
QWidget *buildDecisionSection() {
    const TakeADecisionDialog::Inputs signOut{
        .title = QStringLiteral("Deseja sair?"),
        .message = QStringLiteral("Você será desconectado e precisará entrar novamente com seu e-mail e senha."),
        .keepLabel = QStringLiteral("Permanecer"),
        .keepColor = color(primaryBlue),
        .onKeep = []() -> QCoro::Task<void> { co_return; },
        .actionLabel = QStringLiteral("Sair"),
        .actionColor = color(errorRed),
        .onAction = []() -> QCoro::Task<void> { co_return; },
    };
    auto *preview = stage(new TakeADecisionDialog(signOut), {560, 330});
    auto *open = opener(QStringLiteral("Abrir diálogo"), primaryBlue, white, [](QWidget *w) {
        TakeADecisionDialog::show(w, {
            .title = QStringLiteral("Excluir reclamação"),
            .message = QStringLiteral("Esta ação não pode ser desfeita. Deseja mesmo excluir a reclamação?"),
            .keepLabel = QStringLiteral("Manter"),
            .keepColor = color(successGreen),
            .onKeep = []() -> QCoro::Task<void> { co_return; },
            .actionLabel = QStringLiteral("Excluir"),
            .actionColor = color(errorRed),
            .onAction = []() -> QCoro::Task<void> {
                // The action coroutine waits 1.2 s on a single-shot timer before finishing, which
                // gives the dialog time to show its busy indicator. The timer is a local of the
                // coroutine frame, so it survives across the co_await.
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(1200);
                co_await qCoro(&timer).waitForTimeout();
            },
        });
    });
    return row({specimen(preview, QStringLiteral("TakeADecisionDialog")),
                specimen(open, QStringLiteral("A ação mostra o indicador por 1,2 s"))});
}

// The panel lambda wraps each MessageWidgetHandler in a bordered 340×300 card. The three specimens
// cover the emptyFreight, info and error handler types; the last two have a 200 px wide button
// with a callback that finishes at once.
QWidget *buildMessagePanelSection() {
    auto panel = [](MessageWidgetHandler::Inputs inputs) {
        auto *card = new QWidget;
        card->setFixedSize(340, 300);
        card->setObjectName(QStringLiteral("messageCard"));
        // The object-name selector limits the background and border to the card itself. A bare
        // property rule would cascade to the handler's child widgets.
        card->setStyleSheet(QStringLiteral("#messageCard { background: #FAFAFC; border: 1px solid #DADADA; border-radius: 10px; }"));
        auto *handler = new MessageWidgetHandler(std::move(inputs), card);
        // The handler is inset by 1 px on each side so it does not cover the card's 1 px border:
        // the 340×300 card gets a 338×298 handler at (1, 1).
        handler->setGeometry(card->rect().adjusted(1, 1, -1, -1));
        return card;
    };
    return row({
        specimen(panel({.title = QStringLiteral("Sem notificações!"), .message = QStringLiteral("Quando houver novidades, elas aparecerão aqui."),
                        .handlerType = HandlerType::emptyFreight}),
                 QStringLiteral("emptyFreight")),
        specimen(panel({.title = QStringLiteral("Gerando chave Pix"), .message = QStringLiteral("Aguarde enquanto preparamos o pagamento."),
                        .handlerType = HandlerType::info, .showButton = true, .buttonLabel = QStringLiteral("Verificar status"),
                        .onPressed = []() -> QCoro::Task<void> { co_return; }, .buttonWidth = 200}),
                 QStringLiteral("info")),
        specimen(panel({.title = QStringLiteral("Erro ao carregar reclamações!"),
                        .message = QStringLiteral("Não foi possível ler os dados. Verifique sua conexão."),
                        .handlerType = HandlerType::error, .showButton = true, .buttonLabel = QStringLiteral("Recarregar"),
                        .onPressed = []() -> QCoro::Task<void> { co_return; }, .buttonWidth = 200}),
                 QStringLiteral("error")),
    });
}

} // namespace design::gallery
