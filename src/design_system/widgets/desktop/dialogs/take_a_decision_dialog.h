#pragma once

#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QWidget>

class QStackedLayout;

namespace design {

// The two-button confirmation before a destructive or final step.
//
//   design::TakeADecisionDialog::show(this, {
//       .title = QStringLiteral("Sair"),
//       .message = QStringLiteral("Deseja mesmo sair?"),
//       .keepLabel = QStringLiteral("Permanecer"),
//       .onKeep = [] () -> QCoro::Task<void> { co_return; },
//       .actionLabel = QStringLiteral("Sair"),
//       .onAction = [this] () -> QCoro::Task<void> { co_await signOut(); },
//   });
//
// A press shows only the spinner while the chosen callback runs, then the
// dialog closes its own layer (only if still open). A callback that fails
// still closes it and shows an error toast. Callbacks close any other layer
// by that layer's handle.
class TakeADecisionDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QString message;
        QString keepLabel;
        QColor keepColor = palette::color(palette::primaryBlue);
        AsyncCallback onKeep;
        QString actionLabel;
        QColor actionColor = palette::color(palette::errorRed);
        AsyncCallback onAction;
    };

    explicit TakeADecisionDialog(Inputs inputs, QWidget *parent = nullptr);

    // Opens the dialog as a layer of the window of context.
    static LayerHandle show(const QWidget *context, Inputs inputs, bool dismissible = true);

    bool isLoading() const { return m_isLoading; }
    QWidget *keepButton() const { return m_keep; }
    QWidget *actionButton() const { return m_action; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void _changeLoadingState(bool loading);
    QCoro::Task<void> run(AsyncCallback callback);

    Inputs m_in;
    bool m_isLoading = false;
    QStackedLayout *m_stack;
    QWidget *m_keep;
    QWidget *m_action;
};

} // namespace design
