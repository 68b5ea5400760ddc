#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QColor>
#include <QWidget>

namespace design {

class ElidedLabel;
class SimpleIconButton;

// The top bar of the sign-up page: a back arrow, "Criar Conta" and, under
// it, the name of the current step.
class BodyAppBarWeb : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 800;
        qreal height = 84;  // accepted; the bar is always 84 high
        // Accepted; every caller passes the bar's own white, dark, grey, 16, medium.
        QColor fillColor{};
        QColor titleColor{};
        QColor subtitleColor{};
        qreal fontSize = 16;
        int fontWeight = 500;
        QString title{};  // accepted; the bar always shows "Criar Conta"
        QString subtitle{};
        Callback onBack{};
    };

    static constexpr int kHeight = 84;

    explicit BodyAppBarWeb(Inputs inputs, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    const ElidedLabel *titleLabel() const { return m_title; }
    const ElidedLabel *subtitleLabel() const { return m_subtitle; }
    SimpleIconButton *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    SimpleIconButton *m_back;
};

} // namespace design
