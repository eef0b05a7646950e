#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/ProcessInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// What a run reads of the device besides its stores: the time, the user's
// calendar, the languages for messages, and whether it runs as a Mac app.
struct SyncDevice {
    std::shared_ptr<platform::Clock> clock;
    platform::Calendar calendar;
    std::vector<std::string> preferredLanguages;
    platform::ProcessInfo process;
};

} // namespace tandri
