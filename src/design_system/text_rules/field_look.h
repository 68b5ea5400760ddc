#pragma once

#include <QColor>
#include <QRgb>

// How a text field looks in its idle, focused and wrong states.
namespace design::text_rules {

struct FieldLookState {
    bool focused = false;
    bool hasError = false;
    bool mobile = false;   // the rounder, grey-filled look of the mobile forms
    QRgb idleIcon = 0xFFAFAFAF;
};

struct FieldLook {
    QColor border;
    qreal borderWidth = 1.5;
    QColor fill;
    QColor icon;
    qreal radius = 8;
};

// Red wins over focus: a wrong value stays red while the field is focused.
FieldLook fieldLook(const FieldLookState &state);

} // namespace design::text_rules
