#pragma once

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Subscription.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/PageNotice.h"
#include "Platform/UI/PictureStore.h"
#include "Platform/UI/ViewRuntime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace httplib {
struct Response;
}

namespace platform::ui {

struct WebHostOptions {
    int port = 0; // 0: a free port
    // A pasted text may be long; more than this is refused and the page says so.
    std::size_t maxEventBytes = 2 * 1024 * 1024;
    double eventTimeoutSeconds = 10;
    // A picked photo comes whole in one request to /upload; more is refused.
    std::size_t maxUploadBytes = 32 * 1024 * 1024;
    // The picture with this lower-case hex SHA-256, when the app holds it;
    // called on a server thread. The renderer keeps what it draws in the shared store.
    std::function<std::optional<StoredPicture>(std::string_view hash)> picture = [](std::string_view hash) {
        return PictureStore::shared().find(hash);
    };
};

class HandOffServer;
struct HttpRequestHead;
struct RequestVerdict;

// Serves a root view to a browser on 127.0.0.1 only. Every request must carry
// the per-launch secret token and a Host header naming this host, and a POST
// from a page must come from the host's own origin; events come as POST
// requests and new trees go out over Server-Sent Events. Its logs and page
// title name the app of ProcessInfo::current().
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

    // The page's title; the app's name until set.
    void setDocumentTitle(std::string title);
    // The page shows a notice as a banner and keeps it in its list, outside
    // the view; one of the same identifier is replaced and shows again.
    void showNotice(PageNotice notice);
    void removeNotice(const std::string& identifier);
    // A click on a notice, and its close button, heard on a server thread;
    // false for an identifier the app does not know (the page gets a 404).
    void setNoticeHandlers(PageNoticeHandlers handlers);
    // The page became visible or hidden; called on the main actor.
    void setScenePhaseHandler(std::function<void(ScenePhase)> handler);

private:
    struct Shared;
    void installRoutes();
    RequestVerdict judge(const HttpRequestHead& head) const;
    // Applies the event on the main actor and answers with what became of it.
    void deliver(const UiEvent& event, std::uint64_t serial, httplib::Response& response);
    void installNoticeRoutes();

    platform::MainActor& actor_;
    std::function<Node()> root_;
    EnvironmentValues environment_;
    WebHostOptions options_;
    std::string token_;
    int port_ = 0;
    platform::Logger logger_;
    std::unique_ptr<HandOffServer> server_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace platform::ui
