#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Foundation/Subscription.h"

namespace platform {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
    std::string name;
    UserInfo userInfo;
};

// In-process notifications by name. Observers run on the posting thread, in
// the order they were added.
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
    std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextId_ = 0;
};

} // namespace platform
