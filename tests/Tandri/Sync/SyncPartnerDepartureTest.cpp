#include "tests/Tandri/Sync/PairedSyncRig.h"
#include "tests/Tandri/Sync/SyncLogTriggers.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::Date;
using platform::cloudkit::CloudError;
using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;

// Alice's phone still records Bob as her partner; the cloud holds no share
// either way. Bob's copies are stored on her phone.
struct DepartedPartnerRig : SyncRig {
    DepartedPartnerRig() {
        settings.setCurrentMemberID("_alice");
        settings.setPartnerShareOwnerID("_bob");
        settings.setHasStartedPairing(true);
        auto mirror = cloudtest::mirror("bob-key", "Climbing");
        mirror->ownerMemberID = "_bob";
        context().insert(mirror);
        context().save();
    }
    bool holdsBobsMirror() { return !stored<EventMirror>().empty(); }
};

const std::string notFoundLine = "foregroundSync pairing not found in the cloud; checking again next sync";

// One empty read may be a zone the cloud lists late: the pairing ends only
// when a run a minute or more after the first sighting sees the same.
TEST(SyncPartnerDepartureTest, AVanishedPairingEndsOnlyWhenSeenAgainAMinuteLater) {
    struct Case {
        const char* name;
        std::optional<double> firstSeenSecondsAgo;
        bool partnerLeft;
    };
    const Case cases[] = {
        {"a first sighting", std::nullopt, false},
        {"seen again 59 s later", 59, false},
        {"seen again 60 s later", 60, true},
    };
    for (const Case& c : cases) {
        DepartedPartnerRig rig;
        const Date now = rig.clock->now();
        if (c.firstSeenSecondsAgo)
            rig.settings.setPairingVanishSeenAt(now.addingSeconds(-*c.firstSeenSecondsAgo));
        rig.sync();
        const auto labels = rig.journal->labels({"pairing not found", "cloudPartnerLeft", "finished"});
        if (c.partnerLeft) {
            EXPECT_EQ(labels, (std::vector<std::string>{"cloudPartnerLeftSharingStopped", "finished"}))
                << c.name;
            EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), std::nullopt) << c.name;
            EXPECT_EQ(rig.settings.pairingVanishSeenAt().get(), std::nullopt) << c.name;
            EXPECT_FALSE(rig.holdsBobsMirror()) << c.name;
        } else {
            EXPECT_TRUE(rig.journal->endsWith({notFoundLine, "lastSyncAt=set", "syncPhase=idle"})) << c.name;
            EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), "_bob") << c.name;
            EXPECT_EQ(rig.settings.pairingVanishSeenAt().get(),
                      now.addingSeconds(-c.firstSeenSecondsAgo.value_or(0)))
                << c.name;
            EXPECT_TRUE(rig.holdsBobsMirror()) << c.name;
        }
    }
}

// Two strangers' shares and no partner among them: the conflict is shown at
// once rather than taken for a pairing that may be gone.
TEST(SyncPartnerDepartureTest, AConflictEndsTheRunEvenWhenThePairingLooksGone) {
    DepartedPartnerRig rig;
    cloudtest::SharingPartner carol(rig.cloud, "_carol");
    cloudtest::SharingPartner dave(rig.cloud, "_dave");
    carol.shareWith(rig.service->container());
    dave.shareWith(rig.service->container());
    rig.sync();
    EXPECT_TRUE(rig.journal->endsWith({"foregroundSync cloudPairingConflictDetected step=0.000s total=0.000s",
                                       "lastSyncAt=set", "syncPhase=idle"}));
    EXPECT_TRUE(rig.settings.pairingConflict().get().has_value());
    EXPECT_EQ(rig.settings.pairingVanishSeenAt().get(), std::nullopt);
}

TEST(SyncPartnerDepartureTest, FindingThePartnerAgainForgetsTheSighting) {
    PairedSyncRig rig;
    rig.settings.setPairingVanishSeenAt(rig.clock->now().addingSeconds(-30));
    rig.sync();
    EXPECT_EQ(rig.settings.pairingVanishSeenAt().get(), std::nullopt);
    EXPECT_TRUE(
        rig.journal->endsWith({"syncPhase=idle", "foregroundSync finished step=0.000s total=0.000s"}));
}

// A clean-up cut short by the caller still drops the partner's local data,
// then ends the run cancelled rather than carrying on as if it had failed.
TEST(SyncPartnerDepartureTest, ACancelledCleanUpDropsTheLocalDataThenEndsTheRunCancelled) {
    for (const std::string cancelledAt : {"stopSharing begin", "purgeExPartnerRecordsFromPrivateZone"}) {
        DepartedPartnerRig rig;
        rig.settings.setPairingVanishSeenAt(rig.clock->now().addingSeconds(-120));
        platform::CancellationToken cancellation;
        const CancelOnLogLine cancel(cancelledAt, cancellation);
        std::atomic<bool> purgedCloud = false;
        const LogTrigger purge("purgeExPartnerRecordsFromPrivateZone", [&] { purgedCloud = true; });
        rig.sync(false, true, cancellation);
        EXPECT_EQ(rig.journal->labels({"cloudPartnerLeft", "cancelled", "failed", "finished"}),
                  std::vector<std::string>{"cancelled"})
            << cancelledAt;
        EXPECT_EQ(rig.settings.syncPhase().get(), SyncPhase::idle) << cancelledAt;
        EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), std::nullopt) << cancelledAt;
        EXPECT_FALSE(rig.holdsBobsMirror()) << cancelledAt;
        EXPECT_EQ(purgedCloud, cancelledAt != "stopSharing begin") << cancelledAt;
    }
}

// A cancellation the cloud answers while the run goes on is a failed
// clean-up: only its mark, the local data still dropped, the run finished.
TEST(SyncPartnerDepartureTest, AnUnaskedCancellationOfTheCleanUpIsOnlyAFailure) {
    DepartedPartnerRig rig;
    rig.settings.setPairingVanishSeenAt(rig.clock->now().addingSeconds(-120));
    const LogTrigger failLookup("stopSharing begin", [&] {
        rig.cloud.faults().inject(Fault(CloudOperation::fetchRecords, FaultKind::fail, 1,
                                        CloudError(CloudErrorCode::operationCancelled)));
    });
    rig.sync();
    EXPECT_EQ(rig.journal->labels({"cloudPartnerLeft", "cancelled", "failed", "finished"}),
              (std::vector<std::string>{"cloudPartnerLeftCleanupFailed", "finished"}));
    EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), std::nullopt);
    EXPECT_FALSE(rig.holdsBobsMirror());
}

// Alice accepted Bob's share; her own share is invite-only, so Bob asks to
// join it. The run that lets him in must leave her paired both ways rather
// than waiting for him until some later run.
TEST(SyncPartnerDepartureTest, LettingThePartnerInRecordsHimAsJoinedInTheSameRun) {
    SyncRig rig;
    rig.settings.setCurrentMemberID("_alice");
    rig.settings.setHasStartedPairing(true);
    cloudtest::SharingPartner bob(rig.cloud, "_bob");
    bob.shareWith(rig.service->container());
    auto root = rig.service->ensureShareRoot("_alice");
    auto share = platform::cloudkit::Record::makeShare(root);
    share.share().setAllowsAccessRequests(true);
    const auto saved = rig.service->container().privateCloudDatabase().modifyRecords(
        {root, share}, {}, platform::cloudkit::SavePolicy::allKeys, true);
    const auto url =
        std::get<platform::cloudkit::Record>(*saved.saveResults.find(share.recordID())).share().url();
    ASSERT_TRUE(url);
    ASSERT_FALSE(bob.device.requestShareAccess({*url}).overallError);

    rig.sync();
    EXPECT_EQ(rig.journal->labels({"shareAccessRequest", "finished"}),
              (std::vector<std::string>{"shareAccessRequestApprovedAutomatically", "finished"}));
    EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), "_bob");
    EXPECT_EQ(rig.settings.outgoingShareParticipantIDs().get(), std::vector<std::string>{"_bob"});
}

// A recorded unpair did not end the pairing: the same partner is found
// again, so the pairing day is confirmed, once.
TEST(SyncPartnerDepartureTest, FindingTheSamePartnerAfterARecordedUnpairConfirmsThePairingDay) {
    PairedSyncRig rig;
    const auto clearedAt = eventkit_test::utc(2025, 2, 20, 12);
    rig.settings.setPairingDate(eventkit_test::utc(2025, 2, 1));
    rig.settings.setPairingClearedAt(clearedAt);
    const std::string confirmed = "foregroundSync pairing day confirmed after a recorded unpair";
    rig.sync();
    EXPECT_TRUE(rig.journal->contains(confirmed));
    EXPECT_EQ(rig.settings.pairingConfirmedAt().get(), rig.clock->now());
    EXPECT_EQ(rig.settings.pairingDate().get(), eventkit_test::utc(2025, 2, 1));

    rig.journal = std::make_shared<SyncJournal>();
    const platform::LogSinkAttachment attachment(rig.journal);
    rig.sync();
    EXPECT_FALSE(rig.journal->contains(confirmed));
}

} // namespace
} // namespace tandri::test_support
