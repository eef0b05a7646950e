#pragma once

namespace platform::cloudkit {

// Time limits of one call, in seconds. A call that takes longer ends with
// networkFailure (4) "The request timed out." (or "The resource timed out.").
// The local cloud answers at once, so only a call held by the hang or
// late-completion faults runs into them; a wait for another process's write
// lock on the cloud file ends after 5 seconds with zoneBusy (23).
// The platform's defaults: 60 seconds per request, 7 days in all.
struct OperationConfiguration {
    double timeoutIntervalForRequest = 60;
    double timeoutIntervalForResource = 7 * 24 * 3600;
};

} // namespace platform::cloudkit
