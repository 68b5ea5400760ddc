/*
 * Fixes the date picker's range, formats what the pickers return and decides which keys open a
 * picker; the functions share no state.
 */
#include "design_system/text_rules/picker_rules.h"

namespace design::text_rules {

QDate firstSelectableDate() { return QDate(1940, 1, 1); }

QDate lastSelectableDate(const QDate &today) {
    const QDate same(today.year() + 1, today.month(), today.day());
    if (same.isValid()) return same;
    // Only a day missing next year reaches this line. For 29 February 2024, the first of the month
    // plus one month gives 1 March 2025.
    return QDate(today.year() + 1, today.month(), 1).addMonths(1);
}

QString formatPickedDate(const QDate &date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

QString formatPickedTime(const QTime &time) { return time.toString(QStringLiteral("HH:mm")); }

bool opensPicker(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad flag is masked off, so Enter on the keypad counts like the main Enter.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F4: return held == Qt::NoModifier;
    case Qt::Key_Down: return held == Qt::AltModifier;
    default: return false;
    }
}

} // namespace design::text_rules
