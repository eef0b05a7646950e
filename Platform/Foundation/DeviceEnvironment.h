#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The device facts that tests pin: clock, locale, preferred languages, zone.
struct DeviceEnvironment {
    std::shared_ptr<Clock> clock;
    std::string localeIdentifier;                // "en_US", "zh_Hans_CN"
    std::vector<std::string> preferredLanguages; // "en-US", "zh-Hans-CN"
    TimeZone timeZone;

    // From the process: the system clock; the locale of $LC_ALL, else $LANG
    // ("zh_CN.UTF-8" gives "zh_CN"; "C", "POSIX" or none give "en_US"); the
    // languages of $LANGUAGE ("zh_CN:en" gives "zh-CN", "en"), else the
    // locale's; the zone of TimeZone::current().
    static DeviceEnvironment system();
};

} // namespace platform
