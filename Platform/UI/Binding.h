#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace platform::ui {

// Two-way access to a value that someone else owns (a state cell, a field of
// a store). Copies refer to the same value.
template <class T> class Binding {
public:
    Binding() = default;
    Binding(std::function<T()> get, std::function<void(T)> set)
        : get_(std::move(get)), set_(std::move(set)) {}

    // A binding that ignores writes, for previews and fixed inputs.
    static Binding constant(T value) {
        auto shared = std::make_shared<T>(std::move(value));
        return Binding([shared] { return *shared; }, [](T) {});
    }

    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }
    explicit operator bool() const { return static_cast<bool>(get_); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

} // namespace platform::ui
