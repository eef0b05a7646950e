#include "Platform/UI/Pasteboard.h"

#include <vector>

namespace platform::ui {

Pasteboard& Pasteboard::general() {
    // Never destroyed: jobs still queued on the main actor at exit hold
    // observers that stop observing only as the actor's queue goes, after
    // the statics made later than it.
    static Pasteboard* const pasteboard = new Pasteboard();
    return *pasteboard;
}

void Pasteboard::setString(std::string text) {
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        std::lock_guard lock(mutex_);
        text_ = text;
        for (const auto& [id, observer] : observers_)
            observers.push_back(observer);
    }
    // Outside the lock: an observer may read the pasteboard or stop observing.
    for (const auto& observer : observers)
        (*observer)(text);
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return text_;
}

Subscription Pasteboard::onWrite(Observer observer) {
    std::lock_guard lock(mutex_);
    const int id = nextObserver_++;
    observers_.emplace(id, std::make_shared<const Observer>(std::move(observer)));
    return Subscription([this, id] {
        std::lock_guard lock(mutex_);
        observers_.erase(id);
    });
}

} // namespace platform::ui
