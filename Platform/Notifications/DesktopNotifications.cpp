/*
 * Moves notifications between the caller's threads and the notification server through one worker
 * thread that owns the bus connection. The show and withdraw calls only queue a command and wake
 * that thread; run takes the queue, performs it, lets sd-bus dispatch, then sleeps in poll.
 * Answers and signals are dispatched inside sd_bus_process on the same thread, so the maps of
 * identifiers need no lock. An identifier sits in pendingShows_ while its Notify is unanswered and
 * moves to serverIDs_ once the server has given an ID; shows and withdrawals arriving in between
 * are held until then.
 */
#include "Platform/Notifications/DesktopNotifications.h"

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/UI/HtmlRenderer.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <utility>

namespace platform::notifications {
namespace {

constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
constexpr const char* serverInterface = "org.freedesktop.Notifications";

// D-Bus refuses a text that is not UTF-8, and a server with body markup
// would read a partner's "<b>" as markup.
std::string bodyText(const std::string& text, bool markup) {
    const std::string valid = text::validUtf8(text);
    return markup ? ui::HtmlRenderer::escape(valid) : valid;
}

// Prefers the error's message, then its name, then the negative errno turned positive, so -110
// without either gives "error 110".
std::string describe(int result, const sd_bus_error& error) {
    if (error.message)
        return error.message;
    return error.name ? error.name : std::string("error ") + std::to_string(-result);
}

} // namespace

// sd-bus's handlers, handing each message to the presenter.
struct DesktopBusCallbacks {
    static int notifyAnswered(sd_bus_message* reply, void* context, sd_bus_error*) {
        static_cast<DesktopNotifications*>(context)->notifyAnswered(reply);
        return 0;
    }
    static int signalled(sd_bus_message* message, void* context, sd_bus_error*) {
        static_cast<DesktopNotifications*>(context)->signalled(message);
        return 0;
    }
};

std::shared_ptr<DesktopNotifications> DesktopNotifications::attach(UserNotificationCenter& center,
                                                                   DesktopNotificationOptions options) {
    // Both handlers hold the centre by reference and run on the D-Bus thread, so the centre must
    // outlive that thread.
    auto desktop = std::make_shared<DesktopNotifications>(
        std::move(options), Events{[&center](const std::string& identifier, const std::string& action) {
                                       center.respond(identifier, action);
                                   },
                                   [&center](const std::string& identifier) { center.close(identifier); }});
    center.addPresenter(desktop);
    return desktop;
}

DesktopNotifications::DesktopNotifications(DesktopNotificationOptions options, Events events)
    : options_(std::move(options)), events_(std::move(events)),
      logger_(ProcessInfo::current().bundleIdentifier, "Notifications"),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Started in the body, once every member is initialised, because run uses them at once.
    thread_ = std::thread([this] { run(); });
}

// The flag is set before the wake so that the woken thread sees it. The descriptor is closed only
// after the join, since the thread polls it until then. Commands still queued are dropped.
DesktopNotifications::~DesktopNotifications() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void DesktopNotifications::show(const DeliveredNotification& notification) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({notification, notification.request.identifier});
    }
    wake();
}

void DesktopNotifications::withdraw(const std::string& identifier) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({std::nullopt, identifier});
    }
    wake();
}

// Several wakes before the next read merge into one, which loses nothing because run takes the
// whole queue each time round.
void DesktopNotifications::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void DesktopNotifications::run() {
    const bool connected = connect();
    while (true) {
        std::deque<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            // Swapping the queue out lets the bus work run without the lock, so show and withdraw
            // never wait for a bus call.
            commands.swap(commands_);
        }
        // Without a connection the commands are still taken and discarded, so the queue does not
        // grow.
        if (connected)
            for (const auto& command : commands)
                perform(command);
        pollfd entries[2] = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        if (connected) {
            // Each call handles at most one step, so it repeats until nothing is ready; messages
            // sd-bus has already read would not make the socket readable again.
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            // Asked anew each round, because the events sd-bus wants change, for example when it
            // has output left to write.
            entries[1] = {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0};
            std::uint64_t until = 0;
            // The deadline is an absolute CLOCK_MONOTONIC time in microseconds, and UINT64_MAX
            // means none. The rest is rounded up to milliseconds: 1500 left gives (1500 + 999) /
            // 1000 = 2, where rounding down would wake too early. A deadline already past gives 0,
            // and -1 waits without limit.
            if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const std::uint64_t nowUsec = std::uint64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
                timeout = until > nowUsec ? int((until - nowUsec + 999) / 1000) : 0;
            }
        }
        ::poll(entries, connected ? 2 : 1, timeout);
        std::uint64_t count = 0;
        // Resets the counter, or poll would return at once for ever. The descriptor is
        // non-blocking, so this also returns when the bus was what ended the poll. The queue is
        // taken after this read, so a command whose wake is consumed here is still seen.
        [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    }
    if (bus_)
        sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
}

bool DesktopNotifications::connect() {
    int result = 0;
    if (options_.busAddress) {
        result = sd_bus_new(&bus_);
        if (result >= 0)
            result = sd_bus_set_address(bus_, options_.busAddress->c_str());
        // Makes sd-bus greet the broker at the given address, as a message bus needs before it
        // routes calls; sd_bus_open_user does this by itself.
        if (result >= 0)
            result = sd_bus_set_bus_client(bus_, 1);
        if (result >= 0)
            result = sd_bus_start(bus_);
    } else {
        result = sd_bus_open_user(&bus_);
    }
    if (result < 0) {
        if (bus_)
            sd_bus_unref(bus_);
        bus_ = nullptr;
        logger_.info("desktop notifications off: no session bus; shown in the page only");
        return false;
    }
    // Seconds become microseconds, so 2 gives 2000000. It bounds the blocking calls below as well
    // as later calls that name no timeout.
    sd_bus_set_method_call_timeout(bus_, std::uint64_t(std::llround(options_.callTimeoutSeconds * 1e6)));

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    result = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameHasOwner", &error, &reply, "s", serverName);
    // An int because sd-bus writes a "b" value as a full int, which would overrun a bool.
    int owned = 0;
    if (result >= 0)
        result = sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    // Freeing also resets the error to empty, which lets the next call use it again.
    sd_bus_error_free(&error);
    if (result < 0 || !owned) {
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
        logger_.info("desktop notifications off: no notification server; shown in the page only");
        return false;
    }

    reply = nullptr;
    result = sd_bus_call_method(bus_, serverName, serverPath, serverInterface, "GetCapabilities", &error,
                                &reply, "");
    if (result >= 0) {
        char** capabilities = nullptr;
        // The array and its strings belong to the caller, so each string is freed in the loop and
        // the array after it.
        if (sd_bus_message_read_strv(reply, &capabilities) >= 0 && capabilities) {
            for (char** capability = capabilities; *capability; ++capability) {
                bodyMarkup_ = bodyMarkup_ || std::string(*capability) == "body-markup";
                free(*capability);
            }
            free(capabilities);
        }
    } else {
        // A server that does not say may still take markup: escape to be safe.
        bodyMarkup_ = true;
        logger_.error("desktop notification server gave no capabilities error=" +
                      escapedForLog(describe(result, error)));
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);

    for (const char* member : {"ActionInvoked", "NotificationClosed"})
        // Only the server itself may say a notification was opened or closed.
        sd_bus_match_signal(bus_, nullptr, serverName, serverPath, serverInterface, member,
                            &DesktopBusCallbacks::signalled, this);
    return true;
}

void DesktopNotifications::perform(const Command& command) {
    if (command.show) {
        notify(*command.show);
        return;
    }
    // One identifier can be in several states at once: a newer show waiting, a Notify unanswered,
    // and an earlier notification still on screen that it was to replace. All are dealt with, so
    // nothing reappears after the withdrawal.
    waitingShows_.erase(command.identifier);
    for (const auto& [cookie, identifier] : pendingShows_)
        if (identifier == command.identifier)
            withdrawnWhilePending_.insert(identifier);
    const auto found = serverIDs_.find(command.identifier);
    if (found == serverIDs_.end())
        return;
    const std::uint32_t serverID = found->second;
    // Forgotten before the close is sent, so the server's NotificationClosed finds no identifier
    // and is not reported as a close by the person.
    serverIDs_.erase(found);
    closeOnServer(serverID);
}

void DesktopNotifications::notify(const DeliveredNotification& notification) {
    // Keeps at most one unanswered Notify per identifier. Of several shows that come meanwhile
    // only the last is kept.
    for (const auto& [cookie, identifier] : pendingShows_)
        if (identifier == notification.request.identifier) {
            waitingShows_.insert_or_assign(identifier, notification);
            return;
        }
    const auto& content = notification.request.content;
    const auto replaced = serverIDs_.find(notification.request.identifier);
    // An ID of 0 asks the server for a new notification; another one replaces that notification in
    // place.
    const std::uint32_t replacesID = replaced == serverIDs_.end() ? 0 : replaced->second;
    const std::string body = content.displayedBody();

    sd_bus_message* call = nullptr;
    int result =
        sd_bus_message_new_method_call(bus_, &call, serverName, serverPath, serverInterface, "Notify");
    // The arguments must be appended in the order of Notify's signature. The title is not escaped,
    // since only the body may carry markup.
    if (result >= 0)
        result = sd_bus_message_append(call, "susss", ProcessInfo::current().name.c_str(), replacesID, "",
                                       text::validUtf8(content.title).c_str(),
                                       bodyText(body, bodyMarkup_).c_str());
    // Actions are a flat list of key and label pairs, so one action counts as 2 strings. The key
    // "default" is what ActionInvoked hands back, and it equals NotificationResponse's default
    // action.
    if (result >= 0)
        result = sd_bus_message_append(call, "as", 2, "default", "Open");
    if (result >= 0)
        result = content.sound
                     ? sd_bus_message_append(call, "a{sv}", 1, "sound-name", "s", "message-new-instant")
                     : sd_bus_message_append(call, "a{sv}", 0);
    if (result >= 0)
        result = sd_bus_message_append(call, "i", -1);
    // The timeout also reaches notifyAnswered, as an error reply, so a silent server cannot leave
    // the identifier pending for ever.
    if (result >= 0)
        result = sd_bus_call_async(bus_, nullptr, call, &DesktopBusCallbacks::notifyAnswered, this,
                                   std::uint64_t(std::llround(options_.callTimeoutSeconds * 1e6)));
    // The cookie exists only once the message is sent. Recording it afterwards is in time, because
    // answers are dispatched later on this same thread.
    std::uint64_t cookie = 0;
    if (result >= 0 && sd_bus_message_get_cookie(call, &cookie) >= 0)
        pendingShows_[cookie] = notification.request.identifier;
    sd_bus_message_unref(call);
    if (result < 0)
        logger_.error("desktop notification not sent error " + std::to_string(-result));
}

void DesktopNotifications::closeOnServer(std::uint32_t serverID) {
    sd_bus_call_method_async(bus_, nullptr, serverName, serverPath, serverInterface, "CloseNotification",
                             nullptr, nullptr, "u", serverID);
}

std::optional<std::string> DesktopNotifications::identifierOf(std::uint32_t serverID) const {
    for (const auto& [identifier, id] : serverIDs_)
        if (id == serverID)
            return identifier;
    return std::nullopt;
}

void DesktopNotifications::notifyAnswered(sd_bus_message* reply) {
    std::uint64_t cookie = 0;
    sd_bus_message_get_reply_cookie(reply, &cookie);
    const auto pending = pendingShows_.find(cookie);
    if (pending == pendingShows_.end())
        return;
    const std::string identifier = pending->second;
    // Must go before notify is called below, which would otherwise find the identifier pending and
    // put the show back to wait.
    pendingShows_.erase(pending);
    std::uint32_t serverID = 0;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply))
        logger_.error("desktop notification not shown error=" + escapedForLog(describe(-EIO, *error)));
    else if (sd_bus_message_read(reply, "u", &serverID) >= 0 && withdrawnWhilePending_.erase(identifier) > 0)
        closeOnServer(serverID);
    else if (serverID != 0)
        serverIDs_[identifier] = serverID;
    // Clears the mark after an error too, so that it cannot close a later show of the identifier.
    withdrawnWhilePending_.erase(identifier);
    if (const auto waiting = waitingShows_.find(identifier); waiting != waitingShows_.end()) {
        const DeliveredNotification next = waiting->second;
        waitingShows_.erase(waiting);
        notify(next);
    }
}

void DesktopNotifications::signalled(sd_bus_message* message) {
    std::uint32_t serverID = 0;
    if (sd_bus_message_is_signal(message, serverInterface, "ActionInvoked")) {
        const char* action = nullptr;
        if (sd_bus_message_read(message, "us", &serverID, &action) < 0)
            return;
        // An ID not in the map is ignored. The entry stays after an action, until a close or a
        // withdrawal removes it.
        if (const auto identifier = identifierOf(serverID); identifier && events_.actionInvoked)
            events_.actionInvoked(*identifier, action);
        return;
    }
    std::uint32_t reason = 0;
    if (sd_bus_message_read(message, "uu", &serverID, &reason) < 0)
        return;
    const auto identifier = identifierOf(serverID);
    if (!identifier)
        return;
    // Erased before the handler runs, so a withdrawal it triggers sends no second close and a
    // later show starts as new.
    serverIDs_.erase(*identifier);
    if (events_.closed)
        events_.closed(*identifier);
}

} // namespace platform::notifications
