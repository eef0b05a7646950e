#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>

namespace platform::eventkit {

struct EventStoreOptions {
    std::shared_ptr<platform::Clock> clock = platform::Clock::system();
    // The zone of floating times and all-day events.
    platform::TimeZone timeZone = platform::TimeZone::current();
    // How far after now a query reads: recurring series are expanded no
    // further, and every query reports the end it covered.
    double expansionHorizon = 365 * 86400.0;
};

} // namespace platform::eventkit
