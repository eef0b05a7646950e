/*
 * Gives each test a running host with a client for it. The actor's thread starts first, then the
 * host, then the client, which needs the host's port. Requests go through that client or, byte by
 * byte, through a raw socket. After sending an event, a test calls settle before it looks at the
 * outcome, for instance with latestFrame.
 */
#pragma once

// A web host serving a small tapping view on its own main actor, and a raw
// socket for talking to it the way no browser would.

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/Views.h"
#include "Platform/UI/WebHost.h"

#include <arpa/inet.h>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace webhostfixture {

using namespace platform::ui;

struct Tapper {
    Node body(ViewContext& context) const {
        auto taps = context.state("taps", 0);
        auto open = context.state("open", false);
        auto pickedBytes = context.state("pickedBytes", std::size_t{0});
        // The getter always reports no choice, so only the setter matters. It keeps the size of
        // the data; a cleared choice and a failed load both count as 0.
        const Binding<std::optional<PhotoPickerItem>> picked(
            [] { return std::optional<PhotoPickerItem>(); },
            [pickedBytes](std::optional<PhotoPickerItem> item) {
                pickedBytes.set(item ? item->loadData().value_or(platform::Data{}).size() : 0);
            });
        // The counts are part of the labels, so a frame's text shows whether a tap or a photo
        // arrived.
        return vstack({button("taps " + std::to_string(taps.get()), [taps] { taps.set(taps.get() + 1); }),
                       button("open", [open] { open.set(true); }),
                       button("download",
                              [openURL = context.environment(openURLKey)] {
                                  openURL(*platform::Url::parse("http://tandri.app/plain.dmg"));
                                  openURL(*platform::Url::parse("https://tandri.app/Tandri.dmg"));
                              }),
                       photosPicker(text("photo " + std::to_string(pickedBytes.get()) + " bytes"), picked)})
            .present(sheet(open.binding(), [] { return button("inside", [] {}); }));
    }
};

// One TCP connection to 127.0.0.1; every read gives up after the timeout.
class RawConnection {
public:
    RawConnection(int port, double timeoutSeconds = 10) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // A timeval holds whole seconds and microseconds apart: 2.5 becomes 2 and 500000.
        timeval timeout{
            static_cast<time_t>(timeoutSeconds),
            static_cast<suseconds_t>((timeoutSeconds - static_cast<time_t>(timeoutSeconds)) * 1e6)};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connection does not fail the test here; the caller has to ask connected().
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(socket_); }
    // A copy would close the same descriptor a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // False once the host stopped taking bytes.
    bool send(const std::string& bytes) {
        // Without MSG_NOSIGNAL a write to a closed connection would raise SIGPIPE and end the test
        // process. True means that the kernel took all the bytes, not that the host has read them.
        return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Reads until the text holds the fragment, the host closes, or the timeout.
    std::string receiveUntil(const std::string& fragment) {
        // The search covers everything this method has received so far, so a fragment split over
        // two reads is found, and one from an earlier call returns at once. A timeout returns the
        // text too, so the caller must look for the fragment in it.
        while (received_.find(fragment) == std::string::npos) {
            char chunk[4096];
            const ssize_t read = ::recv(socket_, chunk, sizeof chunk, 0);
            if (read <= 0)
                break;
            received_.append(chunk, static_cast<std::size_t>(read));
        }
        return received_;
    }
    // True when the host closed the connection before the timeout.
    bool closedByHost() {
        char chunk[4096];
        while (true) {
            // Zero is an orderly close, and a reset counts as closed too; a timeout sets another
            // error and gives false. Bytes read here are dropped and do not join received_.
            const ssize_t read = ::recv(socket_, chunk, sizeof chunk, 0);
            if (read == 0)
                return true;
            if (read < 0)
                return errno == ECONNRESET;
        }
    }

private:
    int socket_;
    bool connected_ = false;
    std::string received_;
};

class WebHostTest : public ::testing::Test {
protected:
    explicit WebHostTest(WebHostOptions options = {}) {
        thread = std::thread([this] { actor.run(); });
        host = std::make_unique<WebHost>(
            actor, [] { return view(Tapper{}); }, EnvironmentValues{}, std::move(options));
        EXPECT_TRUE(host->start());
        client = std::make_unique<httplib::Client>("127.0.0.1", host->port());
        client->set_read_timeout(10);
    }
    ~WebHostTest() override {
        // The host goes first, while the actor it was given still runs. Destroying the thread
        // object without the join would terminate the program.
        host.reset();
        actor.stop();
        thread.join();
    }
    // The path must not have a query of its own, since the token begins one.
    std::string withToken(const std::string& path) { return path + "?token=" + host->token(); }
    std::string hostHeader() { return "127.0.0.1:" + std::to_string(host->port()); }
    // A request head as a browser of the page would send it.
    std::string request(const std::string& method, const std::string& target, const std::string& extra = {}) {
        // extra must hold whole header lines with their line breaks, because the blank line that
        // ends the head follows directly.
        return method + " " + target + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + extra + "\r\n";
    }
    int postEvent(const std::string& body, const httplib::Headers& headers = {}) {
        const auto result = client->Post(withToken("/event").c_str(), headers, body, "application/json");
        // No answer at all gives -1, which is not an HTTP status.
        return result ? result->status : -1;
    }
    // The first frame a page opening now receives: the newest tree and page state.
    std::string latestFrame() {
        std::string received;
        httplib::Client events("127.0.0.1", host->port());
        events.Get(withToken("/events").c_str(), [&](const char* data, size_t length) {
            received.append(data, length);
            // Returning false makes the client drop the stream once a blank line has ended the
            // first event; otherwise it would go on reading.
            return received.find("\n\n") == std::string::npos;
        });
        return received;
    }
    // Waits until the main actor rendered and handled what was sent so far.
    void settle() {
        std::promise<void> done;
        // This task only signals. It relies on the actor running tasks in the order they were
        // posted.
        actor.post([&] { done.set_value(); });
        done.get_future().wait();
    }

    // Fields are built in this order before the constructor's body, so logs are captured before
    // the actor and the host exist.
    std::shared_ptr<platform::CapturingLogSink> sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment{sink};
    platform::MainActor actor;
    std::thread thread;
    std::unique_ptr<WebHost> host;
    std::unique_ptr<httplib::Client> client;
};

} // namespace webhostfixture
