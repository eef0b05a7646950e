/*
 * Gives the user a teal look and the partner a red one, with separate values for light and dark
 * mode.
 */
#include "Tandri/Views/Style/TandriIdentity.h"

namespace tandri {

using platform::ui::Color;

Color accentColor(TandriIdentity identity) {
    return identity == TandriIdentity::me ? Color::dynamic(0x1F7A84, 0x5CC3CC)
                                          : Color::dynamic(0xC93E4E, 0xFF8592);
}

// These pairs equal the teal and coral avatar backgrounds; changing them here alone would make the
// two differ.
Color softFillColor(TandriIdentity identity) {
    return identity == TandriIdentity::me ? Color::dynamic(0xE1F1F2, 0x173A3E)
                                          : Color::dynamic(0xFBE6E8, 0x4A1E25);
}

Color textColor(TandriIdentity identity) {
    return identity == TandriIdentity::me ? Color::dynamic(0x1A6871, 0x8ED8DE)
                                          : Color::dynamic(0xB3283A, 0xFFB0B9);
}

} // namespace tandri
