#pragma once

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "tests/e2e/ForkedAppProcess.h"
#include "tests/e2e/SyncDeviceCore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace tandri::test_support {

// One line from the test: the scene's minute, a verb and up to two single-word arguments.
struct PhoneCommand {
    int minute = 0;
    std::string verb, first, second;

    // Parsed, with the phone's clock and the main actor's set to the minute after the start.
    static PhoneCommand at(const std::string& line, platform::Date start, platform::ManualClock& clock) {
        PhoneCommand command;
        std::istringstream words(line);
        words >> command.minute >> command.verb >> command.first >> command.second;
        clock.set(start.addingSeconds(60.0 * command.minute));
        platform::MainActor::shared().manualClock()->set(clock.now());
        return command;
    }
};

// The pairing commands every phone answers: "link" (the own share's) and "open <link>".
inline std::optional<std::string> answerLinkCommand(SyncDeviceCore& device, const std::string& verb,
                                                    const std::string& argument) {
    if (verb == "link")
        return device.shareLink();
    if (verb == "open") {
        device.openLink(argument);
        return "opened";
    }
    return std::nullopt;
}

// Alice's and Bob's phones, each an App in a process of its own over one cloud
// file in a fresh folder. Each command goes with the scene's next minute.
template <class App> class PhonePairScene {
public:
    std::string at(ForkedAppProcess<App>& phone, const std::string& command) {
        return phone.ask(std::to_string(++minute_) + " " + command);
    }
    // The user's app started again over the same folders, as after a relaunch.
    std::unique_ptr<ForkedAppProcess<App>> relaunch(const std::string& user) {
        return std::unique_ptr<ForkedAppProcess<App>>(
            new ForkedAppProcess<App>(folder_.path(), user, {alice.channel(), bob.channel()}));
    }

private:
    TemporaryDirectory folder_;
    // Made before forking: no process inherits an open cloud file.
    bool usersPut_ = [this] {
        auto cloud = platform::cloudkit::LocalCloud::overFile(folder_.path() / "cloud.sqlite");
        for (const char* user : {"_alice", "_bob"})
            cloud.putUser(platform::cloudkit::UserAccount{user});
        return true;
    }();
    int minute_ = 0;

public:
    ForkedAppProcess<App> alice{folder_.path(), "_alice", {}};
    ForkedAppProcess<App> bob{folder_.path(), "_bob", {alice.channel()}};
};

} // namespace tandri::test_support
