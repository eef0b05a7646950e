#pragma once

#include "Platform/Notifications/NotificationPresenter.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "Platform/UI/WebHost.h"

#include <memory>
#include <string>

namespace platform::notifications {

// Shows the centre's notifications in the page, always: its notice channel
// lists them and banners the new ones, and its title carries the badge. A
// click in the page is the response; a close there removes the entry.
class PageNotifications final : public NotificationPresenter {
public:
    // Lists what the centre already holds, shows its badge and attaches.
    static std::shared_ptr<PageNotifications> attach(ui::WebHost& host, UserNotificationCenter& center);
    explicit PageNotifications(ui::WebHost& host) : host_(host) {}

    // "(N) Tandri"; the app's name alone for none.
    static std::string titleWithBadge(int count);

    void show(const DeliveredNotification& notification) override;
    void withdraw(const std::string& identifier) override;
    void showBadge(int count) override;

private:
    ui::WebHost& host_;
};

} // namespace platform::notifications
