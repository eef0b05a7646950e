#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {

// A typed name for a value handed down the view tree (settings, services,
// the model context, dismiss, colour scheme, scene phase).
template <class T> struct EnvironmentKey {
    const char* name;
    T defaultValue{};
};

// The values a view sees; a subtree may override any of them. The runtime
// hands a copy to every node it resolves and few nodes change one, so copies
// share their values until one is set.
class EnvironmentValues {
public:
    // Copies only: a moved-from value still reads as empty, not as nothing.
    EnvironmentValues() = default;
    EnvironmentValues(const EnvironmentValues&) = default;
    EnvironmentValues& operator=(const EnvironmentValues&) = default;

    template <class T> T get(const EnvironmentKey<T>& key) const {
        const auto found = values_->find(key.name);
        if (found == values_->end())
            return key.defaultValue;
        if (const T* value = std::any_cast<T>(&found->second))
            return *value;
        return key.defaultValue;
    }
    template <class T> void set(const EnvironmentKey<T>& key, T value) {
        setErased(key.name, std::any(std::move(value)));
    }
    void setErased(const std::string& name, std::any value) {
        if (values_.use_count() > 1)
            values_ = std::make_shared<Values>(*values_);
        (*values_)[name] = std::move(value);
    }

private:
    using Values = std::map<std::string, std::any, std::less<>>;
    std::shared_ptr<Values> values_ = std::make_shared<Values>();
};

} // namespace platform::ui
