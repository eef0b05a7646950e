#pragma once

#include "Platform/Foundation/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
    std::string name;
    UserInfo userInfo;
};

// In-process notifications by name. Observers run on the posting thread, in
// the order they were added. An observer removed while a notification is
// being delivered (by itself or by another observer) hears no more of it.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    [[nodiscard]] Subscription addObserver(const std::string& name, Observer observer);
    void post(const std::string& name, const UserInfo& userInfo = {});

private:
    struct Entry {
        std::string name;
        std::shared_ptr<Observer> observer;
    };
    // Shared with the subscriptions, which may outlive the centre.
    struct State {
        std::mutex mutex;
        std::map<std::uint64_t, Entry> entries;
        std::uint64_t nextId = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace platform
