/*
 * Pins down the text rules with tables: trimming, UTF-8 repair, canonical order, grapheme
 * counting, folding and locale-aware comparison. Invalid UTF-8 turns up in several of them,
 * because the functions are expected to repair it with U+FFFD and carry on. Three notions of
 * sameness are kept apart: canonical comparison equates composed and decomposed forms but keeps
 * case, folding drops case and accents, and localized comparison drops case but keeps accents.
 */
#include "Platform/Foundation/TextRules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace text = platform::text;

TEST(TextRulesTest, WhitespaceAndNewlinesAreExactlyTheTrimmingSet) {
    const char32_t members[] = {0x20,   0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x85,   0xA0,  0x1680,
                                0x2000, 0x2007, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // The non-breaking spaces U+00A0, U+2007 and U+202F belong to the set too, so a white-space
    // test that leaves them out would not do.
    for (char32_t c : members)
        EXPECT_TRUE(text::isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
    // Zero-width and format characters, other controls and separators are not white space here.
    const char32_t others[] = {0x00,   0x08,   0x1C,   0x1F,   0x7F, 0x180E,
                               0x200B, 0x200D, 0x2060, 0xFEFF, 'a',  0x3001};
    for (char32_t c : others)
        EXPECT_FALSE(text::isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(TextRulesTest, TrimsBothEndsOnly) {
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {" \t\n Ana \r\n", "Ana"},
        {"\u0085Ana\u2028", "Ana"},
        {"\u2029\u00A0\u3000李 雷\u202F", "李 雷"},
        {"\u200BAna\u200B", "\u200BAna\u200B"},
        {"\uFEFFAna", "\uFEFFAna"},
        {"  a  b  ", "a  b"},
        {"", ""},
        {"\u2028 \u0085", ""},
        {"e\u0301 ", "e\u0301"},
        {" \xFF Ana ", "\uFFFD Ana"},
        {"Ana \xE6\x97", "Ana \uFFFD"},
    };
    // Repair and trimming combine: in " \xFF Ana " the bad byte becomes U+FFFD, which is not white
    // space, so it stays along with the space after it. The inner spaces of "a  b" are kept as
    // well.
    for (const auto& c : cases) {
        EXPECT_EQ(text::trimmed(c.input), c.expected) << c.input;
        // Declared outside the call so that it is still alive while the returned view is compared.
        std::string storage;
        EXPECT_EQ(text::trimmedView(c.input, storage), c.expected) << c.input;
    }

    EXPECT_EQ(text::trimmedOrNil(" Ana\u2028"), "Ana");
    // Text that trims to nothing becomes nullopt, not an empty string. A zero-width space is not
    // trimmed, so it counts as content below.
    EXPECT_EQ(text::trimmedOrNil("\u0085 \u2028"), std::nullopt);
    EXPECT_EQ(text::trimmedOrNil(std::optional<std::string>{}), std::nullopt);
    EXPECT_EQ(text::trimmedOrNil(std::optional<std::string>{"\u200B"}), "\u200B");
}

TEST(TextRulesTest, InvalidUtf8IsRepairedWithReplacementCharacters) {
    // A sequence that starts well but is cut short becomes one U+FFFD, as E6 97 does. Bytes that
    // fit no valid sequence get one each: C0 can never lead, and ED cannot be followed by A0, so
    // ED A0 80 gives three.
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    } cases[] = {
        {"valid", "Zoë 🙂", "Zoë 🙂"},
        {"stray byte",
         "a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"lone continuation", "\x80", "\uFFFD"},
        {"truncated sequence", "\xE6\x97", "\uFFFD"},
        {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"embedded NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::validUtf8(c.input), c.expected) << c.what;
        // Input that repair leaves unchanged must be exactly the input reported as valid, so the
        // table needs no separate column for it.
        EXPECT_EQ(text::isValidUtf8(c.input), c.input == c.expected) << c.what;
        EXPECT_TRUE(text::isValidUtf8(text::validUtf8(c.input))) << c.what;
    }
}

TEST(TextRulesTest, EveryRuleGivesValidTextForInvalidInput) {
    // Holds two lead bytes that are followed by a space instead of a continuation, and a four-byte
    // sequence cut off after three bytes at the end.
    const std::string broken = "\xC3 Caf\xE9 \xF0\x9F\x99";
    const std::string results[] = {
        text::trimmed(broken),    text::nfc(broken),        text::folded(broken),
        text::lowercased(broken), text::uppercased(broken), text::prefixGraphemes(broken, 3),
    };
    for (const auto& result : results)
        EXPECT_TRUE(text::isValidUtf8(result)) << result;
    EXPECT_EQ(text::nfc(broken), "\uFFFD Caf\uFFFD \uFFFD");
    // The repaired text has eight characters: U+FFFD, a space, C, a, f, U+FFFD, a space and
    // U+FFFD.
    EXPECT_EQ(text::graphemeCount(broken), 8u);
    // Both comparisons must treat invalid text as its repaired form, so it equals the result of
    // validUtf8.
    EXPECT_EQ(text::compareCanonical(broken, text::validUtf8(broken)), 0);
    EXPECT_EQ(text::localizedCaseInsensitiveCompare(broken, text::validUtf8(broken), "en_US"), 0);
    EXPECT_TRUE(text::containsFolded(broken, "caf"));
}

TEST(TextRulesTest, TextOrderComparesScalarValuesOfComposedForms) {
    const std::string composed = "\u00E9";    // é
    const std::string decomposed = "e\u0301"; // e + combining acute
    EXPECT_EQ(text::nfc(decomposed), composed);
    EXPECT_TRUE(text::canonicallyEqual(composed, decomposed));
    EXPECT_EQ(text::compareCanonical("Jos" + decomposed, "Jos" + composed), 0);

    struct Case {
        std::string a;
        std::string b;
        int expected;
    } cases[] = {
        {decomposed, "f", 1}, // raw bytes of the decomposed form would sort it before "f"
        {composed, "f", 1},
        {"e", decomposed, -1},
        {"B", "a", -1}, // plain scalar order, no case folding
        {"abc", "abcd", -1},
        {"\uFFFD", "\U0001F600", -1},  // UTF-16 code-unit order would reverse this pair
        {"\u1100\u1161", "\uAC00", 0}, // conjoining jamo compose to the syllable
        {"Å", "A\u030A", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::compareCanonical(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign. Results are compared exactly, so they have to
        // be -1, 0 or 1 and not just negative or positive.
        EXPECT_EQ(text::compareCanonical(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(TextRulesTest, StableSortKeepsTheInputOrderOfEqualKeys) {
    struct Item {
        std::string key;
        int position;
    };
    // Two pairs of equal keys: "b" at positions 0 and 4, and é at 1 and 3, once decomposed and
    // once composed.
    std::vector<Item> items = {{"b", 0}, {"e\u0301", 1}, {"a", 2}, {"\u00E9", 3},
                               {"b", 4}, {"f", 5},       {"B", 6}};
    text::stableSortByText(items, [](const Item& item) { return item.key; });
    std::vector<int> order;
    for (const auto& item : items)
        order.push_back(item.position);
    // Scalar order puts "B" (U+0042) before "a" (U+0061), and é (U+00E9) after "f" (U+0066).
    // Within the equal keys 0 stays before 4 and 1 before 3.
    EXPECT_EQ(order, (std::vector<int>{6, 2, 0, 4, 5, 1, 3}));
}

TEST(TextRulesTest, CountsUserPerceivedCharacters) {
    struct Case {
        const char* input;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"Ana", 3},
        {"e\u0301", 1},
        {"a\u0308\u0301\u0323", 1},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1}, // family: four people, three ZWJs
        {"\U0001F3F3\uFE0F\u200D\U0001F308", 1},                           // rainbow flag
        {"\U0001F44D\U0001F3FD", 1},                                       // thumbs up with skin tone
        {"\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8", 2},                   // two flags
        {"\r\n", 1},
        {"\u1100\u1161\u11A8", 1},
        {"李雷", 2},
        {"\xFF\xFE", 2},
    };
    // Grapheme clusters are counted, not scalars or bytes: "\r\n" is one, the three jamo form one
    // syllable, and two invalid bytes are repaired to two U+FFFD.
    for (const auto& c : cases)
        EXPECT_EQ(text::graphemeCount(c.input), c.count) << c.input;

    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    // A prefix never splits a cluster: the limit of 2 takes the family's seven scalars as one
    // character and e with its accent as the other. A limit beyond the end returns the whole text.
    EXPECT_EQ(text::prefixGraphemes(family + "e\u0301xyz", 2), family + "e\u0301");
    EXPECT_EQ(text::prefixGraphemes("abc", 0), "");
    EXPECT_EQ(text::prefixGraphemes("abc", 10), "abc");
}

TEST(TextRulesTest, FoldingIgnoresCaseAndDiacritics) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Kovalt", "KOVALT", true},   {"Kovált", "kovalt", true},  {"Kova\u0301lt", "KOVÁLT", true},
        {"Éclair", "eclair", true},   {"Straße", "STRASSE", true}, {"Kovalt", "Kobalt", false},
        {"Kovalt", "Kovalt ", false}, {"日历", "日历", true},
    };
    // Folding may change the length, since ß becomes "ss", so texts of different length can be
    // equal. It does not trim: "Kovalt " with its trailing space stays different.
    for (const auto& c : cases)
        EXPECT_EQ(text::equalFolded(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(text::folded("Crème BRÛLÉE"), "creme brulee");
    EXPECT_TRUE(text::containsFolded("Café Noir", "CAFE"));
    EXPECT_FALSE(text::containsFolded("Café Noir", "cafes"));
    EXPECT_TRUE(text::containsIgnoringCase("Refused DUE TO Region", "due to region"));
    // Ignoring case alone keeps the accent, so é does not match e here, while containsFolded above
    // finds "CAFE" in the same text.
    EXPECT_FALSE(text::containsIgnoringCase("Café Noir", "cafe"));
    EXPECT_EQ(text::lowercased("ÉCLAIR Ω"), "éclair ω");
    EXPECT_EQ(text::uppercased("straße"), "STRASSE");
}

TEST(TextRulesTest, LocalizedComparisonIgnoresCaseButNotAccents) {
    struct Case {
        const char* a;
        const char* b;
        const char* locale;
        int expected;
    } cases[] = {
        {"work", "Work", "en_US", 0},      {"Zebra", "apple", "en_US", 1}, // byte order would put "Z" first
        {"apple", "Banana", "en_US", -1},  {"resume", "résumé", "en_US", -1},
        {"e\u0301", "\u00C9", "en_US", 0}, {"北京", "上海", "zh_Hans", -1}, // pinyin: bei before shang
        {"北京", "上海", "en_US", 1},
    };
    // The locale takes part in the result: the same two Chinese city names compare as -1 under
    // zh_Hans and 1 under en_US.
    for (const auto& c : cases)
        EXPECT_EQ(text::localizedCaseInsensitiveCompare(c.a, c.b, c.locale), c.expected)
            << c.a << " vs " << c.b << " in " << c.locale;
}
