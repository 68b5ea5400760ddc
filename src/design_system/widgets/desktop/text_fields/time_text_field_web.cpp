/*
 * Builds the time field, a read-only ValidatedTextField that is filled by picking instead of
 * typing. tapped() opens a TimePickerPanel, set to the clock's current time, as a dismissible
 * overlay layer. A picked time is formatted and set through the controller, and then the layer
 * closes; cancelling only closes it.
 */
#include "design_system/widgets/desktop/text_fields/time_text_field_web.h"

#include "design_system/text_rules/picker_rules.h"
#include "design_system/widgets/desktop/text_fields/time_picker_panel.h"

namespace design {

// When Inputs::now is empty, m_now falls back to the system's current time.
TimeTextFieldWeb::TimeTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Time,
              .size = QSize(qRound(in.width), 50),
              .hint = in.hint,
              .icon = in.icon,
              .fontSize = 15,
              .suffix = in.suffix,
              .readOnly = true,
              .textColor = in.textColor,
              .inputHints = Qt::ImhDigitsOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onSubmitted = in.onSubmitted}, parent),
      m_now(in.now ? in.now : [] { return QTime::currentTime(); }) {
    // The pointing-hand cursor marks the read-only editor as something to click.
    editor()->setCursor(Qt::PointingHandCursor);
}

void TimeTextFieldWeb::tapped() {
    // A tap while the picker is open does nothing, so each field opens at most one layer.
    if (m_picker.isOpen()) return;
    auto *panel = new TimePickerPanel(m_now());
    LayerOptions options;
    options.dismissible = true;
    m_picker = OverlayHost::of(this)->open(panel, options);
    const LayerHandle layer = m_picker;
    // The panel can outlive the field, so the lambda checks a guarded pointer. Using the panel as
    // the connection context ends both connections when the panel is destroyed.
    QPointer<TimeTextFieldWeb> self(this);
    connect(panel, &TimePickerPanel::picked, panel, [self, layer](const QTime &time) {
        if (self && self->controller()) self->controller()->setText(text_rules::formatPickedTime(time));
        layer.close();
    });
    connect(panel, &TimePickerPanel::cancelled, panel, [layer] { layer.close(); });
}

} // namespace design
