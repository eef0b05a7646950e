#include "Platform/Foundation/Base64.h"

#include <gtest/gtest.h>
#include <string>

using platform::base64Decode;
using platform::base64Encode;
using platform::Data;
using platform::dataFromString;

TEST(Base64Test, Rfc4648VectorsBothWays) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(dataFromString(c.bytes)), c.text);
        EXPECT_EQ(base64Decode(c.text), dataFromString(c.bytes)) << c.text;
    }
}

TEST(Base64Test, EveryByteRoundTrips) {
    Data data;
    for (int byte = 255; byte >= 0; --byte)
        data.push_back(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(base64Encode(data).substr(0, 8), "//79/Pv6");
    EXPECT_EQ(base64Decode(base64Encode(data)), data);
}

TEST(Base64Test, RejectsAnythingButCanonicalPaddedText) {
    const char* rejected[] = {
        "Zg",       // unpadded
        "Zg=",      // short padding
        "Zh==",     // non-zero bits after the last byte
        "Zm9=",     // likewise, with one pad
        "Zg==Zm9v", // padding before the end
        "Z===",     // too much padding
        "====",
        "Zg=a",        // a digit after padding
        "Zm9v\n",      // line break
        "Zm9v YmFy",   // space
        "Zm-_",        // URL-safe alphabet
        "Zm9\xc3\xa9", // non-ASCII
    };
    for (const char* text : rejected)
        EXPECT_FALSE(base64Decode(text)) << text;
}
