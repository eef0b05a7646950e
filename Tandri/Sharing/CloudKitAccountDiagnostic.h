#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <optional>
#include <string>

namespace tandri {

// The one environment the app is built for.
inline constexpr const char* cloudKitEnvironmentName = "Production";

// The CloudKit setting this process expects beside the one it finds.
struct CloudKitAccountDiagnostic {
    std::string expectedContainerIdentifier;
    std::string expectedEnvironment;
    std::string expectedZoneName;
    std::string runtimeContainerIdentifier;
    std::string accountStatus;
    std::optional<std::string> userRecordName;
    std::string privateDatabaseStatus;
    std::optional<std::string> errorDescription;

    // "Expected:" and "Runtime:" blocks, one fact a line, without a final line feed.
    std::string text() const;
};

// "available", "noAccount" and the other status names; "unknown(n)" for a raw value without one.
std::string accountStatusName(int rawValue);

// The user record and the private database are only looked at when the
// account is available. Never throws.
CloudKitAccountDiagnostic accountDiagnostic(CloudKitCoupleSpaceService& service);

// "readable; CoupleSpace zone exists" (or "missing"), else "error; " and the error text. Never throws.
std::string privateDatabaseDiagnosticStatus(CloudKitCoupleSpaceService& service);

} // namespace tandri
