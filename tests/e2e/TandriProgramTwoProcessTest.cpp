#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Persistence/FetchDescriptor.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/StatementUse.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/e2e/CalendarEventFile.h"
#include "tests/e2e/SyncDeviceCore.h"
#include "tests/e2e/TandriProgramRig.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <string>
#include <thread>

namespace tandri::test_support {
namespace {

namespace fs = std::filesystem;
namespace cloudkit = platform::cloudkit;

// One account of the two: XDG folders of its own, the shared cloud file apart.
struct Account {
    explicit Account(std::string name) : name(std::move(name)) {}

    fs::path data() const { return rig.directory.path() / "data" / "tandri" / name; }
    fs::path identityFile() const {
        return rig.directory.path() / "config" / "tandri" / name / "cloud-account.json";
    }

    std::string name;
    ProgramRig rig;
    AccountIdentity identity;
    std::string homeCalendarID;
};

// The two accounts paired through the sharing operations, each run as its
// account's cloud user and device on the account's calendars, ending with a
// sync on each ten minutes ago; their settings become the programs'.
void pairBeforehand(const fs::path& cloudFile, Account& alice, Account& bob, const fs::path& scratch) {
    const auto clock = std::make_shared<platform::ManualClock>(
        platform::Date::fromUnixSeconds(static_cast<double>(std::time(nullptr)) - 600));
    auto cloud = cloudkit::LocalCloud::overFile(cloudFile, {}, clock);
    const auto device = [&](Account& account) {
        account.identity = loadOrCreateAccountIdentity(account.identityFile(), account.name, cloud);
        return std::make_unique<SyncDeviceCore>(
            cloud, DeviceIdentity{account.identity.userRecordName, account.identity.deviceID},
            account.data() / "calendars", scratch / account.name, clock);
    };
    auto aliceDevice = device(alice);
    auto bobDevice = device(bob);
    pairMutually(*aliceDevice, *bobDevice);
    ASSERT_EQ(aliceDevice->pairingStatus(), PairingStatus::paired);
    ASSERT_EQ(bobDevice->pairingStatus(), PairingStatus::paired);
    alice.homeCalendarID = aliceDevice->home.calendarIdentifier;
    for (auto* account : {&alice, &bob})
        fs::copy_file(scratch / account->name / "defaults.json", account->data() / "defaults.json");
}

// An hour tomorrow, well inside what a sync reads.
void addEventFile(const fs::path& file, const std::string& title) {
    std::time_t start = std::time(nullptr) + 86400;
    start -= start % 3600;
    writeEventFile(file, title, start, 3600);
}

// The page tells its program it is in front, as a browser showing it does.
bool bringToFront(const std::string& url) {
    const int port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Post("/scene?token=" + url.substr(url.find("token=") + 6),
                                    R"({"phase":"active"})", "application/json");
    return answer && answer->status == 204;
}

// Polls until the condition holds; false after about a minute.
template <class Condition> bool eventually(Condition condition) {
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Whether the running program's store holds a copy of the owner's event; read
// beside the writer, which WAL allows.
bool storeHoldsCopy(const fs::path& store, const std::string& owner, const std::string& title) {
    if (!fs::exists(store))
        return false;
    try {
        platform::sqlite::Connection connection(store.string(),
                                                platform::sqlite::Connection::OpenMode::existingOnly);
        connection.setBusyTimeout(std::chrono::seconds(5));
        platform::sqlite::StatementUse count(connection.prepared(
            R"(SELECT count(*) FROM "EventMirror" WHERE "ownerMemberID" = ? AND "title" = ?)"));
        count->bindText(1, owner).bindText(2, title);
        return count->step() && count->integer(0) > 0;
    } catch (const std::exception&) {
        return false; // not made yet
    }
}

TEST(TandriProgramTwoProcess, AnEventFileAliceAddsReachesBobsStoreThroughTheRunningProgramsPushesAndSyncs) {
    TemporaryDirectory root;
    const fs::path cloudFile = root.path() / "cloud.sqlite";
    Account alice("alice");
    Account bob("bob");
    pairBeforehand(cloudFile, alice, bob, root.path() / "pairing");
    ASSERT_FALSE(alice.homeCalendarID.empty());

    const auto start = [&](const Account& account) {
        return std::make_unique<ChildProcess>(
            account.rig.command({"--account", account.name, "--cloud-file", cloudFile.string()}),
            account.rig.environment(), account.rig.errors(account.name));
    };
    auto bobProgram = start(bob);
    ASSERT_TRUE(bobProgram->pageURL());
    // Bob's program subscribes at launch; a change saved before that would push nothing.
    auto cloud = cloudkit::LocalCloud::overFile(cloudFile);
    auto bobContainer = cloud.container("iCloud.app.tandri.Tandri", bob.identity.session());
    ASSERT_TRUE(
        eventually([&] { return !bobContainer.sharedCloudDatabase().fetchAllSubscriptions().empty(); }));

    auto aliceProgram = start(alice);
    const auto aliceURL = aliceProgram->pageURL();
    ASSERT_TRUE(aliceURL);
    addEventFile(alice.data() / "calendars" / alice.homeCalendarID / "dinner.ics", "Dinner");
    ASSERT_TRUE(bringToFront(*aliceURL));

    const fs::path bobStore = bob.data() / "store.sqlite";
    EXPECT_TRUE(
        eventually([&] { return storeHoldsCopy(bobStore, alice.identity.userRecordName, "Dinner"); }));
    EXPECT_EQ(bobProgram->stop(SIGTERM), 0);
    EXPECT_EQ(aliceProgram->stop(SIGTERM), 0);

    platform::persistence::ModelContainer store(modelSchema(),
                                                platform::persistence::ModelConfiguration{false, bobStore});
    std::vector<std::string> copies;
    for (const auto& mirror :
         store.mainContext().fetch(platform::persistence::FetchDescriptor<EventMirror>()))
        if (mirror->ownerMemberID == alice.identity.userRecordName && !mirror->deletedAt)
            copies.push_back(mirror->title);
    EXPECT_EQ(copies, std::vector<std::string>{"Dinner"});
}

} // namespace
} // namespace tandri::test_support
