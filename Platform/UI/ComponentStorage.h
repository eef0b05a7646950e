#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Subscription.h"

#include <map>
#include <memory>
#include <string>

namespace platform::ui {

// What one view instance keeps between renders; dropped when the view leaves
// the tree, which cancels its tasks and ends its observations.
struct ComponentStorage {
    struct TaskSlot {
        std::string id;
        platform::CancellationToken token;
    };

    // By the observable's identity: an address may be reused by a later one.
    using Observations = std::map<std::weak_ptr<const void>, platform::Subscription, std::owner_less<>>;

    std::map<std::string, std::shared_ptr<void>> states;
    Observations observations;
    std::map<std::string, std::shared_ptr<void>> lastValues;
    std::map<std::string, TaskSlot> tasks;
    std::map<std::string, platform::Subscription> querySubscriptions;
    bool minuteTimerArmed = false;

    ComponentStorage() = default;
    ComponentStorage(const ComponentStorage&) = delete;
    ComponentStorage& operator=(const ComponentStorage&) = delete;
    ~ComponentStorage() {
        for (auto& [name, slot] : tasks)
            slot.token.cancel();
    }
};

} // namespace platform::ui
