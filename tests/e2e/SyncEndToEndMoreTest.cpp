/*
 * Plays out sync scenarios between simulated phones on one shared cloud: a partner leaving, a
 * third person, join requests, profiles, failed uploads, lost calendar access and unreadable
 * records. A scenario changes a device's calendar, settings or comments, and the change travels
 * when that device runs sync() and the partner then runs its own. sync() hands back the run's log
 * lines, so the tests check those lines as well as the state left on each phone. Waiting is done
 * on the scene's virtual clock, and two tests arm cloud faults from a log line so that they strike
 * at a chosen step.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "Tandri/Sharing/ShareParticipants.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/RecordRefusals.h"
#include "tests/Tandri/Cloud/SampleMirrors.h"
#include "tests/Tandri/Sync/SyncLogTriggers.h"
#include "tests/e2e/SyncEndToEndSuite.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;
using platform::eventkit::AuthorizationStatus;

const std::string vanishedLine = "pairing not found in the cloud; checking again next sync";

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

// The titles of the live copies the device holds of the owner's events, sorted.
std::vector<std::string> titlesOf(SyncDeviceCore& device, const std::string& owner) {
    std::vector<std::string> titles;
    // Copies with deletedAt set are skipped, but repeated titles stay, so an event held twice
    // shows up as two equal entries and fails the comparison.
    for (const auto& mirror : device.mirrorsOf(owner))
        if (!mirror->deletedAt)
            titles.push_back(mirror->title);
    std::ranges::sort(titles);
    return titles;
}
// The user comments under the first stored event of that title.
void comment(SyncDeviceCore& device, const std::string& eventTitle, const std::string& body) {
    // The search covers the whole store, not one owner's events, and does not look at deletedAt,
    // so the title should be unique on the device when this is called.
    const auto mirrors = device.stored<EventMirror>();
    const auto mirror =
        std::ranges::find(mirrors, eventTitle, [](const auto& stored) { return stored->title; });
    // A fatal assertion leaves only this helper; the calling test carries on with the failure
    // recorded. It also keeps the end iterator from being dereferenced below.
    ASSERT_NE(mirror, mirrors.end()) << eventTitle;
    device.comment(**mirror, body);
}

// The evening after the virtual clock's start.
const platform::Date tomorrow = eventkit_test::utc(2025, 3, 2, 18);

// Bob unpairs: he stops sharing and leaves Alice's zone. Alice's phone waits
// for a second sighting a minute after the first before it lets go.
TEST_P(SyncEndToEnd, APartnerWhoLeftIsLetGoOnTheSecondSightingAMinuteApart) {
    pairMutually(*alice, *bob);
    alice->addEvent("Dinner", tomorrow);
    bob->addEvent("Climbing", tomorrow);
    // Alice runs first because Bob needs a stored copy of Dinner before he can comment on it. His
    // second run sends the comment, and her second run fetches it along with Climbing.
    alice->sync();
    bob->sync();
    comment(*bob, "Dinner", "Count me in");
    bob->sync();
    alice->sync();
    ASSERT_EQ(titlesOf(*alice, "_bob"), std::vector<std::string>{"Climbing"});
    ASSERT_EQ(alice->commentBodies(), std::vector<std::string>{"Count me in"});

    bob->settings.clearPairing();
    bob->cloudService().stopSharing("_bob");
    bob->cloudService().deleteAcceptedSharedZones({"_alice"});

    // The waits add up. The run at 0 seconds is the first sighting, and the one 59 seconds later
    // still keeps everything. The extra second after the loop makes 60, the point at which Alice
    // lets go.
    for (const double wait : {0.0, 59.0}) {
        scene.clock->advance(wait);
        const auto lines = alice->sync();
        EXPECT_TRUE(holds(lines, vanishedLine)) << wait;
        EXPECT_EQ(alice->settings.partnerShareOwnerID().get(), "_bob") << wait;
        EXPECT_EQ(titlesOf(*alice, "_bob"), std::vector<std::string>{"Climbing"}) << wait;
    }
    scene.clock->advance(1);
    const auto lines = alice->sync();
    EXPECT_FALSE(holds(lines, vanishedLine));
    EXPECT_TRUE(holds(lines, "cloudPartnerLeftSharingStopped"));
    EXPECT_EQ(alice->settings.partnerShareOwnerID().get(), std::nullopt);
    EXPECT_FALSE(alice->settings.hasStartedPairing().get());
    EXPECT_EQ(alice->settings.pairingVanishSeenAt().get(), std::nullopt);
    EXPECT_EQ(fetchRootShare(alice->cloudService()), std::nullopt);
    EXPECT_EQ(titlesOf(*alice, "_bob"), std::vector<std::string>{});
    // Bob's comment sat on Alice's own Dinner, yet it goes with him, while the event itself stays,
    // as the next check shows.
    EXPECT_EQ(alice->commentBodies(), std::vector<std::string>{});
    EXPECT_EQ(titlesOf(*alice, "_alice"), std::vector<std::string>{"Dinner"});
}

// Carol opens Alice's link after Bob joined: Alice's phone finds three people,
// writes nothing until she takes Carol out, and keeps nothing of Carol's.
TEST_P(SyncEndToEnd, AThirdPersonOnTheLinkIsRefused) {
    auto carol = scene.device({"_carol", "carol-phone"});
    pairMutually(*alice, *bob);
    alice->addEvent("Dinner", tomorrow);
    alice->sync();

    carol->openLink(alice->shareLink());
    carol->sync();
    ASSERT_EQ(titlesOf(*carol, "_alice"), std::vector<std::string>{"Dinner"});
    comment(*carol, "Dinner", "I am coming too");
    carol->addEvent("Party", tomorrow);
    carol->sync();
    const auto aliceZone = alice->cloudService().fetchEventComments({});
    ASSERT_EQ(aliceZone.size(), 1u);
    ASSERT_EQ(aliceZone[0].second.size(), 1u) << "Carol's comment is in Alice's zone";

    // Added before the run that meets the conflict, so that there is something to hold back: had
    // that run written, Bob would see Cinema next to Dinner.
    alice->addEvent("Cinema", tomorrow.addingSeconds(3600));
    const auto lines = alice->sync();
    EXPECT_TRUE(holds(lines, "cloudPairingConflictDetected"));
    EXPECT_TRUE(alice->settings.pairingConflict().get().has_value());
    EXPECT_EQ(alice->settings.partnerShareOwnerID().get(), "_bob");
    bob->sync();
    EXPECT_EQ(titlesOf(*bob, "_alice"), std::vector<std::string>{"Dinner"}) << "nothing was written";

    removeOutgoingShareParticipants(alice->cloudService(), "_bob");
    // Cinema is still waiting after the refused run, so this run sends it without any new edit by
    // Alice.
    const auto after = alice->sync();
    EXPECT_TRUE(holds(after, "finished"));
    EXPECT_FALSE(alice->settings.pairingConflict().get().has_value());
    bob->sync();
    EXPECT_EQ(titlesOf(*bob, "_alice"), (std::vector<std::string>{"Cinema", "Dinner"}));
    for (auto* device : {alice.get(), bob.get()}) {
        EXPECT_EQ(titlesOf(*device, "_carol"), std::vector<std::string>{}) << device->identity.user;
        EXPECT_FALSE(holds(device->commentBodies(), "I am coming too")) << device->identity.user;
    }
}

// Alice's region refuses link shares, so her share is invite-only: Bob, her
// partner on record, asks to join and is let in; Carol's request is offered.
TEST_P(SyncEndToEnd, JoinRequestsLetThePartnerInAndOfferAnyoneElse) {
    auto carol = scene.device({"_carol", "carol-phone"});
    auto& inbox = ShareAccessRequestInbox::shared();
    // The inbox is one object shared by the whole process, so requests left by an earlier test
    // would upset the counts below.
    inbox.clear();
    // Only Alice opens a link here. That makes Bob her partner on record while he is not yet in
    // her zone, which is the case where his request can be approved without asking her.
    alice->openLink(bob->shareLink());
    alice->sync();
    ASSERT_EQ(alice->settings.partnerShareOwnerID().get(), "_bob");

    std::string aliceLink;
    {
        // The refusal is injected when shareLink() logs that it needs a new share, so writes
        // before that point are not affected. The trigger object lives only for this block and is
        // gone before the requests are sent.
        const LogTrigger regionRefusal("prepareShare needs new share", [&] {
            scene.cloud.faults().inject(
                cloudkit::Fault(cloudkit::CloudOperation::modifyRecords, cloudkit::FaultKind::fail, 1,
                                cloudtest::cloudError(cloudkit::CloudErrorCode::serverRejectedRequest,
                                                      "ShareTypeUnsupported")));
        });
        aliceLink = alice->shareLink();
    }
    for (auto* requester : {bob.get(), carol.get()}) {
        requester->openLink(aliceLink);
        ASSERT_TRUE(ShareAccessRequestSender::pendingUninvitedLink().has_value()) << requester->identity.user;
        // The pending link is static and so common to all devices in the process. Without the
        // reset, Bob's leftover would satisfy the check for Carol.
        ShareAccessRequestSender::pendingUninvitedLink().reset();
        ASSERT_TRUE(
            ShareAccessRequestSender::send(aliceLink, requester->cloudService(), requester->settings));
    }

    const auto lines = alice->sync();
    EXPECT_TRUE(holds(lines, "shareAccessRequestApprovedAutomatically"));
    ASSERT_EQ(inbox.offered().get().size(), 1u);
    EXPECT_EQ(inbox.offered().get()[0].userRecordID, "_carol");

    EXPECT_TRUE(holds(bob->sync(), "shareAccessRequestAnswered"));
    EXPECT_EQ(bob->settings.partnerShareOwnerID().get(), "_alice");
    EXPECT_EQ(bob->settings.pendingShareAccessRequestURL().get(), std::nullopt);
    // Alice needs another run to notice that Bob has joined; after it Carol's offer is withdrawn
    // without any answer from Alice.
    alice->sync();
    EXPECT_EQ(alice->settings.outgoingShareParticipantIDs().get(), std::vector<std::string>{"_bob"});
    EXPECT_EQ(inbox.offered().get(), std::vector<ShareAccessRequester>{}) << "the share has its member";
    EXPECT_EQ(carol->cloudService().fetchSharedCoupleSpaceZoneIDs().size(), 0u);
}

// Each partner's name and avatar reach the other, and a later rename follows.
TEST_P(SyncEndToEnd, ProfilesTravelBothWays) {
    const MemberAvatar aliceAvatar{"AL", AvatarBackground::teal, std::nullopt};
    alice->settings.setCurrentDisplayName("Alice");
    alice->settings.setCurrentAvatar(aliceAvatar);
    bob->settings.setCurrentDisplayName("Bob");
    pairMutually(*alice, *bob);
    alice->sync();
    EXPECT_EQ(alice->settings.partnerSyncedDisplayName().get(), "Bob");
    EXPECT_EQ(alice->settings.partnerSyncedAvatar().get(), std::nullopt);
    EXPECT_EQ(bob->settings.partnerSyncedDisplayName().get(), "Alice");
    EXPECT_EQ(bob->settings.partnerSyncedAvatar().get(), aliceAvatar);

    scene.clock->advance(60);
    alice->settings.setCurrentDisplayName("Ali");
    alice->sync();
    bob->sync();
    EXPECT_EQ(bob->settings.partnerSyncedDisplayName().get(), "Ali");
}

// The upload of Alice's run fails; what it carried (an edit, a deletion and a
// comment) reaches Bob with her next run.
TEST_P(SyncEndToEnd, ChangesOfARunWhoseUploadFailedArriveWithTheNext) {
    pairMutually(*alice, *bob);
    auto dinner = alice->addEvent("Dinner", tomorrow);
    // Six hours before 18:00 puts Lunch at 12:00 on the same day.
    const auto lunch = alice->addEvent("Lunch", tomorrow.addingSeconds(-6 * 3600));
    alice->sync();
    bob->sync();
    ASSERT_EQ(titlesOf(*bob, "_alice"), (std::vector<std::string>{"Dinner", "Lunch"}));

    scene.clock->advance(60);
    dinner.title = "Late dinner";
    alice->saveEvent(dinner);
    alice->removeEvent(lunch);
    // The rename so far exists only in the calendar. The stored copy keeps its old title until the
    // next run, which is why the lookup still uses "Dinner".
    comment(*alice, "Dinner", "Table at eight");
    {
        // Armed once the profile check has been logged, so the run gets that far before a write
        // fails. Passing Alice's device ID ties the fault to her phone and leaves Bob's runs
        // alone.
        const LogTrigger fault("foregroundSync cloudMemberProfileChecked", [&] {
            scene.cloud.faults().inject(cloudkit::Fault(
                cloudkit::CloudOperation::modifyRecords, cloudkit::FaultKind::fail, 1,
                cloudkit::CloudError(cloudkit::CloudErrorCode::networkFailure), alice->identity.deviceID));
        });
        alice->sync();
    }
    EXPECT_EQ(alice->settings.syncPhase().get(), SyncPhase::failed);
    EXPECT_TRUE(alice->settings.lastSyncError().get().has_value());
    bob->sync();
    EXPECT_EQ(titlesOf(*bob, "_alice"), (std::vector<std::string>{"Dinner", "Lunch"}));
    EXPECT_EQ(bob->commentBodies(), std::vector<std::string>{});

    EXPECT_TRUE(holds(alice->sync(), "finished"));
    bob->sync();
    EXPECT_EQ(titlesOf(*bob, "_alice"), std::vector<std::string>{"Late dinner"});
    EXPECT_EQ(bob->commentBodies(), std::vector<std::string>{"Table at eight"});
}

// Without calendar access the phone cannot tell deleted events from unread
// ones: nothing of Alice's is deleted, on her phone or on Bob's.
TEST_P(SyncEndToEnd, LostCalendarAccessDeletesNothing) {
    pairMutually(*alice, *bob);
    alice->addEvent("Dinner", tomorrow);
    bob->addEvent("Climbing", tomorrow);
    bob->sync();
    alice->sync();
    bob->sync();
    ASSERT_EQ(titlesOf(*bob, "_alice"), std::vector<std::string>{"Dinner"});

    alice->setCalendarAccess(AuthorizationStatus::denied);
    const auto lines = alice->sync();
    // No event can be read, yet none is marked for deletion. Taking the empty result at face value
    // would make Dinner look deleted.
    EXPECT_TRUE(holds(lines, "localEventsFetched count=0"));
    EXPECT_TRUE(holds(lines, "mirror upload candidates total=0 changed=0 hardDeletes=0"));
    bob->sync();
    EXPECT_EQ(titlesOf(*alice, "_alice"), std::vector<std::string>{"Dinner"});
    EXPECT_EQ(titlesOf(*alice, "_bob"), std::vector<std::string>{"Climbing"});
    EXPECT_EQ(titlesOf(*bob, "_alice"), std::vector<std::string>{"Dinner"});

    alice->setCalendarAccess(AuthorizationStatus::fullAccess);
    alice->sync();
    bob->sync();
    EXPECT_EQ(titlesOf(*bob, "_alice"), std::vector<std::string>{"Dinner"});
    // The two are Dinner and Climbing; a third would mean that Dinner was taken for a new event
    // once access returned.
    EXPECT_EQ(alice->stored<EventMirror>().size(), 2u) << "no copy twice";
}

// A record in the partner's zone that the reader refuses is left out of
// either partner's run: it finishes, with the partner's other event and new name.
TEST_P(SyncEndToEnd, AnUnreadablePartnerRecordIsLeftOutOfEitherPartnersRun) {
    // An entry holds a label for messages, a change made to a good record, and the field it hits.
    // That field name also goes into the forged copy's key and the writer's new display name.
    const RecordDamage damages[] = {
        {"a missing title", [](cloudkit::Record& record) { record.remove("title"); }, "title"},
        {"a NaN start", [](cloudkit::Record& record) { record.set("startDate", nanDate); }, "startDate"},
        {"a start as a text", [](cloudkit::Record& record) { record.set("startDate", std::string("soon")); },
         "startDate"},
    };
    pairMutually(*alice, *bob);
    alice->addEvent("Dinner", tomorrow);
    bob->addEvent("Climbing", tomorrow);
    // syncBoth runs Alice before Bob, so Climbing is uploaded after her first run has ended and
    // reaches her only in the second round.
    syncBoth();
    syncBoth();
    const struct {
        SyncDeviceCore& writer;
        SyncDeviceCore& reader;
        std::string writersEvent;
    } directions[] = {{*bob, *alice, "Climbing"}, {*alice, *bob, "Dinner"}};
    for (const auto& direction : directions) {
        const std::string& writerID = direction.writer.identity.user;
        for (const auto& damage : damages) {
            const std::string label = writerID + " " + damage.name;
            direction.writer.settings.setCurrentDisplayName(writerID + " " + damage.key);
            direction.writer.sync();
            // Written past the writer's app, as another client of the zone could.
            auto& service = direction.writer.cloudService();
            auto record = makeEventMirrorRecord(*cloudtest::mirror("forged-" + damage.key), service.zoneID(),
                                                cloudkit::RecordID{"couple-space-root", service.zoneID()},
                                                std::nullopt);
            // The record is built complete first, so that the one damaged field is the reason for
            // the reader to refuse it.
            damage.damage(record);
            service.container().privateCloudDatabase().modifyRecords({record}, {},
                                                                     cloudkit::SavePolicy::allKeys, false);

            EXPECT_EQ(direction.reader.sync().back(), "finished") << label;
            EXPECT_EQ(direction.reader.settings.lastSyncError().get(), std::nullopt) << label;
            EXPECT_EQ(direction.reader.settings.partnerSyncedDisplayName().get(), writerID + " " + damage.key)
                << label;
            EXPECT_EQ(titlesOf(direction.reader, writerID), std::vector<std::string>{direction.writersEvent})
                << label;
            // Cleared away before the next round so that each run meets one damaged record; two of
            // the damages share the key "forged-startDate".
            service.container().privateCloudDatabase().modifyRecords({}, {record.recordID()},
                                                                     cloudkit::SavePolicy::allKeys, false);
        }
    }
}

} // namespace
} // namespace tandri::test_support
