/*
 * Shows the centre's notifications as notices in the web page and its badge count in the document
 * title. Calls from the centre go straight to the host, and the page's opens and closes return to
 * the centre through the handlers attach installs.
 */
#include "Platform/Notifications/PageNotifications.h"

#include "Platform/Foundation/ProcessInfo.h"

namespace platform::notifications {
namespace {

ui::PageNotice notice(const DeliveredNotification& notification) {
    const auto& content = notification.request.content;
    return {notification.request.identifier, content.title, content.displayedBody()};
}

} // namespace

std::shared_ptr<PageNotifications> PageNotifications::attach(ui::WebHost& host,
                                                             UserNotificationCenter& center) {
    auto page = std::make_shared<PageNotifications>(host);
    // Fills the page with what was delivered before it was attached.
    for (const auto& notification : center.deliveredNotifications())
        page->show(notification);
    page->showBadge(center.badgeCount());
    // The handlers refer to the centre, so it must live as long as the host may call them.
    host.setNoticeHandlers({[&center](const std::string& identifier) { return center.respond(identifier); },
                            [&center](const std::string& identifier) { return center.close(identifier); }});
    center.addPresenter(page);
    return page;
}

std::string PageNotifications::titleWithBadge(int count) {
    const std::string& name = ProcessInfo::current().name;
    // A count of 3 puts "(3) " before the name; zero or less leaves the name alone.
    return count > 0 ? "(" + std::to_string(count) + ") " + name : name;
}

void PageNotifications::show(const DeliveredNotification& notification) {
    host_.showNotice(notice(notification));
}

void PageNotifications::withdraw(const std::string& identifier) {
    host_.removeNotice(identifier);
}

void PageNotifications::showBadge(int count) {
    host_.setDocumentTitle(titleWithBadge(count));
}

} // namespace platform::notifications
