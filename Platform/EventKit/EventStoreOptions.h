#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/TimeZone.h"

#include <functional>
#include <memory>

namespace platform::eventkit {

struct EventStoreOptions {
    std::shared_ptr<platform::Clock> clock = platform::Clock::system();
    // The zone of floating times and all-day events.
    platform::TimeZone timeZone = platform::TimeZone::current();
    // How far after now a query reads: recurring series are expanded no
    // further, and every query reports the end it covered.
    double expansionHorizon = 365 * 86400.0;
    // The platform's access prompt comes over the app while the user answers
    // it, taking the app's scene out of the front and back: told true as it
    // shows and false once answered, on the requesting thread.
    std::function<void(bool covers)> accessPromptCovers;
};

} // namespace platform::eventkit
