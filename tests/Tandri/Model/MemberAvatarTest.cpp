/*
 * Checks the avatar value type: how its text is shortened, how a whole avatar is normalized, how
 * two are compared, and how it is written to JSON and read back. Normalizing is a separate step,
 * so comparing and decoding keep values as they are, including an empty picture. Decoding accepts
 * missing members but throws on wrong types, unknown backgrounds and malformed text.
 */
#include "Tandri/Model/MemberAvatar.h"

#include <gtest/gtest.h>

using platform::Data;
using platform::json::JsonDecodingError;
using tandri::AvatarBackground;
using tandri::MemberAvatar;

TEST(MemberAvatarTest, NormalizedTextKeepsThreeAsciiOrTwoOtherCharacters) {
    const std::optional<std::string> none;
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> letters;
    } cases[] = {
        {"Garden", "Gar"},
        {"  Al \n", "Al"},
        {"李小龙", "李小"},
        {"A李", "A李"},
        {"Ab李", "Ab"},
        {"Éva", "Év"},                                    // an accented letter is not ASCII
        {"E\u0301va", "E\u0301v"},                        // a combining accent stays with its letter
        {"👍🏽👍🏽👍🏽", "👍🏽👍🏽"}, // an emoji with its modifier is one character
        {"a\r\nbc", "a\r\nb"},                            // CR LF is one ASCII character
        {"Jo", "Jo"},
        {" \t\n", none},
        {"", none},
        {none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemberAvatar::normalizedText(c.text), c.letters) << c.text.value_or("(absent)");
    }
}

TEST(MemberAvatarTest, NormalizationKeepsAPictureAloneOrTheLettersWithTheirBackground) {
    const Data picture{0x89, 0x50};
    // A picture with bytes in it displaces both letters and background. An empty one counts as
    // none, and the letters are then used. A background has nothing to show without letters, so an
    // avatar left with just that becomes no avatar at all.
    struct Case {
        const char* name;
        std::optional<MemberAvatar> avatar;
        std::optional<MemberAvatar> normalized;
    } cases[] = {
        {"no avatar", std::nullopt, std::nullopt},
        {"picture wins", MemberAvatar{"Jo", AvatarBackground::teal, picture},
         MemberAvatar{std::nullopt, std::nullopt, picture}},
        {"empty picture dropped", MemberAvatar{" Jo ", AvatarBackground::sage, Data{}},
         MemberAvatar{"Jo", AvatarBackground::sage, std::nullopt}},
        {"letters cut", MemberAvatar{"Garden", std::nullopt, std::nullopt},
         MemberAvatar{"Gar", std::nullopt, std::nullopt}},
        {"background alone", MemberAvatar{std::nullopt, AvatarBackground::ink, std::nullopt}, std::nullopt},
        {"blank text", MemberAvatar{"  ", AvatarBackground::coral, Data{}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemberAvatar::normalized(c.avatar), c.normalized) << c.name;
    }
}

TEST(MemberAvatarTest, EqualityComparesEveryFieldExactly) {
    const MemberAvatar avatar{"Jo", AvatarBackground::teal, Data{1, 2, 3}};
    EXPECT_EQ(avatar, (MemberAvatar{"Jo", AvatarBackground::teal, Data{1, 2, 3}}));
    EXPECT_NE(avatar, (MemberAvatar{"Jo", AvatarBackground::teal, Data{1, 2, 4}}));
    EXPECT_NE(avatar, (MemberAvatar{"Jo ", AvatarBackground::teal, Data{1, 2, 3}}));
    // An absent picture and an empty one are different values here, although normalizing treats
    // them alike.
    EXPECT_NE((MemberAvatar{"Jo", std::nullopt, std::nullopt}), (MemberAvatar{"Jo", std::nullopt, Data{}}));
}

TEST(MemberAvatarTest, JsonLeavesAbsentFieldsOut) {
    // Members are written in the order text, background, imageData, and absent ones are left out.
    // Picture bytes become Base64: FF 00 10 gives "/wAQ", with the slash not escaped. Empty data
    // is written as "" and so survives the way back as empty, not absent. A quotation mark is
    // escaped, while "é" is written as it is.
    struct Case {
        MemberAvatar avatar;
        const char* json;
    } cases[] = {
        {MemberAvatar{"Jo", AvatarBackground::teal, std::nullopt}, R"({"text":"Jo","background":"teal"})"},
        {MemberAvatar{"Jo", std::nullopt, std::nullopt}, R"({"text":"Jo"})"},
        {MemberAvatar{std::nullopt, std::nullopt, Data{0xFF, 0x00, 0x10}}, R"({"imageData":"/wAQ"})"},
        {MemberAvatar{std::nullopt, std::nullopt, Data{}}, R"({"imageData":""})"},
        {MemberAvatar{}, R"({})"},
        {MemberAvatar{"\"; DROP TABLE x; --\u00e9", AvatarBackground::lavender, std::nullopt},
         R"({"text":"\"; DROP TABLE x; --é","background":"lavender"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.avatar.jsonText(), c.json);
        EXPECT_EQ(MemberAvatar::fromJsonText(c.json), c.avatar) << c.json;
    }
}

TEST(MemberAvatarTest, DecodingReadsMissingAndNullAsAbsentAndIgnoresUnknownMembers) {
    EXPECT_EQ(MemberAvatar::fromJsonText(R"({"text":"Jo"})"),
              (MemberAvatar{"Jo", std::nullopt, std::nullopt}));
    // An explicit null reads the same as a missing member, and the unknown "size" is skipped
    // without an error.
    EXPECT_EQ(MemberAvatar::fromJsonText(R"({"text":null,"background":null,"imageData":null,"size":3})"),
              MemberAvatar{});
    EXPECT_EQ(MemberAvatar::fromJsonText(R"({"imageData":"AQI=","background":"sand"})"),
              (MemberAvatar{std::nullopt, AvatarBackground::sand, Data{1, 2}}));
}

TEST(MemberAvatarTest, InvalidJsonFailsWithADecodingError) {
    // Each bracket opens another array level, so a parser that recursed without a limit could
    // exhaust the stack. The depth has to end in an ordinary decoding error.
    const std::string deeplyNested(100000, '[');
    // The inputs cover background names that differ in case or by a space, values of the wrong
    // type, invalid Base64, top-level values that are not objects, cut-off or empty text, and a
    // byte that is not valid UTF-8.
    const char* inputs[] = {
        R"({"text":"Jo","background":"Teal"})",
        R"({"background":"teal "})",
        R"({"background":""})",
        R"({"background":3})",
        R"({"text":42})",
        R"({"text":["Jo"]})",
        R"({"imageData":"not base64!"})",
        R"({"imageData":[1,2]})",
        R"("Jo")",
        R"([])",
        R"(null)",
        R"({"text":"Jo")",
        "",
        "{\"text\":\"\xff\"}",
        deeplyNested.c_str(),
    };
    for (const char* input : inputs) {
        // The failure message shows at most 40 bytes, as the nested input is 100000 long.
        EXPECT_THROW(MemberAvatar::fromJsonText(input), JsonDecodingError)
            << std::string(input).substr(0, 40);
    }
}

TEST(MemberAvatarTest, BackgroundRawValues) {
    const char* names[] = {"sand", "teal", "coral", "sage", "lavender", "ink"};
    const auto cases = tandri::allCases<AvatarBackground>();
    // This has to stop the test on a mismatch, because the loop uses one index for both lists and
    // could read past the end of names.
    ASSERT_EQ(cases.size(), std::size(names));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(tandri::rawValue(cases[i]), names[i]);
        EXPECT_EQ(tandri::fromRawValue<AvatarBackground>(names[i]), cases[i]);
    }
    // Raw values match exactly, so a capital letter or an empty text yields no case.
    EXPECT_EQ(tandri::fromRawValue<AvatarBackground>("Sand"), std::nullopt);
    EXPECT_EQ(tandri::fromRawValue<AvatarBackground>(""), std::nullopt);
}
