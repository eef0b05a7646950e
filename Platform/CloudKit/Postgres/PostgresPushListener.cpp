/*
 * Listens on one database connection from a background thread and wakes the device named by each
 * notification. The constructor connects first, then hands the connection to run, which waits in
 * awaitInput, lets Receiver handle what arrives, and connects again after a failure. The
 * destructor ends the thread through stopPipe_. The PushSignal is held by reference and must
 * outlive this object.
 */
#include "Platform/CloudKit/Postgres/PostgresPushListener.h"

#include "Platform/Foundation/HexDigit.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace platform::cloudkit {

namespace {
constexpr const char* pushChannel = "cloud_pushes";
constexpr int retryMilliseconds = 500;

// The device a notification names; none for a payload we did not send.
std::optional<std::string> deviceOf(const std::string& hex) {
    // Two digits make a byte: "6162" gives "ab". An empty payload gives an empty name, not none.
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    if (hex.size() % 2 != 0)
        return std::nullopt;
    return bytes;
}
} // namespace

class PostgresPushListener::Receiver final : public pqxx::notification_receiver {
public:
    Receiver(pqxx::connection_base& connection, PushSignal& signal)
        : pqxx::notification_receiver(connection, pushChannel), signal_(signal) {}
    // Called from within get_notifs, so on the listener's thread.
    void operator()(const std::string& payload, int) override {
        if (const auto device = deviceOf(payload))
            signal_.wake(*device);
    }

private:
    PushSignal& signal_;
};

PostgresPushListener::PostgresPushListener(std::string connectionString, PushSignal& signal)
    : connectionString_(std::move(connectionString)), signal_(signal) {
    // Connecting before the pipe and thread exist means a failure here leaves nothing to undo.
    auto listening = listen();
    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    thread_ = std::thread([this, first = std::move(listening)]() mutable { run(std::move(first)); });
}

PostgresPushListener::~PostgresPushListener() {
    // Closing the write end makes poll report a hang-up on the read end, with no byte sent. The
    // read end stays open until the thread, which polls it, has ended.
    close(stopPipe_[1]);
    thread_.join();
    close(stopPipe_[0]);
}

PostgresPushListener::Listening PostgresPushListener::listen() {
    Listening listening;
    listening.connection = std::make_unique<pqxx::connection>(connectionString_);
    // Adding the receiver sends LISTEN at once.
    listening.receiver = std::make_unique<Receiver>(*listening.connection, signal_);
    return listening;
}

bool PostgresPushListener::awaitInput(int socket, int timeoutMilliseconds) {
    // Without a socket only the stop pipe is watched, which makes the call a pause that stopping
    // cuts short.
    pollfd watched[2] = {{stopPipe_[0], POLLIN, 0}, {socket, POLLIN, 0}};
    const int count = socket >= 0 ? 2 : 1;
    while (poll(watched, count, timeoutMilliseconds) < 0)
        if (errno != EINTR)
            return false;
    // True, for input or a timeout, means carry on; false means stop.
    return watched[0].revents == 0;
}

void PostgresPushListener::run(Listening listening) {
    while (true) {
        try {
            if (!listening.connection) {
                listening = listen();
                signal_.wakeAll(); // whatever was pushed while we were away went unheard
            }
            const int socket = listening.connection->sock();
            if (socket < 0)
                throw pqxx::broken_connection("The listening connection was closed.");
            if (!awaitInput(socket, -1))
                return;
            listening.connection->get_notifs();
        } catch (const pqxx::failure&) {
            // No connection here means a retry failed, and the waits were already woken when the
            // connection was lost.
            if (listening.connection)
                signal_.wakeAll(); // the waits learn that the database is gone
            // Emptying it makes the next turn connect afresh, after a pause of 500 milliseconds.
            listening = Listening{};
            if (!awaitInput(-1, retryMilliseconds))
                return;
        }
    }
}

} // namespace platform::cloudkit
