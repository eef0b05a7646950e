#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What support gets when creating or accepting the pairing share failed:
// the account, the private zones, the zone root, the failure and a share probe.
struct PairingShareFailureReport {
    // Facts about the device and the app, as the settings screen collects them.
    struct Device {
        std::string appVersion;
        std::string appBuild;
        std::string systemName;
        std::string systemVersion;
        std::string model;
        std::string localeIdentifier;
        // At most the first three.
        std::vector<std::string> preferredLanguages;
        std::string timeZoneIdentifier;

        bool operator==(const Device&) const = default;
    };

    platform::Date createdAt;
    std::string environment;
    Device device;
    std::string accountStatus;
    std::optional<std::string> userRecordName;
    bool hasUbiquityIdentity = false;
    // Sorted names joined by ", ", "none", or "error; " and the error text.
    std::string privateZones;
    std::string rootState;
    // The error text; it may span several lines.
    std::string failure;
    // The share probe's lines, or the one line saying why it was skipped.
    std::vector<std::string> probeLines;

    // Plain text beginning "Tandri pairing report", without a final line feed.
    std::string text() const;
};

// Collects the report's facts one request after another; the share probe
// runs only when the account is available. Never throws: every failing step
// becomes text in the report.
PairingShareFailureReport pairingShareFailureReport(CloudKitCoupleSpaceService& service,
                                                    const std::exception& failure,
                                                    const PairingShareFailureReport::Device& device);

} // namespace tandri
