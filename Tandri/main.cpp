#include "Platform/EventKit/CalendarAccessFile.h"
#include "Tandri/App/LaunchOptions.h"

#include <iostream>

int main(int argc, char** argv) {
    const auto parsed = tandri::parseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<tandri::LaunchOptionsError>(&parsed)) {
        std::cerr << "tandri: " << error->message << "\n" << tandri::launchOptionsUsage();
        return 2;
    }
    const auto& options = std::get<tandri::LaunchOptions>(parsed);
    if (options.showHelp) {
        std::cout << tandri::launchOptionsUsage();
        return 0;
    }
    if (options.revokeCalendarAccess) {
        try {
            platform::eventkit::CalendarAccessFile(options.calendarsDirectory)
                .write(platform::eventkit::AuthorizationStatus::denied);
        } catch (const std::exception& error) {
            std::cerr << "tandri: " << error.what() << "\n";
            return 1;
        }
        std::cout << "calendar access revoked\n";
    }
    std::cout << "account: " << options.account << "\n"
              << "store: " << options.storeFile().string() << "\n"
              << "user defaults: " << options.userDefaultsFile().string() << "\n"
              << "zone changes: " << options.zoneChangesDirectory().string() << "\n"
              << "calendars: " << options.calendarsDirectory.string() << "\n"
              << "cloud: " << options.cloudFile.string() << "\n";
    return 0;
}
