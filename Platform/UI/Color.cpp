/*
 * Defines the named colours as pairs of hex RGB values, the light scheme's first and the dark
 * scheme's second. White and black are dynamic too, so they differ from a fixed colour of the same
 * value when compared.
 */
#include "Platform/UI/Color.h"

namespace platform::ui {

Color Color::primary() {
    return dynamic(0x000000, 0xFFFFFF);
}
Color Color::secondary() {
    return dynamic(0x8A8A8E, 0x8D8D93);
}
Color Color::accent() {
    return dynamic(0x007AFF, 0x0A84FF);
}
Color Color::secondarySystemBackground() {
    return dynamic(0xF2F2F7, 0x1C1C1E);
}
Color Color::white() {
    return dynamic(0xFFFFFF, 0xFFFFFF);
}
Color Color::black() {
    return dynamic(0x000000, 0x000000);
}
Color Color::clear() {
    return dynamic(0x000000, 0x000000).withOpacity(0);
}
Color Color::green() {
    return dynamic(0x34C759, 0x30D158);
}
Color Color::orange() {
    return dynamic(0xFF9500, 0xFF9F0A);
}
Color Color::red() {
    return dynamic(0xFF3B30, 0xFF453A);
}

} // namespace platform::ui
