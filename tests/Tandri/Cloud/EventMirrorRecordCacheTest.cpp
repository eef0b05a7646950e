/*
 * Checks a cache that turns shared CloudKit records into event mirrors and hands back the same
 * mirror when the same record object and owner are asked for again. The record object counts, not
 * its name: a new copy under an old name is read afresh. A record that cannot be read throws, and
 * does so again on the next call.
 */
#include "Tandri/Cloud/EventMirrorRecordCache.h"

#include "CoupleCloud.h"
#include "SampleMirrors.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/EventMirrorRecord.h"

#include <gtest/gtest.h>
#include <tuple>

namespace tandri {
namespace {

using test_support::CoupleCloud;
using SharedRecord = EventMirrorRecordCache::SharedRecord;

auto fieldsOf(const EventMirror& m) {
    return std::tie(m.id, m.ownerMemberID, m.mirrorKey, m.sourceCalendarID, m.sourceCalendarTitle,
                    m.occurrenceStartDate, m.startDate, m.endDate, m.isAllDay, m.timeZoneIdentifier, m.title,
                    m.location, m.notes, m.urlString, m.calendarColorHex, m.visibilityRawValue, m.deletedAt,
                    m.cloudKitRecordName, m.stableKey);
}

// Each call builds a separate record object, named record-1 whatever the title, so a cache that
// went by name would give a stale title.
SharedRecord recordTitled(const std::string& title) {
    auto mirror = cloudtest::mirror("key-1", title);
    mirror->cloudKitRecordName = "record-1";
    return std::make_shared<const platform::cloudkit::Record>(
        makeEventMirrorRecord(*mirror, CoupleCloud::ownZone(), CoupleCloud::ownRootID(), std::nullopt));
}

TEST(EventMirrorRecordCacheTest, AKeptRecordGivesTheSameMirrorWithTheRecordsFieldsAndTheOwnerGiven) {
    EventMirrorRecordCache cache;
    const SharedRecord record = recordTitled("Dinner");
    const auto first = cache.mirrorFrom(record, "_bob");
    // Compares pointers: the second call gives the very mirror of the first, not an equal copy.
    EXPECT_EQ(cache.mirrorFrom(record, "_bob"), first);
    auto expected = eventMirrorFromRecord(*record);
    expected->ownerMemberID = "_bob";
    EXPECT_EQ(fieldsOf(*first), fieldsOf(*expected));
    EXPECT_FALSE(first->modelState.hasContext());

    // Another owner gets a mirror of its own; changing the kept one would alter the mirror a
    // caller already holds.
    const auto otherOwner = cache.mirrorFrom(record, "_carol");
    EXPECT_NE(otherOwner, first);
    EXPECT_EQ(otherOwner->ownerMemberID, "_carol");
    EXPECT_EQ(first->ownerMemberID, "_bob");
}

TEST(EventMirrorRecordCacheTest, ANewCopyOfARecordUnderTheSameNameIsReadAgain) {
    EventMirrorRecordCache cache;
    SharedRecord record = recordTitled("Dinner");
    EXPECT_EQ(cache.mirrorFrom(record, "_bob")->title, "Dinner");
    record = recordTitled("Lunch");
    EXPECT_EQ(cache.mirrorFrom(record, "_bob")->title, "Lunch");
    // The sweep runs once with the record still held and once after its release. A later record of
    // the same name must then not give Lunch.
    cache.forgetReleasedRecords();
    record.reset();
    cache.forgetReleasedRecords();
    EXPECT_EQ(cache.mirrorFrom(recordTitled("Supper"), "_bob")->title, "Supper");
}

TEST(EventMirrorRecordCacheTest, AnUnreadableRecordThrowsAtEveryRead) {
    EventMirrorRecordCache cache;
    auto broken = std::make_shared<platform::cloudkit::Record>(*recordTitled("Dinner"));
    broken->remove("title");
    const SharedRecord record = broken;
    EXPECT_THROW(cache.mirrorFrom(record, "_bob"), CloudKitRecordMappingError);
    // The second throw shows that the failure is not remembered as an empty result.
    EXPECT_THROW(cache.mirrorFrom(record, "_bob"), CloudKitRecordMappingError);
}

} // namespace
} // namespace tandri
