#pragma once

#include "Platform/Foundation/Logger.h"
#include "Platform/Notifications/NotificationPresenter.h"
#include "Platform/Notifications/UserNotificationCenter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;

namespace platform::notifications {

struct DesktopNotificationOptions {
    // None: the user's session bus.
    std::optional<std::string> busAddress;
    // How long a call to the notification server may take.
    double callTimeoutSeconds = 2;
};

// Shows the centre's notifications through the freedesktop notification
// server on the session bus. Every call runs on a D-Bus thread of its own,
// so a slow or silent server never holds the main actor. Without a bus or a
// server it shows nothing and says so once in the log.
class DesktopNotifications final : public NotificationPresenter {
public:
    // Both are called on the D-Bus thread with the centre's identifier.
    struct Events {
        std::function<void(const std::string& identifier, const std::string& action)> actionInvoked;
        std::function<void(const std::string& identifier)> closed;
    };

    // Shows the centre's notifications; the desktop's opens and closes go to it.
    static std::shared_ptr<DesktopNotifications> attach(UserNotificationCenter& center,
                                                        DesktopNotificationOptions options = {});
    DesktopNotifications(DesktopNotificationOptions options, Events events);
    // Ends the D-Bus thread; calls still waiting for an answer are dropped.
    ~DesktopNotifications() override;
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void show(const DeliveredNotification& notification) override;
    void withdraw(const std::string& identifier) override;
    // A desktop notification server has no application badge.
    void showBadge(int) override {}

private:
    struct Command {
        std::optional<DeliveredNotification> show; // else a withdrawal
        std::string identifier;
    };
    void run();
    bool connect();
    void perform(const Command& command);
    void notify(const DeliveredNotification& notification);
    void closeOnServer(std::uint32_t serverID);
    std::optional<std::string> identifierOf(std::uint32_t serverID) const;
    void notifyAnswered(sd_bus_message* reply);
    void signalled(sd_bus_message* message);
    friend struct DesktopBusCallbacks;
    void wake();

    const DesktopNotificationOptions options_;
    const Events events_;
    const Logger logger_;
    std::mutex mutex_;
    std::deque<Command> commands_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    // D-Bus thread only.
    sd_bus* bus_ = nullptr;
    bool bodyMarkup_ = false;
    std::map<std::string, std::uint32_t> serverIDs_;    // the centre's identifier to the server's
    std::map<std::uint64_t, std::string> pendingShows_; // Notify calls by cookie
    // A newer show of an identifier whose Notify is unanswered waits for the
    // server's ID, so that it replaces the first instead of joining it.
    std::map<std::string, DeliveredNotification> waitingShows_;
    // Withdrawn before the server gave its ID: closed as soon as it does.
    std::set<std::string> withdrawnWhilePending_;
    std::thread thread_;
};

} // namespace platform::notifications
