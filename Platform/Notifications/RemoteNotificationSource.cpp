/*
 * Polls a supplied take function on a background thread and carries each batch to the main actor,
 * where a push may become an alert in the centre, a background call to the handler, both or
 * neither. registerForRemoteNotifications starts the loop, pollOnce does one round, and deliver
 * sorts out a single push. The mutex guards three flags shared between threads; each goes from
 * false to true once and never back, so a failed take or a stop is final.
 */
#include "Platform/Notifications/RemoteNotificationSource.h"

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/Uuid.h"

#include <chrono>
#include <utility>

namespace platform::notifications {
namespace {

// A missing key and a value of another type both give nullopt, so callers can fall back with
// value_or.
std::optional<std::string> text(const json::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// A localisation key with "%@" or "%1$@" placeholders, filled with the
// arguments; "%%" is a percent sign.
std::string formatted(const std::string& key, const std::vector<std::string>& args) {
    std::string out;
    // Counts "%@" placeholders only; numbered ones don't move it.
    std::size_t next = 0;
    for (std::size_t index = 0; index < key.size(); ++index) {
        // A percent sign at the very end is copied as it is, so the checks below can read the next
        // character.
        if (key[index] != '%' || index + 1 == key.size()) {
            out += key[index];
            continue;
        }
        if (key[index + 1] == '%') {
            out += '%';
            ++index;
            continue;
        }
        if (key[index + 1] == '@') {
            // A placeholder without an argument becomes empty text, yet still uses up its turn.
            out += next < args.size() ? args[next] : "";
            ++next;
            ++index;
            continue;
        }
        std::size_t end = index + 1;
        std::size_t position = 0;
        // Stopping once position reaches 1000 keeps it from overflowing: the largest value it can
        // reach is 9999, from 999 and one more digit.
        while (end < key.size() && key[end] >= '0' && key[end] <= '9' && position < 1000)
            position = position * 10 + std::size_t(key[end++] - '0');
        // With the arguments Ann and Bo, "%2$@ and %1$@" gives "Bo and Ann". For the first
        // placeholder end stops at 2, on the '$', and index moves to 3, the '@', which the loop
        // then steps past.
        if (position > 0 && end + 1 < key.size() && key[end] == '$' && key[end + 1] == '@') {
            out += position <= args.size() ? args[position - 1] : "";
            index = end + 1;
            continue;
        }
        // Other sequences such as "%d" keep their percent sign, and the next rounds copy the rest.
        out += key[index];
    }
    return out;
}

} // namespace

// The actor and the centre are held by reference. The centre must also outlive the tasks posted
// here, which may run after the source is gone.
RemoteNotificationSource::RemoteNotificationSource(MainActor& actor, UserNotificationCenter& center,
                                                   Take take,
                                                   std::shared_ptr<RemoteNotificationHandler> handler)
    : actor_(actor), center_(center), take_(std::move(take)), handler_(std::move(handler)),
      logger_(ProcessInfo::current().bundleIdentifier, "Notifications") {}

RemoteNotificationSource::~RemoteNotificationSource() {
    {
        // Setting the flag under the mutex means the polling thread can't miss it between testing
        // the flag and going to sleep. The join then waits out a take in progress, because the
        // loop still uses this object's members.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void RemoteNotificationSource::registerForRemoteNotifications(double intervalSeconds) {
    // The thread stays joinable after its loop has ended, so a second call does nothing even then.
    if (thread_.joinable())
        return;
    thread_ = std::thread([this, intervalSeconds] {
        while (pollOnce()) {
            std::unique_lock lock(mutex_);
            // Returns true only when stopping; a timeout gives false and leads to the next poll.
            // The first poll runs before any wait.
            if (wake_.wait_for(lock, std::chrono::duration<double>(intervalSeconds),
                               [this] { return stopping_; }))
                return;
        }
    });
}

bool RemoteNotificationSource::pollOnce() {
    {
        std::lock_guard lock(mutex_);
        if (failed_)
            return false;
    }
    std::vector<json::Json> pushes;
    try {
        // Runs without the mutex, so a slow take doesn't block the destructor from setting its
        // flag.
        pushes = take_();
    } catch (const std::exception& error) {
        {
            std::lock_guard lock(mutex_);
            failed_ = true;
        }
        actor_.post([handler = handler_, description = std::string(error.what())] {
            handler->didFailToRegisterForRemoteNotifications(description);
        });
        return false;
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        // True for the first take that succeeds, even an empty one, so registration is reported
        // once and ahead of that batch's pushes.
        first = !registered_;
        registered_ = true;
    }
    // The order the app hears things in is the order they happened.
    // Holds what it needs by value: the source may be gone when this runs.
    actor_.post([&center = center_, handler = handler_, logger = logger_, first, pushes = std::move(pushes)] {
        if (first)
            handler->didRegisterForRemoteNotifications(ProcessInfo::current().bundleIdentifier);
        for (const auto& push : pushes)
            deliver(center, *handler, logger, push);
    });
    return true;
}

std::optional<NotificationRequest> RemoteNotificationSource::alertRequest(const json::Json& userInfo) {
    const auto aps = userInfo.find("aps");
    if (aps == userInfo.end() || !aps->is_object())
        return std::nullopt;
    const auto alert = aps->find("alert");
    if (alert == aps->end() || !(alert->is_object() || alert->is_string()))
        return std::nullopt;
    NotificationRequest request;
    request.trigger = NotificationTrigger::push;
    request.content.userInfo = userInfo;
    // Only the presence of the entry counts, not its value.
    request.content.sound = aps->contains("sound");
    if (alert->is_string()) {
        request.content.body = alert->get<std::string>();
    } else {
        request.content.title = text(*alert, "title").value_or("");
        std::vector<std::string> args;
        // An argument that isn't a string becomes empty text instead of being skipped, so the
        // later ones keep their positions.
        if (const auto found = alert->find("loc-args"); found != alert->end() && found->is_array())
            for (const auto& arg : *found)
                args.push_back(arg.is_string() ? arg.get<std::string>() : "");
        // The localisation key wins over the body and serves as the format itself; no table is
        // consulted here.
        request.content.body =
            formatted(text(*alert, "loc-key").value_or(text(*alert, "body").value_or("")), args);
    }
    std::optional<std::string> pushID;
    if (const auto ck = userInfo.find("ck"); ck != userInfo.end() && ck->is_object())
        pushID = text(*ck, "nid");
    // A push with an "nid" keeps it as its identifier, so a repeat replaces the shown one; without
    // it, a fresh UUID keeps pushes apart.
    request.identifier = pushID.value_or(makeUuidString());
    return request;
}

void RemoteNotificationSource::deliver(UserNotificationCenter& center, RemoteNotificationHandler& handler,
                                       const Logger& logger, const json::Json& userInfo) {
    if (!userInfo.is_object()) {
        logger.error("push dropped: not an object");
        return;
    }
    // The alert and the background request are independent: a push with both is shown first and
    // then handed to the handler.
    if (const auto alert = alertRequest(userInfo))
        center.presentRemoteNotification(*alert);
    const auto aps = userInfo.find("aps");
    if (aps == userInfo.end() || !aps->is_object())
        return;
    const auto available = aps->find("content-available");
    // Only the integer 1 counts; true or "1" does not.
    if (available != aps->end() && available->is_number_integer() && *available == 1)
        handler.didReceiveRemoteNotification(userInfo, [](BackgroundFetchResult) {});
}

} // namespace platform::notifications
