#pragma once

#include "Platform/Foundation/ObservationTracking.h"
#include "Platform/Foundation/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::ui {

// What the renders of one view read that can change, each heard until a
// render reads it no more: the view is drawn again when any of it changes.
class RenderObservations final : public platform::ObservationRecorder {
public:
    using ChangeSource = std::function<platform::Subscription(std::function<void()> onChange)>;

    // The invalidation asks for the next render.
    explicit RenderObservations(std::function<void()> invalidate) : invalidate_(std::move(invalidate)) {}
    RenderObservations(const RenderObservations&) = delete;
    RenderObservations& operator=(const RenderObservations&) = delete;

    // A render starts: what the renders before read waits to be read again.
    void beginRender() { ++render_; }
    // The render is done: what it did not read is heard no more.
    void endRender();

    void recordRead(const void* key, const platform::ObservedValue& value) override;
    // A signal known by name (a live query's saves), subscribed to on its first read.
    void recordSource(const std::string& name, const ChangeSource& subscribe);

private:
    struct Observed {
        std::weak_ptr<const void> identity;
        platform::Subscription subscription;
        std::uint64_t render = 0;
    };
    struct Source {
        platform::Subscription subscription;
        std::uint64_t render = 0;
    };

    std::function<void()> invalidate_;
    // Entries start at render 0, which never runs.
    std::uint64_t render_ = 1;
    std::unordered_map<const void*, Observed> values_;
    std::map<std::string, Source, std::less<>> sources_;
};

} // namespace platform::ui
