#pragma once

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Subscription.h"
#include "Platform/UI/ViewRuntime.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace platform::ui {

struct WebHostOptions {
    int port = 0; // 0: a free port
    std::size_t maxEventBytes = 16 * 1024;
    double eventTimeoutSeconds = 10;
};

// Serves a root view to a browser on 127.0.0.1 only. Every request must carry
// the per-launch secret token and a Host header naming this host; events come
// as POST requests and new trees go out over Server-Sent Events.
class WebHost {
public:
    using Route = std::function<std::string(const std::string& body)>;

    WebHost(platform::MainActor& actor, std::function<Node()> root, EnvironmentValues environment,
            WebHostOptions options = {});
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Binds and starts serving; false when the port cannot be bound. The view
    // is rendered on the main actor, which must be running.
    bool start();
    void stop();

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    // The address to open, token included.
    std::string url() const;

    // An extra page or endpoint behind the same checks (GET when the method is
    // "GET", else POST); the handler runs on a server thread.
    void addRoute(const std::string& method, const std::string& path, std::string contentType, Route handler);

private:
    struct Shared;
    void installRoutes();

    platform::MainActor& actor_;
    std::function<Node()> root_;
    EnvironmentValues environment_;
    WebHostOptions options_;
    std::string token_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    platform::Logger logger_{"app.tandri.Tandri", "WebHost"};
};

} // namespace platform::ui
