/*
 * Defines the shared colours as functions, each returning a reference to one colour with a light
 * and a dark value.
 */
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri::TandriPalette {

using platform::ui::Color;

// The function-local static is built on the first call, safely across threads, and does not depend
// on the initialization order of other files.
#define TANDRI_PALETTE_COLOR(name, light, dark)                                                              \
    const Color& name() {                                                                                    \
        static const Color color = Color::dynamic(light, dark);                                              \
        return color;                                                                                        \
    }

// Ink and onInk swap brightness in dark mode; joint stays dark in both modes, so the colours on it
// keep one value.
TANDRI_PALETTE_COLOR(background, 0xF6F3EE, 0x15161B)
TANDRI_PALETTE_COLOR(surface, 0xFFFFFF, 0x202128)
TANDRI_PALETTE_COLOR(mutedFill, 0xEFEBE4, 0x2B2C34)
TANDRI_PALETTE_COLOR(gridLine, 0xEEEAE3, 0x30313A)
TANDRI_PALETTE_COLOR(hairline, 0xE2DDD4, 0x3A3B45)
TANDRI_PALETTE_COLOR(primaryText, 0x1E2233, 0xECEDF2)
TANDRI_PALETTE_COLOR(secondaryText, 0x5B6072, 0xA3A7B5)
TANDRI_PALETTE_COLOR(ink, 0x1E2233, 0xE9EAF0)
TANDRI_PALETTE_COLOR(onInk, 0xFFFFFF, 0x1E2233)
TANDRI_PALETTE_COLOR(joint, 0x1E2233, 0x3A4468)
TANDRI_PALETTE_COLOR(onJoint, 0xFFFFFF, 0xFFFFFF)
TANDRI_PALETTE_COLOR(onJointSecondary, 0xC9CCD6, 0xC9CCD6)
TANDRI_PALETTE_COLOR(danger, 0xB3283A, 0xFF8592)

#undef TANDRI_PALETTE_COLOR

} // namespace tandri::TandriPalette
