/*
 * Keeps subscriptions for what the current render reads: recordRead and recordSource stamp their
 * entries with its number, and endRender drops those with another stamp, so it must come after the
 * reads.
 */
#include "Platform/UI/RenderObservations.h"

namespace platform::ui {

void RenderObservations::endRender() {
    std::erase_if(values_, [this](const auto& entry) { return entry.second.render != render_; });
    std::erase_if(sources_, [this](const auto& entry) { return entry.second.render != render_; });
}

void RenderObservations::recordRead(const void* key, const platform::ObservedValue& value) {
    auto& observed = values_[key];
    if (observed.render == render_)
        return;
    // A value gone, and another at its address since, is heard in its own right.
    if (observed.render == 0 || observed.identity.expired()) {
        observed.identity = value.identity();
        observed.subscription = value.observeChanges(invalidate_);
    }
    observed.render = render_;
}

void RenderObservations::recordSource(const std::string& name, const ChangeSource& subscribe) {
    auto found = sources_.find(name);
    // A source is subscribed when its name is new; later renders only renew the stamp.
    if (found == sources_.end())
        found = sources_.emplace(name, Source{subscribe(invalidate_), 0}).first;
    found->second.render = render_;
}

} // namespace platform::ui
