/*
 * Checks how PostgreSQL's text forms of bytea are read, as bytes and as a string, and which
 * malformed texts throw.
 */
#include "Platform/CloudKit/Postgres/PostgresByteaText.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::cloudkit;

TEST(PostgresByteaTextTest, ReadsTheHexFormEitherCaseAndTheEscapeForm) {
    const struct {
        const char* sent;
        Data held;
    } cases[] = {
        {"\\x", {}},
        {"\\x00ff7f41", {0x00, 0xff, 0x7f, 0x41}},
        {"\\xABcd", {0xab, 0xcd}},
        {"a\\000\\\\b", {'a', 0x00, '\\', 'b'}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(PostgresByteaText::data(item.sent), item.held) << item.sent;
        // Built from the byte range, so a zero byte does not end the expected string.
        EXPECT_EQ(PostgresByteaText::text(item.sent), std::string(item.held.begin(), item.held.end()))
            << item.sent;
    }
}

TEST(PostgresByteaTextTest, RefusesTextThatIsNeitherForm) {
    // In order: an odd hex digit, a non-hex digit, a lone final backslash, an incomplete octal
    // escape.
    for (const char* sent : {"\\x0", "\\x0g", "a\\", "\\08"})
        EXPECT_THROW(PostgresByteaText::data(sent), PostgresByteaError) << sent;
}
