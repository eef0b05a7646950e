#pragma once

#include <array>

namespace tandri::ICloudAvailabilityPolicy {

// Why the app cannot use iCloud.
enum class Problem { unavailableForApp, restricted, needsReauthentication };

constexpr std::array<Problem, 3> allProblems() {
    return {Problem::unavailableForApp, Problem::restricted, Problem::needsReauthentication};
}

} // namespace tandri::ICloudAvailabilityPolicy
