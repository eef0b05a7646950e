/*
 * Checks how event invitations are written to CloudKit records and read back, including which
 * parts stay on the device. The round trip saves through the owner's private database, reads the
 * stored record, then writes the changed invitation into that same record. Other cases work on
 * records in memory to settle naming, required fields and optional texts. The last one lets the
 * partner write through the shared database and the owner read the result, since the creator check
 * depends on who saved the record.
 */
#include "Tandri/Cloud/EventInvitationRecord.h"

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

EventInvitation fullInvitation() {
    // archivedAt and needsCloudKitUpload are set to values other than those a read gives, so the
    // round trip can show that neither travels. The notes have spaces at both ends to show that
    // text is not trimmed.
    return EventInvitation{.id = "inv-1",
                           .creatorMemberID = CoupleCloud::owner,
                           .inviteeMemberID = CoupleCloud::partner,
                           .title =
                               std::string("Dinner \"at 8\" <i>") + std::string(1, '\0') + " \xE6\x99\x9A",
                           .startDate = Date{1000},
                           .endDate = Date{4600},
                           .isAllDay = true,
                           .location = "Home",
                           .notes = "  keep it quiet  ",
                           .statusRawValue = "accepted",
                           .createdAt = Date{10},
                           .updatedAt = Date{20},
                           .createdLocalEventID = "local-event-7",
                           .cloudKitRecordName = std::nullopt,
                           .archivedAt = Date{30},
                           .needsCloudKitUpload = true};
}

// Omits the record name, archivedAt and needsCloudKitUpload, in which the fixture differs from
// what a read gives, and the id; the round trip checks these one by one.
auto fieldsOf(const EventInvitation& i) {
    return std::tie(i.creatorMemberID, i.inviteeMemberID, i.title, i.startDate, i.endDate, i.isAllDay,
                    i.location, i.notes, i.statusRawValue, i.createdAt, i.updatedAt, i.createdLocalEventID);
}

cloudkit::Record recordOf(const EventInvitation& invitation, std::optional<cloudkit::Record> existing = {}) {
    return makeEventInvitationRecord(invitation, CoupleCloud::ownZone(), CoupleCloud::ownRootID(),
                                     std::move(existing));
}

TEST(EventInvitationRecordTest, AnInvitationComesBackFromTheCloudWithItsRecordNameAsId) {
    CoupleCloud couple;
    auto& database = couple.ownerDevice.privateCloudDatabase();
    const EventInvitation invitation = fullInvitation();
    const auto stored = CoupleCloud::saveAndFetch(database, recordOf(invitation));
    EXPECT_EQ(stored.recordID().recordName, "inv-1");
    EXPECT_EQ(stored.recordType(), "EventInvitation");
    EXPECT_EQ(stored.parent(), cloudkit::Reference{CoupleCloud::ownRootID()});

    const auto read = eventInvitationFromRecord(stored);
    EXPECT_EQ(fieldsOf(*read), fieldsOf(invitation));
    EXPECT_EQ(read->id, "inv-1");
    EXPECT_EQ(read->cloudKitRecordName, "inv-1");
    EXPECT_EQ(read->archivedAt, std::nullopt);
    EXPECT_FALSE(read->needsCloudKitUpload);
    EXPECT_FALSE(read->modelState.hasContext());

    // Written back, the read invitation addresses the same record; cleared optionals leave it.
    read->createdLocalEventID = read->location = read->notes = std::nullopt;
    read->setStatus(InvitationStatus::canceled);
    // Passing the stored record makes the writer fill it, so the three cleared fields have to be
    // removed from it. A new record would lack them anyway and prove nothing.
    const auto rewritten = CoupleCloud::saveAndFetch(database, recordOf(*read, stored));
    EXPECT_EQ(rewritten.recordID(), stored.recordID());
    for (const char* key : {"createdLocalEventID", "location", "notes"})
        EXPECT_EQ(rewritten.value(key), nullptr) << key;
    EXPECT_EQ(eventInvitationFromRecord(rewritten)->statusRawValue, "canceled");
}

TEST(EventInvitationRecordTest, RecordIDsFollowTheRecordNameElseTheIdWithoutRepeats) {
    const auto zone = CoupleCloud::ownZone();
    auto named = std::make_shared<EventInvitation>(fullInvitation());
    named->cloudKitRecordName = "history-access-request:looks-like-one";
    const auto unnamed = std::make_shared<EventInvitation>(fullInvitation());
    const std::vector invitations{named, unnamed, named};
    // The list holds named twice and yields two ids, in order of first appearance. The odd record
    // name is taken as it stands, its prefix neither cut off nor used to filter it out; unnamed
    // falls back to its id inv-1.
    EXPECT_EQ(
        eventInvitationRecordIDs(invitations, zone),
        (std::vector<cloudkit::RecordID>{{"history-access-request:looks-like-one", zone}, {"inv-1", zone}}));
    EXPECT_TRUE(eventInvitationRecordIDs({}, zone).empty());
}

TEST(EventInvitationRecordTest, ARecordLackingARequiredFieldIsRefusedWithTheFirstOneMissing) {
    using test_support::nanDate;
    // Where startDate and title are both gone, title is reported, so it is checked before
    // startDate although it was removed after it. Kinds are not converted: the number 4600.0 is
    // refused as an end although Date{4600} is accepted. isAllDay is required here, whereas an
    // event mirror without it reads as false.
    test_support::expectRefusals(
        eventInvitationFromRecord, recordOf(fullInvitation()),
        {
            {"no creator", [](auto& r) { r.remove("creatorMemberID"); }, "creatorMemberID"},
            {"invitee as a date", [](auto& r) { r.set("inviteeMemberID", Date{1}); }, "inviteeMemberID"},
            {"no title and no start", [](auto& r) { r.remove("startDate"), r.remove("title"); }, "title"},
            {"NaN start", [](auto& r) { r.set("startDate", nanDate); }, "startDate"},
            {"end as a number", [](auto& r) { r.set("endDate", 4600.0); }, "endDate"},
            {"no all-day flag", [](auto& r) { r.remove("isAllDay"); }, "isAllDay"},
            {"all-day as a text", [](auto& r) { r.set("isAllDay", std::string("1")); }, "isAllDay"},
            {"no status", [](auto& r) { r.remove("statusRawValue"); }, "statusRawValue"},
            {"NaN creation", [](auto& r) { r.set("createdAt", nanDate); }, "createdAt"},
            {"infinite update", [](auto& r) { r.set("updatedAt", test_support::infiniteDate); }, "updatedAt"},
        });
}

TEST(EventInvitationRecordTest, OptionalTextsOfAnotherKindReadAbsent) {
    auto record = recordOf(fullInvitation());
    record.set("location", 1.0);
    record.set("createdLocalEventID", Date{1});
    // Zero is a present number, so the required flag is satisfied and reads as false, unlike a
    // missing one, which is refused.
    record.set("isAllDay", 0.0);
    const auto read = eventInvitationFromRecord(record);
    EXPECT_EQ(read->location, std::nullopt);
    EXPECT_EQ(read->createdLocalEventID, std::nullopt);
    EXPECT_EQ(read->notes, "  keep it quiet  ");
    EXPECT_FALSE(read->isAllDay);
}

TEST(EventInvitationRecordTest, ACreatorFieldNamingSomeoneElseThanTheRecordsCreatorReadsAsTheCreator) {
    CoupleCloud couple;
    auto log = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(log);
    // The fixture names the owner as creator; once saved from the partner's device, that claim is
    // false.
    EventInvitation forged = fullInvitation();
    forged.id = "forged";
    // The partner addresses the owner's zone and root through its own view of them; the owner then
    // fetches the same record by name in its own zone.
    const auto written = makeEventInvitationRecord(forged, CoupleCloud::partnerViewOfZone(),
                                                   CoupleCloud::partnerViewOfRootID(), std::nullopt);
    CoupleCloud::saveAndFetch(couple.partnerDevice.sharedCloudDatabase(), written);
    const auto stored =
        CoupleCloud::fetch(couple.ownerDevice.privateCloudDatabase(), {"forged", CoupleCloud::ownZone()});

    EXPECT_EQ(eventInvitationFromRecord(stored)->creatorMemberID, CoupleCloud::partner);
    EXPECT_EQ(
        log->messages("CloudKitSharing"),
        std::vector<std::string>{"eventInvitationFromRecord took the record's creator for creatorMemberID "
                                 "record=forged creator=_partner"});

    // The creator's own record, its field padded, reads as written and logs nothing.
    log->clear();
    EventInvitation own = fullInvitation();
    // The comparison ignores white space around the id, so the padded _owner still matches the
    // creator, yet the value returned keeps its padding.
    own.creatorMemberID = " _owner\n";
    const auto ownStored =
        CoupleCloud::saveAndFetch(couple.ownerDevice.privateCloudDatabase(), recordOf(own));
    EXPECT_EQ(eventInvitationFromRecord(ownStored)->creatorMemberID, " _owner\n");
    EXPECT_TRUE(log->messages("CloudKitSharing").empty());
}

} // namespace
} // namespace tandri
