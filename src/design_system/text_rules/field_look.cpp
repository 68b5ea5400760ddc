/*
 * Turns a field's focus, error and mobile flags into its border, fill, icon colour, border width
 * and corner radius. An error takes precedence over focus. The mobile flag changes the radius, the
 * focused border width and the idle fill.
 */
#include "design_system/text_rules/field_look.h"

#include "design_system/look/palette.h"

namespace design::text_rules {

FieldLook fieldLook(const FieldLookState &state) {
    using namespace palette;
    FieldLook look;
    look.radius = state.mobile ? 12 : 8;
    if (state.focused) {
        look.border = color(state.hasError ? errorRed : primaryBlue);
        // Only a focused desktop field gets a thinner 1.0 border. Idle fields and mobile fields
        // keep 1.5.
        look.borderWidth = state.mobile ? 1.5 : 1.0;
    } else {
        look.border = color(state.hasError ? errorRed : idleBorderGrey);
        look.borderWidth = 1.5;
    }
    if (state.hasError) look.fill = atOpacity(errorRed, 0.2);
    else if (state.focused) look.fill = atOpacity(primaryBlue, 0.2);
    else look.fill = color(state.mobile ? mobileInputFill : white);
    // The icon is red on error, otherwise blue when focused, otherwise the caller's idleIcon
    // colour.
    look.icon = color(state.hasError ? errorRed : state.focused ? primaryBlue : state.idleIcon);
    return look;
}

} // namespace design::text_rules
