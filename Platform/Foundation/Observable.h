#pragma once

#include "Platform/Foundation/ObservationTracking.h"
#include "Platform/Foundation/Subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// A value that screens and tests watch: observers hear only real changes.
// Every read tells the recorder installed on the reading thread, so a view
// that reads it follows it. Main-actor state; not thread-safe.
template <class T> class Observable final : public ObservedValue {
public:
    using Observer = std::function<void(const T&)>;

    Observable() = default;
    explicit Observable(T value) : value_(std::move(value)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const {
        ObservationRecorder::noteRead(observers_.get(), *this);
        return value_;
    }
    operator const T&() const { return get(); }

    // Returns whether the value changed.
    bool set(T value) {
        if (value == value_)
            return false;
        value_ = std::move(value);
        notify();
        return true;
    }
    // Tells every observer the current value, changed or not: for the rare
    // assignment that must be heard even when it repeats the value.
    void notify() {
        // An observer may unsubscribe itself or others while hearing: each is
        // looked up again, so one removed on the way (its owner perhaps gone)
        // is never called, and the one running is kept alive until it returns.
        std::vector<int> ids;
        for (const auto& [id, observer] : *observers_)
            ids.push_back(id);
        const auto observers = observers_;
        for (const int id : ids) {
            const auto found = observers->find(id);
            if (found == observers->end())
                continue;
            const auto observer = found->second;
            (*observer)(value_);
        }
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Names this observable while anyone holds the handle: unlike its
    // address, never taken by a later observable.
    std::weak_ptr<const void> identity() const override { return observers_; }

    // Watching changes nothing a reader sees, so read-only holders may watch too.
    [[nodiscard]] Subscription observe(Observer observer) const {
        const int id = nextId_++;
        observers_->emplace(id, std::make_shared<Observer>(std::move(observer)));
        std::weak_ptr<ObserverMap> weak = observers_;
        return Subscription([weak, id] {
            if (auto observers = weak.lock())
                observers->erase(id);
        });
    }
    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange) const override {
        return observe([onChange = std::move(onChange)](const T&) { onChange(); });
    }

private:
    T value_{};
    mutable int nextId_ = 0;
    using ObserverMap = std::map<int, std::shared_ptr<Observer>>;
    std::shared_ptr<ObserverMap> observers_ = std::make_shared<ObserverMap>();
};

} // namespace platform
