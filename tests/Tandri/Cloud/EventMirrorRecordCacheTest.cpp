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

SharedRecord recordTitled(const std::string& title) {
    auto mirror = cloudtest::mirror("key-1", title);
    mirror->cloudKitRecordName = "record-1";
    return std::make_shared<const platform::cloudkit::Record>(
        makeEventMirrorRecord(*mirror, CoupleCloud::ownZone(), CoupleCloud::ownRootID(), std::nullopt));
}

TEST(EventMirrorRecordCacheTest, EachReadOfAKeptRecordGetsAMirrorOfItsOwnWithTheRecordsFields) {
    EventMirrorRecordCache cache;
    const SharedRecord record = recordTitled("Dinner");
    const auto first = cache.mirrorFrom(record);
    first->title = "changed by the merge";
    first->ownerMemberID = "_someone";
    const auto second = cache.mirrorFrom(record);
    EXPECT_NE(first, second);
    EXPECT_EQ(fieldsOf(*second), fieldsOf(*eventMirrorFromRecord(*record)));
    EXPECT_FALSE(second->modelState.hasContext());
}

TEST(EventMirrorRecordCacheTest, ANewCopyOfARecordUnderTheSameNameIsReadAgain) {
    EventMirrorRecordCache cache;
    SharedRecord record = recordTitled("Dinner");
    EXPECT_EQ(cache.mirrorFrom(record)->title, "Dinner");
    record = recordTitled("Lunch");
    EXPECT_EQ(cache.mirrorFrom(record)->title, "Lunch");
    cache.forgetReleasedRecords();
    record.reset();
    cache.forgetReleasedRecords();
    EXPECT_EQ(cache.mirrorFrom(recordTitled("Supper"))->title, "Supper");
}

TEST(EventMirrorRecordCacheTest, AnUnreadableRecordThrowsAtEveryRead) {
    EventMirrorRecordCache cache;
    auto broken = std::make_shared<platform::cloudkit::Record>(*recordTitled("Dinner"));
    broken->remove("title");
    const SharedRecord record = broken;
    EXPECT_THROW(cache.mirrorFrom(record), CloudKitRecordMappingError);
    EXPECT_THROW(cache.mirrorFrom(record), CloudKitRecordMappingError);
}

} // namespace
} // namespace tandri
