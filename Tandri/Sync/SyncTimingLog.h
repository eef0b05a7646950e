#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"

#include <string>

namespace tandri {

// The timed step lines of one run: each mark measures from the previous mark
// and from the start of the run, on the wall clock.
class SyncTimingLog {
public:
    explicit SyncTimingLog(const platform::Clock& clock);

    // Writes "foregroundSync <label> step=<s>s total=<s>s", three decimals each.
    void mark(const std::string& label);

private:
    const platform::Clock& clock_;
    platform::Date startedAt_;
    platform::Date previousMark_;
};

} // namespace tandri
