/*
 * Configures a read-only ValidatedTextField of kind Date. On tapped it opens a DatePickerPanel as
 * a dismissible layer of the window's overlay host. A picked date is formatted by
 * text_rules::formatPickedDate and written through the controller before the layer closes;
 * Cancelar only closes the layer. The range comes from text_rules, with today taken from the
 * injected function or the system clock.
 */
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"

#include "design_system/text_rules/picker_rules.h"
#include "design_system/widgets/desktop/text_fields/date_picker_panel.h"

namespace design {

DateTextFieldWeb::DateTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Date,
              .size = QSize(qRound(in.width), 50),
              .hint = in.hint,
              .icon = in.icon,
              .fontSize = in.fontSize,
              .iconGapAfter = 12,
              .suffix = in.suffix,
              .readOnly = true,
              .textColor = in.textColor,
              .inputHints = Qt::ImhDigitsOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onSubmitted = in.onSubmitted}, parent),
      m_helpText(in.helpText), m_today(in.today ? in.today : [] { return QDate::currentDate(); }) {
    editor()->setCursor(Qt::PointingHandCursor);
}

void DateTextFieldWeb::tapped() {
    // The stored handle keeps a second tap from stacking a second picker while one is open.
    if (m_picker.isOpen()) return;
    const QDate today = m_today();
    const QDate first = text_rules::firstSelectableDate();
    const QDate last = text_rules::lastSelectableDate(today);
    // A field that already holds a date reopens at it.
    const QDate shown = QDate::fromString(text(), QStringLiteral("dd/MM/yyyy"));
    auto *panel = new DatePickerPanel({.firstDate = first,
                                       .lastDate = last,
                                       .initialDate = shown.isValid() && shown >= first && shown <= last ? shown : today,
                                       .helpText = m_helpText});
    LayerOptions options;
    options.dismissible = true;
    m_picker = OverlayHost::of(this)->open(panel, options);
    const LayerHandle layer = m_picker;
    // The QPointer lets the handler check that the field still exists. Both handlers use the panel
    // as their context, so they go away with the panel.
    QPointer<DateTextFieldWeb> self(this);
    connect(panel, &DatePickerPanel::picked, panel, [self, layer](const QDate &date) {
        // Without a controller nothing is written, but the layer still closes.
        if (self && self->controller()) self->controller()->setText(text_rules::formatPickedDate(date));
        layer.close();
    });
    connect(panel, &DatePickerPanel::cancelled, panel, [layer] { layer.close(); });
}

} // namespace design
