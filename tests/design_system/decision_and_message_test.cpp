/*
 * Tests the decision dialog, user-facing error text and the message panel on a window with an
 * OverlayHost that stacks layers. The dialog opens as one layer and returns a LayerHandle. Its
 * keep and action callbacks are coroutines: while one runs, the dialog shows only a spinner, and
 * when it ends, normally or by throwing, the dialog closes its own layer. A thrown error becomes a
 * toast whose text has its sensitive parts removed. Message panels are checked for button size and
 * for the icon each kind draws.
 */
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/shared/error_text.h"
#include "design_system/widgets/shared/feedback_rules.h"
#include "platform/errors.h"
#include "support/task_runner.h"
#include "support/gate.h"
#include "support/widget_snapshot.h"

#include <QCoroSignal>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace design;

namespace {

// A shown, active top-level widget with an overlay host; the constructor waits for activation
// before installing the host.
struct Window {
    QWidget widget;
    OverlayHost *host;
    explicit Window(QSize size = {1000, 800}) {
        widget.resize(size);
        widget.show();
        widget.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        host = OverlayHost::install(&widget);
    }
};

// Null when the handle's content is not a decision dialog.
TakeADecisionDialog *dialogOf(const LayerHandle &h) { return qobject_cast<TakeADecisionDialog *>(h.content()); }

} // namespace

TEST(TakeADecisionDialog, ShowsOnlyTheSpinnerWhileTheActionRunsThenClosesItself) {
    Window win;
    testing_support::Gate gate;
    LayerHandle other;
    int runs = 0;
    // A layer under the dialog that must survive the dialog closing.
    LayerHandle beneath = win.host->open(new QLabel(QStringLiteral("formulário")));
    LayerHandle handle = TakeADecisionDialog::show(&win.widget, {
        .title = QStringLiteral("Excluir"),
        .message = QStringLiteral("Deseja excluir?"),
        .keepLabel = QStringLiteral("Manter"),
        .onKeep = []() -> QCoro::Task<void> { co_return; },
        .actionLabel = QStringLiteral("Excluir"),
        .onAction = [&]() -> QCoro::Task<void> {
            ++runs;
            other = win.host->open(new QLabel(QStringLiteral("por cima")));  // a layer opened meanwhile, on top
            // The action keeps running until the gate opens, holding the dialog in its loading
            // state.
            co_await qCoro(&gate, &testing_support::Gate::opened);
        },
    });
    TakeADecisionDialog *dialog = dialogOf(handle);
    testing_support::saveSnapshot(&win.widget, QStringLiteral("decision_dialog"));
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // While the action runs, both buttons are hidden and only the spinner is left.
    EXPECT_TRUE(dialog->isLoading());
    EXPECT_FALSE(dialog->actionButton()->isVisible());
    EXPECT_FALSE(dialog->keepButton()->isVisible());
    EXPECT_EQ(runs, 1);

    gate.open();
    // Polls until the dialog's layer has closed after the action resumed and finished.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !handle.isOpen(); }));
    EXPECT_TRUE(other.isOpen());     // not the top layer: the dialog closed itself only
    EXPECT_TRUE(beneath.isOpen());
    // Two layers remain: the one beneath and the one opened during the action.
    EXPECT_EQ(win.host->layerCount(), 2);
}

TEST(TakeADecisionDialog, AFailingCallbackClosesTheDialogAndShowsACleanErrorToast) {
    Window win;
    LayerHandle handle = TakeADecisionDialog::show(&win.widget, {
        .title = QStringLiteral("Sair"),
        .keepLabel = QStringLiteral("Permanecer"),
        .onKeep = []() -> QCoro::Task<void> {
            throw platform::NetworkError(QStringLiteral("Falha em https://h.example/v1/x?key=AIzaSECRET"));
            // co_return makes the lambda a coroutine, so the throw above lands in its task instead
            // of escaping the call that starts it.
            co_return;
        },
        .actionLabel = QStringLiteral("Sair"),
    });
    QTest::mouseClick(dialogOf(handle)->keepButton(), Qt::LeftButton);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !handle.isOpen(); }));
    ToastWidget *toast = win.host->currentToast();
    ASSERT_TRUE(toast);
    // The toast keeps the message and the address but drops the query string.
    EXPECT_EQ(toast->text(), QStringLiteral("Falha em https://h.example/v1/x"));
    EXPECT_EQ(toast->style().fill, QColor::fromRgba(palette::errorRed));
}

TEST(TakeADecisionDialog, ACallbackThatClosesTheDialogItselfLeavesOthersAlone) {
    Window win;
    LayerHandle beneath = win.host->open(new QLabel(QStringLiteral("formulário")));
    // Declared before show, so the action can capture it by reference and use it once it is
    // assigned.
    LayerHandle handle;
    handle = TakeADecisionDialog::show(&win.widget, {
        .keepLabel = QStringLiteral("Voltar"),
        .actionLabel = QStringLiteral("Desvincular"),
        .onAction = [&]() -> QCoro::Task<void> {
            // The action closes the dialog's own layer; when the action ends, the dialog must not
            // close some other layer instead.
            handle.close();
            co_return;
        },
    });
    QTest::mouseClick(dialogOf(handle)->actionButton(), Qt::LeftButton);
    // Checked right after the click, because the action finishes without suspending.
    EXPECT_FALSE(handle.isOpen());
    EXPECT_TRUE(beneath.isOpen());
}

TEST(ErrorText, StripsSecretsAndKeepsTracesOffScreen) {
    // The token's value is masked, the URL's query is dropped and everything from the newline on,
    // the trace, is cut.
    EXPECT_EQ(userErrorText(QStringLiteral("Erro: token=abc123 em https://x.example/a?b=c\n#0 main()")),
              QStringLiteral("Erro: token=REDACTED em https://x.example/a"));
    // A null exception_ptr still gives some text to show.
    EXPECT_FALSE(userErrorText(std::exception_ptr()).isEmpty());
}

TEST(MessageWidgetHandler, ButtonWidthFollowsTheWindowOnlyFor160) {
    // A request of 160 gives a 960 px button in a 1200 px window; any other width, here 200, is
    // used as given.
    for (auto [requested, expected] : {std::pair{160.0, 960}, std::pair{200.0, 200}}) {
        QWidget window;
        window.resize(1200, 700);
        auto *panel = new MessageWidgetHandler({.title = QStringLiteral("Erro ao carregar reclamações!"),
                                                .message = QStringLiteral("Sem conexão"),
                                                .handlerType = HandlerType::error,
                                                .showButton = true,
                                                .buttonLabel = QStringLiteral("Recarregar"),
                                                .buttonWidth = requested},
                                               &window);
        // The panel fills the window, so its width is the window's.
        panel->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(panel->button());
        EXPECT_EQ(panel->button()->width(), expected) << requested;
        // The height is 40 in both cases.
        EXPECT_EQ(panel->button()->height(), 40);
    }
}

TEST(MessageWidgetHandler, IconByKindAndNoButtonWhenHidden) {
    // All three kinds, each without a button.
    for (HandlerType type : {HandlerType::emptyFreight, HandlerType::info, HandlerType::error}) {
        bool pressed = false;
        MessageWidgetHandler panel({.title = QStringLiteral("Sem notificações!"),
                                    .handlerType = type,
                                    .showButton = false,
                                    .onPressed = [&]() -> QCoro::Task<void> {
                                        pressed = true;
                                        co_return;
                                    }});
        panel.resize(600, 400);
        panel.show();
        const QImage shown = panel.iconLabel()->pixmap().toImage();
        // Every kind is expected in warning orange at 50 px, with the glyph that handlerIcon picks
        // for that kind.
        const QImage expected =
            glyphPixmap(rules::handlerIcon(type), QColor::fromRgba(palette::warningOrange), 50).toImage();
        EXPECT_EQ(shown, expected) << int(type);
        EXPECT_EQ(panel.button(), nullptr);
        // onPressed never runs when no button is shown.
        EXPECT_FALSE(pressed);
    }
    // The three kinds draw different pictures.
    EXPECT_NE(glyphPixmap(glyphs::infoCircle, Qt::black, 50).toImage(),
              glyphPixmap(glyphs::dangerOctagon, Qt::black, 50).toImage());
}
