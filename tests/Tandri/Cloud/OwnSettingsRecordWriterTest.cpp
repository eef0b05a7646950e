/*
 * Writes a user's own settings into a single record and reads them back, first through the user's
 * private database in a simulated cloud and then on the bare record. The settings travel as bytes
 * in one payload field, with the time of writing beside them. The tests check that the settings
 * survive the trip, that a later save refills the existing record, and that a record without
 * payload bytes is refused.
 */
#include "Tandri/Cloud/OwnSettingsRecordWriter.h"

#include "Platform/CloudKit/LocalCloud.h"
#include "RecordRefusals.h"
#include "Tandri/Settings/OwnRelayedSettingsFromRecord.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using platform::Date;

// The times 7, 8 and 9 all differ, so a mix-up between them would break the equality check. The
// note name has quotes and a "<", characters that text formats often need to escape.
OwnRelayedSettings someSettings() {
    OwnRelayedSettings settings;
    settings.partnerNote = OwnRelayedSettings::PartnerNote{.partnerID = "_partner",
                                                           .noteName = "\"Bee\" <3",
                                                           .avatarOverride = std::nullopt,
                                                           .updatedAt = Date{7}};
    settings.language = OwnRelayedSettings::Value{.rawValue = "chinese", .updatedAt = Date{8}};
    settings.lastSeenActivityAt = Date{9};
    return settings;
}

TEST(OwnSettingsRecordWriterTest, TheSettingsComeBackFromTheOwnDevicesZoneAndASecondSaveRefillsTheRecord) {
    auto cloud = cloudkit::LocalCloud::inMemory();
    cloud.putUser({.userRecordName = "_ann"});
    auto phone = cloud.container("iCloud.app.tandri.Tandri", {.userRecordName = "_ann", .deviceID = "phone"});
    auto& database = phone.privateCloudDatabase();
    // A custom zone must exist before records can be saved into it, and its ID is taken from the
    // record's own so that the two agree.
    database.modifyRecordZones({cloudkit::RecordZone{ownSettingsRecordID().zoneID}}, {});
    // The policy refuses a record that is out of date against the server's copy. The ASSERT leaves
    // only this lambda, so the test goes on after a failed save.
    const auto save = [&](cloudkit::Record record) {
        const auto result = database.modifyRecords({std::move(record)}, {},
                                                   cloudkit::SavePolicy::ifServerRecordUnchanged, true);
        ASSERT_FALSE(result.overallError) << result.overallError->what();
    };
    // Call it only after a save: the entry found is used without a check, and std::get throws if
    // it holds anything but a record.
    const auto fetch = [&] {
        const auto result = database.fetchRecords({ownSettingsRecordID()});
        return std::get<cloudkit::Record>(*result.records.find(ownSettingsRecordID()));
    };

    save(makeOwnSettingsRecord(someSettings(), Date{100}, std::nullopt));
    auto stored = fetch();
    EXPECT_EQ(stored.recordType(), "OwnSettings");
    EXPECT_EQ(stored.recordID().recordName, "own-settings");
    // The record has no parent, so it does not hang below a share root as a member profile does.
    EXPECT_EQ(stored.parent(), std::nullopt);
    EXPECT_EQ(stored.date("updatedAt"), Date{100});
    EXPECT_EQ(ownRelayedSettingsFromRecord(stored), someSettings());

    // A field that the writer does not set, used to see whether the next save keeps it.
    stored.set("note", std::string("kept"));
    save(stored);
    OwnRelayedSettings changed = someSettings();
    changed.lastSeenActivityAt = Date{10};
    // Passing in the fetched record carries over both the unknown field and the server's version
    // of the record. One built from nothing would be refused, because a record with this ID
    // already exists.
    save(makeOwnSettingsRecord(changed, Date{200}, fetch()));
    const auto again = fetch();
    EXPECT_EQ(ownRelayedSettingsFromRecord(again), changed);
    EXPECT_EQ(again.date("updatedAt"), Date{200});
    EXPECT_EQ(again.text("note"), "kept");
}

TEST(OwnSettingsRecordWriterTest, EqualSettingsGiveEqualPayloadBytes) {
    // The write times 1 and 2 differ on purpose: the time must stay outside the payload, and equal
    // settings must be encoded the same way each time.
    EXPECT_EQ(makeOwnSettingsRecord(someSettings(), Date{1}, std::nullopt).bytes("payload"),
              makeOwnSettingsRecord(someSettings(), Date{2}, std::nullopt).bytes("payload"));
}

TEST(OwnSettingsRecordWriterTest, ARecordWithoutBytesUnderPayloadIsRefused) {
    // Text under the right key is refused like a missing field, since the reader accepts only
    // bytes there.
    test_support::expectRefusals(
        ownRelayedSettingsFromRecord, makeOwnSettingsRecord(someSettings(), Date{1}, std::nullopt),
        {
            {"no payload", [](auto& r) { r.remove("payload"); }, "payload"},
            {"payload as a text", [](auto& r) { r.set("payload", std::string("{}")); }, "payload"},
        });
}

} // namespace
} // namespace tandri
