#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QMargins>
#include <QString>
#include <QWidget>

namespace design {

class StandardButton;

// The row that ends a form dialog: a red button that leaves it, then a
// green one that confirms. They stand at the right, after what `leading`
// holds (a form's message, given the free space), or in the middle.
class DialogButtonRow : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString cancelLabel = QStringLiteral("Cancelar");
        QString confirmLabel;
        qreal height = 45;
        qreal cancelWidth = 150;
        qreal confirmWidth = 150;
        qreal fontSize = 15;
        int spacing = 16;
        QMargins margins;
        QWidget *leading = nullptr;
        bool centred = false;
        Callback onCancel;
        Callback onConfirm;
    };

    explicit DialogButtonRow(Inputs inputs, QWidget *parent = nullptr);

    StandardButton *cancelButton() const { return m_cancel; }
    StandardButton *confirmButton() const { return m_confirm; }

private:
    StandardButton *m_cancel = nullptr;
    StandardButton *m_confirm = nullptr;
};

} // namespace design
