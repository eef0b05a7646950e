/*
 * Checks uploads to the web host's photo picker: who may send one, to which node and how large it
 * may be. Accepted photos are followed to the end, from the POST through settle() to the text with
 * the byte count in the next frame. Oversized ones are only declared over a raw connection, so the
 * refusal must come before a body does.
 */
#include "tests/Platform/UI/WebHostFixture.h"

namespace webhostfixture {
namespace {

// The photo picker is the fixture's fourth child.
const std::string pickerNode = "L0.3";

TEST_F(WebHostTest, TakesAPickedPhotoOnlyWithTheTokenAndWithinItsLimit) {
    settle();
    const std::string body(1024, 'p');
    struct Case {
        const char* name;
        std::string target;
        httplib::Headers headers;
        int status;
    };
    // withToken() already starts the query, so the node is appended with & there and with ? where
    // the token is left out. An existing node that takes no photo gives 422, a missing node 404.
    const Case cases[] = {
        {"without the token", "/upload?node=" + pickerNode, {}, 403},
        {"with a wrong token", "/upload?token=wrong&node=" + pickerNode, {}, 403},
        {"with a foreign Host",
         withToken("/upload") + "&node=" + pickerNode,
         {{"Host", "evil.example"}},
         403},
        {"for a node that is no picker", withToken("/upload") + "&node=L0.0", {}, 422},
        {"for no node", withToken("/upload"), {}, 404},
    };
    for (const auto& c : cases) {
        const auto result = client->Post(c.target.c_str(), c.headers, body, "application/octet-stream");
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
    }
    // The refused uploads carried 1024 bytes each, so this text would show that one of them had
    // reached the view.
    EXPECT_EQ(latestFrame().find("photo 1024 bytes"), std::string::npos);

    // Up to the limit, far beyond what an event may carry.
    for (const std::size_t size : {std::size_t{1024}, std::size_t{32} * 1024 * 1024}) {
        const auto taken = client->Post((withToken("/upload") + "&node=" + pickerNode).c_str(),
                                        std::string(size, 'p'), "application/octet-stream");
        ASSERT_TRUE(taken) << size;
        EXPECT_EQ(taken->status, 204) << size;
        settle();
        EXPECT_NE(latestFrame().find("photo " + std::to_string(size) + " bytes"), std::string::npos) << size;
    }
}

TEST_F(WebHostTest, RefusesAPhotoOver32MiBBeforeReadingItAndLogsIt) {
    settle();
    const struct {
        const char* path;
        std::size_t length;
        const char* status;
    } cases[] = {
        {"/upload", 33u * 1024 * 1024, "HTTP/1.1 413"},
        // Events keep their own, smaller limit.
        {"/event", 3u * 1024 * 1024, "HTTP/1.1 413"},
    };
    for (const auto& c : cases) {
        sink->clear();
        RawConnection connection(host->port());
        // Only the length is declared and no body follows, so a host that waited for the body
        // would not answer.
        ASSERT_TRUE(connection.send(request("POST", withToken(c.path) + "&node=" + pickerNode,
                                            "Content-Length: " + std::to_string(c.length) + "\r\n")))
            << c.path;
        EXPECT_EQ(connection.receiveUntil("\r\n").rfind(c.status, 0), 0u) << c.path;
        // The status follows straight after the path, so the query, and the token in it, is not
        // part of the message.
        EXPECT_TRUE(sink->contains(std::string("body too large path=") + c.path + " status=413")) << c.path;
    }
}

} // namespace
} // namespace webhostfixture
