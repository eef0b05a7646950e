/*
 * Checks that event comments survive being written to CloudKit records and read back, sending them
 * from the partner's device to the owner's. The partner writes through the shared database under
 * its own view of the zone, and the owner reads through the private database under its own, so
 * both addresses must lead to one record. Other cases alter records in memory to show which fields
 * are required, which fall back to absent or unread, and when the record's creator replaces the
 * author field.
 */
#include "Tandri/Cloud/EventCommentRecord.h"

#include "CoupleCloud.h"
#include "Platform/Foundation/Logger.h"
#include "RecordRefusals.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using platform::Date;
using test_support::CoupleCloud;

// The partner's comment on one of the owner's events, as the partner writes it.
EventComment partnersComment() {
    // The body mixes markup, quotes, a NUL and a four-byte UTF-8 character to show that text is
    // carried byte for byte. The NUL is added as its own string because one inside the literal
    // would end the text there.
    return EventComment{.id = "c-1",
                        .eventMirrorID = "key-1",
                        .authorMemberID = CoupleCloud::partner,
                        .body = std::string("<script>alert('x')</script> \"quoted\" ") +
                                std::string(1, '\0') + " \xF0\x9F\x8E\x89",
                        .createdAt = Date{100},
                        .editedAt = Date{200},
                        .deletedAt = std::nullopt,
                        .isRead = true,
                        .cloudKitRecordName = std::nullopt};
}

// Leaves out cloudKitRecordName because the fixture has none, while a comment read back has the
// name of its record. The tuple holds references, so the comment must outlive it.
auto fieldsOf(const EventComment& c) {
    return std::tie(c.eventMirrorID, c.authorMemberID, c.body, c.createdAt, c.editedAt, c.deletedAt,
                    c.isRead);
}

cloudkit::Record partnerWrites(CoupleCloud& couple, const EventComment& comment,
                               std::optional<cloudkit::Record> existing = {}) {
    return CoupleCloud::saveAndFetch(couple.partnerDevice.sharedCloudDatabase(),
                                     makeEventCommentRecord(comment, CoupleCloud::partnerViewOfZone(),
                                                            CoupleCloud::partnerViewOfRootID(),
                                                            std::move(existing)));
}

cloudkit::Record ownersCopy(CoupleCloud& couple, const std::string& name) {
    return CoupleCloud::fetch(couple.ownerDevice.privateCloudDatabase(), {name, CoupleCloud::ownZone()});
}

TEST(EventCommentRecordTest, APartnersCommentReachesTheOwnerUnchangedAndEditsRewriteTheSameRecord) {
    CoupleCloud couple;
    const EventComment comment = partnersComment();
    const auto written = partnerWrites(couple, comment);
    EXPECT_EQ(written.recordType(), "EventComment");
    EXPECT_EQ(written.parent(), cloudkit::Reference{CoupleCloud::partnerViewOfRootID()});

    const auto read = eventCommentFromRecord(ownersCopy(couple, "c-1"));
    EXPECT_EQ(fieldsOf(*read), fieldsOf(comment));
    EXPECT_EQ(read->id, "c-1");
    EXPECT_EQ(read->cloudKitRecordName, "c-1");
    EXPECT_FALSE(read->modelState.hasContext());

    // The edit clears one date, sets another and turns the flag off, so the existing record must
    // lose a field, gain one and change one.
    EventComment deleted = *read;
    deleted.editedAt = std::nullopt;
    deleted.deletedAt = Date{300};
    deleted.isRead = false;
    partnerWrites(couple, deleted, written);
    const auto stored = ownersCopy(couple, "c-1");
    EXPECT_EQ(stored.value("editedAt"), nullptr);
    EXPECT_EQ(stored.date("deletedAt"), Date{300});
    // False is stored as 0.0, not by leaving the field out.
    EXPECT_EQ(stored.number("isRead"), 0.0);
    EXPECT_EQ(eventCommentFromRecord(stored)->body, comment.body);
}

TEST(EventCommentRecordTest, RecordIDsFollowTheRecordNameElseTheIdWithoutRepeats) {
    const auto zone = CoupleCloud::ownZone();
    auto unnamed = std::make_shared<EventComment>(partnersComment());
    auto named = std::make_shared<EventComment>(partnersComment());
    named->id = "other";
    named->cloudKitRecordName = "c-1";
    auto second = std::make_shared<EventComment>(partnersComment());
    second->id = "c-2";
    // The first comment falls back to its id c-1; the second has the record name c-1, which wins
    // over its id, so the two collapse into one entry. c-2 follows in input order.
    EXPECT_EQ(eventCommentRecordIDs({unnamed, named, second}, zone),
              (std::vector<cloudkit::RecordID>{{"c-1", zone}, {"c-2", zone}}));
    EXPECT_TRUE(eventCommentRecordIDs({}, zone).empty());
}

TEST(EventCommentRecordTest, ARecordLackingARequiredFieldIsRefusedWithTheFirstOneMissing) {
    // The first case drops two fields and expects eventMirrorID, so that field is checked before
    // createdAt, whatever the order of removal. A value of the wrong kind or a NaN date is refused
    // like a missing one.
    test_support::expectRefusals(
        eventCommentFromRecord,
        makeEventCommentRecord(partnersComment(), CoupleCloud::ownZone(), std::nullopt, std::nullopt),
        {
            {"no thread and no creation", [](auto& r) { r.remove("createdAt"), r.remove("eventMirrorID"); },
             "eventMirrorID"},
            {"author as a number", [](auto& r) { r.set("authorMemberID", 1.0); }, "authorMemberID"},
            {"no body", [](auto& r) { r.remove("body"); }, "body"},
            {"NaN creation", [](auto& r) { r.set("createdAt", test_support::nanDate); }, "createdAt"},
            {"creation as a text", [](auto& r) { r.set("createdAt", std::string("now")); }, "createdAt"},
        });
}

TEST(EventCommentRecordTest, OptionalFieldsOfAnotherKindOrNotFiniteReadAbsentOrUnread) {
    auto record =
        makeEventCommentRecord(partnersComment(), CoupleCloud::ownZone(), std::nullopt, std::nullopt);
    record.set("editedAt", test_support::infiniteDate);
    record.set("deletedAt", std::string("yesterday"));
    // The text 1 is not taken for a true flag: a value of another kind reads as unread, and so
    // does the missing field further down.
    record.set("isRead", std::string("1"));
    const auto read = eventCommentFromRecord(record);
    EXPECT_EQ(read->editedAt, std::nullopt);
    EXPECT_EQ(read->deletedAt, std::nullopt);
    EXPECT_FALSE(read->isRead);
    record.remove("isRead");
    EXPECT_FALSE(eventCommentFromRecord(record)->isRead);
}

TEST(EventCommentRecordTest, AnAuthorFieldNamingSomeoneElseThanTheRecordsCreatorReadsAsTheCreator) {
    CoupleCloud couple;
    auto log = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(log);
    EventComment forged = partnersComment();
    forged.authorMemberID = CoupleCloud::owner; // would slip past the owner's alert filter
    partnerWrites(couple, forged);

    // The partner saved the record, so its creator is _partner although the field names the owner,
    // and the creator wins.
    EXPECT_EQ(eventCommentFromRecord(ownersCopy(couple, "c-1"))->authorMemberID, CoupleCloud::partner);
    EXPECT_EQ(log->messages("CloudKitSharing"),
              std::vector<std::string>{"eventCommentFromRecord took the record's creator for authorMemberID "
                                       "record=c-1 creator=_partner"});

    // A refused record logs nothing: the check comes after every required field was read.
    log->clear();
    // This copy still has the forged author, so a creator check made before the body was read
    // would have left a message here.
    auto unreadable = ownersCopy(couple, "c-1");
    unreadable.remove("body");
    EXPECT_THROW(eventCommentFromRecord(unreadable), CloudKitRecordMappingError);
    EXPECT_TRUE(log->messages("CloudKitSharing").empty());
}

} // namespace
} // namespace tandri
