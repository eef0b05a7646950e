/*
 * Writes frames to many event streams without blocking on any of them. Each stream holds one frame
 * being written and at most one waiting behind it, so a slow client skips frames instead of
 * building a queue. New frames are tried at once; what the socket will not take is left for
 * service, which runs on the poll results for the entries gathered here and is where established
 * streams are closed. The class takes no lock itself, so calls must be serialised by the owner.
 */
#include "Platform/UI/EventStreamRegistry.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ui {

EventStreamRegistry::EventStreamRegistry(std::size_t maxStreams, Clock::duration keepAliveInterval)
    : maxStreams_(maxStreams), keepAliveInterval_(keepAliveInterval),
      keepAlive_(std::make_shared<const std::string>(": keep-alive\n\n")) {}

EventStreamRegistry::~EventStreamRegistry() {
    for (const auto& stream : streams_)
        ::close(stream.socket);
}

// False means the limit is reached and the socket stays the caller's. True means it was taken
// over, even if the first write failed and it is already closed.
bool EventStreamRegistry::add(int socket, Frame latest, Clock::time_point now) {
    if (streams_.size() >= maxStreams_)
        return false;
    Stream stream;
    stream.socket = socket;
    stream.next = std::move(latest);
    stream.lastWrite = now;
    streams_.push_back(std::move(stream));
    if (!flush(streams_.back(), now)) {
        ::close(socket);
        streams_.pop_back();
    }
    return true;
}

// With frame 1 half written, frame 2 waits as a change; if frame 3 arrives then, it replaces that
// change and must go whole. A failed stream is only marked, since removing it here would shift the
// indexes service matches to poll entries. True means some stream still has unsent bytes.
bool EventStreamRegistry::publish(const std::function<Frame()>& whole, const Frame& change,
                                  Clock::time_point now) {
    bool pending = false;
    for (auto& stream : streams_) {
        // A frame still waiting was never sent: the change from it would not apply.
        stream.next = stream.next ? whole() : change;
        stream.failed = stream.failed || !flush(stream, now);
        pending = pending || stream.writing;
    }
    return pending;
}

// False only on a real send error; a full socket returns true and keeps its place. If 600 of 1000
// bytes go out, the next call resumes at 600, since a started frame must be finished before
// another begins.
bool EventStreamRegistry::flush(Stream& stream, Clock::time_point now) {
    if (now - stream.lastWrite >= keepAliveInterval_ && !stream.writing && !stream.next)
        stream.next = keepAlive_;
    while (true) {
        if (!stream.writing) {
            if (!stream.next)
                return true;
            stream.writing = std::move(stream.next);
            stream.next.reset();
            stream.written = 0;
        }
        const std::string& bytes = *stream.writing;
        while (stream.written < bytes.size()) {
            const ssize_t sent = ::send(stream.socket, bytes.data() + stream.written,
                                        bytes.size() - stream.written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            stream.written += static_cast<std::size_t>(sent);
            stream.lastWrite = now;
        }
        stream.writing.reset();
    }
}

void EventStreamRegistry::appendPollEntries(std::vector<pollfd>& entries) const {
    for (const auto& stream : streams_)
        entries.push_back(pollfd{
            stream.socket, static_cast<short>(POLLIN | (stream.writing || stream.next ? POLLOUT : 0)), 0});
}

void EventStreamRegistry::service(std::span<const pollfd> entries, Clock::time_point now) {
    std::vector<Stream> kept;
    kept.reserve(streams_.size());
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        Stream& stream = streams_[i];
        bool alive = !stream.failed;
        // Streams added since the entries were gathered sit past their end and count as having no
        // events.
        const short events = i < entries.size() ? entries[i].revents : 0;
        if (events & (POLLERR | POLLHUP | POLLNVAL))
            alive = false;
        else if (alive && (events & POLLIN)) {
            // A stream sends nothing after its request; readable means closed or misbehaving.
            char scratch[512];
            const ssize_t read = ::recv(stream.socket, scratch, sizeof scratch, MSG_DONTWAIT);
            alive = read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        if (alive)
            alive = flush(stream, now);
        if (alive)
            kept.push_back(std::move(stream));
        else
            ::close(stream.socket);
    }
    streams_ = std::move(kept);
}

EventStreamRegistry::Clock::time_point EventStreamRegistry::nextDeadline() const {
    // Stays at the maximum when there are no streams, meaning no deadline.
    auto earliest = Clock::time_point::max();
    for (const auto& stream : streams_)
        earliest = std::min(earliest, stream.lastWrite + keepAliveInterval_);
    return earliest;
}

} // namespace platform::ui
