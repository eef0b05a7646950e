#include "Platform/UI/WebHost.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Sha256.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/WebAssets.h"

#include <chrono>
#include <climits>
#include <future>
#include <httplib.h>
#include <iostream>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace platform::ui {
namespace {

std::string makeToken() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no randomness for the web host token");
    return platform::lowerHex(bytes, sizeof bytes);
}

bool sameSecret(const std::string& given, const std::string& token) {
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::optional<UiEventKind> eventKind(const std::string& name) {
    static const std::pair<const char*, UiEventKind> kinds[] = {
        {"tap", UiEventKind::tap},
        {"toggle", UiEventKind::toggle},
        {"input", UiEventKind::input},
        {"select", UiEventKind::select},
        {"setDate", UiEventKind::setDate},
        {"dragChanged", UiEventKind::dragChanged},
        {"dragEnded", UiEventKind::dragEnded},
        {"swipeAction", UiEventKind::swipeAction},
        {"refresh", UiEventKind::refresh},
        {"accessibilityAction", UiEventKind::accessibilityAction},
        {"geometry", UiEventKind::geometry},
        {"focus", UiEventKind::focus},
        {"dismissSheet", UiEventKind::dismissSheet},
        {"alertButton", UiEventKind::alertButton},
    };
    for (const auto& [text, kind] : kinds)
        if (name == text)
            return kind;
    return std::nullopt;
}

int statusFor(UiEventResult result) {
    switch (result) {
    case UiEventResult::handled:
        return 204;
    case UiEventResult::unknownNode:
        return 404;
    case UiEventResult::staleView:
        return 410;
    case UiEventResult::notAllowed:
        return 403;
    case UiEventResult::unsupported:
        return 422;
    }
    return 400;
}

// A date input's text ("2026-03-15", "08:30", "2026-03-15T08:30") as seconds
// in the picker's calendar; the browser does not know the user's zone.
std::optional<std::string> dateInputSeconds(const Node& node, const std::string& text) {
    if (!node.calendar || !node.date)
        return std::nullopt;
    platform::DateComponents components = node.calendar->components(node.date.get());
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &year, &month, &day, &hour, &minute, &rest) == 5) {
        components = {year, month, day, hour, minute, 0, 0};
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) == 3 &&
               text.size() == 10) {
        components.year = year;
        components.month = month;
        components.day = day;
    } else if (std::sscanf(text.c_str(), "%2d:%2d%c", &hour, &minute, &rest) == 2 && text.size() == 5) {
        components.hour = hour;
        components.minute = minute;
    } else {
        return std::nullopt;
    }
    components.second = 0;
    components.weekday = 0;
    if (components.month < 1 || components.month > 12 || components.day < 1 || components.day > 31 ||
        components.hour > 23 || components.minute > 59)
        return std::nullopt;
    const auto date = node.calendar->date(components);
    if (!date)
        return std::nullopt;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.3f", date->secondsSinceReferenceDate);
    return std::string(buffer);
}

std::string pageHtml(const std::string& token) {
    const std::string query = "?token=" + token;
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>Tandri</title>"
           "<link rel=\"stylesheet\" href=\"app.css" +
           query +
           "\"></head><body><div id=\"app\"></div>"
           "<script src=\"morphdom.js" +
           query + "\"></script><script src=\"app.js" + query + "\"></script></body></html>";
}

} // namespace

// What the server threads and the main actor share.
struct WebHost::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::string html;
    std::uint64_t generation = 0;
    bool stopping = false;
    std::unique_ptr<ViewRuntime> runtime; // main actor only
    platform::Subscription renderSubscription;
};

WebHost::WebHost(platform::MainActor& actor, std::function<Node()> root, EnvironmentValues environment,
                 WebHostOptions options)
    : actor_(actor), root_(std::move(root)), environment_(std::move(environment)), options_(options),
      token_(makeToken()), server_(std::make_unique<httplib::Server>()), shared_(std::make_shared<Shared>()) {
}

WebHost::~WebHost() {
    stop();
}

std::string WebHost::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

bool WebHost::start() {
    installRoutes();
    port_ = options_.port > 0 ? (server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1)
                              : server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        logger_.error("web host could not bind 127.0.0.1 port=" + std::to_string(options_.port));
        return false;
    }
    std::weak_ptr<Shared> weak = shared_;
    actor_.post([weak, root = root_, environment = environment_, &actor = actor_] {
        const auto shared = weak.lock();
        if (!shared)
            return;
        shared->runtime = std::make_unique<ViewRuntime>(actor, root, environment);
        shared->renderSubscription = shared->runtime->onRender([weak] {
            const auto again = weak.lock();
            if (!again || !again->runtime)
                return;
            std::string html = HtmlRenderer::render(again->runtime->layers());
            std::lock_guard lock(again->mutex);
            again->html = std::move(html);
            ++again->generation;
            again->changed.notify_all();
        });
        shared->runtime->render();
    });
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    logger_.info("web host listening on 127.0.0.1:" + std::to_string(port_) + " token=<masked>");
    // The person opens this address; the token is for them, so it goes to the terminal, not the log.
    std::cout << "Open " << url() << std::endl;
    return true;
}

void WebHost::stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->changed.notify_all();
    }
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
    // The runtime belongs to the main actor; it goes there, or here when that is this thread.
    if (actor_.isOnMainThread()) {
        shared_->renderSubscription.cancel();
        shared_->runtime.reset();
    } else {
        actor_.post([shared = shared_] {
            shared->renderSubscription.cancel();
            shared->runtime.reset();
        });
    }
}

void WebHost::addRoute(const std::string& method, const std::string& path, std::string contentType,
                       Route handler) {
    const auto serve = [contentType, handler](const httplib::Request& request, httplib::Response& response) {
        response.set_content(handler(request.body), contentType.c_str());
    };
    if (method == "GET")
        server_->Get(path.c_str(), serve);
    else
        server_->Post(path.c_str(), serve);
}

void WebHost::installRoutes() {
    server_->set_payload_max_length(options_.maxEventBytes);
    server_->set_tcp_nodelay(true);
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const std::string host = request.get_header_value("Host");
        const std::string port = std::to_string(port_);
        if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
            logger_.error("web host refused a request with a foreign Host header path=" + request.path);
            response.status = 403;
            response.set_content("Forbidden\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!sameSecret(request.get_param_value("token"), token_)) {
            logger_.error("web host refused a request without the token path=" + request.path);
            response.status = 403;
            response.set_content("Forbidden\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 413)
            logger_.error("web host refused an oversized request path=" + request.path);
    });

    server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(pageHtml(token_), "text/html; charset=utf-8");
    });
    const auto asset = [](const char* name, const char* type) {
        return [name, type](const httplib::Request&, httplib::Response& response) {
            const auto file = webAsset(name);
            response.set_content(std::string(file.value_or("")), type);
        };
    };
    server_->Get("/app.js", asset("app.js", "text/javascript; charset=utf-8"));
    server_->Get("/app.css", asset("app.css", "text/css; charset=utf-8"));
    server_->Get("/morphdom.js", asset("morphdom.js", "text/javascript; charset=utf-8"));

    server_->Get("/events", [shared = shared_](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        auto sent = std::make_shared<std::uint64_t>(0);
        response.set_chunked_content_provider(
            "text/event-stream", [shared, sent](std::size_t, httplib::DataSink& sink) {
                std::string html;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->changed.wait_for(lock, std::chrono::seconds(15),
                                             [&] { return shared->stopping || shared->generation != *sent; });
                    if (shared->stopping)
                        return false;
                    if (shared->generation == *sent) {
                        const std::string keepAlive = ": keep-alive\n\n";
                        return sink.write(keepAlive.data(), keepAlive.size());
                    }
                    *sent = shared->generation;
                    html = shared->html;
                }
                platform::json::OrderedJson message;
                message["html"] = html;
                const std::string frame = "data: " + platform::json::serialize(message) + "\n\n";
                return sink.write(frame.data(), frame.size());
            });
    });

    server_->Post("/event", [this](const httplib::Request& request, httplib::Response& response) {
        UiEvent event;
        try {
            const auto body = platform::json::parse(request.body);
            event.nodeId = platform::json::requiredString(body, "node");
            const auto kind = eventKind(platform::json::requiredString(body, "kind"));
            if (!kind)
                throw platform::json::JsonDecodingError("unknown event kind");
            event.kind = *kind;
            if (body.contains("text"))
                event.text = body.at("text").get<std::string>();
            if (body.contains("flag"))
                event.flag = body.at("flag").get<bool>();
            if (body.contains("index")) {
                // Converting a fraction or an out-of-range number to int is undefined.
                const auto& index = body.at("index");
                if (!index.is_number_integer() || index < INT_MIN || index > INT_MAX)
                    throw platform::json::JsonDecodingError("index is not a whole number");
                event.index = index.get<int>();
            }
            if (body.contains("width"))
                event.size.width = body.at("width").get<double>();
            if (body.contains("height"))
                event.size.height = body.at("height").get<double>();
        } catch (const std::exception& error) {
            logger_.error(std::string("web host refused a malformed event error=") + error.what());
            response.status = 400;
            return;
        }
        auto promise = std::make_shared<std::promise<UiEventResult>>();
        auto future = promise->get_future();
        actor_.post([shared = shared_, event, promise] {
            if (!shared->runtime) {
                promise->set_value(UiEventResult::staleView);
                return;
            }
            UiEvent routed = event;
            if (routed.kind == UiEventKind::setDate)
                if (const Node* node = shared->runtime->node(routed.nodeId))
                    routed.text = dateInputSeconds(*node, routed.text).value_or("not a date");
            promise->set_value(shared->runtime->dispatch(routed));
        });
        if (future.wait_for(std::chrono::duration<double>(options_.eventTimeoutSeconds)) !=
            std::future_status::ready) {
            logger_.error("web host gave up waiting for the main actor node=" + event.nodeId);
            response.status = 503;
            return;
        }
        const UiEventResult result = future.get();
        if (result != UiEventResult::handled)
            logger_.error(std::string("web host refused an event node=") + event.nodeId +
                          " reason=" + describe(result));
        response.status = statusFor(result);
    });

    server_->Post("/scene", [this](const httplib::Request& request, httplib::Response& response) {
        std::optional<ScenePhase> phase;
        std::optional<ColorScheme> scheme;
        try {
            const auto body = platform::json::parse(request.body);
            if (body.contains("phase")) {
                const auto text = body.at("phase").get<std::string>();
                if (text != "active" && text != "background")
                    throw platform::json::JsonDecodingError("unknown phase");
                phase = text == "active" ? ScenePhase::active : ScenePhase::background;
            }
            if (body.contains("scheme")) {
                const auto text = body.at("scheme").get<std::string>();
                if (text != "light" && text != "dark")
                    throw platform::json::JsonDecodingError("unknown scheme");
                scheme = text == "dark" ? ColorScheme::dark : ColorScheme::light;
            }
        } catch (const std::exception& error) {
            logger_.error(std::string("web host refused a malformed scene change error=") + error.what());
            response.status = 400;
            return;
        }
        actor_.post([shared = shared_, phase, scheme] {
            if (!shared->runtime)
                return;
            if (phase)
                shared->runtime->setScenePhase(*phase);
            if (scheme)
                shared->runtime->setColorScheme(*scheme);
        });
        response.status = 204;
    });
}

} // namespace platform::ui
