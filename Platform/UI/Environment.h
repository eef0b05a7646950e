#pragma once

#include <any>
#include <map>
#include <string>

namespace platform::ui {

// A typed name for a value handed down the view tree (settings, services,
// the model context, dismiss, colour scheme, scene phase).
template <class T> struct EnvironmentKey {
    const char* name;
    T defaultValue{};
};

// The values a view sees; a subtree may override any of them.
class EnvironmentValues {
public:
    template <class T> T get(const EnvironmentKey<T>& key) const {
        const auto found = values_.find(key.name);
        if (found == values_.end())
            return key.defaultValue;
        if (const T* value = std::any_cast<T>(&found->second))
            return *value;
        return key.defaultValue;
    }
    template <class T> void set(const EnvironmentKey<T>& key, T value) {
        values_[key.name] = std::move(value);
    }
    void setErased(const std::string& name, std::any value) { values_[name] = std::move(value); }

private:
    std::map<std::string, std::any> values_;
};

} // namespace platform::ui
