/*
 * Drives a running web host over real HTTP connections and checks what it serves, what it refuses
 * and what it logs. Most tests post events to nodes of the fixture's view, named by paths such as
 * L0.0, call settle() so that the tree catches up, and then read the next frame of the event
 * stream. Refusals are checked twice, by status and by the message in the log sink. Where an HTTP
 * client would get in the way, as with unfinished requests or endless streams, a raw connection
 * sends the bytes instead. A derived fixture gives the host its own picture lookup.
 */
#include "Platform/UI/WebHost.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/Sha256.h"
#include "Platform/UI/Pasteboard.h"
#include "tests/Platform/UI/OnePixelPng.h"
#include "tests/Platform/UI/WebHostFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <string>

using namespace platform::ui;
using webhostfixture::RawConnection;
using webhostfixture::WebHostTest;

namespace {

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A missing header gives an empty string, so a comparison with the expected value fails with a
// readable message. The lookup ignores case, as httplib's header map does.
std::string headerValue(const httplib::Headers& headers, const std::string& name) {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

// The header lines of a raw answer.
httplib::Headers headersOf(const std::string& head) {
    httplib::Headers headers;
    // Starts behind the status line, so the head must hold at least that line with its line break.
    std::size_t start = head.find("\r\n") + 2;
    while (start < head.size()) {
        const auto end = head.find("\r\n", start);
        const auto colon = head.find(": ", start);
        // An empty line ends the head. The last test also stops at a line without ": ", because a
        // colon that is not found, or found only in a later line, lies beyond the end.
        if (end == std::string::npos || end == start || colon > end)
            break;
        // For "A: b" at 0 the colon is at 1 and the end at 4, so the name is one character long
        // and the value starts at 3 with length 4 - 1 - 2 = 1.
        headers.emplace(head.substr(start, colon - start), head.substr(colon + 2, end - colon - 2));
        start = end + 2;
    }
    return headers;
}

TEST_F(WebHostTest, ServesThePageOnlyWithTheTokenAndItsOwnHost) {
    const auto page = client->Get(withToken("/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("app.js"), std::string::npos);

    EXPECT_EQ(client->Get("/")->status, 403);
    EXPECT_EQ(client->Get("/?token=wrong")->status, 403);
    EXPECT_EQ(client->Get("/app.js")->status, 403);
    EXPECT_TRUE(sink->contains("web host refused a request without the token path=/"));
    EXPECT_FALSE(sink->contains(host->token())) << "the token never reaches the log";

    // The token is right here, so the refusal rests on the Host header alone. A Host given by the
    // caller takes the place of the one httplib would add.
    httplib::Headers foreign{{"Host", "evil.example:80"}};
    EXPECT_EQ(client->Get(withToken("/").c_str(), foreign)->status, 403);
    EXPECT_TRUE(sink->contains("foreign Host header"));
}

TEST_F(WebHostTest, RefusesBadEventsWithA4xxAndKeepsRunning) {
    settle();
    struct Case {
        std::string body;
        int status;
        const char* logged;
    };
    // The status tells how far an event came: 400 when it cannot be read, 404 when its node is not
    // in the tree, 422 when the node is there but does not take this kind, and 413 when the body
    // is too large to be read as an event. 1e300 and 0.5 are both valid JSON numbers, so the index
    // needs a check of its own beyond its type.
    const Case cases[] = {
        {"{not json", 400, "malformed event"},
        {R"({"node": "L0.0"})", 400, "malformed event"},
        {R"({"node": "L0.0", "kind": "explode"})", 400, "unknown event kind"},
        {R"({"node": 7, "kind": "tap"})", 400, "malformed event"},
        {R"({"node": "L0.9", "kind": "tap"})", 404, "reason=unknown node"},
        {R"({"node": "L0.0", "kind": "toggle", "flag": true})", 422, "reason=unsupported event"},
        {R"({"node": "L0.0", "kind": "swipeAction", "index": 1e300})", 400, "index is not a whole number"},
        {R"({"node": "L0.0", "kind": "swipeAction", "index": 0.5})", 400, "index is not a whole number"},
        {R"({"node": "L0.0", "kind": "input", "serial": -1})", 400, "malformed event"},
        {R"({"node": "L0.0", "kind": "tap", "text": ")" + std::string(2 * 1024 * 1024, 'x') + "\"}", 413,
         "body too large"},
    };
    for (const auto& c : cases) {
        // Several cases expect the same message, so one left over from the case before would let
        // the next pass wrongly.
        sink->clear();
        EXPECT_EQ(postEvent(c.body), c.status) << c.body.substr(0, 60);
        EXPECT_TRUE(sink->contains(c.logged)) << c.logged;
    }
    EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap"})"), 204) << "still serving";
}

TEST_F(WebHostTest, TakesAPasteOfThousandsOfCharactersAsOneEvent) {
    settle();
    std::string pasted;
    // Each character takes three bytes in UTF-8, which makes about 18000 bytes of text in one
    // body, far below the 2 MiB that is refused as too large.
    for (int i = 0; i < 6000; ++i)
        pasted += "日";
    EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap", "text": ")" + pasted + "\"}"), 204);
}

// A node that was once in the tree gives 410, unlike the 404 for one that never was. Each event is
// settled before the next is sent, because L1 is there to dismiss only after the tap on L0.1 has
// been applied, and L1.0 is gone only after the dismissal has.
TEST_F(WebHostTest, EventsForASheetThatIsGoneAreStale) {
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L0.1", "kind": "tap"})"), 204);
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L1", "kind": "dismissSheet"})"), 204);
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L1.0", "kind": "tap"})"), 410);
    EXPECT_TRUE(sink->contains("reason=view is gone"));
}

TEST_F(WebHostTest, TreesGoOutOverServerSentEventsWithTheLastAppliedEvent) {
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap", "serial": 7})"), 204);
    settle();
    std::string received;
    httplib::Client events("127.0.0.1", host->port());
    // The stream has no end of its own, so the receiver returns false, which makes httplib stop,
    // once an empty line closes the first message. Data may arrive in pieces, hence the search
    // over everything received so far. The call then counts as cancelled, so its result is not
    // looked at.
    events.Get(withToken("/events").c_str(), [&](const char* data, size_t length) {
        received.append(data, length);
        return received.find("\n\n") == std::string::npos;
    });
    // The tap came before this connection was made, so the first message must already hold the
    // current tree and the serial 7 of the event applied last.
    EXPECT_EQ(received.rfind("data: {\"html\":", 0), 0u) << received.substr(0, 80);
    EXPECT_NE(received.find("taps 1"), std::string::npos);
    EXPECT_NE(received.find("\"applied\":7"), std::string::npos) << received.substr(received.size() - 40);
}

TEST_F(WebHostTest, OnlyAnHttpsAddressTheViewOpensReachesThePage) {
    settle();
    EXPECT_NE(latestFrame().find("\"opened\":null"), std::string::npos);
    EXPECT_EQ(postEvent(R"({"node": "L0.2", "kind": "tap"})"), 204);
    settle();
    // The address comes with a serial, and a single tap after "opened":null leaves it at 1.
    EXPECT_NE(latestFrame().find(R"("opened":{"url":"https://tandri.app/Tandri.dmg","serial":1})"),
              std::string::npos);
}

TEST_F(WebHostTest, EveryPasteboardWriteReachesThePageAsANewCopy) {
    settle();
    EXPECT_NE(latestFrame().find("\"copied\":null"), std::string::npos);
    Pasteboard::general().setString("report <b>1</b>\n日");
    EXPECT_EQ(Pasteboard::general().string(), "report <b>1</b>\n日");
    EXPECT_NE(latestFrame().find(R"("copied":{"text":"report <b>1</b>\n日","serial":1})"), std::string::npos);
    // The text is the same as before, so only the serial, now 2 instead of 1, tells the page that
    // there is something new to copy.
    Pasteboard::general().setString("report <b>1</b>\n日");
    EXPECT_NE(latestFrame().find(R"("serial":2})"), std::string::npos) << "the same text copied again";
}

TEST_F(WebHostTest, EveryAnswerForbidsSniffingFramingReferrersAndCaching) {
    settle();
    // A raw connection can stop after the head, while a plain Get would wait for a stream that
    // does not end.
    RawConnection stream(host->port());
    ASSERT_TRUE(stream.send(request("GET", withToken("/events"))));
    std::map<std::string, httplib::Headers> answers;
    answers["stream"] = headersOf(stream.receiveUntil("\r\n\r\n"));
    for (const char* path : {"/", "/app.js", "/app.css", "/morphdom.js"})
        answers[path] = client->Get(withToken(path).c_str())->headers;
    answers["event"] =
        client->Post(withToken("/event").c_str(), R"({"node": "L0.0", "kind": "tap"})", "application/json")
            ->headers;
    // A refusal is collected too, since a 403 must carry the same headers as a page that is
    // served.
    answers["refusal"] = client->Get("/")->headers;

    const std::pair<const char*, const char*> expected[] = {
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
    for (const auto& [answer, headers] : answers)
        for (const auto& [name, value] : expected)
            EXPECT_EQ(headerValue(headers, name), value) << answer << " " << name;
    // The content policy is checked on the page and on the refusal of it; the scripts, the
    // stylesheet, the stream and the event answer are not held to it here.
    for (const char* answer : {"/", "refusal"}) {
        const std::string policy = headerValue(answers[answer], "Content-Security-Policy");
        for (const char* directive :
             {"default-src 'none'", "script-src 'self'", "style-src 'self'", "frame-ancestors 'none'"})
            EXPECT_NE(policy.find(directive), std::string::npos) << answer << " " << directive;
    }
}

TEST_F(WebHostTest, RefusesAPostFromAnotherOriginButNotFromItsOwnPage) {
    settle();
    const std::string own = "http://" + hostHeader();
    struct Case {
        std::string origin;
        int status;
    };
    // A request without an Origin header passes, and one with it must match the host's own address
    // exactly. The same port under the name localhost is another origin, and the last case would
    // slip through a comparison that only looked at the beginning.
    const Case cases[] = {
        {"", 204},
        {own, 204},
        {"http://localhost:" + std::to_string(host->port()), 403},
        {"http://evil.example", 403},
        {"null", 403},
        {own + ".evil.example", 403},
    };
    for (const auto& c : cases) {
        sink->clear();
        httplib::Headers headers;
        if (!c.origin.empty())
            headers.emplace("Origin", c.origin);
        EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap"})", headers), c.status) << c.origin;
        // The message must appear exactly when the status is 403, so an accepted post must not
        // leave it either.
        EXPECT_EQ(sink->contains("from a foreign origin"), c.status == 403) << c.origin;
    }
}

TEST_F(WebHostTest, RefusesOversizedHeadsAndBodiesBeforeReadingThem) {
    settle();
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    struct Case {
        const char* name;
        std::string sent;
        const char* status;
    };
    // No case sends a body, and the overlong request line does not even finish its head, so each
    // answer must come from what has arrived so far. The helper adds one header line of its own:
    // 100 repeats make 101 lines and are refused, 99 make 100 and pass. The 5000 short lines come
    // to only 40000 bytes, so it is their number that counts.
    const Case cases[] = {
        {"a declared body beyond the limit",
         request("POST", withToken("/event"), "Content-Length: 104857600\r\n"), "HTTP/1.1 413"},
        {"a body of unknown length", request("POST", withToken("/event"), "Transfer-Encoding: chunked\r\n"),
         "HTTP/1.1 411"},
        {"a request line beyond the limit", "GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\n",
         "HTTP/1.1 431"},
        {"5000 short header lines", request("GET", withToken("/"), repeated("X-A: b\r\n", 5000)),
         "HTTP/1.1 431"},
        {"101 header lines", request("GET", withToken("/"), repeated("X-A: b\r\n", 100)), "HTTP/1.1 431"},
        {"100 header lines", request("GET", withToken("/"), repeated("X-A: b\r\n", 99)), "HTTP/1.1 200"},
    };
    for (const auto& c : cases) {
        RawConnection connection(host->port());
        ASSERT_TRUE(connection.send(c.sent)) << c.name;
        EXPECT_EQ(connection.receiveUntil("\r\n").rfind(c.status, 0), 0u) << c.name;
        // After a refusal the host must close, since the rest of the request may still be on its
        // way. The accepted request is not held to that.
        if (std::string_view(c.status) != "HTTP/1.1 200") {
            EXPECT_TRUE(connection.closedByHost()) << c.name;
        }
    }

    // Endless header lines without the token: refused at the limit, never held.
    RawConnection flood(host->port());
    ASSERT_TRUE(flood.send("GET / HTTP/1.1\r\n"));
    int sent = 0;
    // Each line has 1012 bytes, so all 40000 would be about 40 MB. Sending fails once the host has
    // closed the connection, and that failure is what ends the loop early.
    while (sent < 40000 && flood.send(line))
        ++sent;
    EXPECT_LT(sent, 40000) << "the host kept reading headers";
    EXPECT_EQ(client->Get(withToken("/").c_str())->status, 200) << "still serving";
}

TEST_F(WebHostTest, ClosesAConnectionThatSendsNoWholeRequest) {
    RawConnection idle(host->port(), 30);
    ASSERT_TRUE(idle.connected());
    // Both connections are open before the first wait, so the two waits overlap. One sends nothing
    // at all, the other a request line with no end of the head.
    RawConnection slow(host->port(), 30);
    ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\n"));
    EXPECT_TRUE(idle.closedByHost());
    EXPECT_TRUE(slow.closedByHost());
}

TEST_F(WebHostTest, LogsOutsideTextOnOneLine) {
    settle();
    RawConnection tokenless(host->port());
    ASSERT_TRUE(tokenless.send(request("GET", "/x\x1b[2Jweb\thost")));
    tokenless.receiveUntil("\r\n\r\n");
    // In the raw string \n is a JSON escape, so the node that the host decodes holds a real line
    // break followed by text that looks like a log entry of its own.
    EXPECT_EQ(postEvent(R"({"node": "L0.9\nweb host listening on 127.0.0.1:1", "kind": "tap"})"), 404);
    EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap", "index": "\n\u001b"})"), 400);
    for (const auto& message : sink->messages())
        EXPECT_TRUE(std::none_of(message.begin(), message.end(), [](char c) {
            // Without the cast, bytes of UTF-8 text from 0x80 up could count as negative and be
            // taken for control characters.
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        })) << platform::escapedForLog(message);
    EXPECT_TRUE(sink->contains("path=/x\\x1b[2Jweb\\thost"));
    EXPECT_TRUE(sink->contains("node=L0.9\\nweb host listening"));
}

TEST_F(WebHostTest, NamesTheAppOfTheProcess) {
    auto& process = platform::ProcessInfo::current();
    // The process information is one shared object, so a copy is kept and put back for the tests
    // that follow.
    const platform::ProcessInfo saved = process;
    process.name = "Agenda <&>";
    process.bundleIdentifier = "org.example.Agenda";
    {
        // The fixture's host was made before the name changed, so a second one is needed. The
        // block ends its life before the old values return.
        WebHost other(
            actor, [] { return view(webhostfixture::Tapper{}); }, EnvironmentValues{});
        ASSERT_TRUE(other.start());
        httplib::Client page("127.0.0.1", other.port());
        const auto answer = page.Get(("/?token=" + other.token()).c_str());
        ASSERT_TRUE(answer);
        // The name holds <, & and >, and each must be escaped to stay text inside the title
        // element.
        EXPECT_NE(answer->body.find("<title>Agenda &lt;&amp;&gt;</title>"), std::string::npos);
    }
    process = saved;
    const auto entries = sink->entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const platform::LogEntry& entry) {
        return entry.subsystem == "org.example.Agenda" && entry.category == "WebHost";
    }));
}

// Gives the host a lookup that knows a single picture and returns nothing for other hashes, which
// the host answers with 404. The helpers are static because the options are built for the base
// class constructor, before this object's own part exists.
class WebHostPictureTest : public WebHostTest {
protected:
    static WebHostOptions withPictures() {
        WebHostOptions options;
        options.picture = [](std::string_view hash) -> std::optional<StoredPicture> {
            if (hash == pictureHash())
                return StoredPicture{platform::dataFromString(pictureBytes()), "image/png"};
            return std::nullopt;
        };
        return options;
    }
    // Eight signature bytes and the word "pixels" make 14 bytes that are no complete PNG, so a
    // host that tried to decode the picture could not return them unchanged.
    static std::string pictureBytes() { return std::string("\x89PNG\r\n\x1a\n", 8) + "pixels"; }
    static std::string pictureHash() { return platform::sha256Hex(pictureBytes()); }
    WebHostPictureTest() : WebHostTest(withPictures()) {}
};

TEST_F(WebHostPictureTest, ServesAPictureByItsHashBehindTheToken) {
    const auto found = client->Get(withToken("/picture/" + pictureHash()).c_str());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200);
    EXPECT_EQ(found->body, pictureBytes());
    EXPECT_EQ(found->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(found->get_header_value("Cache-Control"), "no-store");

    struct Case {
        std::string path;
        int status;
    };
    // The right hash without the token is still a 403. With the token, a hash that is one
    // character short, one in capitals and a path that climbs out of the folder are all 404, the
    // same as a well-formed hash that is unknown.
    const Case cases[] = {
        {"/picture/" + pictureHash(), 403},
        {withToken("/picture/" + std::string(64, '0')), 404},
        {withToken("/picture/" + pictureHash().substr(1)), 404},
        {withToken("/picture/" + std::string(64, 'A')), 404},
        {withToken("/picture/../app.js"), 404},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client->Get(c.path.c_str())->status, c.status) << c.path;
}

TEST_F(WebHostTest, ServesWhatTheRendererKeptInTheSharedPictureStore) {
    // No lookup is set here, so the host must fall back on the store shared by the process. The
    // hash that add() returns is the last part of the path.
    const std::string hash = PictureStore::shared().add(onePixelPng());
    const auto found = client->Get(withToken("/picture/" + hash).c_str());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200);
    EXPECT_EQ(platform::dataFromString(found->body), onePixelPng());
    EXPECT_EQ(found->get_header_value("Content-Type"), "image/png");
}

} // namespace
