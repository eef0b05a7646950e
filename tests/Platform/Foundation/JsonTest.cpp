/*
 * Checks the JSON helpers: dates and binary data as JSON values, key order and broken UTF-8 when
 * writing, and the errors raised when reading. Output is compared as exact text, and reading
 * errors by type or exact message, so callers can depend on both.
 */
#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform::json;
using platform::Data;
using platform::Date;

// The bytes fb ff split into the six-bit groups 62, 63 and 60, which gives "+/8" and one padding
// sign. That exercises the two characters in which standard and URL-safe Base64 differ. Whole
// numbers are accepted as dates too, and empty text decodes to no bytes.
TEST(JsonTest, DatesTravelAsSecondsSince2001AndDataAsPaddedBase64) {
    EXPECT_EQ(serialize(encodeDate(Date{-12.5})), "-12.5");
    EXPECT_EQ(decodeDate(parse("756864000.25")), Date{756864000.25});
    EXPECT_EQ(decodeDate(parse("7")), Date{7});
    EXPECT_EQ(serialize(encodeData(Data{0xfb, 0xff})), "\"+/8=\"");
    EXPECT_EQ(decodeData(parse("\"+/8=\"")), (Data{0xfb, 0xff}));
    EXPECT_EQ(decodeData(parse("\"\"")), Data{});
}

// Sorting reaches nested objects and objects inside arrays, while array elements keep their
// places. Insertion order needs OrderedJson: a plain Json sorts its keys even when no order is
// requested.
TEST(JsonTest, KeysSortedOnRequestOtherwiseAsInserted) {
    OrderedJson value;
    value["b"] = 1;
    value["a"] = {{"z", true}, {"y", nullptr}};
    value["c"] = OrderedJson::array({{{"q", 1}, {"p", 2}}});
    EXPECT_EQ(serialize(value), R"({"b":1,"a":{"z":true,"y":null},"c":[{"q":1,"p":2}]})");
    EXPECT_EQ(serialize(value, KeyOrder::sorted), R"({"a":{"y":null,"z":true},"b":1,"c":[{"p":2,"q":1}]})");
    EXPECT_EQ(serialize(Json{{"b", 0.1}, {"a", "x"}}), R"({"a":"x","b":0.1})");
}

TEST(JsonTest, InvalidUtf8InATextIsReplacedNotThrown) {
    // The literal is split because a hex escape takes every hex digit that follows, so \xff and b
    // in one literal would be read as a single escape.
    EXPECT_EQ(serialize(Json("a\xff"
                             "b")),
              "\"a\xef\xbf\xbd"
              "b\"");
    // Keys are repaired like values. The truncated three-byte sequence e5 ae becomes one
    // replacement character, not one for each byte.
    EXPECT_EQ(serialize(OrderedJson{{"k\xc3", "\xe5\xae"}}, KeyOrder::sorted),
              "{\"k\xef\xbf\xbd\":\"\xef\xbf\xbd\"}");
}

TEST(JsonTest, MalformedInputThrowsJsonDecodingError) {
    // Besides broken syntax, the list has a second value after a complete one, invalid UTF-8,
    // which is replaced on writing but refused on reading, and numbers too large for a double.
    const char* invalid[] = {"", "{", "{\"a\":}", "[1,]", "nul", "\"\xff\"", "{} {}", "1e500", "[-1e999]"};
    for (const char* text : invalid)
        EXPECT_THROW(parse(text), JsonDecodingError) << text;

    // Several members have a type that one of the readers below must refuse: date is text instead
    // of a number, and data is text but not Base64.
    const Json object = parse(R"({"text":"x","number":2,"flag":false,"date":"2001","data":"@@@@"})");
    EXPECT_EQ(requiredString(object, "text"), "x");
    EXPECT_EQ(requiredNumber(object, "number"), 2);
    EXPECT_FALSE(requiredBool(object, "flag"));
    const struct {
        const char* name;
        std::function<void()> read;
        const char* message;
    } failures[] = {
        {"missing", [&] { requiredMember(object, "absent"); }, "missing key \"absent\""},
        {"not an object", [] { requiredMember(Json::array(), "k"); }, "expected an object holding \"k\""},
        {"text", [&] { requiredString(object, "number"); }, "\"number\": expected text"},
        {"number", [&] { requiredNumber(object, "text"); }, "\"text\": expected a number"},
        {"bool", [&] { requiredBool(object, "number"); }, "\"number\": expected a Boolean"},
        {"date", [&] { decodeDate(object["date"], "pairingDate"); },
         "pairingDate: expected a number of seconds since 2001"},
        {"data not text", [&] { decodeData(object["number"], "avatar"); }, "avatar: expected Base64 text"},
        {"bad Base64", [&] { decodeData(object["data"], "avatar"); }, "avatar: invalid Base64"},
    };
    // A read that returns normally is reported as a failure, so a row cannot pass by throwing
    // nothing. Only JsonDecodingError is caught here; another exception type fails the test.
    for (const auto& f : failures) {
        try {
            f.read();
            ADD_FAILURE() << f.name << ": no error";
        } catch (const JsonDecodingError& error) {
            EXPECT_STREQ(error.what(), f.message) << f.name;
        }
    }
}
