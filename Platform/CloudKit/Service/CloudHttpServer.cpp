/*
 * Serves the cloud over HTTPS with one thread per connection, using cpp-httplib for HTTP and
 * OpenSSL for TLS. The accepting thread hands each socket to adopt, whose new thread does the
 * handshake and feeds requests to two handlers: one trades an enrolment code for a token, the
 * other answers wire calls and may hold one open until a push arrives. A watcher thread shuts down
 * sockets whose request is overdue. The mutex guards the connection list and the stopping flag,
 * while atomics carry each connection's state to the watcher. Binding comes before starting.
 */
#include "Platform/CloudKit/Service/CloudHttpServer.h"

#include "Platform/CloudKit/Server/ByteCoding.h"

#include <arpa/inet.h>
#include <cmath>
#include <httplib.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform::cloudkit {

namespace {
using SteadyClock = std::chrono::steady_clock;
// Devices whose tokens are held known at once: far more than the connections and waits together.
constexpr std::size_t knownDevicesHeld = 16384;

// Runs each accepted connection's task at once on the accepting thread; the
// task only hands the socket over.
class HandOffQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override { task(); }
    // Tasks have already run inside enqueue, so there is nothing to wait for.
    void shutdown() override {}
};

// A TLS session over a blocking socket whose reads and writes time out.
class TlsStream final : public httplib::Stream {
public:
    TlsStream(SSL* ssl, int socket) : ssl_(ssl), socket_(socket) {}

    // Readiness is left to the blocking calls and their timeouts. Polling the socket would miss
    // bytes that OpenSSL has already taken off it and holds decrypted.
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* buffer, size_t size) override {
        // The cap of 1 MiB keeps the size within the int that SSL_read takes. A close, a timeout
        // and an error all come back as -1.
        const int count = SSL_read(ssl_, buffer, int(std::min<size_t>(size, 1 << 20)));
        return count > 0 ? count : -1;
    }
    // Reports either the full size or -1, even if part of the data went out before the failure. A
    // buffer of 2.5 MiB goes out in pieces of 1, 1 and 0.5 MiB.
    ssize_t write(const char* buffer, size_t size) override {
        size_t written = 0;
        while (written < size) {
            const int count =
                SSL_write(ssl_, buffer + written, int(std::min<size_t>(size - written, 1 << 20)));
            if (count <= 0)
                return -1;
            written += size_t(count);
        }
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return socket_; }

private:
    // Get is getpeername or getsockname. If it fails, ip and port keep the values the caller put
    // in.
    template <class Get> void address(Get get, std::string& ip, int& port) const {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (get(socket_, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (storage.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (storage.ss_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(&storage);
            ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
            port = ntohs(in->sin6_port);
        }
        ip = text;
    }

    // Borrowed: serve creates the session and frees it after the stream is gone.
    SSL* ssl_;
    int socket_;
};

// Reads and writes time out. An answer goes out as soon as it is written:
// held back for the peer's delayed acknowledgement of the bytes before it (the
// session tickets after a handshake, an answer's headers), each call would
// wait some 40 ms.
void prepareSocket(int socket, std::chrono::milliseconds timeout) {
    timeval value{};
    // Splits milliseconds into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    value.tv_sec = time_t(timeout.count() / 1000);
    value.tv_usec = suseconds_t((timeout.count() % 1000) * 1000);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::optional<std::string> bearerToken(const httplib::Request& request) {
    // Two Authorization headers would leave open which one counts, so anything but exactly one is
    // treated as no token.
    if (request.get_header_value_count("Authorization") != 1)
        return std::nullopt;
    const auto value = request.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (!std::string_view(value).starts_with(prefix))
        return std::nullopt;
    return value.substr(prefix.size());
}

// Retry-After carries whole seconds, rounded up and at least 1: a wait of 0.2 s is sent as 1 and
// 2.1 s as 3, so a client that obeys does not come back too early.
void refuse(httplib::Response& response, int status, const std::string& reason,
            std::optional<double> retryAfterSeconds = std::nullopt) {
    response.status = status;
    if (retryAfterSeconds)
        response.set_header("Retry-After",
                            std::to_string(std::max<long>(1, std::lround(std::ceil(*retryAfterSeconds)))));
    response.set_content(reason + "\n", "text/plain");
}

} // namespace

// One accepted socket and the thread that serves it. The thread keeps a reference to this object,
// so it must stay at one address until the thread is joined; a list node gives that.
struct CloudHttpServer::Connection {
    int socket = -1;
    // Steady clock ticks by which the handshake or the next request must be in; stored as a plain
    // number so the watcher can read it atomically.
    std::atomic<SteadyClock::rep> deadline{0};
    // While true, the watcher ignores the deadline, so a long push wait is not cut off.
    std::atomic<bool> handling{false};
    // Set as the thread's last step; adopt then joins the thread and closes the socket.
    std::atomic<bool> finished{false};
    std::thread thread;
};

namespace {
// The handlers receive only the request and response, so this is how they find the connection
// their thread serves. It is null on other threads.
thread_local CloudHttpServer::Connection* currentConnection = nullptr;

// A whole request is in: from here on the server's own time limits hold, not the sender's.
void markHandling() {
    if (currentConnection)
        currentConnection->handling = true;
}

// The peer has closed or sent more while its push wait was open: it is gone.
bool peerLeft(int socket) {
    // A timeout of 0 only looks and does not wait. A failing poll returns -1 and counts as gone
    // too.
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) != 0;
}
} // namespace

// Derives from the library's server to reach its protected parts: the listening socket, the
// processing of one request, and the hook that receives each accepted socket.
class CloudHttpServer::Listener final : public httplib::Server {
public:
    explicit Listener(CloudHttpServer& owner) : owner_(owner) {
        new_task_queue = [] { return new HandOffQueue; };
    }
    // cpp-httplib listens with a backlog of five; a burst of devices needs room to queue.
    void deepenBacklog(int backlog) { ::listen(svr_sock_, backlog); }
    // True means the connection can carry another request. With last set, the library closes the
    // exchange after this answer.
    bool serve(httplib::Stream& stream, bool last) {
        bool closed = false;
        return process_request(stream, last, closed, nullptr) && !closed;
    }

private:
    // Ownership of the socket passes to adopt, which either starts a thread for it or closes it;
    // the return value says nothing about how its requests fare.
    bool process_and_close_socket(socket_t socket) override {
        owner_.adopt(socket);
        return true;
    }
    CloudHttpServer& owner_;
};

// Members are initialised in the order of their declaration, not of this list: accounts_ has to be
// declared before knownDevices_, which is built from it, and cloud_ before service_, which moves
// the parameter away.
CloudHttpServer::CloudHttpServer(std::shared_ptr<CloudServer> cloud, PushSignal& pushSignal,
                                 std::shared_ptr<CloudAccounts> accounts, TlsIdentity identity,
                                 CloudHttpLimits limits)
    : cloud_(cloud), pushSignal_(pushSignal), accounts_(std::move(accounts)),
      knownDevices_(accounts_, knownDevicesHeld), service_(std::move(cloud)), identity_(std::move(identity)),
      limits_(limits), logger_("tandri-cloud", "http"),
      rateLimiter_(limits.requestsPerSecond, limits.requestBurst), pushWaits_(limits.maxPushWaits),
      listener_(std::make_unique<Listener>(*this)) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context)
        throw TlsIdentityError("cannot start TLS");
    tlsContext_ = context;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context, identity_.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, identity_.privateKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1)
        throw TlsIdentityError("the TLS key does not fit the certificate " + identity_.certificate.string());

    auto& server = *listener_;
    server.set_payload_max_length(limits_.maxBodyBytes);
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Estimates the size on the wire; the 4 stands for the colon, the space and the line end.
        // "Host: a" counts 4 + 1 + 4 = 9 bytes.
        std::size_t bytes = request.method.size() + request.target.size();
        for (const auto& [name, value] : request.headers)
            bytes += name.size() + value.size() + 4;
        if (request.headers.size() > limits_.maxHeaderLines || bytes > limits_.maxHeaderBytes) {
            logger_.info("request refused: headers over the cap");
            refuse(response, 431, "headers too large");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post("/v1/enrol", [this](const httplib::Request& request, httplib::Response& response) {
        markHandling();
        // No device is known yet, so the limit goes by remote address. The prefix keeps these keys
        // apart from the device IDs used for calls.
        if (const auto wait = rateLimiter_.take("enrol " + request.remote_addr)) {
            refuse(response, 429, "too many requests", wait);
            return;
        }
        const auto enrolled = accounts_->enrol(request.body);
        if (!enrolled) {
            logger_.info("enrolment refused: the code is unknown, used or expired");
            refuse(response, 403, "This enrolment link is unknown, used or expired.");
            return;
        }
        logger_.info("enrolled device " + enrolled->device.deviceID + " of user " +
                     enrolled->device.userRecordName);
        const json::Json answer{{"token", enrolled->token},
                                {"userRecordName", enrolled->device.userRecordName},
                                {"deviceID", enrolled->device.deviceID}};
        response.set_content(json::serialize(answer), "application/json");
    });
    server.Post("/v1/call", [this](const httplib::Request& request, httplib::Response& response) {
        markHandling();
        const auto token = bearerToken(request);
        const auto device = token ? knownDevices_.deviceFor(*token) : std::nullopt;
        if (!device) {
            logger_.info("call refused: no valid device token");
            refuse(response, 401, "unknown device");
            return;
        }
        // The rate is counted per device, which is why the token has to be resolved first.
        if (const auto wait = rateLimiter_.take(device->deviceID)) {
            logger_.info("call refused for device " + device->deviceID + ": over its request rate");
            refuse(response, 429, "too many requests", wait);
            return;
        }
        // The body is read where it lies, and the answer copied once into the response.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(request.body.data()),
                              request.body.size());
        WireCall call{};
        try {
            call = CloudWireService::callOf(bytes);
        } catch (const ArchiveDecodingError&) {
            refuse(response, 400, "not a call");
            return;
        }
        // Only this call may stay open, so it alone needs a place among the push waits. Refused
        // waits return before leave is reached, and so do not release a place they were not given.
        const bool waits = call == WireCall::takePushNotifications;
        if (waits) {
            switch (pushWaits_.admit(device->deviceID)) {
            case PushWaits::Admission::admitted:
                break;
            case PushWaits::Admission::alreadyWaiting:
                refuse(response, 429, "a push wait is already open", 1.0);
                return;
            case PushWaits::Admission::overCap:
                logger_.info("push wait refused: at the cap");
                refuse(response, 503, "too many push waits", 5.0);
                return;
            }
        }
        // Fixed once for the whole call, so the repeated shorter waits below cannot extend it.
        const auto deadline = SteadyClock::now() + limits_.pushWait;
        const int socket = currentConnection ? currentConnection->socket : -1;
        // The mark comes before each take, so a push queued after it ends the next wait at once.
        auto mark = pushSignal_.mark();
        CloudWireService::PushWait pushWait;
        if (waits)
            pushWait = [&] {
                // Waits in slices so that a departed peer is noticed before the full time is up.
                // With a limit of 50 s and a recheck of 20 s, a quiet wait wakes at 20, 40 and 50
                // s.
                const auto until = std::min(deadline, SteadyClock::now() + limits_.pushRecheck);
                pushSignal_.wait(device->deviceID, mark, until, stopped_);
                mark = pushSignal_.mark();
                // False ends the waiting: the server is stopping, the time is up or the peer has
                // gone. Without a known socket the last test is skipped.
                return !stopped_.isCancelled() && SteadyClock::now() < deadline &&
                       (socket < 0 || !peerLeft(socket));
            };
        try {
            const Data answer = service_.answer(bytes, *device, CancellationToken::none(), pushWait);
            response.set_content(reinterpret_cast<const char*>(answer.data()), answer.size(),
                                 "application/octet-stream");
        } catch (const ArchiveDecodingError&) {
            refuse(response, 400, "not a call");
        } catch (const std::exception& error) {
            logger_.error(std::string("call failed: the cloud's storage: ") + error.what());
            refuse(response, 503, "the cloud's storage is unavailable", 5.0);
        }
        // Both catch blocks above fall through to here, so a failed call gives its place back as
        // well.
        if (waits)
            pushWaits_.leave(device->deviceID);
    });
}

CloudHttpServer::~CloudHttpServer() {
    // Joins the threads first, because a connection thread still creates its session from this
    // context.
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
}

// Port 0 lets the system choose a free port. Both ways of failing end as a port of 0 or less, and
// port_ is set only on success.
bool CloudHttpServer::bind(const std::string& host, int port) {
    if (port == 0)
        port = listener_->bind_to_any_port(host);
    else if (!listener_->bind_to_port(host, port))
        port = 0;
    if (port <= 0)
        return false;
    // Listening again on the bound socket replaces the library's backlog; the size matches the cap
    // that adopt applies.
    listener_->deepenBacklog(int(limits_.maxConnections + limits_.maxPushWaits));
    port_ = port;
    return true;
}

void CloudHttpServer::start() {
    // This call blocks until the listener is stopped, hence a thread of its own.
    accepting_ = std::thread([this] { listener_->listen_after_bind(); });
    watching_ = std::thread([this] { watch(); });
}

void CloudHttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // A second call, such as the destructor's after an explicit stop, returns at once.
        if (stopping_)
            return;
        stopping_ = true;
    }
    // Accepting ends first: once that thread is joined, adopt is no longer called and no
    // connection can join the list behind the steps below.
    listener_->stop();
    if (accepting_.joinable())
        accepting_.join();
    // Wakes open push waits, whose connection threads would otherwise hold up the joins until
    // their next recheck.
    stopped_.cancel();
    changed_.notify_all();
    if (watching_.joinable())
        watching_.join();
    std::list<Connection> remaining;
    {
        // Shutting a socket down makes a blocked read or write return, so its thread can finish.
        // Splicing moves the list nodes without moving the connections, which keeps the references
        // held by the threads valid.
        std::lock_guard lock(mutex_);
        for (auto& connection : connections_)
            ::shutdown(connection.socket, SHUT_RDWR);
        remaining.splice(remaining.end(), connections_);
    }
    for (auto& connection : remaining) {
        connection.thread.join();
        ::close(connection.socket);
    }
}

void CloudHttpServer::adopt(int socket) {
    std::lock_guard lock(mutex_);
    // Finished connections are cleared away before the cap is checked, so they do not use up room
    // for the new one.
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->finished) {
            it->thread.join();
            // Closed only here, once no one can shut down its number for a newer connection.
            ::close(it->socket);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    // The cap is the sum of both limits, so open push waits do not crowd out ordinary calls: 200
    // connections and 1000 waits would allow 1200 sockets.
    if (stopping_ || connections_.size() >= limits_.maxConnections + limits_.maxPushWaits) {
        ::close(socket);
        logger_.info("connection refused: at the cap");
        return;
    }
    auto& connection = connections_.emplace_back();
    // Socket and deadline are filled in before the thread starts. This first deadline covers the
    // TLS handshake.
    connection.socket = socket;
    connection.deadline = (SteadyClock::now() + limits_.requestTimeout).time_since_epoch().count();
    connection.thread = std::thread([this, &connection] {
        serve(connection);
        connection.finished = true;
    });
}

void CloudHttpServer::serve(Connection& connection) {
    currentConnection = &connection;
    prepareSocket(connection.socket, limits_.ioTimeout);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
    if (!ssl)
        return;
    SSL_set_fd(ssl, connection.socket);
    if (SSL_accept(ssl) == 1) {
        TlsStream stream(ssl, connection.socket);
        // A connection serves at most 1000 requests; number 999, counted from 0, is marked as the
        // last. Each round sets a new deadline, so idle time between requests counts against the
        // request timeout.
        for (int request = 0; request < 1000; ++request) {
            connection.handling = false;
            connection.deadline = (SteadyClock::now() + limits_.requestTimeout).time_since_epoch().count();
            if (!listener_->serve(stream, request == 999))
                break;
        }
        SSL_shutdown(ssl);
    }
    // The session does not own the descriptor given by SSL_set_fd, so the socket stays open here
    // and is closed by adopt or stop after the join.
    SSL_free(ssl);
    ERR_clear_error();
    currentConnection = nullptr;
}

void CloudHttpServer::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = SteadyClock::now().time_since_epoch().count();
        // Only shuts the socket down; the connection's own thread sees its read fail and cleans
        // up.
        for (auto& connection : connections_)
            if (!connection.finished && !connection.handling && connection.deadline < now)
                ::shutdown(connection.socket, SHUT_RDWR);
        // Releases the mutex while sleeping, so adopt and stop can get in. An overdue request is
        // cut off roughly 250 ms late at most, and stop wakes the watcher early.
        changed_.wait_for(lock, std::chrono::milliseconds(250));
    }
}

} // namespace platform::cloudkit
