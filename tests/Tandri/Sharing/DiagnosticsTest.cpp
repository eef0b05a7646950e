/*
 * Runs the sharing diagnostics against a simulated cloud and compares their text reports and log
 * lines exactly. Each diagnostic makes several cloud calls, and the tests queue faults per
 * operation to make a chosen step fail. The common rule is that a failure becomes part of the
 * report instead of an exception. Faults are used up in the order they were queued, so each must
 * be injected before the run it is meant for, and calls that should succeed first have to be let
 * through.
 */
#include "Platform/CloudKit/ShareURLMasking.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Sharing/CloudKitAccountDiagnostic.h"
#include "Tandri/Sharing/CloudKitSharedReadDiagnostic.h"
#include "Tandri/Sharing/DiagnosticText.h"
#include "Tandri/Sharing/RootRecordDiagnostic.h"
#include "Tandri/Sharing/ShareMetadataDiagnostic.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "Tandri/Sharing/WriteProbe.h"
#include "tests/Tandri/Cloud/CoupleCloud.h"
#include "tests/Tandri/Cloud/SharingPartners.h"
#include "tests/Tandri/Sharing/DiagnosticsFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using test_support::CoupleCloud;
using test_support::DiagnosticsFixture;

class DiagnosticsTest : public DiagnosticsFixture {
protected:
    using DiagnosticsFixture::failNext;
    // Declaring this overload hides the one in the base class, which the using-declaration brings
    // back for tests that pass a ready-made error.
    void failNext(CloudOperation operation, CloudErrorCode code, std::string localized = {}) {
        DiagnosticsFixture::failNext(operation, cloudError(code, std::move(localized)));
    }
};

// The last two values lie outside the named statuses. They must give their number in the text, so
// that a status added by a later system still tells something in a report.
TEST(AccountStatusNameTest, NamesEachStatusAndWritesAnyOtherValue) {
    const std::vector<std::pair<int, std::string>> cases{
        {0, "couldNotDetermine"},      {1, "available"},  {2, "restricted"},  {3, "noAccount"},
        {4, "temporarilyUnavailable"}, {7, "unknown(7)"}, {-1, "unknown(-1)"}};
    for (const auto& [raw, name] : cases)
        EXPECT_EQ(accountStatusName(raw), name) << raw;
}

TEST_F(DiagnosticsTest, AccountDiagnosticOfASignedInUserLooksAtTheUserAndThePrivateDatabase) {
    // Run before the zone exists: the database can be read, and the missing zone is a finding and
    // not an error.
    EXPECT_EQ(accountDiagnostic(*service).privateDatabaseStatus, "readable; CoupleSpace zone missing");
    service->ensureZone();
    const auto diagnostic = accountDiagnostic(*service);
    EXPECT_EQ(diagnostic.text(), "Expected:\n"
                                 "Container: iCloud.app.tandri.Tandri\n"
                                 "Environment: Production\n"
                                 "Zone: CoupleSpace\n"
                                 "\n"
                                 "Runtime:\n"
                                 "Container: iCloud.app.tandri.Tandri\n"
                                 "Account: available\n"
                                 "User Record: _alice\n"
                                 "Private Database: readable; CoupleSpace zone exists");
    // The log line says only whether a user record was found, while the report for the user names
    // it.
    EXPECT_EQ(logLines().back(), "accountDiagnostic expectedContainer=iCloud.app.tandri.Tandri "
                                 "runtimeContainer=iCloud.app.tandri.Tandri status=available "
                                 "userRecordPresent=true privateDatabase=readable; CoupleSpace zone exists "
                                 "error=none");
}

// With no account, the later steps are not tried: the database reads "not checked", the report
// leaves out the user record line, and none of this counts as an error.
TEST_F(DiagnosticsTest, AccountDiagnosticOfASignedOutDeviceChecksNothingFurther) {
    const auto diagnostic = accountDiagnostic(serviceFor(std::nullopt));
    EXPECT_EQ(diagnostic.accountStatus, "noAccount");
    EXPECT_FALSE(diagnostic.userRecordName);
    EXPECT_EQ(diagnostic.privateDatabaseStatus, "not checked");
    EXPECT_FALSE(diagnostic.errorDescription);
    EXPECT_TRUE(diagnostic.text().ends_with("Account: noAccount\nPrivate Database: not checked"));
    EXPECT_TRUE(logLines().back().ends_with(" status=noAccount userRecordPresent=false "
                                            "privateDatabase=not checked error=none"));
}

// Makes the account status, the user record and the zone list fail in a single run. The database
// field still carries its own error, so the diagnostic goes on after the earlier failures.
TEST_F(DiagnosticsTest, AccountDiagnosticTurnsEachFailureIntoAField) {
    // Replaces Alice's account entry with one whose status query fails. The later call without
    // that field takes the error away again.
    cloud.putUser({.userRecordName = "_alice",
                   .accountStatusError = cloudError(CloudErrorCode::networkFailure, "Status unsure.")});
    failNext(CloudOperation::fetchUserRecordID, CloudErrorCode::networkUnavailable, "Offline.");
    failNext(CloudOperation::fetchAllRecordZones, CloudErrorCode::serviceUnavailable, "Busy.");
    const auto diagnostic = accountDiagnostic(*service);
    EXPECT_FALSE(diagnostic.userRecordName);
    EXPECT_EQ(diagnostic.privateDatabaseStatus,
              "error; " +
                  diagnosticTextForCloudKitError(cloudError(CloudErrorCode::serviceUnavailable, "Busy.")));
    // Two steps have an error for this field, and the earlier one is kept: "Status unsure." and
    // not "Offline.".
    EXPECT_EQ(diagnostic.errorDescription, "Status unsure.") << "the status error comes first";
    EXPECT_TRUE(diagnostic.text().ends_with("\nError: Status unsure."));

    cloud.putUser({.userRecordName = "_alice"});
    failNext(CloudOperation::fetchUserRecordID, CloudErrorCode::networkUnavailable, "Offline.");
    EXPECT_EQ(accountDiagnostic(*service).errorDescription, "Offline.");

    // A failed zone list is reported only in the database field. The general error stays empty,
    // and so the log line ends in error=none although the database part holds code 6.
    failNext(CloudOperation::fetchAllRecordZones, CloudErrorCode::serviceUnavailable, "Busy.");
    const auto zonesFailed = accountDiagnostic(*service);
    EXPECT_EQ(zonesFailed.userRecordName, "_alice");
    EXPECT_TRUE(zonesFailed.privateDatabaseStatus.starts_with("error; domain=CKErrorDomain | code=6"));
    EXPECT_TRUE(logLines().back().ends_with(" error=none"));
}

// A user who has accepted no share gets zeros and not an error. Report and log share the same
// entries, joined by line breaks in one and by " | " in the other.
TEST_F(DiagnosticsTest, SharedReadDiagnosticWithoutAcceptedZonesCountsNothing) {
    const auto diagnostic = sharedReadDiagnostic(*service);
    EXPECT_EQ(diagnostic.text(), "Shared Zones: 0\nEventMirror: 0\nEventComment: 0\nEventInvitation: 0\n"
                                 "CalendarAccessRequest: 0");
    EXPECT_EQ(logLines().back(), "sharedReadDiagnostic Shared Zones: 0 | EventMirror: 0 | EventComment: 0 | "
                                 "EventInvitation: 0 | CalendarAccessRequest: 0");
}

// Two partners who share their zones with Alice, so the counts have to be summed over zones and a
// failure can strike the second zone after the first was read.
class SharedReadDiagnosticTest : public DiagnosticsTest {
protected:
    // The partners are declared further down but are already constructed when this body runs.
    // Bob's eight records cover the three record types, and his invitations include names starting
    // with "history-access-request:".
    SharedReadDiagnosticTest() {
        bob.save({bob.record("EventMirror", "mirror-1"), bob.record("EventMirror", "mirror-2"),
                  bob.record("EventComment", "comment-1"), bob.record("EventInvitation", "invitation-1"),
                  bob.record("EventInvitation", "invitation-2"),
                  bob.record("EventInvitation", "history-access-request:1"),
                  bob.record("EventInvitation", "history-access-request:2"),
                  bob.record("EventInvitation", "history-access-request:3")});
        carol.save({carol.record("EventMirror", "mirror-3")});
        bob.shareWith(*container);
        carol.shareWith(*container);
    }

    SharingPartner bob{cloud, "_bob"};
    SharingPartner carol{cloud, "_carol"};
};

// Bob's 2 mirrors and Carol's 1 make 3. The five EventInvitation records are told apart by their
// names alone: 3 have the history prefix and count as access requests, which leaves 2 invitations.
TEST_F(SharedReadDiagnosticTest, CountsHistoryRequestsApartFromInvitations) {
    const auto diagnostic = sharedReadDiagnostic(*service);
    EXPECT_EQ(diagnostic.sharedZoneCount, 2);
    EXPECT_EQ(diagnostic.eventMirrorCount, 3);
    EXPECT_EQ(diagnostic.commentCount, 1);
    EXPECT_EQ(diagnostic.invitationCount, 2);
    EXPECT_EQ(diagnostic.accessRequestCount, 3);
    EXPECT_FALSE(diagnostic.errorDescription);
}

// Partial counts would look like a true but smaller result. After an error in the second zone even
// the first zone's numbers and the zone count go back to 0.
TEST_F(SharedReadDiagnosticTest, AZoneThatFailsToReadDiscardsEveryCount) {
    letThrough(CloudOperation::fetchZoneChanges, 3); // the first zone's three types
    failNext(CloudOperation::fetchZoneChanges, CloudErrorCode::networkFailure, "Lost.");
    const auto diagnostic = sharedReadDiagnostic(*service);
    const std::string errorText =
        diagnosticTextForCloudKitError(cloudError(CloudErrorCode::networkFailure, "Lost."));
    EXPECT_EQ(diagnostic.text(), "Shared Zones: 0\nEventMirror: 0\nEventComment: 0\nEventInvitation: 0\n"
                                 "CalendarAccessRequest: 0\nError: " +
                                     errorText);
    EXPECT_EQ(logLines().back(), "sharedReadDiagnostic failed error=" + errorText);

    // A failure one step earlier, when the zones are listed, ends in the same error text.
    failNext(CloudOperation::fetchAllRecordZones, CloudErrorCode::networkFailure, "Lost.");
    EXPECT_EQ(sharedReadDiagnostic(*service).errorDescription, errorText);
}

TEST_F(DiagnosticsTest, RootRecordDiagnosticDescribesTheRootOrWhyThereIsNone) {
    // Asking before the zone exists gives CloudKit's code 26, zone not found. Once the zone is
    // there but empty, the answer is the plain word "missing".
    EXPECT_TRUE(rootRecordDiagnostic(*service).starts_with("error; domain=CKErrorDomain | code=26"))
        << "without the zone";
    service->ensureZone();
    EXPECT_EQ(rootRecordDiagnostic(*service), "missing");

    service->ensureShareRoot("_alice");
    const auto root = service->fetchRecord(ShareRootRecord::recordID(service->zoneID()));
    // The root was saved at the current time of the test clock, so created and modified are the
    // same until the next save.
    const std::string created = diagnosticDateText(clock->now());
    EXPECT_EQ(created, "2025-09-19T18:40:00Z");
    EXPECT_EQ(rootRecordDiagnostic(*service),
              "exists share=none created=" + created + " modified=" + created +
                  " changeTag=" + *root.systemFields().recordChangeTag + " keys=createdAt,ownerMemberID");

    // 90.5 seconds after 18:40:00 is 18:41:30.5, and the report drops the fraction: 18:41:30Z.
    clock->advance(90.5);
    // Saving the share together with the root writes the root again. Its modification time and
    // change tag move on, while the creation time stays.
    auto share = cloudkit::Record::makeShare(root);
    saveDirectly({root, share});
    // Fetched again because the earlier copy still holds the change tag from before this save.
    const auto shared = service->fetchRecord(root.recordID());
    EXPECT_EQ(rootRecordDiagnostic(*service),
              "exists share=" + share.recordID().recordName + " created=" + created +
                  " modified=2025-09-19T18:41:30Z changeTag=" + *shared.systemFields().recordChangeTag +
                  " keys=createdAt,ownerMemberID");

    failNext(CloudOperation::fetchRecords, CloudErrorCode::networkFailure, "Lost.");
    EXPECT_EQ(rootRecordDiagnostic(*service), "error; " + diagnosticTextForCloudKitError(cloudError(
                                                              CloudErrorCode::networkFailure, "Lost.")));
}

// Covers the three ways the lookup can end: metadata found, an error from the cloud, and a call
// that returns neither.
TEST_F(DiagnosticsTest, ShareMetadataDiagnosticDescribesWhatTheLinkTellsThisUser) {
    SharingPartner bob{cloud, "_bob"};
    EXPECT_EQ(
        shareMetadataDiagnostic(*service, bob.url),
        "containerIdentifierEmpty=false ownerNameEmpty=false participantStatus=1 participantRole=4 "
        "participantPermission=3 rootRecordID=true sharePublicPermission=3 shareAllowsAccessRequests=false "
        "shareParticipants=1 ownerUserRecordID=true");
    // Only the start is compared, since the line goes on with a measured duration.
    EXPECT_TRUE(logLines().back().starts_with("fetchShareMetadata finished found=true elapsed="));

    const auto unknown = shareMetadataDiagnostic(*service, "https://www.icloud.com/share/0NoSuchShareToken");
    EXPECT_TRUE(unknown.starts_with("failed domain=CKErrorDomain | code=11 | ")) << unknown;

    // With no metadata and no error to report, the diagnostic gives the text of an internal error,
    // so the line still begins with "failed" and names a code.
    faults().inject({CloudOperation::fetchShareMetadata, FaultKind::noResult});
    EXPECT_EQ(shareMetadataDiagnostic(*service, bob.url),
              "failed " +
                  diagnosticTextForCloudKitError(cloudkit::CloudError(CloudErrorCode::internalError)));
}

TEST_F(DiagnosticsTest, ShareMetadataDiagnosticOfAnUninvitedUserShowsTheStub) {
    SharingPartner bob{cloud, "_bob"};
    // The share is reached from Bob's own device: his root record refers to it, and the record
    // behind that reference carries the public permission.
    const auto root =
        CoupleCloud::fetch(bob.device.privateCloudDatabase(), {"couple-space-root", bob.zone()});
    auto link = CoupleCloud::fetch(bob.device.privateCloudDatabase(), root.shareReference()->recordID);
    link.share().setPublicPermission(cloudkit::ShareParticipantPermission::none);
    CoupleCloud::saveAndFetch(bob.device.privateCloudDatabase(), link);
    // The lookup succeeds, so the line does not start with "failed". What shows that Alice was not
    // invited is the empty container and owner, the missing root record and the participant count
    // of 0.
    EXPECT_EQ(
        shareMetadataDiagnostic(*service, bob.url),
        "containerIdentifierEmpty=true ownerNameEmpty=true participantStatus=0 participantRole=0 "
        "participantPermission=0 rootRecordID=false sharePublicPermission=1 shareAllowsAccessRequests=false "
        "shareParticipants=0 ownerUserRecordID=false");
}

// Whoever holds the token can open a link share, so reports and logs may show only the masked form
// of the URL.
TEST_F(DiagnosticsTest, ShareMetadataDiagnosticNeverShowsAWholeShareToken) {
    SharingPartner bob{cloud, "_bob"};
    // The URL appears twice in this error, as the key of the failed item and inside its message,
    // so masking just one of the two would not pass.
    failNext(CloudOperation::fetchShareMetadata,
             cloudkit::CloudError::partialFailure(
                 {{bob.url, cloudError(CloudErrorCode::unknownItem, "No share at " + bob.url)}}));
    const auto line = shareMetadataDiagnostic(*service, bob.url);
    // The token is what follows the last slash of the URL.
    const std::string token = bob.url.substr(bob.url.rfind('/') + 1);
    EXPECT_TRUE(line.starts_with("failed domain=CKErrorDomain | code=2 | ")) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_NE(line.find(cloudkit::ShareURL::masked(bob.url)), std::string::npos) << line;
    // The log is searched as a whole, because a line written during the fetch could leak the token
    // as well as the final one.
    for (const auto& logged : logLines())
        EXPECT_EQ(logged.find(token), std::string::npos) << logged;
}

class WriteProbeTest : public DiagnosticsTest {
protected:
    std::vector<std::string> probeLines() const { return logLinesStartingWith("writeProbe"); }
    // The record a "save begin" line names, in the zone of its label.
    cloudkit::RecordID probedRecord(const std::string& line) const {
        // Skips the 7 characters of "record=" and takes the rest of the line. This works only
        // while the record name comes last, as it does in a "save begin" line.
        const auto name = line.substr(line.find("record=") + 7);
        return {name,
                line.find("label=defaultZone") != std::string::npos ? cloudkit::ZoneID{} : service->zoneID()};
    }
    bool stored(const cloudkit::RecordID& recordID) {
        return service->fetchRecordForUpsertIfPresent(recordID).has_value();
    }
};

// Six lines: one at the start, a begin and a succeeded line for each of the two zones, and one at
// the end. Deletes leave no line, so the test looks the records up to see that they are gone.
TEST_F(WriteProbeTest, SavesAndDeletesOneRecordInEachZone) {
    writeProbe(*service);
    const auto lines = probeLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "writeProbe begin");
    EXPECT_TRUE(lines[1].starts_with("writeProbe save begin label=defaultZone record=kovalt-probe-"));
    // The success line must repeat the label and record name of its begin line, so the two can be
    // matched in a log.
    EXPECT_EQ(lines[2],
              "writeProbe save succeeded" + lines[1].substr(std::string("writeProbe save begin").size()));
    EXPECT_TRUE(lines[3].starts_with("writeProbe save begin label=CoupleSpace record=kovalt-probe-"));
    EXPECT_EQ(lines.back(), "writeProbe finished");
    EXPECT_FALSE(stored(probedRecord(lines[1])));
    EXPECT_FALSE(stored(probedRecord(lines[3])));
}

TEST_F(WriteProbeTest, ARecordWhoseDeleteFailsStaysAsWritten) {
    // The probe's first record change is the save in the default zone and the second is the delete
    // of that record. One call is let through so that the fault hits the delete.
    letThrough(CloudOperation::modifyRecords, 1);
    failNext(CloudOperation::modifyRecords, CloudErrorCode::networkFailure);
    writeProbe(*service);
    const auto left = service->fetchRecord(probedRecord(probeLines()[1]));
    // The leftover record shows what the probe writes: the type of a real root record, with
    // "write-probe" as its owner so that it can be recognised.
    EXPECT_EQ(left.recordType(), "CoupleSpace");
    EXPECT_EQ(left.text("ownerMemberID"), "write-probe");
    EXPECT_EQ(left.date("createdAt"), clock->now());
    EXPECT_EQ(logLinesStartingWith("writeProbe save failed").size(), 0u) << "a failed delete is not logged";
}

// Two separate faults in one run: the save in the default zone fails, and so does making the
// custom zone. Neither stops the probe from reaching its last line.
TEST_F(WriteProbeTest, AFailedSaveOrZoneIsLoggedAndTheProbeGoesOn) {
    failNext(CloudOperation::modifyRecords, CloudErrorCode::quotaExceeded, "Full.");
    failNext(CloudOperation::modifyRecordZones, CloudErrorCode::networkFailure, "Lost.");
    writeProbe(*service);
    const auto lines = probeLines();
    // One line fewer than in a full run: the custom zone has a single skipped line in place of its
    // begin and result lines, as no save is tried without the zone.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(
        lines[2],
        "writeProbe save failed" + lines[1].substr(std::string("writeProbe save begin").size()) +
            " error=" + diagnosticTextForCloudKitError(cloudError(CloudErrorCode::quotaExceeded, "Full.")));
    EXPECT_EQ(lines[3],
              "writeProbe customZone skipped error=" +
                  diagnosticTextForCloudKitError(cloudError(CloudErrorCode::networkFailure, "Lost.")));
    EXPECT_EQ(lines[4], "writeProbe finished");
}

} // namespace
} // namespace tandri::cloudtest
