/*
 * Checks how event mirrors are written to CloudKit records and read back on the owner's and the
 * partner's device. A mirror is filled into a new record or an existing one, saved, fetched and
 * compared field by field; an existing record also brings in its parent and its stable key, which
 * affect the outcome. Records altered in memory then show which fields are required and which fall
 * back to absent or false. The last test reads several records at once, with an owner given by the
 * caller in place of the one they hold.
 */
#include "Tandri/Cloud/EventMirrorRecord.h"

#include "CoupleCloud.h"
#include "RecordRefusals.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using platform::Date;
using test_support::CoupleCloud;

// Texts a partner's device may send: quotes, a NUL, markup and non-ASCII.
const std::string awkwardText =
    std::string("He said \"hi\" <b>&amp;</b> \xE4\xBD\xA0\xE5\xA5\xBD ") + std::string(1, '\0') + " end";

// The id, mirror key and record name all differ, so a test can tell which of them an id or a
// record name was taken from.
EventMirror fullMirror() {
    return EventMirror{.id = "local-id",
                       .ownerMemberID = "_owner",
                       .mirrorKey = "key-1",
                       .sourceCalendarID = "cal-1",
                       .sourceCalendarTitle = "Work",
                       .occurrenceStartDate = Date{1000},
                       .startDate = Date{1000},
                       .endDate = Date{4600},
                       .isAllDay = true,
                       .timeZoneIdentifier = "Europe/Berlin",
                       .title = awkwardText,
                       .location = " Cafe ",
                       .notes = "Bring\nthe book",
                       .urlString = "https://example.com/?a=1&b=2",
                       .calendarColorHex = "#FF8800",
                       .visibilityRawValue = "fullDetails",
                       .deletedAt = Date{5000},
                       .cloudKitRecordName = "record-1",
                       .stableKey = "s1:00112233445566778899aabbccddeeff"};
}

// Leaves out id, since a read takes it from the mirror key and the local id is lost. The record
// name can be compared because the fixture already has one.
auto fieldsOf(const EventMirror& m) {
    return std::tie(m.ownerMemberID, m.mirrorKey, m.sourceCalendarID, m.sourceCalendarTitle,
                    m.occurrenceStartDate, m.startDate, m.endDate, m.isAllDay, m.timeZoneIdentifier, m.title,
                    m.location, m.notes, m.urlString, m.calendarColorHex, m.visibilityRawValue, m.deletedAt,
                    m.cloudKitRecordName, m.stableKey);
}

cloudkit::Record recordOf(const EventMirror& mirror) {
    return makeEventMirrorRecord(mirror, CoupleCloud::ownZone(), CoupleCloud::ownRootID(), std::nullopt);
}

TEST(EventMirrorRecordTest, AMirrorComesBackFromTheCloudToOwnerAndPartnerUnchanged) {
    CoupleCloud couple;
    EventMirror mirror = fullMirror();
    // 1024 * 1024 - 2048 is 1,046,528 bytes, which leaves 2048 bytes below one mebibyte for the
    // other fields.
    mirror.notes = std::string(1024 * 1024 - 2048, 'n'); // near the record limit
    const auto stored =
        CoupleCloud::saveAndFetch(couple.ownerDevice.privateCloudDatabase(), recordOf(mirror));
    EXPECT_EQ(stored.recordType(), "EventMirror");
    EXPECT_EQ(stored.parent(), cloudkit::Reference{CoupleCloud::ownRootID()});

    const auto own = eventMirrorFromRecord(stored);
    EXPECT_EQ(fieldsOf(*own), fieldsOf(mirror));
    // The id is the mirror key, neither the local-id of the fixture nor the record name record-1.
    EXPECT_EQ(own->id, "key-1");
    EXPECT_FALSE(own->modelState.hasContext());

    // The partner finds the same record by its name, but in the shared database and under its own
    // view of the owner's zone.
    const auto partnerCopy = CoupleCloud::fetch(couple.partnerDevice.sharedCloudDatabase(),
                                                {"record-1", CoupleCloud::partnerViewOfZone()});
    EXPECT_EQ(fieldsOf(*eventMirrorFromRecord(partnerCopy)), fieldsOf(mirror));
}

TEST(EventMirrorRecordTest, AbsentOptionalsAreRemovedAndReadBackAbsent) {
    CoupleCloud couple;
    auto& database = couple.ownerDevice.privateCloudDatabase();
    const auto first = CoupleCloud::saveAndFetch(database, recordOf(fullMirror()));

    EventMirror cleared = fullMirror();
    cleared.location = cleared.notes = cleared.urlString = std::nullopt;
    cleared.deletedAt = std::nullopt;
    cleared.stableKey = std::nullopt;
    cleared.isAllDay = false;
    // Filling the record just fetched, not a new one, means the old values are still there, so an
    // absent optional has to remove its field. stableKey is not among the keys checked below
    // because it is the exception.
    const auto stored = CoupleCloud::saveAndFetch(
        database, makeEventMirrorRecord(cleared, CoupleCloud::ownZone(), CoupleCloud::ownRootID(), first));
    for (const char* key : {"location", "notes", "urlString", "deletedAt"})
        EXPECT_EQ(stored.value(key), nullptr) << key;

    const auto read = eventMirrorFromRecord(stored);
    EXPECT_EQ(read->location, std::nullopt);
    EXPECT_EQ(read->deletedAt, std::nullopt);
    EXPECT_FALSE(read->isAllDay);
    // Without a stable key of its own, the writer keeps the one the record holds.
    EXPECT_EQ(read->stableKey, fullMirror().stableKey);
}

TEST(EventMirrorRecordTest, TheRecordIsNamedByItsRecordNameElseItsMirrorKeyAndRepeatsAreDropped) {
    // named keeps record-1 although its mirror key changed; unnamed falls back to key-1, not to
    // local-id. sameName differs from named in title and key but shares record-1, so it is dropped
    // from the list of ids.
    EventMirror named = fullMirror();
    named.mirrorKey = "other-key";
    EventMirror unnamed = fullMirror();
    unnamed.cloudKitRecordName = std::nullopt;
    EventMirror sameName = fullMirror();
    sameName.title = "Another";
    const auto zone = CoupleCloud::ownZone();

    EXPECT_EQ(recordOf(named).recordID(), (cloudkit::RecordID{"record-1", zone}));
    EXPECT_EQ(recordOf(unnamed).recordID(), (cloudkit::RecordID{"key-1", zone}));
    const std::vector mirrors{std::make_shared<EventMirror>(named), std::make_shared<EventMirror>(unnamed),
                              std::make_shared<EventMirror>(sameName)};
    EXPECT_EQ(eventMirrorRecordIDs(mirrors, zone),
              (std::vector<cloudkit::RecordID>{{"record-1", zone}, {"key-1", zone}}));
    EXPECT_TRUE(eventMirrorRecordIDs({}, zone).empty());
}

TEST(EventMirrorRecordTest, AParentAlreadyOnTheRootIsLeftUnmarked) {
    const auto zone = CoupleCloud::ownZone();
    // setStoredParent gives the record a parent without counting as a change, which the first
    // check below relies on.
    cloudkit::Record onRoot("EventMirror", {"record-1", zone});
    onRoot.setStoredParent(cloudkit::Reference{CoupleCloud::ownRootID()});
    cloudkit::Record elsewhere = onRoot;
    elsewhere.setStoredParent(cloudkit::Reference{{"other", zone}});
    const cloudkit::Record orphan("EventMirror", {"record-1", zone});

    EXPECT_FALSE(makeEventMirrorRecord(fullMirror(), zone, CoupleCloud::ownRootID(), onRoot).parentChanged());
    // A parent elsewhere and no parent at all have the same outcome: the root is set and the
    // change is marked.
    for (const auto& existing : {elsewhere, orphan}) {
        const auto filled = makeEventMirrorRecord(fullMirror(), zone, CoupleCloud::ownRootID(), existing);
        EXPECT_TRUE(filled.parentChanged());
        EXPECT_EQ(filled.parent(), cloudkit::Reference{CoupleCloud::ownRootID()});
    }
    // With neither a root nor an existing record there is nothing to take a parent from.
    EXPECT_EQ(makeEventMirrorRecord(fullMirror(), zone, std::nullopt, std::nullopt).parent(), std::nullopt);
}

TEST(EventMirrorRecordTest, ARecordLackingARequiredFieldIsRefusedWithTheFirstOneMissing) {
    using test_support::infiniteDate;
    using test_support::nanDate;
    // mirrorKey is reported although title was removed first, so the order of checking decides,
    // not the order of removal. A wrong kind, NaN and infinity are refused like a missing field.
    test_support::expectRefusals(
        eventMirrorFromRecord, recordOf(fullMirror()),
        {
            {"no owner", [](auto& r) { r.remove("ownerMemberID"); }, "ownerMemberID"},
            {"no mirror key and no title", [](auto& r) { r.remove("title"), r.remove("mirrorKey"); },
             "mirrorKey"},
            {"start as a text", [](auto& r) { r.set("startDate", std::string("2024-01-01")); }, "startDate"},
            {"NaN end", [](auto& r) { r.set("endDate", nanDate); }, "endDate"},
            {"infinite occurrence", [](auto& r) { r.set("occurrenceStartDate", infiniteDate); },
             "occurrenceStartDate"},
            {"time zone as a number", [](auto& r) { r.set("timeZoneIdentifier", 1.0); },
             "timeZoneIdentifier"},
            {"no colour", [](auto& r) { r.remove("calendarColorHex"); }, "calendarColorHex"},
            {"visibility as bytes",
             [](auto& r) {
                 // Bytes that spell a text are still not a text; the field value is built
                 // explicitly to give it that kind.
                 r.set("visibilityRawValue", cloudkit::FieldValue{platform::dataFromString("hidden")});
             },
             "visibilityRawValue"},
        });
}

TEST(EventMirrorRecordTest, OptionalFieldsOfAnotherKindReadAbsentAndTheVisibilityIsTakenAsWritten) {
    auto record = recordOf(fullMirror());
    // isAllDay is optional for a mirror: a text or a missing field reads as false. As a number,
    // 2.0 reads as true, so the flag does not have to be exactly 1.
    record.set("isAllDay", std::string("1"));
    record.set("location", 3.0);
    record.set("deletedAt", test_support::nanDate);
    record.set("stableKey", Date{1});
    record.set("visibilityRawValue", std::string("secret"));
    const auto read = eventMirrorFromRecord(record);
    EXPECT_FALSE(read->isAllDay);
    EXPECT_EQ(read->location, std::nullopt);
    EXPECT_EQ(read->deletedAt, std::nullopt);
    EXPECT_EQ(read->stableKey, std::nullopt);
    EXPECT_EQ(read->visibilityRawValue, "secret");

    record.remove("isAllDay");
    EXPECT_FALSE(eventMirrorFromRecord(record)->isAllDay);
    record.set("isAllDay", 2.0);
    EXPECT_TRUE(eventMirrorFromRecord(record)->isAllDay);
}

TEST(EventMirrorRecordTest, MirrorsOwnedByTakeTheGivenOwnerWhateverTheRecordsSay) {
    EventMirror second = fullMirror();
    second.mirrorKey = "key-2";
    second.cloudKitRecordName = "record-2";
    const std::vector records{std::make_shared<const cloudkit::Record>(recordOf(fullMirror())),
                              std::make_shared<const cloudkit::Record>(recordOf(second))};
    const auto owned = eventMirrorsOwnedBy(records, "_zoneOwner");
    // Stops the test on a wrong count, since the loop uses the same index on records, which holds
    // two.
    ASSERT_EQ(owned.size(), 2u);
    for (std::size_t i = 0; i < owned.size(); ++i) {
        // The record still says _owner, so the owner in the result must come from the argument.
        EXPECT_EQ(records[i]->text("ownerMemberID"), "_owner");
        // The expected mirror is a plain read, copied and given the new owner, so nothing but the
        // owner may differ. The id is compared separately because fieldsOf leaves it out.
        auto expected = *eventMirrorFromRecord(*records[i]);
        expected.ownerMemberID = "_zoneOwner";
        EXPECT_EQ(owned[i]->id, expected.id);
        EXPECT_EQ(fieldsOf(*owned[i]), fieldsOf(expected));
    }
}

} // namespace
} // namespace tandri
