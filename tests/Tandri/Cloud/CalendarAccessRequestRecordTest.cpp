/*
 * Checks how a CalendarAccessRequest becomes a cloud record and is read back, mostly through
 * CoupleCloud, where a partner and an owner reach one zone from their own devices. partnerWrites
 * goes through the shared database and ownerWrites through the private one, so the stored record
 * carries the stamp of whoever wrote it. Reading then weighs those stamps against the fields. The
 * naming and refusal tests need no stamps and build their records without saving them.
 */
#include "Tandri/Cloud/CalendarAccessRequestRecord.h"

#include "CoupleCloud.h"
#include "Platform/Foundation/Logger.h"
#include "RecordRefusals.h"
#include "Tandri/Cloud/EventInvitationRecord.h"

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

// As the requester (the partner) writes it into the owner's zone.
CalendarAccessRequest partnersRequest() {
    // The range is the one day (86400 seconds) that ends at date 0. The four dates all differ, so
    // two swapped fields would show up in a comparison. The source is set although it is not
    // expected to survive the trip.
    return CalendarAccessRequest{.id = "req-1",
                                 .requesterMemberID = CoupleCloud::partner,
                                 .ownerMemberID = CoupleCloud::owner,
                                 .requestedStartDate = Date{-86400},
                                 .requestedEndDate = Date{0},
                                 .statusRawValue = "pending",
                                 .createdAt = Date{10},
                                 .updatedAt = Date{20},
                                 .cloudKitRecordName = std::nullopt,
                                 .sourceRawValue = "localOutgoing"};
}

// The tuple holds references, so the request must outlive it. The id, the record name and the
// source are left out because the tests check them apart: the last two change on the way through
// the cloud.
auto fieldsOf(const CalendarAccessRequest& r) {
    return std::tie(r.requesterMemberID, r.ownerMemberID, r.requestedStartDate, r.requestedEndDate,
                    r.statusRawValue, r.createdAt, r.updatedAt);
}

cloudkit::Record partnerWrites(CoupleCloud& couple, const CalendarAccessRequest& request,
                               std::optional<cloudkit::Record> existing = {}) {
    // The zone and the root are named as the partner sees them, since the shared database is asked
    // here. Passing a record as `existing` writes over it instead of starting a new one.
    return CoupleCloud::saveAndFetch(
        couple.partnerDevice.sharedCloudDatabase(),
        makeCalendarAccessRequestRecord(request, CoupleCloud::partnerViewOfZone(),
                                        CoupleCloud::partnerViewOfRootID(), std::move(existing)));
}

cloudkit::Record ownerWrites(CoupleCloud& couple, const CalendarAccessRequest& request,
                             std::optional<cloudkit::Record> existing = {}) {
    // The same zone under the owner's own names, through the private database. A save from here
    // makes the owner the record's last modifier, which decides whether an answer counts.
    return CoupleCloud::saveAndFetch(couple.ownerDevice.privateCloudDatabase(),
                                     makeCalendarAccessRequestRecord(request, CoupleCloud::ownZone(),
                                                                     CoupleCloud::ownRootID(),
                                                                     std::move(existing)));
}

TEST(CalendarAccessRequestRecordTest, ARequestTravelsAsAnInvitationRecordUnderItsPrefixedName) {
    CoupleCloud couple;
    const CalendarAccessRequest request = partnersRequest();
    partnerWrites(couple, request);
    // Fetched from the other side than it was written, so this also shows that both views lead to
    // one record. The name is the prefix followed by the id "req-1".
    const auto stored = CoupleCloud::fetch(couple.ownerDevice.privateCloudDatabase(),
                                           {"history-access-request:req-1", CoupleCloud::ownZone()});
    // Requests share their record type with event invitations, so the type alone cannot tell them
    // apart; the name prefix does.
    EXPECT_EQ(stored.recordType(), eventInvitationRecordType);
    EXPECT_EQ(stored.text("title"), "Kovalt History Access Request");
    EXPECT_EQ(stored.number("isAllDay"), 1.0);
    // A null pointer means that the field was never set, which differs from a field holding an
    // empty text.
    for (const char* key : {"location", "notes", "createdLocalEventID"})
        EXPECT_EQ(stored.value(key), nullptr) << key;

    const auto read = calendarAccessRequestFromRecord(stored);
    EXPECT_EQ(fieldsOf(*read), fieldsOf(request));
    EXPECT_EQ(read->id, "req-1");
    EXPECT_EQ(read->cloudKitRecordName, "history-access-request:req-1");
    // Written as "localOutgoing" but absent after reading: the source does not travel with the
    // record.
    EXPECT_EQ(read->sourceRawValue, std::nullopt);
    EXPECT_FALSE(read->modelState.hasContext());

    // The owner's answer goes to the same record and reads as given.
    read->setStatus(CalendarAccessRequestStatus::approved);
    // The request read back already carries its prefixed record name, and `stored` is handed over
    // as the record to update, so the answer lands on the same record ID.
    const auto answered = ownerWrites(couple, *read, stored);
    EXPECT_EQ(answered.recordID(), stored.recordID());
    EXPECT_EQ(calendarAccessRequestFromRecord(answered)->statusRawValue, "approved");
}

TEST(CalendarAccessRequestRecordTest, TheRecordNameGetsThePrefixOnceAndReadingDropsIt) {
    // A record name wins over the id: id "a" with record name "b" gives
    // "history-access-request:b". The prefix is added where it is missing, and the last row shows
    // that an id which already has it is not prefixed twice.
    const struct {
        std::string id;
        std::optional<std::string> recordName;
        std::string expected;
    } cases[] = {
        {"a", std::nullopt, "history-access-request:a"},
        {"a", "history-access-request:b", "history-access-request:b"},
        {"a", "b", "history-access-request:b"},
        {"history-access-request:a", std::nullopt, "history-access-request:a"},
    };
    for (const auto& c : cases) {
        CalendarAccessRequest request = partnersRequest();
        request.id = c.id;
        request.cloudKitRecordName = c.recordName;
        EXPECT_EQ(calendarAccessRequestRecordName(request), c.expected) << c.id;
    }
    // The bare prefix with nothing after it is enough, and the comparison minds upper and lower
    // case.
    EXPECT_TRUE(isHistoryAccessRequestRecordName("history-access-request:"));
    EXPECT_FALSE(isHistoryAccessRequestRecordName("History-access-request:x"));

    auto record = makeCalendarAccessRequestRecord(partnersRequest(), CoupleCloud::ownZone(), std::nullopt,
                                                  std::nullopt);
    // Without the prefix there is nothing to drop, so the whole name serves as both the id and the
    // record name.
    record.setRecordID({"plain-name", CoupleCloud::ownZone()});
    const auto read = calendarAccessRequestFromRecord(record);
    EXPECT_EQ(read->id, "plain-name");
    EXPECT_EQ(read->cloudKitRecordName, "plain-name");
}

TEST(CalendarAccessRequestRecordTest, RecordIDsAreThePrefixedNamesWithoutRepeats) {
    const auto zone = CoupleCloud::ownZone();
    // `unnamed` gets its name from the id "req-1" and `prefixed` from its record name, yet both
    // come to "history-access-request:req-1". Three requests therefore give two IDs, in the order
    // in which they were first met.
    auto unnamed = std::make_shared<CalendarAccessRequest>(partnersRequest());
    auto prefixed = std::make_shared<CalendarAccessRequest>(partnersRequest());
    prefixed->cloudKitRecordName = "history-access-request:req-1";
    auto other = std::make_shared<CalendarAccessRequest>(partnersRequest());
    other->id = "req-2";
    EXPECT_EQ(calendarAccessRequestRecordIDs({unnamed, prefixed, other}, zone),
              (std::vector<cloudkit::RecordID>{{"history-access-request:req-1", zone},
                                               {"history-access-request:req-2", zone}}));
}

TEST(CalendarAccessRequestRecordTest, ARecordLackingARequiredFieldIsRefusedWithTheFirstOneMissing) {
    using test_support::nanDate;
    auto readable = makeCalendarAccessRequestRecord(partnersRequest(), CoupleCloud::ownZone(), std::nullopt,
                                                    std::nullopt);
    readable.remove("title");
    readable.remove("isAllDay");
    // The base record must be readable as it stands; otherwise the rows below could be refused for
    // a reason that has nothing to do with their own change.
    ASSERT_NO_THROW(calendarAccessRequestFromRecord(readable)) << "title and all-day flag are not read";
    // A row holds a label, the change to the record and the field that the refusal must name. The
    // requester is stored as creatorMemberID and the owner as inviteeMemberID; with both gone the
    // requester is named, so it is checked first. A value of the wrong type or a date that is not
    // finite is refused just like a missing one.
    test_support::expectRefusals(
        calendarAccessRequestFromRecord, readable,
        {
            {"no requester and no owner",
             [](auto& r) { r.remove("inviteeMemberID"), r.remove("creatorMemberID"); }, "creatorMemberID"},
            {"owner as a number", [](auto& r) { r.set("inviteeMemberID", 7.0); }, "inviteeMemberID"},
            {"NaN start", [](auto& r) { r.set("startDate", nanDate); }, "startDate"},
            {"end as a text", [](auto& r) { r.set("endDate", std::string("today")); }, "endDate"},
            {"no status", [](auto& r) { r.remove("statusRawValue"); }, "statusRawValue"},
            {"infinite creation", [](auto& r) { r.set("createdAt", test_support::infiniteDate); },
             "createdAt"},
            {"no update", [](auto& r) { r.remove("updatedAt"); }, "updatedAt"},
        });
}

TEST(CalendarAccessRequestRecordTest, OnlyTheOwnersAnswerCountsAndTheRequesterIsTheRecordsCreator) {
    CoupleCloud couple;
    auto log = std::make_shared<platform::CapturingLogSink>();
    // Attached before the first read, so both warnings checked below are caught.
    platform::LogSinkAttachment attachment(log);
    const cloudkit::RecordID ownID{"history-access-request:req-1", CoupleCloud::ownZone()};

    // The partner claims to be somebody else and approves the request for the owner. The cloud
    // still stamps the record with _partner as creator and modifier.
    CalendarAccessRequest forged = partnersRequest();
    forged.requesterMemberID = "_somebodyElse";
    forged.setStatus(CalendarAccessRequestStatus::approved);
    partnerWrites(couple, forged);
    const auto read =
        calendarAccessRequestFromRecord(CoupleCloud::fetch(couple.ownerDevice.privateCloudDatabase(), ownID));
    // The creator stamp replaces the claimed requester, and "approved" falls back to "pending"
    // because the last modifier is not the owner.
    EXPECT_EQ(read->requesterMemberID, CoupleCloud::partner);
    EXPECT_EQ(read->statusRawValue, "pending");
    EXPECT_EQ(log->messages("CloudKitSharing"),
              (std::vector<std::string>{
                  "calendarAccessRequestFromRecord took the record's creator for creatorMemberID "
                  "record=history-access-request:req-1 creator=_partner",
                  "calendarAccessRequestFromRecord took an answer the owner did not write for pending "
                  "record=history-access-request:req-1 modifier=_partner"}));

    // The owner's refusal stands, also when the owner field carries blanks.
    read->ownerMemberID = " _owner ";
    read->setStatus(CalendarAccessRequestStatus::declined);
    // Saved over the freshly fetched record, so the owner becomes its last modifier. The owner
    // field is trimmed before it is compared with that stamp: " _owner " still matches _owner, and
    // the refusal is kept.
    const auto answered =
        ownerWrites(couple, *read, CoupleCloud::fetch(couple.ownerDevice.privateCloudDatabase(), ownID));
    EXPECT_EQ(calendarAccessRequestFromRecord(answered)->statusRawValue, "declined");

    // A record the cloud has not stamped yet reads as written.
    EXPECT_EQ(calendarAccessRequestFromRecord(
                  makeCalendarAccessRequestRecord(forged, CoupleCloud::ownZone(), std::nullopt, std::nullopt))
                  ->statusRawValue,
              "approved");
}

} // namespace
} // namespace tandri
