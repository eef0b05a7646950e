/*
 * Checks that a request head is first measured by completeLength and then split by parse, which
 * yields either a fully usable head or nullopt, never a partial one.
 */
#include "Platform/UI/HttpRequestHead.h"

#include <gtest/gtest.h>
#include <string>

using platform::ui::HttpRequestHead;

namespace {

TEST(HttpRequestHeadTest, ReadsTheRequestLineHeadersAndQuery) {
    const std::string text = "POST /event?x=1&token=ab12&empty HTTP/1.1\r\nHost: 127.0.0.1:80\r\n"
                             "Content-LENGTH:  12 \r\nX-Twice: a\r\nx-twice: b\r\n\r\n";
    // The length runs through the blank line's CRLF, so the four bytes of "body" are not counted.
    ASSERT_EQ(HttpRequestHead::completeLength(text + "body"), text.size());
    const auto head = HttpRequestHead::parse(text);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "POST");
    EXPECT_EQ(head->path(), "/event");
    EXPECT_EQ(head->queryValue("token"), "ab12");
    EXPECT_EQ(head->queryValue("empty"), "");
    // "tok" is a prefix of "token", so this fails if names are matched by prefix instead of in
    // full.
    EXPECT_EQ(head->queryValue("tok"), std::nullopt);
    EXPECT_EQ(head->header("host"), "127.0.0.1:80");
    // Sent as "Content-LENGTH:  12 ", so this covers both case-insensitive lookup and trimming on
    // each side of the value.
    EXPECT_EQ(head->header("content-length"), "12");
    EXPECT_EQ(head->header("x-twice"), std::nullopt) << "a repeated header has no one value";
    EXPECT_TRUE(head->hasHeader("x-twice"));
}

TEST(HttpRequestHeadTest, RefusesWhatIsNotAnHttpOneRequest) {
    // Each entry is otherwise well formed, so a failure points to one rule, such as a target that
    // must start with "/".
    const char* cases[] = {
        "GET / HTTP/2.0\r\n\r\n",
        "GET /  HTTP/1.1\r\n\r\n",
        "GET * HTTP/1.1\r\n\r\n",
        "GET http://evil.example/ HTTP/1.1\r\n\r\n",
        "G(T / HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
        "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
        "GET /a\nb HTTP/1.1\r\n\r\n",
        "\r\n",
    };
    for (const char* text : cases)
        EXPECT_EQ(HttpRequestHead::parse(text), std::nullopt) << text;
    // The text ends after one header's CRLF with no blank line, so the head has no length yet.
    EXPECT_EQ(HttpRequestHead::completeLength("GET / HTTP/1.1\r\nHost: x\r\n"), std::nullopt);
}

} // namespace
