#pragma once

#include <stdexcept>
#include <string>

namespace platform::notifications {

// The platform's raw values.
enum class BackgroundTaskSchedulerErrorCode {
    // No launch handler is registered for the request's identifier.
    notPermitted = 3,
};

class BackgroundTaskSchedulerError : public std::runtime_error {
public:
    BackgroundTaskSchedulerError(BackgroundTaskSchedulerErrorCode code, const std::string& detail)
        : std::runtime_error(detail), code_(code) {}

    BackgroundTaskSchedulerErrorCode code() const { return code_; }

private:
    BackgroundTaskSchedulerErrorCode code_;
};

} // namespace platform::notifications
