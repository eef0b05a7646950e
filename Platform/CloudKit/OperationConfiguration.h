#pragma once

namespace platform::cloudkit {

// Time limits of one call, in seconds. A call that takes longer ends with
// networkFailure (4) "The request timed out." (or "The resource timed out.").
// The platform's defaults: 60 seconds per request, 7 days in all.
struct OperationConfiguration {
    double timeoutIntervalForRequest = 60;
    double timeoutIntervalForResource = 7 * 24 * 3600;
};

} // namespace platform::cloudkit
