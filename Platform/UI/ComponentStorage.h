#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/UI/RenderObservations.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform::ui {

// What one view instance keeps between renders; dropped when the view leaves
// the tree, which cancels its tasks and ends its observations.
struct ComponentStorage {
    struct TaskSlot {
        std::string id;
        platform::CancellationToken token;
    };

    std::map<std::string, std::shared_ptr<void>> states;
    RenderObservations observations;
    std::map<std::string, std::shared_ptr<void>> lastValues;
    std::map<std::string, TaskSlot> tasks;
    bool minuteTimerArmed = false;

    // The invalidation asks for the next render.
    explicit ComponentStorage(std::function<void()> invalidate) : observations(std::move(invalidate)) {}
    ComponentStorage(const ComponentStorage&) = delete;
    ComponentStorage& operator=(const ComponentStorage&) = delete;
    ~ComponentStorage() {
        for (auto& [name, slot] : tasks)
            slot.token.cancel();
    }
};

} // namespace platform::ui
