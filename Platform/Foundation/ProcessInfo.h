#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;

    auto operator<=>(const OperatingSystemVersion&) const = default;
};

// The leading numbers of a kernel release ("6.1.0-18-amd64" gives 6, 1, 0);
// a missing or unreadable number counts as 0.
OperatingSystemVersion operatingSystemVersionFromRelease(std::string_view release);
// The running kernel's, from uname.
OperatingSystemVersion runningOperatingSystemVersion();

// What the app knows of its own process and bundle. Whether this build counts
// as the Mac build is a setting, since the same binary serves both roles here.
struct ProcessInfo {
    std::vector<std::string> arguments;
    // The app's name as files, logs and pages show it; Platform code takes it from here.
    std::string name = "Tandri";
    std::string bundleIdentifier = "app.tandri.Tandri";
    std::string version = "1.0.0";
    std::string build = "1";
    bool isMacBuild = false;
    // The phone build running on a Mac; counts as a Mac app together with isMacBuild.
    bool isPhoneAppOnMac = false;
    OperatingSystemVersion operatingSystemVersion = runningOperatingSystemVersion();

    bool runsAsMacApp() const { return isMacBuild || isPhoneAppOnMac; }
    bool hasArgument(const std::string& argument) const;
    // The argument that follows the given one, when there is one.
    const std::string* valueAfter(const std::string& argument) const;

    // The process-wide instance, set up once at start.
    static ProcessInfo& current();
};

} // namespace platform
