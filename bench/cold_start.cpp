// Cold start of the app against a plain server of the same store: `tandri`
// over a couple's two years, paired and synced a minute ago, with no session
// bus, started 15 times until its page and first tree over Server-Sent Events
// arrive, then stopped with SIGTERM; the baseline is this program restarted
// with --baseline, which opens the same store, fetches the root view's four
// types, reads the defaults and serves a fixed four-tab frame through the web
// host. The shell must not add half again, nor make the first tree wait for
// cloud calls.

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Platform/UI/Views.h"
#include "Platform/UI/WebHost.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Settings/SettingsStore.h"
#include "tests/e2e/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Date;
using platform::persistence::FetchDescriptor;
using platform::persistence::ModelConfiguration;
using platform::persistence::ModelContainer;

// An odd count, so the median is a real sample: the eighth of 15 sorted times.
constexpr int starts = 15;
constexpr const char* account = "alice";

// Every path hangs off one temporary root. timeToFirstTree hands root/data to the app as
// XDG_DATA_HOME, so data(), store() and defaults() have to name the places where the app looks for
// the account's files; with another layout the app would start without the rows written here.
struct Folders {
    fs::path root;
    fs::path data() const { return root / "data" / "tandri" / account; }
    fs::path store() const { return data() / "store.sqlite"; }
    fs::path defaults() const { return data() / "defaults.json"; }
    fs::path cloud() const { return root / "data" / "tandri" / "cloud.sqlite"; }
};

// A couple's two years: mirrors of both, the shadows of the own events, comments, invitations, requests.
void writeStore(const Folders& folders, const std::string& alice, const std::string& bob, Date now) {
    ModelContainer container(tandri::modelSchema(), ModelConfiguration{false, folders.store()});
    auto& context = container.mainContext();
    // 63,072,000 seconds; the steps in the loops below are fractions of it.
    const double twoYears = 2 * 365 * 86400.0;
    for (int i = 0; i < 10'000; ++i) {
        auto mirror = std::make_shared<tandri::EventMirror>();
        mirror->id = "mirror-" + std::to_string(i);
        mirror->ownerMemberID = i % 2 ? bob : alice;
        mirror->mirrorKey = mirror->id;
        mirror->title = "Event " + std::to_string(i);
        // One mirror every 6,307.2 seconds, from two years ago up to one step before now. With a
        // length of 3,600 seconds no two overlap, and the last one has ended before now.
        mirror->startDate = now.addingSeconds(-twoYears + i * (twoYears / 10'000));
        mirror->occurrenceStartDate = mirror->startDate;
        mirror->endDate = mirror->startDate.addingSeconds(3600);
        mirror->calendarColorHex = "#3366CC";
        mirror->visibilityRawValue = "busy";
        context.insert(mirror);
    }
    for (int i = 0; i < 5'000; ++i) {
        auto shadow = std::make_shared<tandri::LocalEventShadow>();
        shadow->id = "shadow-" + std::to_string(i);
        shadow->localEventIdentifier = "event-" + std::to_string(i);
        shadow->fingerprint = "f" + std::to_string(i);
        context.insert(shadow);
    }
    for (int i = 0; i < 2'000; ++i) {
        auto comment = std::make_shared<tandri::EventComment>();
        comment->id = "comment-" + std::to_string(i);
        // Every fifth mirror gets one comment: indexes 0 to 9,995, all of which exist among the
        // 10,000 mirrors. Raising the number of comments without the mirrors would leave comments
        // on mirrors that are not there.
        comment->eventMirrorID = "mirror-" + std::to_string(i * 5);
        comment->authorMemberID = i % 2 ? bob : alice;
        comment->body = "See you there";
        // Comment i is written at i * 30,000 seconds into the two years, while its mirror starts
        // at i * 31,536, so no comment is later than the start of its event. The last falls about
        // 36 days before now.
        comment->createdAt = now.addingSeconds(-twoYears + i * 30'000.0);
        context.insert(comment);
    }
    for (int i = 0; i < 300; ++i) {
        auto invitation = std::make_shared<tandri::EventInvitation>();
        invitation->id = "invitation-" + std::to_string(i);
        invitation->creatorMemberID = i % 2 ? bob : alice;
        // The invitee is the member who did not create the invitation, so both directions occur
        // equally often.
        invitation->inviteeMemberID = i % 2 ? alice : bob;
        invitation->title = "Dinner";
        // One invitation every 210,240 seconds, shifted 30 days forward so that some are still to
        // come: from i = 288 on, the last 12 of the 300 start after now.
        invitation->startDate = now.addingSeconds(-twoYears + i * (twoYears / 300) + 86400 * 30);
        invitation->endDate = invitation->startDate.addingSeconds(7200);
        // A remainder of 0 gives pending, so 100 invitations are pending and 200 accepted.
        invitation->statusRawValue = i % 3 ? "accepted" : "pending";
        invitation->createdAt = invitation->startDate.addingSeconds(-86400);
        invitation->updatedAt = invitation->createdAt;
        context.insert(invitation);
    }
    for (int i = 0; i < 100; ++i) {
        auto request = std::make_shared<tandri::CalendarAccessRequest>();
        request->id = "request-" + std::to_string(i);
        request->ownerMemberID = alice;
        request->requesterMemberID = bob;
        request->statusRawValue = "approved";
        // The last request lies 99 * 600,000 = 59,400,000 seconds into the span, still before now.
        request->createdAt = now.addingSeconds(-twoYears + i * 600'000.0);
        request->updatedAt = request->createdAt;
        context.insert(request);
    }
    context.save();
}

// Takes the same two record names as writeStore, so that the current member and the partner in the
// settings are the owners of the stored rows.
void writeSettings(const Folders& folders, const std::string& alice, const std::string& bob, Date now) {
    tandri::SettingsStore settings(std::make_shared<platform::UserDefaults>(folders.defaults()),
                                   platform::DeviceEnvironment::system());
    settings.setCurrentMemberID(alice);
    settings.setCurrentDisplayName("Alice");
    settings.setHasCompletedInitialProfilePrompt(true);
    settings.setHasResolvedExistingICloudDataPrompt(true);
    settings.setHasStartedPairing(true);
    settings.setPartnerShareOwnerID(bob);
    settings.setOutgoingShareParticipantIDs({bob});
    settings.setLastSyncAt(now.addingSeconds(-60));
}

// The baseline server: the same store read and host, a fixed frame.
int serveBaseline(const fs::path& store, const fs::path& defaults) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    // SIGTERM is blocked before the container, the host and the waiter are created, because a new
    // thread inherits the mask of its creator. A thread left with the signal unblocked could
    // receive it, and the default action would end the process before the shutdown below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ModelContainer container(tandri::modelSchema(), ModelConfiguration{false, store});
    auto& context = container.mainContext();
    // The rows are read once, before the host starts. The sum goes into each tab, so the fetch
    // results reach the output; for the rows of writeStore it is 300 + 100 + 2,000 + 10,000 =
    // 12,400.
    const auto counted = context.fetch(FetchDescriptor<tandri::EventInvitation>()).size() +
                         context.fetch(FetchDescriptor<tandri::CalendarAccessRequest>()).size() +
                         context.fetch(FetchDescriptor<tandri::EventComment>()).size() +
                         context.fetch(FetchDescriptor<tandri::EventMirror>()).size();
    tandri::SettingsStore settings(std::make_shared<platform::UserDefaults>(defaults),
                                   platform::DeviceEnvironment::system());
    namespace ui = platform::ui;
    platform::MainActor& actor = platform::MainActor::shared();
    ui::WebHost host(
        actor,
        [counted] {
            // The closure holds the sum by value, so drawing the frame reads nothing from the
            // store.
            std::vector<ui::Node> tabs;
            for (const char* tag : {"calendar", "activity", "invites", "settings"})
                tabs.push_back(
                    ui::navigationStack(ui::vstack({})).tab({tag, "calendar", tag, std::to_string(counted)}));
            return ui::tabView(ui::Binding<std::string>::constant("calendar"), std::move(tabs));
        },
        {});
    // The waiter thread does not exist yet, so returning here leaves nothing to join.
    if (!host.start())
        return 1;
    // Printed once the host has started, as the parent connects to this address. The flush by endl
    // matters: output to a pipe is buffered, and the main thread then stays in run(), so the line
    // could otherwise remain in the buffer.
    std::cout << host.url() << std::endl;
    // sigwait takes the blocked signal as an ordinary call on this thread, so stop() does not run
    // inside a signal handler, where few functions may be called. The captured references stay
    // valid because the thread is joined before the function returns.
    std::thread waiter([&signals, &actor] {
        int signal = 0;
        sigwait(&signals, &signal);
        actor.stop();
    });
    // Holds the main thread until the waiter calls stop().
    actor.run();
    host.stop();
    // A std::thread that is still joinable when destroyed terminates the program.
    waiter.join();
    return 0;
}

// Seconds from the start of the program to its first tree; the program is stopped with SIGTERM.
std::optional<double> timeToFirstTree(const std::vector<std::string>& command, const Folders& folders) {
    // Taken before the process is created, so launching it counts too. The steady clock does not
    // jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    // Both programs get the same folders under the root, which keeps the user's own files out of
    // the measurement. The bus address names a socket that does not exist, so connecting to a
    // session bus fails.
    tandri::test_support::ChildProcess program(command,
                                               {{"XDG_DATA_HOME", (folders.root / "data").string()},
                                                {"XDG_CACHE_HOME", (folders.root / "cache").string()},
                                                {"XDG_CONFIG_HOME", (folders.root / "config").string()},
                                                {"XDG_RUNTIME_DIR", (folders.root / "run").string()},
                                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}},
                                               folders.root / "errors.txt");
    const auto url = program.pageURL();
    // Stays empty when no address arrives or the status is not 200; main turns that into a failed
    // run.
    std::optional<double> seconds;
    if (url && tandri::test_support::fetchPageAndFirstTree(*url) == 200)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Comes after the time is taken, so shutdown is not counted, and also runs when the start
    // failed.
    program.stop();
    return seconds;
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty; 15 values give
// index 7, and an even count would give the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // The same binary plays both parts: with --baseline, a store path and a defaults path it is
    // the measured server, otherwise it is the bench that starts the servers.
    if (argc == 4 && std::string(argv[1]) == "--baseline")
        return serveBaseline(argv[2], argv[3]);
    // The resolved path of the running binary, so restarting it does not depend on argv[0] or the
    // working directory.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path tandriProgram = tandri::test_support::builtTandri();
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/tandri-cold-start-XXXXXX";
    const Folders folders{::mkdtemp(pattern)};
    // Creates data/tandri on the way, where the cloud file goes as well, so this must precede
    // opening either database.
    fs::create_directories(folders.data());
    fs::create_directories(folders.root / "run");
    // The XDG rules ask for a runtime folder that its owner alone can access.
    fs::permissions(folders.root / "run", fs::perms::owner_all);

    ::setenv("XDG_CONFIG_HOME", (folders.root / "config").c_str(), 1);
    auto cloud = platform::cloudkit::LocalCloud::overFile(folders.cloud());
    // XDG_CONFIG_HOME is set first and is the same folder the started app receives, so that the
    // app finds this identity and its member is the owner of the rows written below.
    const auto alice =
        tandri::loadOrCreateAccountIdentity(tandri::accountIdentityFile(account), account, cloud)
            .userRecordName;
    const std::string bob = platform::cloudkit::makeUserRecordName();
    // Read once, so the rows and the last sync time count from the same moment.
    const Date now = platform::Clock::system()->now();
    writeStore(folders, alice, bob, now);
    writeSettings(folders, alice, bob, now);

    const std::vector<std::string> app{tandriProgram.string(), "--account", account};
    const std::vector<std::string> baseline{self.string(), "--baseline", folders.store().string(),
                                            folders.defaults().string()};
    // One untimed start of each: the files are then in the page cache for both.
    timeToFirstTree(app, folders);
    timeToFirstTree(baseline, folders);
    std::vector<double> appTimes, baselineTimes;
    for (int i = 0; i < starts; ++i) {
        // The two programs alternate, so a slow spell of the machine falls on both and not on one
        // side of the ratio.
        const auto appTime = timeToFirstTree(app, folders);
        const auto baselineTime = timeToFirstTree(baseline, folders);
        // One missing time ends the run, since a median over fewer starts would not be comparable.
        // Returning here skips remove_all, so the folder with errors.txt remains for a look.
        if (!appTime || !baselineTime) {
            std::cerr << "cold_start: a start gave no first tree\n";
            return 1;
        }
        appTimes.push_back(*appTime);
        baselineTimes.push_back(*baselineTime);
    }
    fs::remove_all(folders.root);
    std::printf("tandri %.3f s, baseline %.3f s (median of %d starts)\n", median(appTimes),
                median(baselineTimes), starts);
    // For example, 0.30 s against 0.20 s gives 1.50, which just meets the goal. A missed goal is
    // visible in the text alone; the exit code stays 0.
    std::printf("ratio cold_start %.2f goal <=1.5\n", median(appTimes) / median(baselineTimes));
    return 0;
}
