#pragma once

#include "design_system/overlay/overlay_host.h"

#include <QWidget>

namespace design {

class LoadingWidget;

// The waiting panel: a white spinner and an optional line of text on a dark
// rounded fill. Ten taps on it do nothing; the eleventh closes its layer, an
// escape for a step that never ends.
class LoadingDialog : public QWidget {
    Q_OBJECT
public:
    explicit LoadingDialog(QString title = {}, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    int taps() const { return m_counter.taps(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    rules::LoadingTapCounter m_counter;
};

// Opens the loading dialog over the window of context and returns at once.
// The caller closes it through the handle when its step ends:
//
//   auto loading = design::showLoadingDialog(this, QStringLiteral("Salvando..."));
//   auto result = co_await controller->save();
//   loading.close();
//
// Open it before the step's first wait, so the barrier takes a second press.
// Closing by the handle never touches another layer, also when the user has
// already escaped with the taps.
LayerHandle showLoadingDialog(const QWidget *context, const QString &title = {});

} // namespace design
