/*
 * Turns the command line and a few environment variables into one LaunchOptions, or into an error
 * message for the first argument that can't be used. parseLaunchOptions walks the words once, left
 * to right: tandri's own flags are matched first, then the app's switches, and what is left must
 * be an option with a value. Paths and feed addresses are only collected during the walk. They are
 * settled after it, because the default folders depend on the account, which may be named last.
 */
#include "Tandri/App/LaunchOptions.h"

#include "Tandri/App/AppLaunchSwitches.h"
#include "Tandri/Update/DirectDistributionFeedPaths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tandri {

namespace {
// The variable counts only when it holds an absolute path; an empty or relative value is passed
// over as if unset. With HOME=/home/ana and no XDG_DATA_HOME, the data call gives
// /home/ana/.local/share. Without a HOME the folder goes below /tmp.
std::filesystem::path environmentDirectory(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / fallbackBelowHome;
}

// An account names a folder, so it must not be able to leave the data folder.
bool isValidAccountName(const std::string& name) {
    // "." and ".." consist of allowed characters, so the loop below would let them through; they
    // have to be refused by name. A slash needs no case of its own, since the loop rejects it.
    if (name.empty() || name.size() > 64 || name == "." || name == "..")
        return false;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// Digits only, so "-1", "+80" and "80 " all give none. Leading zeros are accepted: "00080" is port
// 80.
std::optional<int> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // Five digits at most keep stoi from throwing out_of_range: the largest text to get here is
    // "99999", which the next line then refuses.
    const int port = std::stoi(text);
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

// The feed document below an https address given on the command line.
std::optional<platform::Url> feedURLBelow(const std::string& address, std::string_view path) {
    // The address is parsed alone first, so its scheme is checked before the path is added. The
    // two are then joined as plain text, with no slash put in or taken out between them.
    const auto base = platform::Url::parse(address);
    if (!base || base->scheme != "https")
        return std::nullopt;
    return platform::Url::parse(address + std::string(path));
}

// Only the beginning is compared, and case matters: "-Kovalt" takes one dash and a capital,
// "--kovalt" two dashes and a small letter.
bool isAppLaunchArgument(const std::string& argument) {
    return argument.starts_with("-Kovalt") || argument.starts_with("--kovalt");
}

// parseLaunchOptions matches these flags itself and uses this list only to see that the word after
// an app switch isn't that switch's value. A new flag has to go in both places, or "-KovaltX
// --new-flag" would swallow it as a value.
bool isFlagOption(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "--revoke-calendar-access" ||
           argument == "--deny-notifications" || argument == "--quit-after-probes" ||
           argument == "--cloud-region";
}

// Serves as the gate to the chain of value options in parseLaunchOptions, whose last branch takes
// whatever is left as --cloud-file. A name added here without a branch of its own there would
// therefore set the cloud file.
bool isValueOption(const std::string& argument) {
    return argument == "--account" || argument == "--data-dir" || argument == "--cache-dir" ||
           argument == "--calendars-dir" || argument == "--cloud-file" || argument == "--port" ||
           argument == "--open-url" || argument == "--update-site" || argument == "--update-fallback";
}
} // namespace

std::string launchOptionsUsage() {
    return "usage: tandri [options]\n"
           "  --account NAME        account whose data to use (default: default)\n"
           "  --data-dir DIR        store and settings (default: $XDG_DATA_HOME/tandri/NAME)\n"
           "  --cache-dir DIR       zone-change cache (default: $XDG_CACHE_HOME/tandri/NAME)\n"
           "  --calendars-dir DIR   calendar folders (default: DATA/calendars)\n"
           "  --cloud-file FILE     local cloud shared by accounts (default: "
           "$XDG_DATA_HOME/tandri/cloud.sqlite)\n"
           "  --port PORT           serve the page on this port of 127.0.0.1 (default: a free one)\n"
           "  --open-url LINK       open a share link, in the account's running tandri when there is one\n"
           "  --deny-notifications  decline notifications, as a person asked would\n"
           "  --quit-after-probes   run the launch probes without serving the page, then exit\n"
           "  --cloud-region        region share links; shares invite-only, paired through join requests\n"
           "  --update-site ORIGIN  web origin of the update feed (https; default: none)\n"
           "  --update-fallback BASE  repository raw-file base of the update feed (https; default: none)\n"
           "  --revoke-calendar-access  withdraw the app's access to these calendars\n"
           "  --help                show this text\n";
}

// A repeated value option keeps its last value. --help only sets a flag and the walk goes on, so
// "--help --port x" still ends in the port error.
std::variant<LaunchOptions, LaunchOptionsError>
parseLaunchOptions(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    // Kept apart from options so that "not given" stays distinct from a given path until the
    // defaults can be worked out.
    std::optional<std::filesystem::path> dataDirectory, cacheDirectory, calendarsDirectory, cloudFile;
    std::optional<platform::Url> siteFeedURL, fallbackFeedURL;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
            continue;
        }
        if (argument == "--revoke-calendar-access") {
            options.revokeCalendarAccess = true;
            continue;
        }
        if (argument == "--deny-notifications") {
            options.denyNotifications = true;
            continue;
        }
        if (argument == "--quit-after-probes") {
            options.quitAfterProbes = true;
            continue;
        }
        if (argument == "--cloud-region") {
            options.cloudRegion = true;
            continue;
        }
        // An unfamiliar switch is no error here, unlike an unknown option of tandri's own further
        // down.
        if (isAppLaunchArgument(argument)) {
            // Repeats are kept in this list; only unknownAppSwitches drops duplicates.
            options.appArguments.push_back(argument);
            if (!isAppLaunchSwitch(argument) &&
                std::find(options.unknownAppSwitches.begin(), options.unknownAppSwitches.end(), argument) ==
                    options.unknownAppSwitches.end())
                options.unknownAppSwitches.push_back(argument);
            // A switch's value travels with it ("-KovaltSeedProfileName Ana",
            // "-KovaltMoveSeriesFromOccurrence -3"); tandri's own options stay its
            // own, and a next switch comes round as a switch with its own value.
            if (i + 1 < arguments.size() && !isFlagOption(arguments[i + 1]) &&
                !isValueOption(arguments[i + 1]) && !isAppLaunchArgument(arguments[i + 1]))
                options.appArguments.push_back(arguments[++i]);
            continue;
        }
        if (!isValueOption(argument))
            return LaunchOptionsError{"unknown option: " + argument};
        // An empty value is refused like a missing one. The next word isn't tested for being an
        // option, so "--data-dir --help" names a folder called "--help".
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            return LaunchOptionsError{argument + " needs a value"};
        // Moving i on doesn't disturb argument: it refers to the element, not the index, and still
        // names the option in the branches below.
        const std::string& value = arguments[++i];
        if (argument == "--account") {
            if (!isValidAccountName(value))
                return LaunchOptionsError{"invalid account name (letters, digits, '.', '-', '_'): " + value};
            options.account = value;
        } else if (argument == "--port") {
            const auto port = parsePort(value);
            if (!port)
                return LaunchOptionsError{"invalid port (0 to 65535): " + value};
            options.port = *port;
        } else if (argument == "--open-url") {
            options.openURL = value;
        } else if (argument == "--update-site" || argument == "--update-fallback") {
            const bool site = argument == "--update-site";
            auto url = feedURLBelow(value, site ? siteFeedPath : fallbackFeedPath);
            if (!url)
                return LaunchOptionsError{argument + " needs an absolute https address: " + value};
            (site ? siteFeedURL : fallbackFeedURL) = std::move(url);
        } else if (argument == "--data-dir") {
            dataDirectory = value;
        } else if (argument == "--cache-dir") {
            cacheDirectory = value;
        } else if (argument == "--calendars-dir") {
            calendarsDirectory = value;
        } else {
            cloudFile = value;
        }
    }
    // Example: "--data-dir /d --account ana" with HOME=/home/ana and no XDG variables gives the
    // data folder /d, the cache /home/ana/.cache/tandri/ana and the calendars /d/calendars.
    const auto dataHome = environmentDirectory("XDG_DATA_HOME", ".local/share") / "tandri";
    const auto cacheHome = environmentDirectory("XDG_CACHE_HOME", ".cache") / "tandri";
    options.dataDirectory = dataDirectory.value_or(dataHome / options.account);
    options.cacheDirectory = cacheDirectory.value_or(cacheHome / options.account);
    // Built on the data folder as finally chosen, so a given --data-dir moves the calendars along
    // unless they have a folder of their own.
    options.calendarsDirectory = calendarsDirectory.value_or(options.dataDirectory / "calendars");
    // Lies beside the account folders and not inside one, so that every account using the default
    // reaches the same cloud. A given --data-dir doesn't move it.
    options.cloudFile = cloudFile.value_or(dataHome / "cloud.sqlite");
    // Fixes the order as site, then fallback, whichever came first on the command line.
    for (auto* url : {&siteFeedURL, &fallbackFeedURL})
        if (*url)
            options.updateFeedURLs.push_back(std::move(**url));
    return options;
}

} // namespace tandri
