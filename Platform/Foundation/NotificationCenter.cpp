/*
 * Delivers named notifications synchronously to the observers registered under that name.
 * Registration and removal change a shared, mutex-guarded map, while post works from a list of ids
 * and calls observers without the lock.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <vector>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

Subscription NotificationCenter::addObserver(const std::string& name, Observer observer) {
    std::uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        // Ids only grow and the map is ordered by them, which is what makes delivery follow the
        // order of adding.
        id = state_->nextId++;
        state_->entries.emplace(id, Entry{name, std::make_shared<Observer>(std::move(observer))});
    }
    // A weak pointer lets a subscription outlive the centre: once the state is gone, removal does
    // nothing.
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
        if (const auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->entries.erase(id);
        }
    });
}

void NotificationCenter::post(const std::string& name, const UserInfo& userInfo) {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(state_->mutex);
        // Only ids present now are collected, so an observer added during delivery misses this
        // notification.
        for (const auto& [id, entry] : state_->entries)
            if (entry.name == name)
                ids.push_back(id);
    }
    const Notification notification{name, userInfo};
    // Observers run unlocked, so they may post, add and remove; each is looked
    // up again so one removed on the way is skipped.
    for (const auto id : ids) {
        std::shared_ptr<Observer> observer;
        {
            std::lock_guard lock(state_->mutex);
            const auto found = state_->entries.find(id);
            if (found == state_->entries.end())
                continue;
            // This copy keeps the function alive even if the observer removes itself while
            // running.
            observer = found->second.observer;
        }
        (*observer)(notification);
    }
}

} // namespace platform
