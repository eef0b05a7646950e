/*
 * Maps an avatar background to a fill with a light and a dark variant, and to a letter colour
 * readable on it.
 */
#include "Tandri/Views/Style/AvatarBackgroundColors.h"

#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using platform::ui::Color;

Color fillColor(AvatarBackground background) {
    switch (background) {
    case AvatarBackground::sand:
        return Color::dynamic(0xEFE6D6, 0x4A4234);
    case AvatarBackground::teal:
        return Color::dynamic(0xE1F1F2, 0x173A3E);
    case AvatarBackground::coral:
        return Color::dynamic(0xFBE6E8, 0x4A1E25);
    case AvatarBackground::sage:
        return Color::dynamic(0xE3EEDF, 0x2F3D2B);
    case AvatarBackground::lavender:
        return Color::dynamic(0xE9E6F5, 0x37334D);
    case AvatarBackground::ink:
        return TandriPalette::ink();
    }
    // Reached only by a value that matches no case, such as one cast from an integer.
    return TandriPalette::surface();
}

Color textColor(AvatarBackground background) {
    // Ink turns from dark to light in dark mode, so its letters need the inverse colour.
    return background == AvatarBackground::ink ? TandriPalette::onInk() : TandriPalette::primaryText();
}

} // namespace tandri
