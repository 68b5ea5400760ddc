/*
 * Implements the setters of the shared text and focus objects; each one stores and emits only when
 * the value really changes.
 */
#include "design_system/widgets/desktop/text_fields/text_controller.h"

namespace design {

// A change made from code emits textSetByCode before textChanged.
void TextController::setText(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    Q_EMIT textSetByCode(m_text);
    Q_EMIT textChanged(m_text);
}

void TextController::updateFromField(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}

void FocusHandle::setHasFocus(bool hasFocus) {
    if (hasFocus == m_hasFocus) return;
    m_hasFocus = hasFocus;
    Q_EMIT focusChanged(m_hasFocus);
}

} // namespace design
