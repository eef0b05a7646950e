#include "Platform/UI/WebHost.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/Sha256.h"
#include "Platform/UI/ConnectionLoop.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/PageAddress.h"
#include "Platform/UI/PageFrame.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/WebAssets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <thread>

namespace platform::ui {
namespace {

// Turns 24 random bytes into 48 lowercase hex characters, which need no escaping in a query or in
// HTML. It runs in the constructor's initialiser list, so a failure here means no host is built at
// all.
std::string makeToken() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no randomness for the web host token");
    return platform::lowerHex(bytes, sizeof bytes);
}

// The length test must come first, because the comparison reads token.size() bytes from both
// strings. CRYPTO_memcmp takes the same time wherever the bytes differ, unlike ==, so timing does
// not tell how much of a guess matched.
bool sameSecret(const std::string& given, const std::string& token) {
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// Maps the page's word for an event to its kind, and nothing for an unknown word, which the event
// route answers with 400. Photo picking has no entry here because the upload route sets that kind
// itself.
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
        {"paste", UiEventKind::paste},
        {"shareCompleted", UiEventKind::shareCompleted},
        {"scroll", UiEventKind::scroll},
    };
    for (const auto& [text, kind] : kinds)
        if (name == text)
            return kind;
    return std::nullopt;
}

// The page learns from the status alone what became of its event, as no body is sent. The switch
// has no default, so a compiler can warn when a new result lacks a case; a value outside the cases
// falls through to 400.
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
    const NodeDetails& details = node.details();
    if (!details.calendar || !details.date)
        return std::nullopt;
    // Starts from the bound date so that parts absent from the text keep their value. With
    // 2026-03-15 08:30 bound, "09:45" gives 2026-03-15 09:45, and "2026-04-01" gives 2026-04-01
    // 08:30.
    platform::DateComponents components = details.calendar->components(details.date.get());
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // Catches trailing characters: "2026-03-15T08:30" fills five fields, but "2026-03-15T08:30x"
    // also fills this one and makes the count six, so the match fails. The two shorter forms use
    // it alike and check the length too, which turns away "8:30".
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
    // The text carries no seconds, so those of the bound date are dropped instead of being carried
    // into the new one. The old weekday is cleared because it may not fit the new day.
    components.second = 0;
    components.weekday = 0;
    // The day is only held to 31 here, whatever the month: 31 February passes this test and goes
    // on to the calendar, whose conversion may still give nothing.
    if (components.month < 1 || components.month > 12 || components.day < 1 || components.day > 31 ||
        components.hour > 23 || components.minute > 59)
        return std::nullopt;
    const auto date = details.calendar->date(components);
    if (!date)
        return std::nullopt;
    char buffer[40];
    // Fixed notation with three decimals keeps milliseconds and avoids an exponent for large
    // values. This text replaces the browser's own in the event before it is dispatched.
    std::snprintf(buffer, sizeof buffer, "%.3f", date->secondsSinceReferenceDate);
    return std::string(buffer);
}

std::string pageHtml(const std::string& token, const std::string& title) {
    const std::string query = "?token=" + token;
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>" +
           HtmlRenderer::escape(title) +
           "</title><link rel=\"icon\" type=\"image/svg+xml\" href=\"favicon.ico" + query +
           "\"><link rel=\"stylesheet\" href=\"app.css" + query +
           "\"></head><body><div id=\"app\"></div><div id=\"notices\"></div>"
           "<script src=\"morphdom.js" +
           query + "\"></script><script src=\"app.js" + query + "\"></script></body></html>";
}

// Every answer is for this page alone: never sniffed, framed, cached or referred onward.
const httplib::Headers sharedHeaders{
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};
// Only the host's own files run or style the page; the renderer's style
// attributes are data it escaped, so they may stay inline.
const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; "
    "style-src-attr 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Renders the headers as raw lines, each ended by CRLF, because the connection loop takes its
// headers as one string instead of the library's map.
std::string headerLines(const httplib::Headers& headers) {
    std::string lines;
    for (const auto& [name, value] : headers)
        lines += name + ": " + value + "\r\n";
    return lines;
}

// The field whose focus binding holds, for the page to focus as well.
std::optional<std::string> focusedField(const Node& node) {
    // Searches depth first, a node before its children, and stops at the first match; if two
    // fields in one tree claim focus, the earlier one wins.
    const NodeDetails& details = node.details();
    if (details.focus && details.focus.get())
        return node.path;
    for (const auto& child : node.children)
        if (auto found = focusedField(child))
            return found;
    return std::nullopt;
}

// Accepts exactly what the picture route's pattern accepts, 64 lowercase hex digits, so the
// picture provider is called with nothing else even if that pattern is loosened.
bool isPictureHash(std::string_view hash) {
    return hash.size() == 64 && std::all_of(hash.begin(), hash.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A task queue that runs each accepted connection's task at once on the
// accepting thread; the task only hands the socket to the connection loop.
class HandOffQueue final : public httplib::TaskQueue {
public:
    // The task runs to its end before the accepting thread takes the next connection, so it must
    // stay as short as a hand-over.
    void enqueue(std::function<void()> task) override { task(); }
    // There is nothing to drain or join, since no task outlives enqueue() and the queue owns no
    // threads.
    void shutdown() override {}
};

} // namespace

// cpp-httplib parses and routes each request, but the connection loop owns
// the sockets: this server accepts and hands each one over, and answers the
// whole requests the loop has read.
class HandOffServer final : public httplib::Server {
public:
    // The library takes ownership of the queue that this factory returns, hence the bare new.
    explicit HandOffServer(std::function<void(int)> adopt) : adopt_(std::move(adopt)) {
        new_task_queue = [] { return new HandOffQueue; };
    }
    // False when the connection must close after this answer.
    bool serve(httplib::Stream& stream) {
        // The library sets this flag when the connection is to end after the answer, for instance
        // on a "Connection: close" request. A failed request and a set flag both come out as
        // false.
        bool closed = false;
        return process_request(stream, false, closed, nullptr) && !closed;
    }

private:
    // Despite its name, this override neither reads nor closes the socket: ownership passes to the
    // adopter, and closing it here as well could hit a descriptor already reused.
    bool process_and_close_socket(socket_t socket) override {
        adopt_(socket);
        return true;
    }
    std::function<void(int)> adopt_;
};

// What the server threads and the main actor share.
struct WebHost::Shared {
    // Shared with the page frame's publishing callback, which holds its own reference.
    std::shared_ptr<ConnectionLoop> loop;
    std::unique_ptr<ViewRuntime> runtime; // main actor only
    platform::Subscription renderSubscription;
    // The page numbers its events; a tree tells it the last one applied, so
    // the page keeps a focused field's own text, and its own focus, until the
    // host has caught up with it.
    std::uint64_t appliedEvent = 0; // main actor only
    std::unique_ptr<PageFrame> frame;
    // Needed because handlers are set from the app's side while notice routes read them on a
    // serving thread.
    std::mutex noticeMutex;
    PageNoticeHandlers noticeHandlers;       // under noticeMutex
    std::function<void(ScenePhase)> onScene; // main actor only
    platform::Subscription pasteboardWrites;
};

WebHost::WebHost(platform::MainActor& actor, std::function<Node()> root, EnvironmentValues environment,
                 WebHostOptions options)
    : actor_(actor), root_(std::move(root)), environment_(std::move(environment)),
      options_(std::move(options)), token_(makeToken()),
      logger_(platform::ProcessInfo::current().bundleIdentifier, "WebHost"),
      shared_(std::make_shared<Shared>()) {
    // The callback looks up the loop only when a connection arrives. The server can therefore be
    // built before the loop, which in turn needs the server's pointer.
    server_ =
        std::make_unique<HandOffServer>([shared = shared_](int socket) { shared->loop->adopt(socket); });
    ConnectionLimits limits;
    // This is the limit for ordinary requests; judge() gives uploads their own larger or smaller
    // one.
    limits.maxBodyBytes = options_.maxEventBytes;
    // The callbacks hold this host and a bare server pointer, so the loop has to be stopped before
    // either is destroyed. The destructor sees to that by calling stop().
    shared_->loop = std::make_shared<ConnectionLoop>(
        limits, [this](const HttpRequestHead& head) { return judge(head); },
        [server = server_.get()](httplib::Stream& stream) { return server->serve(stream); },
        headerLines(sharedHeaders) + "Content-Security-Policy: " + contentSecurityPolicy + "\r\n", logger_);
    shared_->frame = std::make_unique<PageFrame>(
        platform::ProcessInfo::current().name,
        [loop = shared_->loop](std::function<std::string()> whole, std::string change) {
            loop->publish(std::move(whole), std::move(change));
        });
    // Only the page can open a tab; what is not https, or not read alike by
    // every parser, never reaches it.
    environment_.set(openURLKey,
                     OpenURLAction{[shared = std::weak_ptr<Shared>(shared_)](const platform::Url& url) {
                         // The action holds Shared weakly because it travels in the environment
                         // given to the runtime, which Shared owns; a strong pointer could close a
                         // cycle and keep both alive.
                         const auto address = pageAddress(url);
                         if (const auto strong = shared.lock(); strong && address)
                             strong->frame->openURL(*address);
                     }});
    // A strong pointer in this callback would let the registration keep Shared alive, and with it
    // the very subscription meant to end the registration.
    shared_->pasteboardWrites =
        Pasteboard::general().onWrite([shared = std::weak_ptr<Shared>(shared_)](const std::string& text) {
            if (const auto strong = shared.lock())
                strong->frame->copyToClipboard(text);
        });
}

// Destroying a std::thread that is still joinable ends the program, so the listener must be joined
// before the members go.
WebHost::~WebHost() {
    stop();
}

std::string WebHost::url() const {
    // The port is known only after start() has bound it, so the address is of use from then on.
    return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

// Routes are in place before the port is bound, and the port is bound before the address is
// printed. A failed bind returns false with no render posted and no thread started.
bool WebHost::start() {
    installRoutes();
    // A positive option asks for that very port and fails if it is taken, without trying another;
    // zero or less lets the system choose a free one. Failure leaves a value that is not positive.
    port_ = options_.port > 0 ? (server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1)
                              : server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        logger_.error("web host could not bind 127.0.0.1 port=" + std::to_string(options_.port));
        return false;
    }
    std::weak_ptr<Shared> weak = shared_;
    // The task carries copies and a weak pointer instead of the host itself, which may be gone by
    // the time the main actor runs it. In that case it does nothing.
    actor_.post([weak, root = root_, environment = environment_, &actor = actor_] {
        const auto shared = weak.lock();
        if (!shared)
            return;
        shared->runtime = std::make_unique<ViewRuntime>(actor, root, environment);
        // Subscribed before the first render below, so that the first tree reaches the page frame
        // too.
        shared->renderSubscription = shared->runtime->onRender([weak] {
            const auto again = weak.lock();
            if (!again || !again->runtime)
                return;
            // Later layers overwrite earlier ones: if the first and the last layer both hold a
            // focused field, the page is told of the last layer's.
            std::optional<std::string> focused;
            for (const auto& layer : again->runtime->layers())
                if (const auto path = focusedField(layer.tree))
                    focused = *path;
            again->frame->setTree(HtmlRenderer::render(again->runtime->layers()), focused,
                                  again->appliedEvent);
        });
        shared->runtime->render();
    });
    // The loop runs before the listener does, so an accepted socket finds it ready to adopt.
    shared_->loop->start();
    // Tells the wait below that listening has already ended. Without it, a listener that failed at
    // once would never show as running and the wait would not finish.
    const auto listenEnded = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, listenEnded] {
        server_->listen_after_bind();
        listenEnded->store(true);
    });
    // The server's stop only reaches a listener already running; one stopped
    // before its thread got there would accept forever and stop() never return.
    while (!server_->is_running() && !listenEnded->load())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    logger_.info("web host listening on 127.0.0.1:" + std::to_string(port_) + " token=<masked>");
    // The person opens this address; the token is for them, so it goes to the terminal, not the log.
    std::cout << "Open " << url() << std::endl;
    return true;
}

// The listener is stopped and joined first so that no new socket reaches the loop while it shuts
// down. The joinable check lets this run when start() failed or was never called, and again after
// an earlier stop.
void WebHost::stop() {
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
    shared_->loop->stop();
    // The runtime belongs to the main actor; it goes there, or here when that is this thread.
    if (actor_.isOnMainThread()) {
        shared_->renderSubscription.cancel();
        shared_->runtime.reset();
    } else {
        // The task owns a strong reference, so Shared outlives the host until the main actor has
        // torn the runtime down on its own thread.
        actor_.post([shared = shared_] {
            shared->renderSubscription.cancel();
            shared->runtime.reset();
        });
    }
}

// The handler sees only the request body and runs on the serving thread, so it must hop to the
// main actor itself for view state. A method other than "GET" is registered as POST. The library
// takes the first matching route, so one added before start() goes ahead of a built-in route with
// the same path.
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

void WebHost::setDocumentTitle(std::string title) {
    shared_->frame->setTitle(std::move(title));
}

void WebHost::showNotice(PageNotice notice) {
    shared_->frame->showNotice(std::move(notice));
}

void WebHost::removeNotice(const std::string& identifier) {
    shared_->frame->removeNotice(identifier);
}

// Replaces both handlers together under the lock, so a route never reads a half-assigned function.
void WebHost::setNoticeHandlers(PageNoticeHandlers handlers) {
    std::lock_guard lock(shared_->noticeMutex);
    shared_->noticeHandlers = std::move(handlers);
}

// The assignment is posted, which keeps the handler on the main actor without a lock; a scene
// change posted earlier still meets the old handler.
void WebHost::setScenePhaseHandler(std::function<void(ScenePhase)> handler) {
    actor_.post([shared = shared_, handler = std::move(handler)] { shared->onScene = handler; });
}

RequestVerdict WebHost::judge(const HttpRequestHead& head) const {
    const std::string port = std::to_string(port_);
    const std::string host = head.header("host").value_or("");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return {RequestVerdict::Kind::refuse, 403, "with a foreign Host header"};
    if (!sameSecret(head.queryValue("token").value_or(""), token_))
        return {RequestVerdict::Kind::refuse, 403, "without the token"};
    // A page elsewhere may post here blindly; only the host's own page may act.
    if (head.method == "POST" && head.hasHeader("origin") && head.header("origin") != "http://" + host)
        return {RequestVerdict::Kind::refuse, 403, "from a foreign origin"};
    // The event stream stays with the connection loop, which is why installRoutes() has no route
    // for it.
    if (head.method == "GET" && head.path() == "/events")
        return {RequestVerdict::Kind::stream, 0, {}};
    // The fourth field replaces the loop's general body limit for this path only.
    if (head.method == "POST" && head.path() == "/upload")
        return {RequestVerdict::Kind::serve, 0, {}, options_.maxUploadBytes};
    return {RequestVerdict::Kind::serve, 0, {}};
}

void WebHost::installRoutes() {
    // The connection loop holds each path to its own limit first.
    server_->set_payload_max_length(std::max(options_.maxEventBytes, options_.maxUploadBytes));
    server_->set_tcp_nodelay(true);
    server_->set_default_headers(sharedHeaders);
    // The library calls this for error answers of any kind; only 413 is logged here, as the event,
    // scene and notice routes log their own refusals. The path comes from the request and is
    // escaped to keep it from breaking up the log.
    server_->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 413)
            logger_.error("web host refused an oversized request path=" +
                          platform::escapedForLog(request.path));
    });

    // The title is read on each request, so a reload shows the one set last.
    server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Security-Policy", contentSecurityPolicy);
        response.set_content(pageHtml(token_, shared_->frame->title()), "text/html; charset=utf-8");
    });
    // Builds a handler for one built-in file. It keeps bare pointers, so pass string literals or
    // other text that lives as long as the server.
    const auto asset = [](const char* name, const char* type) {
        return [name, type](const httplib::Request&, httplib::Response& response) {
            const auto file = webAsset(name);
            response.set_content(std::string(file.value_or("")), type);
        };
    };
    server_->Get("/app.js", asset("app.js", "text/javascript; charset=utf-8"));
    server_->Get("/app.css", asset("app.css", "text/css; charset=utf-8"));
    server_->Get("/morphdom.js", asset("morphdom.js", "text/javascript; charset=utf-8"));
    server_->Get("/favicon.ico", asset("icon.svg", "image/svg+xml"));
    server_->Get("/picture/([0-9a-f]{64})", [this](const httplib::Request& request,
                                                   httplib::Response& response) {
        const std::string hash = request.matches[1];
        // The provider is optional; without one, every picture is answered with 404, the same as
        // an unknown hash.
        const auto found = options_.picture && isPictureHash(hash) ? options_.picture(hash) : std::nullopt;
        if (!found) {
            response.status = 404;
            return;
        }
        response.set_content(reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size(),
                             found->contentType.c_str());
    });

    // The whole body is checked before anything reaches the main actor, so a malformed event is
    // answered with 400 and changes nothing. Node and kind are required; the other fields keep
    // their defaults when absent.
    server_->Post("/event", [this](const httplib::Request& request, httplib::Response& response) {
        UiEvent event;
        // Zero stands for an event without a number; deliver() takes the larger of this and the
        // count so far, so zero leaves the count as it is.
        std::uint64_t serial = 0;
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
            if (body.contains("serial")) {
                // The unsigned test turns away negative and fractional numbers before the
                // conversion, where -1 would become a huge serial and outrank every later event.
                if (!body.at("serial").is_number_unsigned())
                    throw platform::json::JsonDecodingError("serial is not a count");
                serial = body.at("serial").get<std::uint64_t>();
            }
            if (body.contains("width"))
                event.size.width = body.at("width").get<double>();
            if (body.contains("height"))
                event.size.height = body.at("height").get<double>();
        } catch (const std::exception& error) {
            logger_.error("web host refused a malformed event error=" +
                          platform::escapedForLog(error.what()));
            response.status = 400;
            return;
        }
        deliver(event, serial, response);
    });

    // The body is the photo's raw bytes and the node comes from the query, so no JSON is parsed
    // here.
    server_->Post("/upload", [this](const httplib::Request& request, httplib::Response& response) {
        UiEvent event{request.get_param_value("node"), UiEventKind::pickPhoto};
        // Held by shared pointer because the event is copied into the posted task and again before
        // dispatch; those copies then share one set of bytes.
        event.data = std::make_shared<const platform::Data>(request.body.begin(), request.body.end());
        deliver(event, 0, response);
    });

    installNoticeRoutes();
    server_->Post("/scene", [this](const httplib::Request& request, httplib::Response& response) {
        // Either part may come alone, and an absent one leaves its setting untouched. Both are
        // checked before posting, so a valid phase beside an unknown scheme is not applied.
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
            logger_.error("web host refused a malformed scene change error=" +
                          platform::escapedForLog(error.what()));
            response.status = 400;
            return;
        }
        // The app's handler runs before the runtime check, so it hears of a phase even while no
        // runtime exists. The request is answered without waiting for this task.
        actor_.post([shared = shared_, phase, scheme] {
            if (phase && shared->onScene)
                shared->onScene(*phase);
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

// A click on a notice is the app's response to it; its close button removes it.
void WebHost::deliver(const UiEvent& event, std::uint64_t serial, httplib::Response& response) {
    // The promise is shared because the task can outlive this call: after a timeout the main actor
    // still sets the result, with nobody waiting.
    auto promise = std::make_shared<std::promise<UiEventResult>>();
    auto future = promise->get_future();
    // Serials only move the count upward: after 7, a late 5 leaves it at 7. The main actor must be
    // free to run this task, so calling deliver() from it would wait on itself until the timeout.
    actor_.post([shared = shared_, event, serial, promise] {
        // Counted before the runtime renders what the event changes.
        shared->appliedEvent = std::max(shared->appliedEvent, serial);
        if (!shared->runtime) {
            promise->set_value(UiEventResult::staleView);
            return;
        }
        UiEvent routed = event;
        // Dates are converted here because it takes the node's own calendar and bound date, which
        // may be read only on the main actor. Text that cannot be converted becomes a phrase that
        // is no number, and the event is still dispatched.
        if (routed.kind == UiEventKind::setDate)
            if (const Node* node = shared->runtime->node(routed.nodeId))
                routed.text = dateInputSeconds(*node, routed.text).value_or("not a date");
        const UiEventResult result = shared->runtime->dispatch(routed);
        // A field whose binding changed what was typed, or kept its old value, still gets a
        // tree: without one the page would go on showing the text as typed.
        if (routed.kind == UiEventKind::input)
            shared->runtime->invalidator()();
        promise->set_value(result);
    });
    if (future.wait_for(std::chrono::duration<double>(options_.eventTimeoutSeconds)) !=
        std::future_status::ready) {
        // A 503 does not mean the event was dropped: the posted task stays queued and may still be
        // applied later.
        logger_.error("web host gave up waiting for the main actor node=" +
                      platform::escapedForLog(event.nodeId));
        response.status = 503;
        return;
    }
    const UiEventResult result = future.get();
    if (result != UiEventResult::handled)
        logger_.error("web host refused an event node=" + platform::escapedForLog(event.nodeId) +
                      " reason=" + describe(result));
    response.status = statusFor(result);
}

// Both routes share one body and differ only in the path and in the handler member that the
// pointer selects.
void WebHost::installNoticeRoutes() {
    const auto route = [this](const char* path,
                              std::function<bool(const std::string&)> PageNoticeHandlers::*member) {
        server_->Post(path, [this, member](const httplib::Request& request, httplib::Response& response) {
            std::string identifier;
            try {
                identifier = platform::json::requiredString(platform::json::parse(request.body), "id");
            } catch (const std::exception& error) {
                logger_.error("web host refused a malformed notice answer error=" +
                              platform::escapedForLog(error.what()));
                response.status = 400;
                return;
            }
            std::function<bool(const std::string&)> handler;
            {
                // The handler is copied under the lock and called outside it, so it may itself set
                // new handlers without a deadlock and a slow one does not hold up others. It runs
                // on the serving thread, not on the main actor.
                std::lock_guard lock(shared_->noticeMutex);
                handler = shared_->noticeHandlers.*member;
            }
            // No handler set and a handler that returns false look the same to the page: both are
            // 404.
            response.status = handler && handler(identifier) ? 204 : 404;
        });
    };
    route("/notice/open", &PageNoticeHandlers::opened);
    route("/notice/close", &PageNoticeHandlers::closed);
}

} // namespace platform::ui
