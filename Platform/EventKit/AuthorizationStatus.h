#pragma once

namespace platform::eventkit {

// The app's permission to use events, by the platform's raw values. A store may
// report a raw value outside these cases; callers map it as unknown.
enum class AuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    fullAccess = 3,
    writeOnly = 4,
};

constexpr int rawValue(AuthorizationStatus status) {
    return static_cast<int>(status);
}
constexpr AuthorizationStatus authorizationStatusFromRawValue(int value) {
    return static_cast<AuthorizationStatus>(value);
}

// Whether a request for full access asks the user (otherwise it answers from
// the status alone: granted only with full access).
constexpr bool accessRequestPromptsUser(AuthorizationStatus status) {
    return status == AuthorizationStatus::notDetermined || status == AuthorizationStatus::writeOnly;
}

} // namespace platform::eventkit
