/*
 * Checks two services kept up at launch: the subscriptions that bring pushes, and the clearing out
 * of old partner nudges. The subscription tests build the expected subscriptions by hand and
 * compare them with what the private and the shared database hold after the configure calls. The
 * nudge tests move the cloud's clock forward between saves, so that a record's age follows from
 * its creation stamp. Faults placed on single operations show which calls are made, and in what
 * order.
 */
#include "CloudErrorBuilders.h"
#include "CloudServiceFixture.h"
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/App/PartnerNudge.h"
#include "Tandri/App/PartnerNudgeKind.h"
#include "Tandri/Cloud/PartnerNudgeRecord.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudSubscription;
using cloudkit::NotificationInfo;
using cloudkit::QueryPredicate;

// A title for each kind used here. A test passes a smaller map to act as a launch that lacks some
// of them.
const std::map<PartnerNudgeKind, std::string> allTitles{
    {PartnerNudgeKind::invitationReceived, "New invitation"},
    {PartnerNudgeKind::invitationAccepted, "Invitation accepted"},
    {PartnerNudgeKind::invitationDeclined, "Invitation declined"},
};

// The zone is made in advance and the log cleared, so a line found in a test comes from the
// configure calls.
class CloudKitSubscriptionsTest : public CloudServiceFixture {
protected:
    CloudKitSubscriptionsTest() {
        service->ensureZone();
        log->clear();
    }

    // The cloud lists subscriptions in an order of its own.
    static std::vector<CloudSubscription> sortedByID(std::vector<CloudSubscription> subscriptions) {
        // IDs are unique within one database, so sorting by them gives one fixed order and lists
        // can be compared whole.
        std::sort(subscriptions.begin(), subscriptions.end(),
                  [](const auto& a, const auto& b) { return a.subscriptionID < b.subscriptionID; });
        return subscriptions;
    }
    static std::vector<CloudSubscription> saved(cloudkit::Database& database) {
        return sortedByID(database.fetchAllSubscriptions());
    }
    // The three calls in a row, as one launch. The defaults let a second launch differ in its
    // titles alone.
    void configureAll(const std::string& commentTitle = "New comment",
                      const std::map<PartnerNudgeKind, std::string>& nudgeTitles = allTitles) {
        service->configureDatabaseSubscriptions();
        service->configureCommentAlertSubscription("_alice", commentTitle);
        service->configureNudgeSubscriptions(nudgeTitles);
    }

    // "%1$@" stands for the first argument, and CloudKit reads the arguments as names of record
    // fields. The alert thus shows the text of the given field under a fixed title.
    NotificationInfo alert(const std::string& title, const std::string& field) const {
        return {.title = title,
                .alertLocalizationKey = "%1$@",
                .alertLocalizationArgs = {field},
                .soundName = "default"};
    }
    // The predicate leaves out comments by _alice, so a member is not alerted to what she wrote
    // herself.
    CloudSubscription commentAlert(const std::string& title) const {
        return CloudSubscription::query("brellum-comment-alert-subscription", "EventComment",
                                        QueryPredicate::notEquals("authorMemberID", "_alice"),
                                        service->zoneID(), alert(title, "body"));
    }
    // The kind goes into both the ID and the predicate: "invitation-accepted" gives
    // "brellum-nudge-invitation-accepted-subscription" and matches records with exactly that kind.
    // One subscription per kind is what lets each have its own title.
    CloudSubscription nudge(const std::string& kind, const std::string& title) const {
        return CloudSubscription::query("brellum-nudge-" + kind + "-subscription", "PartnerNudge",
                                        QueryPredicate::equals("kind", kind), service->zoneID(),
                                        alert(title, "text"));
    }
    // With content-available alone the push wakes the app without showing anything. It covers a
    // whole database and so takes neither a zone nor a predicate.
    static CloudSubscription silent(const std::string& subscriptionID) {
        return CloudSubscription::database(subscriptionID, {.shouldSendContentAvailable = true});
    }
};

TEST_F(CloudKitSubscriptionsTest, SavesEachSubscriptionOnceAndAgainInPlace) {
    // The comment and nudge subscriptions are bound to the own zone and therefore live in the
    // private database. The shared one holds a single silent subscription.
    const auto privateOnes = sortedByID({
        silent("brellum-database-subscription"),
        commentAlert("New comment"),
        nudge("invitation", "New invitation"),
        nudge("invitation-accepted", "Invitation accepted"),
        nudge("invitation-declined", "Invitation declined"),
    });
    const std::vector<CloudSubscription> sharedOnes{silent("brellum-shared-database-subscription")};

    configureAll();
    EXPECT_EQ(saved(privateDatabase()), privateOnes);
    EXPECT_EQ(saved(container->sharedCloudDatabase()), sharedOnes);

    // The IDs are fixed, so a second launch overwrites the same six subscriptions instead of
    // adding to them.
    configureAll();
    EXPECT_EQ(saved(privateDatabase()), privateOnes);
    EXPECT_EQ(saved(container->sharedCloudDatabase()), sharedOnes);
    EXPECT_TRUE(logLines().empty()) << "their callers report failures";
}

TEST_F(CloudKitSubscriptionsTest, ANewLaunchReplacesTitlesAndKeepsKindsItHasNoTitleFor) {
    configureAll();
    // One nudge title is given this time. Its subscription is replaced, while the other two keep
    // their old titles: a kind without a title is left alone, not removed.
    configureAll("Nouveau commentaire", {{PartnerNudgeKind::invitationAccepted, "Invitation acceptée"}});

    EXPECT_EQ(saved(privateDatabase()), sortedByID({
                                            silent("brellum-database-subscription"),
                                            commentAlert("Nouveau commentaire"),
                                            nudge("invitation", "New invitation"),
                                            nudge("invitation-accepted", "Invitation acceptée"),
                                            nudge("invitation-declined", "Invitation declined"),
                                        }));
}

TEST_F(CloudKitSubscriptionsTest, NudgeSubscriptionsWithoutTitlesStillAskTheCloudOnce) {
    // The fault shows that the cloud is asked at all: had an empty map ended the call early,
    // nothing would be thrown.
    faults().inject({cloudkit::CloudOperation::modifySubscriptions, cloudkit::FaultKind::fail, 1,
                     cloudError(cloudkit::CloudErrorCode::networkFailure)});
    const auto error = thrownBy<cloudkit::CloudError>([&] { service->configureNudgeSubscriptions({}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), cloudkit::CloudErrorCode::networkFailure);
    // The fault is used up, so the same call now passes and leaves no subscription behind.
    service->configureNudgeSubscriptions({});
    EXPECT_TRUE(saved(privateDatabase()).empty());
}

TEST_F(CloudKitSubscriptionsTest, APrivateDatabaseFailureIsThrownBeforeTheSharedDatabaseIsAsked) {
    faults().inject({cloudkit::CloudOperation::modifySubscriptions, cloudkit::FaultKind::fail, 1,
                     cloudError(cloudkit::CloudErrorCode::quotaExceeded, "Over quota")});
    const auto error = thrownBy<cloudkit::CloudError>([&] { service->configureDatabaseSubscriptions(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), cloudkit::CloudErrorCode::quotaExceeded);
    EXPECT_TRUE(saved(privateDatabase()).empty());
    // The single fault was spent on the private database, so a request to the shared one would
    // have succeeded and left a subscription here.
    EXPECT_TRUE(saved(container->sharedCloudDatabase()).empty());
}

TEST_F(CloudKitSubscriptionsTest, ACancelledLaunchSavesNoSubscription) {
    const platform::CancellationToken cancelled;
    // Cancelled before any of the calls starts, so none of them may save first and look at the
    // token later.
    cancelled.cancel();
    const std::function<void()> calls[] = {
        [&] { service->configureDatabaseSubscriptions(cancelled); },
        [&] { service->configureCommentAlertSubscription("_alice", "New comment", cancelled); },
        [&] { service->configureNudgeSubscriptions(allTitles, cancelled); },
    };
    for (const auto& call : calls) {
        const auto error = thrownBy<cloudkit::CloudError>(call);
        ASSERT_TRUE(error);
        // Cancelling reaches the caller as a cloud error with its own code, not as a quiet return.
        EXPECT_EQ(error->code(), cloudkit::CloudErrorCode::operationCancelled);
    }
    EXPECT_TRUE(saved(privateDatabase()).empty());
    EXPECT_TRUE(saved(container->sharedCloudDatabase()).empty());
}

TEST_F(CloudKitSubscriptionsTest, CommentAlertsOnlyForAUserRecordName) {
    // CloudKit's user record names start with an underscore. A placeholder such as "local-user" or
    // a blank ID matches no author in the cloud, so no alert is saved for it and nothing is
    // thrown.
    struct Case {
        const char* memberID;
        bool saved;
    } cases[] = {{"_alice", true}, {"local-user", false}, {"", false}, {" \n", false}};
    for (const auto& c : cases) {
        service->configureCommentAlertSubscription(c.memberID, "New comment");
        EXPECT_EQ(saved(privateDatabase()).size(), c.saved ? 1u : 0u) << "'" << c.memberID << "'";
        // Removed again so that the following rows start from none; otherwise their expected count
        // of 0 could not hold.
        if (c.saved)
            privateDatabase().modifySubscriptions({}, {"brellum-comment-alert-subscription"});
    }
}

// Works on a zone that already has its root record, since the nudges saved below refer to that
// root.
class PartnerNudgePurgeTest : public CloudServiceFixture {
protected:
    PartnerNudgePurgeTest() {
        service->ensureZone();
        saveDirectly({ownRecord("CoupleSpace", "couple-space-root")});
    }

    // Created now on the cloud's clock.
    std::string saveNudge(const std::string& subjectID) {
        const PartnerNudge nudge{PartnerNudgeKind::invitationReceived, subjectID, "Dinner"};
        saveDirectly({makePartnerNudgeRecord(nudge, service->zoneID(), ownRecordID("couple-space-root"))});
        // The name comes from the kind and the subject, so tests use a different subject for each
        // nudge; the same one twice would mean the same record.
        return PartnerNudge::recordName(nudge.kind, nudge.subjectID);
    }
    std::vector<std::string> nudgesLeft() {
        std::vector<std::string> names;
        for (const auto& record :
             service->fetchZoneRecordsOfType("PartnerNudge", service->zoneID(), privateDatabase()))
            names.push_back(record.recordID().recordName);
        return names;
    }
    // Keeps the purge's own lines and those of record changes, so lines from other operations do
    // not disturb the check.
    std::vector<std::string> purgeAndModifyLines() const {
        std::vector<std::string> lines;
        for (const auto& line : logLines())
            if (line.starts_with("purgeExpiredPartnerNudges") || line.starts_with("modifyRecords"))
                lines.push_back(line);
        return lines;
    }
};

TEST_F(PartnerNudgePurgeTest, DeletesOnlyNudgesOlderThanSevenDaysOnTheCloudsClock) {
    const auto oldest = saveNudge("a");
    clock->advance(1);
    const auto weekOld = saveNudge("b");
    clock->advance(100);
    const auto recent = saveNudge("c");
    // The nudges are made at 0, 1 and 101 seconds, and the clock now stands at 604801. Their ages
    // are 604801, 604800 and 604700 seconds. The limit is 604800, and a nudge exactly that old
    // stays, so only the first is deleted.
    clock->advance(604800 - 100);
    service->purgeExpiredPartnerNudges(clock->now());
    EXPECT_EQ(nudgesLeft(), (std::vector<std::string>{weekOld, recent}));

    log->clear();
    // The clock has not moved, so the second nudge is still exactly at the limit.
    service->purgeExpiredPartnerNudges(clock->now());
    EXPECT_TRUE(purgeAndModifyLines().empty()) << "nothing expired, so no delete is asked for";
    EXPECT_EQ(nudgesLeft(), (std::vector<std::string>{weekOld, recent}));
}

TEST_F(PartnerNudgePurgeTest, AFailureIsLoggedOnceAndLeavesTheNudges) {
    const auto name = saveNudge("a");
    // One second past the limit, so the purge really asks for a deletion and meets the fault.
    clock->advance(604801);
    faults().inject({cloudkit::CloudOperation::modifyRecords, cloudkit::FaultKind::fail, 1,
                     cloudError(cloudkit::CloudErrorCode::networkUnavailable)});
    // The failure is not thrown to the caller. It leaves one log line, and the nudge stays for a
    // later purge. Code 3 is CloudKit's number for an unavailable network.
    service->purgeExpiredPartnerNudges(clock->now());
    EXPECT_EQ(nudgesLeft(), std::vector<std::string>{name});
    EXPECT_EQ(logLinesStartingWith("purgeExpiredPartnerNudges").size(), 1u);
    EXPECT_EQ(
        logLinesStartingWith("purgeExpiredPartnerNudges failed error=domain=CKErrorDomain | code=3 ").size(),
        1u);

    log->clear();
    // With the zone deleted there is nothing left to read. This purge logs that as a failure too,
    // with CloudKit's code 26 for a zone not found, whereas the purge of an ex-partner's records
    // treats a gone zone as nothing to clean.
    privateDatabase().modifyRecordZones({}, {service->zoneID()});
    service->purgeExpiredPartnerNudges(clock->now());
    EXPECT_EQ(
        logLinesStartingWith("purgeExpiredPartnerNudges failed error=domain=CKErrorDomain | code=26 ").size(),
        1u);
}

} // namespace
} // namespace tandri::cloudtest
