/*
 * Checks symbolSvg against a list of symbol names: a known name gives text that begins with an svg
 * element, an unknown one gives an empty string.
 */
#include "Platform/UI/SymbolLibrary.h"

#include <gtest/gtest.h>

using platform::ui::symbolSvg;

namespace {

TEST(SymbolLibraryTest, EverySymbolTheScreensNameDrawsAnIcon) {
    const char* names[] = {
        "arrow.clockwise",
        "arrow.triangle.2.circlepath",
        "arrow.up",
        "arrowshape.turn.up.left",
        "bell",
        "bubble.left.and.bubble.right",
        "calendar",
        "calendar.badge.exclamationmark",
        "checkmark",
        "chevron.down",
        "chevron.left",
        "chevron.right",
        "chevron.up",
        "clock",
        "clock.arrow.circlepath",
        "envelope",
        "envelope.open",
        "exclamationmark.icloud",
        "exclamationmark.triangle.fill",
        "gearshape",
        "icloud.and.arrow.up",
        "info.circle",
        "link",
        "mappin.and.ellipse",
        "paperplane",
        "pencil",
        "person.2",
        "person.2.badge.gearshape",
        "person.badge.plus",
        "photo.on.rectangle",
        "plus",
        "square.and.arrow.up",
        "trash",
        "xmark",
        "xmark.circle.fill",
    };
    // rfind with start 0 can match only at the very beginning, so a result of 0 means the text
    // starts with the tag, and a tag further in counts as a miss.
    for (const char* name : names)
        EXPECT_EQ(symbolSvg(name).rfind("<svg", 0), 0u) << name;
    EXPECT_EQ(symbolSvg("no.such.symbol"), "");
}

} // namespace
