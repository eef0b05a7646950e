/*
 * Checks a small memory of picture sizes that is looked up by content, so the decoder runs just
 * for content it does not hold at that moment. One test counts the calls of a fake decoder, the
 * other decodes a real PNG through the shared instance.
 */
#include "Platform/UI/DecodedImageSizes.h"

#include "tests/Platform/UI/OnePixelPng.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

TEST(DecodedImageSizesTest, EachContentIsDecodedOnceWhileRemembered) {
    std::vector<std::string> decoded;
    // There is room for two contents. The fake decoder logs its input, refuses a single byte, and
    // otherwise answers length by 1.
    DecodedImageSizes sizes(2, [&](const platform::Data& data) -> std::optional<Size> {
        decoded.push_back(platform::stringFromData(data));
        if (data.size() == 1)
            return std::nullopt;
        return Size{static_cast<double>(data.size()), 1};
    });
    platform::Data picture = platform::dataFromString("ab");
    EXPECT_EQ(sizes.size(picture), (Size{2, 1}));
    EXPECT_EQ(sizes.size(platform::dataFromString("ab")), (Size{2, 1})) << "an equal copy";
    picture = platform::dataFromString("cd"); // new content in the same place
    EXPECT_EQ(sizes.size(picture), (Size{2, 1}));
    EXPECT_EQ(sizes.size(platform::dataFromString("x")), std::nullopt);
    EXPECT_EQ(sizes.size(platform::dataFromString("x")), std::nullopt) << "a refusal is remembered too";
    EXPECT_EQ(sizes.size(platform::dataFromString("ab")), (Size{2, 1})) << "forgotten after two others";
    // Six lookups, four decodes: "x" took the place of "ab", which then had to be decoded again.
    EXPECT_EQ(decoded, (std::vector<std::string>{"ab", "cd", "x", "ab"}));
}

TEST(DecodedImageSizesTest, TheSharedOneDecodesForReal) {
    EXPECT_EQ(DecodedImageSizes::shared().size(onePixelPng()), (Size{1, 1}));
    EXPECT_EQ(DecodedImageSizes::shared().size(platform::dataFromString("not a picture")), std::nullopt);
}

} // namespace
