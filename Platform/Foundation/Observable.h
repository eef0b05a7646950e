#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "Platform/Foundation/Subscription.h"

namespace platform {

// A value that screens and tests watch: observers hear only real changes.
// Main-actor state; not thread-safe.
template <class T>
class Observable {
public:
    using Observer = std::function<void(const T&)>;

    Observable() = default;
    explicit Observable(T value) : value_(std::move(value)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    // Returns whether the value changed.
    bool set(T value) {
        if (value == value_)
            return false;
        value_ = std::move(value);
        auto observers = *observers_; // an observer may unsubscribe while hearing
        for (const auto& [id, observer] : observers)
            observer(value_);
        return true;
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    [[nodiscard]] Subscription observe(Observer observer) {
        const int id = nextId_++;
        observers_->emplace(id, std::move(observer));
        std::weak_ptr<std::map<int, Observer>> weak = observers_;
        return Subscription([weak, id] {
            if (auto observers = weak.lock())
                observers->erase(id);
        });
    }

private:
    T value_{};
    int nextId_ = 0;
    std::shared_ptr<std::map<int, Observer>> observers_ = std::make_shared<std::map<int, Observer>>();
};

} // namespace platform
