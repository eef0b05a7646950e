/*
 * Drives a registry of event streams over a real non-blocking socket pair: the test holds the
 * browser's end and the registry writes to the other. Frames go in through add and publish, and
 * what the socket does not take at once waits for turn, which polls and services the registry. The
 * clock is passed in and moves only when a test moves it, so keep-alives need no real waiting.
 */
#include "Platform/UI/EventStreamRegistry.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using platform::ui::EventStreamRegistry;

namespace {

// A frame is a shared read-only string. Where add is given a null one instead, the stream starts
// with nothing to send.
EventStreamRegistry::Frame frame(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// Wraps the whole frame in a function, so its text is built only if the registry asks for it.
std::function<EventStreamRegistry::Frame()> made(std::string text) {
    return [text = std::move(text)] { return frame(text); };
}

class EventStreamRegistryTest : public ::testing::Test {
protected:
    EventStreamRegistryTest() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
        browser = pair[0];
        host = pair[1];
        // Small buffers keep the 200 KiB frame below from fitting into the socket, so it stays
        // half written until the test reads.
        const int small = 4096;
        ::setsockopt(host, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(browser, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // Closes the test's end alone; the other was handed to the registry by add.
    ~EventStreamRegistryTest() override { ::close(browser); }
    // Polls and services once, as the loop does.
    void turn() {
        std::vector<pollfd> entries;
        registry.appendPollEntries(entries);
        ::poll(entries.data(), entries.size(), 0);
        registry.service(entries, now);
    }
    std::string readAll() {
        std::string out;
        char chunk[65536];
        while (true) {
            // The socket does not block: a negative result here means that nothing is left for
            // now, and zero that the other end has closed.
            const ssize_t read = ::recv(browser, chunk, sizeof chunk, 0);
            if (read <= 0)
                return out;
            out.append(chunk, static_cast<std::size_t>(read));
        }
    }

    EventStreamRegistry registry{2, std::chrono::seconds(15)};
    EventStreamRegistry::Clock::time_point now = EventStreamRegistry::Clock::now();
    int browser = -1;
    int host = -1;
};

// A change applies only to the frame before it: a stream that took that one gets the change, one that skipped
// it the whole frame.
TEST_F(EventStreamRegistryTest, ASlowReaderSkipsToTheNewestTreeWholeAndOneThatKeepsUpGetsEachChange) {
    const std::string big(200 * 1024, 'a');
    ASSERT_TRUE(registry.add(host, frame("data: " + big + "\n\n"), now));
    // Nobody reads during these twenty publishes, so the big frame stays on the wire and each new
    // tree takes the place of the one waiting.
    for (int i = 0; i < 20; ++i) {
        const std::string tree = "tree " + std::to_string(i);
        registry.publish(made("data: whole " + tree + "\n\n"), frame("data: change " + tree + "\n\n"), now);
        turn();
    }
    std::string received;
    // The bound of 1000 turns a lost frame into a failed check instead of an endless loop.
    for (int i = 0; i < 1000 && received.find("tree 19") == std::string::npos; ++i) {
        received += readAll();
        turn();
    }
    EXPECT_EQ(received.rfind("data: " + big + "\n\n", 0), 0u) << "the frame on the wire is finished first";
    // The 8 is the length of "data: " (6) and of the two newlines (2) around the big text.
    EXPECT_EQ(received.substr(big.size() + 8), "data: whole tree 19\n\n");

    for (int i = 20; i < 22; ++i) {
        const std::string tree = "tree " + std::to_string(i);
        int madeWhole = 0;
        const auto whole = [&] {
            ++madeWhole;
            return frame("data: whole " + tree + "\n\n");
        };
        // The stream now has tree 19, so the change alone is enough. No turn comes before the read
        // below: both changes are written inside publish.
        EXPECT_FALSE(registry.publish(whole, frame("data: change " + tree + "\n\n"), now));
        EXPECT_EQ(madeWhole, 0) << "no stream needs the whole frame";
    }
    EXPECT_EQ(readAll(), "data: change tree 20\n\ndata: change tree 21\n\n");
}

TEST_F(EventStreamRegistryTest, DropsAClosedStreamAtOnceAndTakesNoMoreThanItsLimit) {
    ASSERT_TRUE(registry.add(host, nullptr, now));
    int second[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, second), 0);
    ASSERT_TRUE(registry.add(second[1], nullptr, now));
    int third[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, third), 0);
    EXPECT_FALSE(registry.add(third[1], nullptr, now)) << "beyond the limit";
    ::close(third[0]);
    ::close(third[1]);

    ::close(second[0]);
    turn();
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_FALSE(registry.publish(made("data: x\n\n"), frame("data: y\n\n"), now)) << "written at once";
    EXPECT_EQ(readAll(), "data: y\n\n");
}

TEST_F(EventStreamRegistryTest, KeepsAnIdleStreamAlive) {
    ASSERT_TRUE(registry.add(host, nullptr, now));
    turn();
    EXPECT_EQ(readAll(), "");
    // Exactly the interval is enough. The line sent begins with a colon, which the event stream
    // format treats as a comment.
    now += std::chrono::seconds(15);
    turn();
    EXPECT_EQ(readAll(), ": keep-alive\n\n");
}

} // namespace
