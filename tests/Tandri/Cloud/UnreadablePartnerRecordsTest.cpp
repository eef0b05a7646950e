/*
 * Removes a required field from stored records and checks how the service's reads react, which
 * depends on whose zone holds the record. In Bob's shared zone the broken record is skipped with a
 * log line and the sound one beside it is still returned. In Alice's own zone the same kind of
 * damage makes the read throw. A table runs the first rule over five record types, and the second
 * is checked with a mirror and a comment.
 */
#include "Tandri/Cloud/CalendarAccessRequestRecord.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/EventInvitationRecord.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Cloud/MemberProfileRecord.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SampleMirrors.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using platform::Date;

class UnreadablePartnerRecordsTest : public CloudServiceFixture {
protected:
    UnreadablePartnerRecordsTest() {
        service->ensureZone(); // the reads that combine zones read the own one too
        bob.shareWith(*container);
    }

    // The zone as Bob's device names it, used for writing. The reads are given bob.sharedZone(),
    // which is the same zone as Alice's shared database names it.
    static cloudkit::ZoneID bobsZone() { return SharingPartner::zone(); }
    static cloudkit::RecordID bobsRoot() { return ShareRootRecord::recordID(bobsZone()); }

    SharingPartner bob{cloud, "_bob"};
};

// One record Bob's device wrote badly beside a sound one of each type: Alice
// reads the sound one, and one line names the other.
TEST_F(UnreadablePartnerRecordsTest, ABrokenRecordIsLeftOutWithALineAndTheRestIsRead) {
    // The operation is both the prefix of the expected log line and the start of the record names.
    // The record function builds a sound record, from which the loop removes spoiledKey to get the
    // broken one. The fetches return different types, so readCount reduces each result to a number
    // that a single loop can check.
    struct Case {
        const char* operation;
        std::function<cloudkit::Record(const std::string& name)> record;
        const char* spoiledKey;
        std::function<std::size_t(CloudKitCoupleSpaceService&, const cloudkit::ZoneID&)> readCount;
    };
    const Case cases[] = {
        {"fetchSharedEventMirrors",
         [](const std::string& name) {
             return makeEventMirrorRecord(*mirror(name), bobsZone(), bobsRoot(), std::nullopt);
         },
         "title",
         [](auto& service, const auto& zone) {
             return service.fetchSharedEventMirrors({zone}).mirrors.size();
         }},
        {"fetchEventComments",
         [](const std::string& name) {
             return makeEventCommentRecord(EventComment{.id = name,
                                                        .eventMirrorID = "key",
                                                        .authorMemberID = "_bob",
                                                        .body = "Nice",
                                                        .createdAt = Date{100}},
                                           bobsZone(), bobsRoot(), std::nullopt);
         },
         "body",
         [](auto& service, const auto& zone) {
             // The result has an entry per zone with the own one first, so the last entry is
             // Bob's.
             return service.fetchEventComments({zone}).back().second.size();
         }},
        {"fetchEventInvitations",
         [](const std::string& name) {
             return makeEventInvitationRecord(EventInvitation{.id = name,
                                                              .creatorMemberID = "_bob",
                                                              .inviteeMemberID = "_alice",
                                                              .title = "Dinner",
                                                              .startDate = Date{1000},
                                                              .endDate = Date{4600},
                                                              .statusRawValue = "pending",
                                                              .createdAt = Date{10},
                                                              .updatedAt = Date{20}},
                                              bobsZone(), bobsRoot(), std::nullopt);
         },
         "creatorMemberID",
         [](auto& service, const auto& zone) { return service.fetchEventInvitations({zone}).size(); }},
        {"fetchCalendarAccessRequests",
         [](const std::string& name) {
             // The range asked for is one day, 86400 seconds, and starts at a negative date, which
             // the reader has to accept.
             return makeCalendarAccessRequestRecord(CalendarAccessRequest{.id = name,
                                                                          .requesterMemberID = "_alice",
                                                                          .ownerMemberID = "_bob",
                                                                          .requestedStartDate = Date{-86400},
                                                                          .requestedEndDate = Date{0},
                                                                          .statusRawValue = "pending",
                                                                          .createdAt = Date{10},
                                                                          .updatedAt = Date{20}},
                                                    bobsZone(), bobsRoot(), std::nullopt);
         },
         "statusRawValue",
         [](auto& service, const auto& zone) { return service.fetchCalendarAccessRequests({zone}).size(); }},
        {"fetchMemberProfiles",
         [](const std::string& name) {
             // This record is put together by hand: type and parent first, then the profile's
             // fields. Using the given name lets the sound and the broken profile of the same
             // member lie side by side in the zone.
             cloudkit::Record record(memberProfileRecordType, {name, bobsZone()});
             record.setParent(cloudkit::Reference{bobsRoot()});
             applyCloudKitMemberProfileToRecord(
                 CloudKitMemberProfile{.ownerMemberID = "_bob", .displayName = "Bob", .updatedAt = Date{500}},
                 record);
             return record;
         },
         "ownerMemberID",
         [](auto& service, const auto& zone) { return service.fetchMemberProfiles({zone}).size(); }},
    };
    for (const Case& c : cases) {
        // Record names are unique across types in a zone.
        auto broken = c.record(std::string(c.operation) + "-broken");
        // The record is complete until this point, so the removed key is the one thing its reader
        // can object to, and the error must name it.
        broken.remove(c.spoiledKey);
        // Records of earlier cases stay in Bob's zone. By the fifth case it holds ten of them, and
        // a count of 1 then also shows that a fetch passes over other types, broken ones included.
        bob.save({c.record(std::string(c.operation) + "-sound"), broken});
        EXPECT_EQ(c.readCount(*service, bob.sharedZone()), 1u) << c.operation;
        // The read above has to come first, since it writes this line. The record name is taken
        // from the record because the make functions may extend it: a history request's name
        // begins with "history-access-request:".
        EXPECT_EQ(logLinesStartingWith(std::string(c.operation) + " skipped unreadable record=" +
                                       broken.recordID().recordName + " error=" +
                                       CloudKitRecordMappingError::missingField(c.spoiledKey).what())
                      .size(),
                  1u)
            << c.operation;
    }
}

// The user's own zone is read strictly: a failed read there must not pass for a short one.
TEST_F(UnreadablePartnerRecordsTest, ABrokenRecordOfTheOwnZoneStillFailsTheRead) {
    service->ensureShareRoot("_alice");
    // Here the zone and root are Alice's own, and saveDirectly stores the record without going
    // through the service's save methods.
    auto broken = makeEventMirrorRecord(*mirror("broken"), service->zoneID(),
                                        ShareRootRecord::recordID(service->zoneID()), std::nullopt);
    broken.remove("mirrorKey");
    saveDirectly({broken});
    // The broken mirror is the only one in the zone. The read must throw, because an empty list
    // would look like a zone without events.
    EXPECT_THROW(service->fetchOwnEventMirrors("_alice"), CloudKitRecordMappingError);
    EXPECT_TRUE(logLinesStartingWith("fetchOwnEventMirrors fetched records=").empty())
        << "a read that failed logs no count";

    auto brokenComment = makeEventCommentRecord(
        EventComment{.id = "c", .eventMirrorID = "key", .authorMemberID = "_alice", .createdAt = Date{1}},
        service->zoneID(), ShareRootRecord::recordID(service->zoneID()), std::nullopt);
    brokenComment.remove("body");
    saveDirectly({brokenComment});
    // With no partner zones passed, the own zone is still read, so the error can only come from
    // there. The same fetch skips a comment without a body when it lies in Bob's zone.
    EXPECT_THROW(service->fetchEventComments({}), CloudKitRecordMappingError);
}

} // namespace
} // namespace tandri::cloudtest
