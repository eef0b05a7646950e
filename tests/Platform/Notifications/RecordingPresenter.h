#pragma once

#include "Platform/Notifications/NotificationPresenter.h"
#include "Platform/Notifications/UserNotificationCenterDelegate.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::notifications::test_support {

// Writes down what the centre shows, one line each: "show ID", "withdraw ID", "badge N".
class RecordingPresenter final : public NotificationPresenter {
public:
    void show(const DeliveredNotification& notification) override {
        lines.push_back("show " + notification.request.identifier);
    }
    void withdraw(const std::string& identifier) override { lines.push_back("withdraw " + identifier); }
    void showBadge(int count) override { lines.push_back("badge " + std::to_string(count)); }

    std::vector<std::string> lines;
};

// Answers willPresent with fixed options and keeps the responses.
class RecordingDelegate final : public UserNotificationCenterDelegate {
public:
    void willPresent(const DeliveredNotification& notification,
                     std::function<void(NotificationPresentationOptions)> completion) override {
        presented.push_back(notification.request.identifier);
        completion(options);
    }
    void didReceive(const NotificationResponse& response, std::function<void()> completion) override {
        responses.push_back(response.notification.request.identifier + " " + response.actionIdentifier);
        completion();
    }

    NotificationPresentationOptions options;
    std::vector<std::string> presented;
    std::vector<std::string> responses;
};

} // namespace platform::notifications::test_support
