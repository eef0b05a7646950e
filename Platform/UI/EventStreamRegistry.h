#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct pollfd;

namespace platform::ui {

// The open Server-Sent Events streams, written without blocking: a stream
// that took every frame gets the next one as a change, and one that reads
// slowly skips to the newest frame, whole, instead of queueing every tree. A
// stream the browser closed is dropped as soon as its socket says so.
// Not locked itself: its owner serialises every call.
class EventStreamRegistry {
public:
    using Frame = std::shared_ptr<const std::string>;
    using Clock = std::chrono::steady_clock;

    EventStreamRegistry(std::size_t maxStreams, Clock::duration keepAliveInterval);
    ~EventStreamRegistry();
    EventStreamRegistry(const EventStreamRegistry&) = delete;
    EventStreamRegistry& operator=(const EventStreamRegistry&) = delete;

    // Takes the socket, whose answer head is already written; false (and the
    // socket untouched) when there are as many streams as allowed.
    bool add(int socket, Frame latest, Clock::time_point now);
    // The newest frame for every stream, whole or as the change from the
    // frame before, written at once as far as the sockets take it; true when
    // some stream has bytes left for later. The whole frame is asked for
    // only when some stream needs it.
    bool publish(const std::function<Frame()>& whole, const Frame& change, Clock::time_point now);
    std::size_t size() const { return streams_.size(); }

    // One entry per stream, in the order service() expects them back.
    void appendPollEntries(std::vector<pollfd>& entries) const;
    void service(std::span<const pollfd> entries, Clock::time_point now);
    // When the next keep-alive falls due.
    Clock::time_point nextDeadline() const;

private:
    struct Stream {
        int socket = -1;
        Frame writing; // the frame on the wire, finished before any newer one
        std::size_t written = 0;
        Frame next;
        Clock::time_point lastWrite;
        bool failed = false; // closed by the next service()
    };
    // False when the stream is gone.
    bool flush(Stream& stream, Clock::time_point now);

    std::size_t maxStreams_;
    Clock::duration keepAliveInterval_;
    Frame keepAlive_;
    std::vector<Stream> streams_;
};

} // namespace platform::ui
