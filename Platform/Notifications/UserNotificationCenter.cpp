/*
 * Decides whether and how a notification shows, stores the shown ones with the badge, and passes
 * changes on to the presenters. A request goes from add or presentRemoteNotification to deliver,
 * which checks permission and the scene, asks the delegate when the app is in front, and may end
 * in show. One mutex guards the stored state, the delegate, the presenters and the scene flag.
 * Methods that call out copy what they need under the lock and release it first, so a presenter or
 * delegate can call back into the centre without a deadlock.
 */
#include "Platform/Notifications/UserNotificationCenter.h"

#include "Platform/Foundation/ProcessInfo.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform::notifications {
namespace {

// A static inside a function is built on first use, so it is ready even for code that runs during
// static initialisation.
std::shared_ptr<UserNotificationCenter>& installed() {
    static std::shared_ptr<UserNotificationCenter> center;
    return center;
}

std::mutex& installedMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

// The lock covers the lookup only. The reference stays valid as long as something still owns that
// centre, so replacing it through setCurrent can end its life.
UserNotificationCenter& UserNotificationCenter::current() {
    std::lock_guard lock(installedMutex());
    if (!installed())
        throw std::logic_error("no notification centre is installed");
    return *installed();
}

void UserNotificationCenter::setCurrent(std::shared_ptr<UserNotificationCenter> center) {
    std::lock_guard lock(installedMutex());
    installed() = std::move(center);
}

// Members initialise in the order they are declared: the store needs logger_, and stored_ is
// loaded from the store. Keep logger_, store_ and stored_ in that order in the class.
UserNotificationCenter::UserNotificationCenter(MainActor& actor, std::filesystem::path dataFolder,
                                               std::shared_ptr<Clock> clock)
    : actor_(actor), clock_(std::move(clock)),
      logger_(ProcessInfo::current().bundleIdentifier, "Notifications"),
      store_(std::move(dataFolder), logger_), stored_(store_.load()) {}

bool UserNotificationCenter::requestAuthorization(NotificationAuthorizationOptions) {
    std::lock_guard lock(mutex_);
    // Only an undecided status changes and is saved; the options have no influence on the answer.
    if (stored_.authorizationStatus == NotificationAuthorizationStatus::notDetermined) {
        stored_.authorizationStatus = NotificationAuthorizationStatus::authorized;
        saveLocked();
    }
    return NotificationSettings{stored_.authorizationStatus}.permitsPosting();
}

void UserNotificationCenter::setAuthorizationStatus(NotificationAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    stored_.authorizationStatus = status;
    saveLocked();
}

NotificationSettings UserNotificationCenter::notificationSettings() const {
    std::lock_guard lock(mutex_);
    return {stored_.authorizationStatus};
}

void UserNotificationCenter::add(const NotificationRequest& request) {
    AddFailure failure;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the callback runs without the lock.
        failure = addFailure_;
    }
    // Asked before the permission check in deliver, so an injected error is thrown even when
    // posting is denied.
    if (failure)
        if (auto error = failure(request))
            throw *error;
    deliver(request);
}

// Skips addFailure_, which applies to add alone.
void UserNotificationCenter::presentRemoteNotification(const NotificationRequest& request) {
    deliver(request);
}

void UserNotificationCenter::setAddFailure(AddFailure failure) {
    std::lock_guard lock(mutex_);
    addFailure_ = std::move(failure);
}

void UserNotificationCenter::deliver(const NotificationRequest& request) {
    std::shared_ptr<UserNotificationCenterDelegate> inFront;
    bool active = false;
    {
        std::lock_guard lock(mutex_);
        if (!NotificationSettings{stored_.authorizationStatus}.permitsPosting())
            return;
        active = sceneActive_;
        inFront = delegate_;
    }
    const DeliveredNotification notification{request, clock_->now()};
    // In the background the delegate isn't asked, and the request's badge is applied.
    if (!active) {
        show(notification, true);
        return;
    }
    // In front, only what the delegate asks for shows; without one, nothing.
    if (!inFront)
        return;
    // The completion may run later, so it holds its own copy of the notification; the centre
    // itself must still exist by then.
    inFront->willPresent(notification, [this, notification](NotificationPresentationOptions options) {
        // Banner and list have the same effect here: either one shows the notification and
        // registers it. With badge alone the count changes but nothing enters the registry.
        if (options.banner || options.list)
            show(notification, options.badge);
        else if (options.badge && notification.request.content.badge)
            setBadgeCount(*notification.request.content.badge);
    });
}

void UserNotificationCenter::show(const DeliveredNotification& notification, bool setsBadge) {
    std::vector<std::shared_ptr<NotificationPresenter>> presenters;
    std::optional<int> badge;
    {
        std::lock_guard lock(mutex_);
        auto& delivered = stored_.delivered;
        // The old entry goes and the new one is appended, so a replaced notification becomes the
        // newest and identifiers stay unique.
        std::erase_if(delivered, [&](const DeliveredNotification& shown) {
            return shown.request.identifier == notification.request.identifier;
        });
        delivered.push_back(notification);
        // Drops from the front, where the oldest are: one entry over the limit removes exactly
        // one.
        if (delivered.size() > NotificationStore::maxDelivered)
            delivered.erase(delivered.begin(), delivered.end() - NotificationStore::maxDelivered);
        if (setsBadge && notification.request.content.badge) {
            stored_.badge = std::max(0, *notification.request.content.badge);
            // Stays empty when the badge isn't touched, and the presenters then hear nothing about
            // it.
            badge = stored_.badge;
        }
        saveLocked();
        presenters = presenters_;
    }
    for (const auto& presenter : presenters) {
        presenter->show(notification);
        if (badge)
            presenter->showBadge(*badge);
    }
}

std::vector<DeliveredNotification> UserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(mutex_);
    return stored_.delivered;
}

void UserNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers) {
    withdraw(identifiers);
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    // Works from a snapshot: a notification with a new identifier that arrives before the
    // withdrawal stays.
    std::vector<std::string> identifiers;
    for (const auto& notification : deliveredNotifications())
        identifiers.push_back(notification.request.identifier);
    withdraw(identifiers);
}

void UserNotificationCenter::withdraw(const std::vector<std::string>& identifiers) {
    std::vector<std::shared_ptr<NotificationPresenter>> presenters;
    std::vector<std::string> removed;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(stored_.delivered, [&](const DeliveredNotification& shown) {
            const auto& identifier = shown.request.identifier;
            if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end())
                return false;
            // Collects only identifiers that were really held, so presenters aren't told about
            // unknown ones, and nothing is saved when none matched.
            removed.push_back(identifier);
            return true;
        });
        if (removed.empty())
            return;
        saveLocked();
        presenters = presenters_;
    }
    for (const auto& presenter : presenters)
        for (const auto& identifier : removed)
            presenter->withdraw(identifier);
}

void UserNotificationCenter::setBadgeCount(int count) {
    std::vector<std::shared_ptr<NotificationPresenter>> presenters;
    {
        std::lock_guard lock(mutex_);
        stored_.badge = std::max(0, count);
        saveLocked();
        presenters = presenters_;
    }
    // Clamps the argument again instead of reading stored_, which needs the lock. A count of -2 is
    // stored and shown as 0.
    for (const auto& presenter : presenters)
        presenter->showBadge(std::max(0, count));
}

int UserNotificationCenter::badgeCount() const {
    std::lock_guard lock(mutex_);
    return stored_.badge;
}

void UserNotificationCenter::setDelegate(std::shared_ptr<UserNotificationCenterDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void UserNotificationCenter::addPresenter(std::shared_ptr<NotificationPresenter> presenter) {
    std::lock_guard lock(mutex_);
    presenters_.push_back(std::move(presenter));
}

void UserNotificationCenter::setSceneActive(bool active) {
    std::lock_guard lock(mutex_);
    sceneActive_ = active;
}

bool UserNotificationCenter::respond(const std::string& identifier, const std::string& actionIdentifier) {
    const auto found = find(identifier);
    if (!found)
        return false;
    // The response carries a copy, so the delegate gets it even if the notification is removed
    // before the task runs. Responding leaves the entry in the registry.
    actor_.post([this, response = NotificationResponse{*found, actionIdentifier}] {
        std::shared_ptr<UserNotificationCenterDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            // Read when the task runs, so a delegate set after the click still hears it.
            delegate = delegate_;
        }
        if (delegate)
            delegate->didReceive(response, [] {});
    });
    return true;
}

bool UserNotificationCenter::close(const std::string& identifier) {
    if (!find(identifier))
        return false;
    // True only means the entry was held at the time of the call. If it has gone when the task
    // runs, withdraw finds nothing and returns.
    actor_.post([this, identifier] { withdraw({identifier}); });
    return true;
}

// Returns a copy, since a reference into the vector could dangle once the lock is released. It
// takes the mutex itself, so never call it with the lock held.
std::optional<DeliveredNotification> UserNotificationCenter::find(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& shown : stored_.delivered)
        if (shown.request.identifier == identifier)
            return shown;
    return std::nullopt;
}

// The caller must hold mutex_. Locking here would deadlock, as std::mutex isn't recursive.
void UserNotificationCenter::saveLocked() const {
    store_.save(stored_);
}

} // namespace platform::notifications
