/*
 * Serves HTTP connections with one polling thread and a set of workers. A socket enters through
 * adopt, is read by the loop until advance finds a whole request, and goes through work_ to a
 * worker, which answers it and hands it back through returned_ or closes it. Event streams leave
 * this cycle for streams_, where publish feeds them. mutex_ guards the queues, working_ and
 * stopping_, and streamsMutex_ guards the streams and the latest frame. connections_ needs no
 * lock, as the loop's thread alone uses it until stop has joined that thread.
 */
#include "Platform/UI/ConnectionLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ui {
namespace {

const char* statusText(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    }
    // The status of a refusal can come from judge_, so one not listed above still gets a phrase.
    return "Error";
}

void sendAll(int socket, const std::string& bytes) {
    // Best effort: the answers the loop writes are small and the socket's buffer is empty.
    std::size_t written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, and MSG_DONTWAIT
        // keeps the loop's thread from blocking on one client.
        const ssize_t sent =
            ::send(socket, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0)
            return;
        written += static_cast<std::size_t>(sent);
    }
}

void address(int socket, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int result = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                            : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    // On a failed call or an address that is not IPv4, ip and port keep what the caller put in
    // them.
    if (result != 0 || address.sin_family != AF_INET)
        return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
}

// One request already read in full; the answer goes straight to the socket.
class BufferedStream final : public httplib::Stream {
public:
    // The request is a view into the connection's buffer, which must stay unchanged for as long as
    // the stream is in use.
    BufferedStream(int socket, std::string_view request, std::chrono::milliseconds writeTimeout)
        : socket_(socket), request_(request), writeTimeout_(writeTimeout) {}

    bool is_readable() const override { return read_ < request_.size(); }
    bool is_writable() const override { return !failed_; }
    ssize_t read(char* ptr, size_t size) override {
        // Once the request is used up the count is 0, which tells the reader that the input has
        // ended instead of waiting on the socket.
        const std::size_t count = std::min(size, request_.size() - read_);
        std::copy_n(request_.data() + read_, count, ptr);
        read_ += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* ptr, size_t size) override {
        // One deadline covers the whole call, however many sends it takes. With a timeout of 5000
        // ms and 2000 ms already spent, the next poll waits at most 3000 ms.
        const auto deadline = std::chrono::steady_clock::now() + writeTimeout_;
        std::size_t written = 0;
        while (written < size && !failed_) {
            const ssize_t sent = ::send(socket_, ptr + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                written += static_cast<std::size_t>(sent);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{socket_, POLLOUT, 0};
            if ((sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                failed_ = true;
        }
        // failed_ stays set, so later writes answer -1 without touching the socket, and work
        // closes the connection.
        return failed_ ? -1 : static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(socket_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(socket_, false, ip, port);
    }
    int socket() const override { return socket_; }
    bool failed() const { return failed_; }

private:
    int socket_;
    std::string_view request_;
    std::size_t read_ = 0;
    std::chrono::milliseconds writeTimeout_;
    bool failed_ = false;
};

} // namespace

ConnectionLoop::ConnectionLoop(ConnectionLimits limits, Judge judge, Serve serve, std::string extraHeaders,
                               platform::Logger logger)
    : limits_(limits), judge_(std::move(judge)), serve_(std::move(serve)),
      extraHeaders_(std::move(extraHeaders)), logger_(std::move(logger)),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      streams_(limits.maxStreams, limits.keepAliveInterval) {}

ConnectionLoop::~ConnectionLoop() {
    // The threads must be gone before their sockets close. wakeFd_ goes last because stop still
    // writes to it.
    stop();
    for (const auto& connection : connections_)
        ::close(connection.socket);
    ::close(wakeFd_);
}

void ConnectionLoop::start() {
    thread_ = std::thread([this] { run(); });
    for (int i = 0; i < limits_.workers; ++i)
        workers_.emplace_back([this] { work(); });
}

void ConnectionLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a worker cannot check its condition, miss the change and
        // then sleep through the notification.
        stopping_ = true;
    }
    workAvailable_.notify_all();
    // The loop sleeps in poll and not on the condition variable, so it needs a wake of its own.
    wake();
    if (thread_.joinable())
        thread_.join();
    for (auto& worker : workers_)
        worker.join();
    // Clearing the joined workers lets stop run again, as it does from the destructor after an
    // explicit call.
    workers_.clear();
    std::lock_guard lock(mutex_);
    for (const int socket : adopted_)
        ::close(socket);
    adopted_.clear();
    for (const auto& connection : returned_)
        ::close(connection.socket);
    returned_.clear();
    for (const auto& connection : work_)
        ::close(connection.socket);
    work_.clear();
}

void ConnectionLoop::wake() {
    const std::uint64_t one = 1;
    // An eventfd adds up what is written to it, so several wakes before the loop looks become a
    // single one.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionLoop::adopt(int socket) {
    {
        std::lock_guard lock(mutex_);
        // After stop nothing empties the inbox. adopt owns the socket from the call on and so
        // closes it here.
        if (stopping_) {
            ::close(socket);
            return;
        }
        adopted_.push_back(socket);
    }
    wake();
}

EventStreamRegistry::Frame ConnectionLoop::LatestFrame::get() {
    // The whole frame is built when first asked for and then shared. Dropping the function frees
    // what it captured and marks the frame as made. This changes the object, so callers must hold
    // streamsMutex_.
    if (make) {
        made = std::make_shared<const std::string>(make());
        make = nullptr;
    }
    return made;
}

void ConnectionLoop::publish(std::function<std::string()> whole, std::string change) {
    const auto changed = std::make_shared<const std::string>(std::move(change));
    bool pending = false;
    {
        std::lock_guard lock(streamsMutex_);
        // Replacing the frame under the same lock as the publishing means that a joining stream
        // gets either the new whole frame or the old one followed by this change.
        latestFrame_ = LatestFrame{std::move(whole), nullptr};
        pending = streams_.publish([this] { return latestFrame_.get(); }, changed, Clock::now());
    }
    // Bytes a socket could not take yet wait for the loop to see it writable.
    if (pending)
        wake();
}

void ConnectionLoop::takeInbox(Clock::time_point now) {
    std::vector<int> adopted;
    std::vector<Connection> returned;
    {
        std::lock_guard lock(mutex_);
        // The queues are swapped out so that the lock is free again below, where accept and
        // advance take it themselves.
        adopted.swap(adopted_);
        returned.swap(returned_);
    }
    for (const int socket : adopted)
        accept(socket, now);
    for (auto& connection : returned) {
        connection.phase = Phase::head;
        connection.deadline = now + limits_.readTimeout;
        // The buffer may already hold the client's next request. poll reports only bytes still in
        // the socket, so what was read earlier has to be looked at now.
        if (advance(connection, now))
            connections_.push_back(std::move(connection));
    }
}

void ConnectionLoop::accept(int socket, Clock::time_point now) {
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    // Answers go out in several writes; none may wait for the previous one's acknowledgement.
    const int noDelay = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    std::size_t working = 0;
    {
        std::lock_guard lock(mutex_);
        working = work_.size() + working_;
    }
    // Connections queued for or held by workers count as well: with a limit of 100, 90 here, 6
    // queued and 4 being served leave no room. Event streams have a limit of their own.
    if (connections_.size() + working >= limits_.maxConnections) {
        // The connection that has waited longest for its own request makes room.
        const auto oldest =
            std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
                // Waiting connections all got the same readTimeout, so the earliest deadline marks
                // the longest wait. Other phases compare as the far future and are picked only
                // when none is waiting, which the check below catches.
                return (a.phase == Phase::head ? a.deadline : Clock::time_point::max()) <
                       (b.phase == Phase::head ? b.deadline : Clock::time_point::max());
            });
        if (oldest == connections_.end() || oldest->phase != Phase::head) {
            ::close(socket);
            return;
        }
        ::close(oldest->socket);
        connections_.erase(oldest);
    }
    connections_.push_back(Connection{socket, Phase::head, {}, 0, 0, now + limits_.readTimeout});
}

bool ConnectionLoop::refuse(Connection& connection, int status, const std::string& reason,
                            const std::string& path, Clock::time_point now, std::size_t drain) {
    logger_.error("web host refused a request " + reason + " path=" + platform::escapedForLog(path) +
                  " status=" + std::to_string(status));
    const std::string body = std::string(statusText(status)) + "\n";
    sendAll(connection.socket, "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                                   "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders_ +
                                   "\r\n" + body);
    // Reading on for a moment lets the client see the answer instead of a reset.
    ::shutdown(connection.socket, SHUT_WR);
    connection.phase = Phase::draining;
    connection.buffer.clear();
    // The allowance counts bytes still to come, as the buffer has just been emptied.
    connection.drainLeft = std::max(drain, limits_.maxHeadBytes);
    // A refusal can shorten the time left but not extend it: a deadline 300 ms away stays, one 10
    // s away becomes 1 s.
    connection.deadline = std::min(connection.deadline, now + std::chrono::milliseconds(1000));
    // True keeps the connection in the loop, where service reads and discards until the allowance,
    // the deadline or the client ends it.
    return true;
}

// Moves a connection on with what it has read: refused, handed to a worker,
// or left waiting for more.
bool ConnectionLoop::advance(Connection& connection, Clock::time_point now) {
    if (connection.phase == Phase::draining) {
        connection.buffer.clear();
        return true;
    }
    if (connection.phase == Phase::head) {
        const auto headLength = HttpRequestHead::completeLength(connection.buffer);
        if (!headLength) {
            // A head that is unfinished past the limit cannot end within it, so there is no point
            // in reading on.
            if (connection.buffer.size() > limits_.maxHeadBytes)
                return refuse(connection, 431, "headers too large", "", now);
            return true;
        }
        // A single read can bring a complete head that is too long, so the finished one is
        // measured as well.
        if (*headLength > limits_.maxHeadBytes)
            return refuse(connection, 431, "headers too large", "", now);
        // The request line and the blank line end with line ends of their own.
        if (static_cast<std::size_t>(
                std::count(connection.buffer.begin(), connection.buffer.begin() + *headLength, '\n')) >
            limits_.maxHeaderLines + 2)
            return refuse(connection, 431, "too many header lines", "", now);
        const auto head = HttpRequestHead::parse(std::string_view(connection.buffer).substr(0, *headLength));
        if (!head)
            return refuse(connection, 400, "malformed request", "", now);
        const std::string path = head->path();
        // Only a body announced by Content-Length can be measured here, so any transfer encoding
        // is turned down.
        if (head->hasHeader("transfer-encoding"))
            return refuse(connection, 411, "a body without a length", path, now);
        std::size_t bodyLength = 0;
        if (head->hasHeader("content-length")) {
            const auto text = head->header("content-length").value_or("");
            // The whole text must be digits: "12x" stops before the x and is refused, as is a
            // number too large for the type. Without the header the length stays 0.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bodyLength);
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                return refuse(connection, 400, "malformed length", path, now);
        }
        // The verdict needs the head alone, so a request can be refused before its body arrives.
        // It is given on the loop's thread, and the other connections wait meanwhile.
        const RequestVerdict verdict = judge_(*head);
        if (verdict.kind == RequestVerdict::Kind::refuse)
            return refuse(connection, verdict.status, verdict.reason, path, now);
        // A verdict of 0 bytes means that the general limit applies.
        const std::size_t maxBody = verdict.maxBodyBytes ? verdict.maxBodyBytes : limits_.maxBodyBytes;
        // With a limit of 1 MB, a body of 3 MB gets a drain allowance of 3 MB and one of 10 MB
        // gets 4 MB.
        if (bodyLength > maxBody)
            // A person's paste that is too long still gets its answer; a flood does not get read.
            return refuse(connection, 413, "body too large", path, now, std::min(bodyLength, 4 * maxBody));
        if (verdict.kind == RequestVerdict::Kind::stream) {
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n" + extraHeaders_ + "\r\n";
            // Held until the stream is added, so that no change is published between taking the
            // latest frame and joining, which this client would then miss.
            std::unique_lock lock(streamsMutex_);
            if (streams_.size() >= limits_.maxStreams) {
                lock.unlock();
                return refuse(connection, 503, "too many event streams", path, now);
            }
            // The response head must go out before the registry can write a frame to the socket.
            sendAll(connection.socket, answer);
            streams_.add(connection.socket, latestFrame_.get(), now);
            // False tells the caller to drop the connection without closing its socket, which now
            // belongs to streams_.
            return false;
        }
        // A head of 200 bytes with a body of 50 makes 250. If 300 bytes were read, the last 50
        // belong to the next request and stay in the buffer.
        connection.requestLength = *headLength + bodyLength;
        // From here on later calls skip parsing and judging and only compare lengths. The
        // connection also can no longer be closed to make room for a new one.
        connection.phase = Phase::body;
    }
    if (connection.buffer.size() < connection.requestLength)
        return true;
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(connection));
    }
    workAvailable_.notify_one();
    return false;
}

bool ConnectionLoop::service(Connection& connection, short events, Clock::time_point now) {
    // Hang-ups and errors are read too, since recv is what tells how the connection ended.
    if (events & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[16 * 1024];
        while (true) {
            const ssize_t read = ::recv(connection.socket, chunk, sizeof chunk, MSG_DONTWAIT);
            if (read > 0 && connection.phase == Phase::draining) {
                if (static_cast<std::size_t>(read) >= connection.drainLeft) {
                    ::close(connection.socket);
                    return false;
                }
                connection.drainLeft -= static_cast<std::size_t>(read);
                continue;
            }
            if (read > 0) {
                connection.buffer.append(chunk, static_cast<std::size_t>(read));
                // Never hold more than the largest request allows.
                if (connection.buffer.size() > limits_.maxHeadBytes + limits_.maxBodyBytes)
                    break;
                continue;
            }
            if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ::close(connection.socket);
                return false;
            }
            // Nothing is left to read for now, or a signal interrupted the call. poll reports any
            // remaining bytes again in the next round.
            break;
        }
        // This comes before the deadline check, so a request completed in this round is still
        // served. After false the connection may have been moved from and must not be touched.
        if (!advance(connection, now))
            return false;
    }
    // The deadline is set when the wait for a request begins and arriving bytes do not extend it,
    // so it bounds the whole request.
    if (now >= connection.deadline) {
        if (connection.phase == Phase::draining) {
            ::close(connection.socket);
            return false;
        }
        logger_.error("web host closed a connection that sent no whole request in time");
        ::close(connection.socket);
        return false;
    }
    return true;
}

void ConnectionLoop::run() {
    std::vector<pollfd> entries;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        auto now = Clock::now();
        // This adds and removes connections, so it must come before the poll entries are built
        // from them.
        takeInbox(now);
        entries.clear();
        // The wake descriptor is entry 0, connection i is entry i + 1, and the streams follow from
        // streamStart.
        entries.push_back(pollfd{wakeFd_, POLLIN, 0});
        auto deadline = Clock::time_point::max();
        for (const auto& connection : connections_) {
            entries.push_back(pollfd{connection.socket, POLLIN, 0});
            deadline = std::min(deadline, connection.deadline);
        }
        const std::size_t streamStart = entries.size();
        {
            std::lock_guard lock(streamsMutex_);
            deadline = std::min(deadline, streams_.nextDeadline());
            streams_.appendPollEntries(entries);
        }
        // Milliseconds are rounded down, so one is added to avoid waking just before the deadline:
        // 2.7 ms left waits 3. A deadline already past gives 0, and no wait exceeds a second.
        const auto wait = std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1, 0, 1000);
        ::poll(entries.data(), entries.size(), static_cast<int>(wait));
        if (entries[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading sets the counter back to 0; otherwise every later poll would return at once.
            // A wake that came after takeInbox is not lost, as the next round empties the inbox
            // again.
            [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
        }
        now = Clock::now();
        // Survivors go to a new vector, so that the indexes keep matching the poll entries
        // throughout the pass.
        std::vector<Connection> kept;
        kept.reserve(connections_.size());
        for (std::size_t i = 0; i < connections_.size(); ++i)
            if (service(connections_[i], entries[i + 1].revents, now))
                kept.push_back(std::move(connections_[i]));
        connections_ = std::move(kept);
        std::lock_guard lock(streamsMutex_);
        streams_.service(std::span<const pollfd>(entries).subspan(streamStart), now);
    }
}

void ConnectionLoop::work() {
    while (true) {
        Connection connection;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            // Stopping comes before queued work, whose sockets stop closes once the workers are
            // joined.
            if (stopping_)
                return;
            connection = std::move(work_.front());
            work_.pop_front();
            // Counted under the same lock as the removal, so accept sees the connection either in
            // the queue or as being served.
            ++working_;
        }
        BufferedStream stream(connection.socket,
                              std::string_view(connection.buffer).substr(0, connection.requestLength),
                              limits_.writeTimeout);
        // serve_ runs without the lock, so a slow answer holds up this worker alone.
        const bool keepOpen = serve_(stream) && !stream.failed();
        std::unique_lock lock(mutex_);
        --working_;
        if (!keepOpen || stopping_) {
            ::close(connection.socket);
            continue;
        }
        // Only the answered request is removed. Bytes of a following one stay in front for
        // takeInbox to advance.
        connection.buffer.erase(0, connection.requestLength);
        connection.requestLength = 0;
        returned_.push_back(std::move(connection));
        lock.unlock();
        wake();
    }
}

} // namespace platform::ui
