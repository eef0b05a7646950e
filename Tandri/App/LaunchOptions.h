#pragma once

#include "Platform/CloudKit/CloudConfiguration.h"
#include "Platform/Foundation/Url.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tandri {

// Where one account's data lives and what the command line asked for.
struct LaunchOptions {
    std::string account = "default";
    std::filesystem::path dataDirectory;  // store and user defaults
    std::filesystem::path cacheDirectory; // zone-change snapshots
    std::filesystem::path calendarsDirectory;
    std::filesystem::path cloudFile;
    bool showHelp = false;
    // Withdraw the calendar access granted before (the app's own setting in the calendars folder).
    bool revokeCalendarAccess = false;
    // Store a denial of notifications, as a person who declined them would.
    bool denyNotifications = false;
    // Run the start-up task's probes without serving the page, and exit once nothing is left to do.
    bool quitAfterProbes = false;
    // Run as a device of the cloud's China region: new share links take the region's
    // host, and link shares are refused, so pairing goes through join requests.
    bool cloudRegion = false;
    // Where the page is served on 127.0.0.1; 0 picks a free port.
    int port = 0;
    // A link to open: handed to the account's running process, else opened once started.
    std::optional<std::string> openURL;
    // The update feed's addresses, below the web origin and then below the
    // repository's raw-file base; none unless given, so no run reaches out by itself.
    std::vector<platform::Url> updateFeedURLs;
    // Launch arguments of the app itself ("-Kovalt...", "--kovalt-..."), kept in order.
    std::vector<std::string> appArguments;
    // Those of them that begin like one but name none the app reads, each
    // once: most likely a misspelt switch, passed on all the same.
    std::vector<std::string> unknownAppSwitches;

    std::filesystem::path storeFile() const { return dataDirectory / "store.sqlite"; }
    std::filesystem::path userDefaultsFile() const { return dataDirectory / "defaults.json"; }
    std::filesystem::path zoneChangesDirectory() const { return cacheDirectory / "ZoneChanges"; }
    platform::cloudkit::CloudConfiguration cloudConfiguration() const {
        return {.mintsRegionShareURLs = cloudRegion, .refusesLinkShares = cloudRegion};
    }
};

struct LaunchOptionsError {
    std::string message;
};

// Parses the command line (without the program name). Paths not given follow
// the XDG base directories of the environment.
std::variant<LaunchOptions, LaunchOptionsError> parseLaunchOptions(const std::vector<std::string>& arguments);

std::string launchOptionsUsage();

} // namespace tandri
