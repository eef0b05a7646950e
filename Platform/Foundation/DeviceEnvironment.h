#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/TimeZone.h"

namespace platform {

// The device facts that tests pin: clock, locale, preferred languages, zone.
struct DeviceEnvironment {
    std::shared_ptr<Clock> clock;
    std::string localeIdentifier;               // "en_US", "zh_Hans_CN"
    std::vector<std::string> preferredLanguages; // "en-US", "zh-Hans-CN"
    TimeZone timeZone;

    // From the process: the system clock, $LANGUAGE / $LC_ALL / $LANG, $TZ.
    static DeviceEnvironment system();
};

} // namespace platform
