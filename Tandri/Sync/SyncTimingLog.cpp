/*
 * Turns clock readings into log lines: each mark takes one reading, so step and total end at the
 * same instant, and then keeps it as the base of the next step.
 */
#include "Tandri/Sync/SyncTimingLog.h"

#include "Tandri/Sync/SyncLogger.h"

#include <cstdio>

namespace tandri {

SyncTimingLog::SyncTimingLog(const platform::Clock& clock)
    : clock_(clock), startedAt_(clock.now()), previousMark_(clock.now()) {}

void SyncTimingLog::mark(const std::string& label) {
    const platform::Date now = clock_.now();
    const double step = now.timeIntervalSince(previousMark_);
    const double total = now.timeIntervalSince(startedAt_);
    previousMark_ = now;
    char figures[96];
    std::snprintf(figures, sizeof figures, " step=%.3fs total=%.3fs", step, total);
    logSyncMessage("foregroundSync " + label + figures);
}

} // namespace tandri
