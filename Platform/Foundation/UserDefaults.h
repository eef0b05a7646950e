#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using DefaultsValue =
    std::variant<bool, std::int64_t, double, std::string, Date, Data, std::vector<std::string>>;

// A typed, persistent key-value store. Each change is written at once as one
// JSON file, atomically (temporary file, fsync, rename). A read of the wrong
// type gives nothing. Thread-safe.
class UserDefaults {
public:
    // Loads the file when it exists. A corrupt file is renamed aside and the
    // store starts empty, saying so in the log.
    explicit UserDefaults(std::filesystem::path file);
    // Not persisted; for tests.
    UserDefaults();

    std::optional<bool> boolForKey(const std::string& key) const;
    std::optional<std::int64_t> integerForKey(const std::string& key) const;
    std::optional<double> doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<DefaultsValue> objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;
    std::vector<std::string> keys() const;

    // Each returns whether the change reached the file; a failure is logged.
    // The change holds in memory either way, and the next write that succeeds
    // carries it to the file.
    bool set(const std::string& key, DefaultsValue value);
    bool removeObject(const std::string& key);
    // Clears every key.
    bool removePersistentDomain();

    const std::optional<std::filesystem::path>& file() const { return file_; }
    // Where a write is staged before it is renamed over the file.
    static std::filesystem::path temporaryFileFor(const std::filesystem::path& file);

private:
    template <class T> std::optional<T> valueForKey(const std::string& key) const;
    void load();
    bool persistLocked();

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> file_;
    std::map<std::string, DefaultsValue> values_;
};

} // namespace platform
