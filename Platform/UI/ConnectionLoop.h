#pragma once

#include "Platform/Foundation/Logger.h"
#include "Platform/UI/EventStreamRegistry.h"
#include "Platform/UI/HttpRequestHead.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Stream;
}

namespace platform::ui {

struct ConnectionLimits {
    std::size_t maxHeadBytes = 64 * 1024; // request line and headers together
    // Short lines pack thousands into the bytes, each a header to look through.
    std::size_t maxHeaderLines = 100;
    std::size_t maxBodyBytes = 2 * 1024 * 1024;
    // From a connection's arrival, or its previous answer, to a whole request.
    std::chrono::milliseconds readTimeout{3000};
    std::chrono::milliseconds writeTimeout{5000};
    std::size_t maxConnections = 256;
    std::size_t maxStreams = 64;
    std::chrono::milliseconds keepAliveInterval{15000};
    // Events wait for the main actor, so a few of them in flight must leave room for pages.
    int workers = 8;
};

// What the host makes of a request once its head is in.
struct RequestVerdict {
    enum class Kind { serve, stream, refuse };
    Kind kind = Kind::serve;
    int status = 0;               // for a refusal
    std::string reason;           // for the log
    std::size_t maxBodyBytes = 0; // for this request; 0: the loop's own limit
};

// Owns every accepted connection. One thread polls them all: it reads each
// request up to its limits and deadline, refuses what the host refuses
// without a worker, and writes the event streams; only whole requests reach
// the few workers, so no slow, idle or streaming connection holds one.
class ConnectionLoop {
public:
    using Judge = std::function<RequestVerdict(const HttpRequestHead&)>;
    // Answers one buffered request; false when the connection must close.
    using Serve = std::function<bool(httplib::Stream&)>;

    // The extra headers (each ending in CRLF) go on every answer the loop writes itself.
    ConnectionLoop(ConnectionLimits limits, Judge judge, Serve serve, std::string extraHeaders,
                   platform::Logger logger);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    void start();
    void stop();
    // Takes an accepted socket; any thread.
    void adopt(int socket);
    // The newest frame for every stream, written on the caller's thread so a
    // tree goes out without waking the loop: as the change from the frame
    // before to a stream that took that one, else whole, as for streams that
    // open later. The whole form is made only once some stream needs it, on
    // this thread or the loop's.
    void publish(std::function<std::string()> whole, std::string change);

private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { head, body, draining };
    struct Connection {
        int socket = -1;
        Phase phase = Phase::head;
        std::string buffer;
        std::size_t requestLength = 0; // head and body, once the head is read
        std::size_t drainLeft = 0;     // what a refused connection may still send before it is cut off
        Clock::time_point deadline;
    };

    void run();
    void work();
    void wake();
    void takeInbox(Clock::time_point now);
    void accept(int socket, Clock::time_point now);
    // False when the connection left the loop (closed, handed on).
    bool service(Connection& connection, short events, Clock::time_point now);
    bool advance(Connection& connection, Clock::time_point now);
    // Answers and reads on, discarding up to the given bytes, so the client sees the answer.
    bool refuse(Connection& connection, int status, const std::string& reason, const std::string& path,
                Clock::time_point now, std::size_t drain = 0);

    ConnectionLimits limits_;
    Judge judge_;
    Serve serve_;
    std::string extraHeaders_;
    platform::Logger logger_;
    int wakeFd_ = -1;

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    bool stopping_ = false;
    std::vector<int> adopted_;
    std::vector<Connection> returned_;
    std::deque<Connection> work_;
    std::size_t working_ = 0;

    // The newest frame's whole form, made at most once, when a stream first needs it.
    struct LatestFrame {
        std::function<std::string()> make;
        EventStreamRegistry::Frame made;
        EventStreamRegistry::Frame get();
    };

    std::mutex streamsMutex_; // the streams and the latest frame
    EventStreamRegistry streams_;
    LatestFrame latestFrame_;

    // The loop thread's own.
    std::vector<Connection> connections_;

    std::thread thread_;
    std::vector<std::thread> workers_;
};

} // namespace platform::ui
