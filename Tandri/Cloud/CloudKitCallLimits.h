#pragma once

namespace tandri {

// The time limits of record modifications, in seconds; tests shorten them.
struct CloudKitCallLimits {
    double requestTimeout = 20;
    double resourceTimeout = 45;
    // Ends the caller's wait on a modification, whatever the network does.
    double watchdogDelay = 30;
};

} // namespace tandri
