/*
 * Carries a failure as an exception that keeps a typed code beside the text what() returns, so a
 * caller can branch on code() without parsing the message.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace platform::notifications {

// The platform's raw values.
enum class NotificationCenterErrorCode {
    notificationsNotAllowed = 1,
};

class NotificationCenterError : public std::runtime_error {
public:
    NotificationCenterError(NotificationCenterErrorCode code, const std::string& detail)
        : std::runtime_error(detail), code_(code) {}

    NotificationCenterErrorCode code() const { return code_; }

private:
    NotificationCenterErrorCode code_;
};

} // namespace platform::notifications
