/*
 * Checks at the CloudKit interface, without a browser, that data and service survive when the
 * server or its database goes down. Each test starts a server, enrols a device through a printed
 * link and works through that device's container. Calls made after the fault go through retried,
 * which waits out the errors a restart can cause. The kill test counts the notes left in the zone,
 * and the database test asks for the same user before and after.
 */
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/Network/EnrolmentLink.h"
#include "Platform/CloudKit/Network/HttpsCloudTransport.h"
#include "tests/e2e/CloudServerProcess.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;

const std::string containerID = "iCloud.app.tandri.Tandri";

// A device enrolled with a running tandri-cloud by the link add-user printed.
struct EnrolledDevice {
    // Throws on a missing link because a constructor cannot use the ASSERT macros. The link is
    // needed twice: to enrol, and for the origin and key pin of the connection, which also needs
    // the token that enrolment returns.
    EnrolledDevice(const CloudServerProcess& server, const std::string& name) {
        const auto link = cloudkit::EnrolmentLink::parse(server.addUser(name));
        if (!link)
            throw std::runtime_error("add-user printed no link");
        enrolment = cloudkit::HttpsCloudTransport::enrol(*link);
        connection =
            cloudkit::HttpsCloudTransport::connection({link->origin(), link->publicKeyPin}, enrolment.token);
    }
    cloudkit::Container container() const {
        return cloudkit::Container(connection, containerID, {enrolment.userRecordName, enrolment.deviceID});
    }

    cloudkit::DeviceEnrolment enrolment;
    std::shared_ptr<cloudkit::CloudConnection> connection;
};

// Names depend only on the index, so each call yields the same IDs: a count of 200 gives note-0 to
// note-199. Saving a second batch therefore rewrites the first and adds no records.
std::vector<cloudkit::Record> notes(const cloudkit::ZoneID& zone, int count) {
    std::vector<cloudkit::Record> records;
    for (int i = 0; i < count; ++i) {
        cloudkit::Record note("Note", cloudkit::RecordID{"note-" + std::to_string(i), zone});
        note.set("body", std::string(2000, 'n'));
        records.push_back(std::move(note));
    }
    return records;
}

// The call's result, retried while it fails as the app's retry rules retry:
// the server or its database away for a moment.
template <class Call> auto retried(Call&& call) {
    for (int attempt = 0;; ++attempt) {
        try {
            return call();
        } catch (const cloudkit::CloudError& error) {
            const auto code = error.code();
            const bool transient = code == cloudkit::CloudErrorCode::networkUnavailable ||
                                   code == cloudkit::CloudErrorCode::networkFailure ||
                                   code == cloudkit::CloudErrorCode::serviceUnavailable;
            // Other errors are rethrown at once. Attempts count from 0, so a lasting fault is met
            // by 101 calls with 100 pauses of 200 ms between them, about 20 seconds plus the calls
            // themselves.
            if (!transient || attempt == 100)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
}

class NetworkCloudFaults : public ::testing::Test {
protected:
    std::filesystem::path errors(const std::string& name) const { return folder.path() / (name + ".err"); }

    TemporaryDirectory folder;
};

TEST_F(NetworkCloudFaults, AServerKilledMidSaveLosesAndDoublesNothingOnceTheNextSaveCompletes) {
    CloudServerProcess server(folder.path() / "state", errors("server"));
    ASSERT_FALSE(server.address().empty()) << contentsOf(errors("server"));
    EnrolledDevice alice(server, "alice");
    auto database = alice.container().privateCloudDatabase();
    const cloudkit::ZoneID zone{"CoupleSpace", cloudkit::currentUserDefaultName};
    database.modifyRecordZones({cloudkit::RecordZone{zone}}, {});

    // Written by the saving thread and read only after join(), so it needs no lock.
    std::optional<cloudkit::CloudErrorCode> failed;
    std::thread saving([&] {
        try {
            // Twenty batches of 200 notes with 2000-character bodies, 8 million characters in all,
            // give the kill a long run of saves to land in.
            for (int batch = 0; batch < 20; ++batch)
                database.modifyRecords(notes(zone, 200), {}, cloudkit::SavePolicy::allKeys, true);
        } catch (const cloudkit::CloudError& error) {
            failed = error.code();
        }
    });
    server.killAndRestart();
    saving.join();
    ASSERT_FALSE(server.address().empty()) << contentsOf(errors("server"));
    // The moment of the kill is not fixed. If no save met it, failed stays empty and there is no
    // code to check.
    if (failed) {
        EXPECT_TRUE(*failed == cloudkit::CloudErrorCode::networkFailure ||
                    *failed == cloudkit::CloudErrorCode::networkUnavailable)
            << cloudkit::rawValue(*failed);
    }

    const auto result = retried(
        [&] { return database.modifyRecords(notes(zone, 200), {}, cloudkit::SavePolicy::allKeys, true); });
    EXPECT_FALSE(result.overallError);
    const auto changes = retried([&] { return database.fetchZoneChanges(zone, std::nullopt); });
    std::set<std::string> names;
    for (const auto& record : changes.changedRecords)
        names.insert(record.recordID().recordName);
    // The size shows lost or extra records. The set shows repeated names: 200 records with one
    // name twice would give only 199 names.
    EXPECT_EQ(changes.changedRecords.size(), 200u);
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(NetworkCloudFaults, ARestartedDatabaseUnderARunningServerIsReconnected) {
    CloudServerProcess server(folder.path() / "state", errors("server"));
    ASSERT_FALSE(server.address().empty()) << contentsOf(errors("server"));
    EnrolledDevice alice(server, "alice");
    auto container = alice.container();
    EXPECT_EQ(container.fetchUserRecordID()->recordName, alice.enrolment.userRecordName);

    const auto data = folder.path() / "state" / "postgres" / "data";
    // PostgreSQL writes the postmaster's process ID on the first line of this file, so its first
    // 12 characters differ once a new postmaster runs.
    const auto postmaster = [&] { return contentsOf(data / "postmaster.pid").substr(0, 12); };
    const auto before = postmaster();
    // pg_ctl refuses to run as root, hence runuser. Fast mode ends open sessions without waiting
    // for them to leave, and --wait holds the test here until the restart is done.
    outputOf({"/usr/sbin/runuser", "-u", "postgres", "--", "/usr/lib/postgresql/15/bin/pg_ctl", "restart",
              "--wait", "--silent", "--mode=fast", "--pgdata=" + data.string(),
              "--log=" + (data.parent_path() / "restarted.log").string()});
    ASSERT_NE(postmaster(), before) << "the database did not restart";
    EXPECT_EQ(retried([&] { return container.fetchUserRecordID(); })->recordName,
              alice.enrolment.userRecordName);
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
} // namespace tandri::test_support
