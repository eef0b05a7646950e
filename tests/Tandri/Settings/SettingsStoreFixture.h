#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <memory>

namespace tandri {

// A settings store over a real defaults file in a fresh directory, with a
// clock the test moves. reopen() starts the store again from the file, as the
// next launch would.
class SettingsStoreFixture : public ::testing::Test {
protected:
    // 2024-05-03 12:00:00.900 UTC.
    static constexpr double startUnixSeconds = 1714737600.9;

    std::filesystem::path file() const { return directory.path() / "defaults.json"; }

    // A defaults store over the file as it stands, for writing what a test
    // launch should find or reading what the store wrote.
    std::shared_ptr<platform::UserDefaults> openDefaults() const {
        return std::make_shared<platform::UserDefaults>(file());
    }

    platform::DeviceEnvironment environment() const {
        return platform::DeviceEnvironment{clock, "en_US", preferredLanguages, platform::TimeZone::gmt()};
    }

    SettingsStore& reopen() {
        store.reset();
        defaults = openDefaults();
        store = std::make_unique<SettingsStore>(defaults, environment());
        return *store;
    }

    SettingsStore& open() { return store ? *store : reopen(); }

    platform::Date now() const { return clock->now(); }

    TemporaryDirectory directory;
    std::shared_ptr<platform::ManualClock> clock =
        std::make_shared<platform::ManualClock>(platform::Date::fromUnixSeconds(startUnixSeconds));
    std::vector<std::string> preferredLanguages{"en-US"};
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<SettingsStore> store;
};

// Counts what an observer hears for as long as the counter lives.
template <class T> struct HeardCount {
    explicit HeardCount(const platform::Observable<T>& property)
        : subscription(property.observe([this](const T&) { ++count; })) {}
    int count = 0;
    platform::Subscription subscription;
};

} // namespace tandri
