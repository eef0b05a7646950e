/*
 * Follows devices through the life of a pairing on a shared cloud: linking up, an event from
 * creation to purge, a second device of one user, comments, a reinstalled phone, invitations and
 * requests for past events. A test changes one or both sides, runs the syncs in an order that
 * matters, and compares what the stores then hold. Small helpers read live copies and statuses or
 * build invitations and requests. The last statement runs the fixture's tests on an in-memory and
 * an SQLite cloud, including those defined in SyncEndToEndMoreTest.cpp.
 */
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/CreateInviteBuilders.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/InvitationService.h"
#include "tests/e2e/SyncEndToEndSuite.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

TEST_P(SyncEndToEnd, PairingThroughEachOthersLinks) {
    pairMutually(*alice, *bob);
    for (auto [device, partner] : {std::pair{alice.get(), "_bob"}, std::pair{bob.get(), "_alice"}}) {
        const auto& settings = device->settings;
        EXPECT_EQ(device->pairingStatus(), PairingStatus::paired) << device->identity.user;
        EXPECT_EQ(settings.partnerShareOwnerID().get(), partner) << device->identity.user;
        EXPECT_EQ(settings.outgoingShareParticipantIDs().get(), std::vector<std::string>{partner});
        EXPECT_FALSE(settings.pairingConflict().get().has_value()) << device->identity.user;
        EXPECT_TRUE(settings.pairingDate().get().has_value()) << device->identity.user;
        EXPECT_EQ(settings.syncPhase().get(), SyncPhase::idle) << device->identity.user;
        EXPECT_EQ(settings.lastSyncError().get(), std::nullopt) << device->identity.user;
    }
    // A run once paired ends finished on both sides.
    EXPECT_EQ(alice->sync().back(), "finished");
    EXPECT_EQ(bob->sync().back(), "finished");
}

// Bob's copies of Alice's events, title and start each.
std::vector<std::pair<std::string, platform::Date>>
liveCopies(const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
    // The order is that of mirrorsOf, so callers expecting more than one copy sort first.
    // Tombstones are left out here; tests that care about them count mirrorsOf directly.
    std::vector<std::pair<std::string, platform::Date>> copies;
    for (const auto& mirror : mirrors)
        if (!mirror->deletedAt)
            copies.emplace_back(mirror->title, mirror->startDate);
    return copies;
}

TEST_P(SyncEndToEnd, AnEventsLifeReachesThePartner) {
    pairMutually(*alice, *bob);
    const auto start = eventkit_test::utc(2025, 3, 3, 17);
    auto event = alice->addEvent("Dinner", start);
    // Alice's run, then Bob's; Alice's lines.
    const auto roundTrip = [&] {
        // Alice's upload is in the cloud before Bob fetches, so one round trip is enough to bring
        // her change to him.
        auto lines = alice->sync();
        EXPECT_EQ(lines.back(), "finished");
        EXPECT_EQ(bob->sync().back(), "finished");
        return lines;
    };
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::ranges::find(lines, line) != lines.end();
    };

    roundTrip();
    ASSERT_EQ(bob->mirrorsOf("_alice").size(), 1u);
    // Copied now as a string, to be compared after the move; a different key then would mean the
    // moved event was treated as a new one.
    const std::string key = bob->mirrorsOf("_alice").front()->mirrorKey;
    EXPECT_EQ(key, alice->keyOf(event));
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")), (std::vector{std::pair{std::string("Dinner"), start}}));

    event.title = "Dinner at Rosa's";
    event = alice->saveEvent(event);
    roundTrip();
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")),
              (std::vector{std::pair{std::string("Dinner at Rosa's"), start}}));

    // Moved a day on: the same copy, under the key it had.
    const auto later = start.addingSeconds(86400);
    // Start and end move together: 3 March 17:00 becomes 4 March 17:00, ending at 18:00.
    event.startDate = later;
    event.endDate = later.addingSeconds(3600);
    event = alice->saveEvent(event);
    EXPECT_TRUE(has(roundTrip(), "rescheduled events keep their keys count=1"));
    ASSERT_EQ(bob->mirrorsOf("_alice").size(), 1u);
    EXPECT_EQ(bob->mirrorsOf("_alice").front()->mirrorKey, key);
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")),
              (std::vector{std::pair{std::string("Dinner at Rosa's"), later}}));

    alice->removeEvent(event);
    roundTrip();
    EXPECT_TRUE(liveCopies(bob->mirrorsOf("_alice")).empty());
    const auto ownTombstones = [&] {
        auto mirrors = alice->mirrorsOf("_alice");
        std::erase_if(mirrors, [](const auto& mirror) { return !mirror->deletedAt; });
        return mirrors.size();
    };
    EXPECT_EQ(ownTombstones(), 1u);

    // Kept for 30 days, then purged from the store and the cloud.
    scene.clock->advance(29 * 86400.0);
    EXPECT_FALSE(has(roundTrip(), "cloudExpiredTombstonesPurged count=1"));
    EXPECT_EQ(ownTombstones(), 1u);
    // The first jump stops at 29 days, where the tombstone must survive. One more day makes 30
    // since the deletion, and the next run purges it.
    scene.clock->advance(86400.0);
    EXPECT_TRUE(has(roundTrip(), "cloudExpiredTombstonesPurged count=1"));
    EXPECT_EQ(ownTombstones(), 0u);
    // mirrorsOf also returns tombstones, so empty lists mean that nothing is left of the event on
    // either phone.
    EXPECT_TRUE(alice->mirrorsOf("_alice").empty());
    EXPECT_TRUE(bob->mirrorsOf("_alice").empty());
}

TEST_P(SyncEndToEnd, APhoneAndAMacOfOneUserGiveThePartnerEachEventOnce) {
    pairMutually(*alice, *bob);
    auto mac = scene.device({"_alice", "alice-mac", true});
    ASSERT_TRUE(mac->process.runsAsMacApp());
    const auto dinner = eventkit_test::utc(2025, 3, 3, 17);
    const auto lunch = eventkit_test::utc(2025, 3, 4, 11);

    // One event reaches the cloud from the phone first, the other from the Mac.
    alice->addEvent("Dinner", dinner);
    EXPECT_EQ(alice->sync().back(), "finished");
    // The Mac gets Dinner through the calendar before its first run, while the phone has already
    // sent the same event to the cloud, so it has to recognise the two as one. Keeping the
    // existing iCloud data is what pairs it; it opens no link.
    mac->receiveHomeCalendarOf(*alice);
    mac->keepExistingICloudData();
    EXPECT_EQ(mac->pairingStatus(), PairingStatus::paired);
    mac->addEvent("Lunch", lunch);
    EXPECT_EQ(mac->sync().back(), "finished");
    alice->receiveHomeCalendarOf(*mac);
    // Two rounds let a device's upload reach those that ran before it: what the Mac sends in the
    // first round, the phone can fetch in the second.
    for (int round = 0; round < 2; ++round)
        for (auto* device : {alice.get(), mac.get(), bob.get()})
            EXPECT_EQ(device->sync().back(), "finished") << device->identity.deviceID << " round " << round;

    auto copies = liveCopies(bob->mirrorsOf("_alice"));
    std::ranges::sort(copies);
    EXPECT_EQ(copies,
              (std::vector<std::pair<std::string, platform::Date>>{{"Dinner", dinner}, {"Lunch", lunch}}));
    // Each under the key of the device that sent it first.
    for (const auto& mirror : bob->mirrorsOf("_alice"))
        EXPECT_EQ(mirror->mirrorKey.starts_with("mac:"), mirror->title == "Lunch") << mirror->mirrorKey;
    // This counts tombstones as well, so a duplicate that was created and then deleted would also
    // fail.
    EXPECT_EQ(bob->mirrorsOf("_alice").size(), 2u);
    for (auto* device : {alice.get(), mac.get()}) {
        auto own = liveCopies(device->mirrorsOf("_alice"));
        std::ranges::sort(own);
        EXPECT_EQ(own, copies) << device->identity.deviceID;
    }
}

// These are the bodies commentOnBothEvents writes, in alphabetical order. Whole lists are
// compared, so a missing, doubled or misplaced entry fails.
const std::vector<std::string> allFourComments{"_alice on own", "_alice on partner's", "_bob on own",
                                               "_bob on partner's"};

TEST_P(SyncEndToEnd, CommentsInBothZonesReachBothPartners) {
    commentOnBothEvents();
    EXPECT_EQ(alice->commentBodies(), allFourComments);
    EXPECT_EQ(bob->commentBodies(), allFourComments);
    for (auto* device : {alice.get(), bob.get()})
        for (const auto& comment : device->stored<EventComment>())
            EXPECT_TRUE(comment->cloudKitRecordName.has_value()) << comment->body;
}

TEST_P(SyncEndToEnd, AReinstalledPhoneGetsItsPairingEventsAndCommentsBack) {
    commentOnBothEvents();
    // The old phone is released before the new one is made. Assigning straight away would build
    // the second device while the first, with the same user and device ID, was still alive.
    alice.reset();
    alice = scene.device({"_alice", "alice-phone"}, 2);
    // A fresh install leaves the cloud alone until the user keeps the data there.
    EXPECT_EQ(alice->sync(),
              (std::vector<std::string>{
                  "begin", "calendarSelectionReady selected=1", "localEventsFetched count=1",
                  "localStateLoaded accessRequests=0 shadows=0 mirrors=0",
                  "mirror upload candidates total=1 changed=1 hardDeletes=0",
                  "localMirrorsUpserted mirrors=1 shadows=1", "cloudSyncSkippedUnpaired", "finished"}));
    alice->keepExistingICloudData();
    syncBoth();
    syncBoth();

    EXPECT_EQ(alice->pairingStatus(), PairingStatus::paired);
    EXPECT_EQ(alice->settings.partnerShareOwnerID().get(), "_bob");
    const std::vector<std::pair<std::string, platform::Date>> dinner{{"Dinner", dinnerStart}};
    const std::vector<std::pair<std::string, platform::Date>> climbing{{"Climbing", climbingStart}};
    // Alice's phone knows Dinner from the calendar and again from the cloud. It must stay one copy
    // on each side, so her store ends with two mirrors, Dinner and Climbing.
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")), dinner);
    EXPECT_EQ(bob->mirrorsOf("_alice").size(), 1u);
    EXPECT_EQ(liveCopies(alice->mirrorsOf("_alice")), dinner);
    EXPECT_EQ(liveCopies(alice->mirrorsOf("_bob")), climbing);
    EXPECT_EQ(alice->stored<EventMirror>().size(), 2u);
    EXPECT_TRUE(alice->settings.pairingDate().get().has_value());
    EXPECT_EQ(alice->commentBodies(), allFourComments);
    EXPECT_EQ(bob->commentBodies(), allFourComments);
}

// An invitation made on the form, left for the run to send.
std::shared_ptr<EventInvitation> invite(SyncDeviceCore& creator, const std::string& invitee,
                                        const std::string& title, platform::Date start) {
    // The invitation lasts 7200 seconds, so a start at 17:00 gives an end at 19:00.
    auto invitation =
        makeInvitationFromDraft({title, start, start.addingSeconds(7200)}, creator.identity.user, invitee,
                                creator.clock->now(), *creator.clock, creator.calendar);
    // The flag marks the invitation as work for the next run, so flag, insert and save must all
    // come before that run.
    invitation->needsCloudKitUpload = true;
    creator.context().insert(invitation);
    creator.context().save();
    return invitation;
}

std::string statusOf(SyncDeviceCore& device, const std::string& invitationID) {
    for (const auto& invitation : device.stored<EventInvitation>())
        if (invitation->id == invitationID)
            return invitation->statusRawValue;
    // None of the tests expects this word as a status, so an invitation that never arrived fails
    // the comparison with a readable message.
    return "missing";
}

TEST_P(SyncEndToEnd, InvitationsAnsweredReachTheirCreators) {
    pairMutually(*alice, *bob);
    struct Case {
        SyncDeviceCore* creator;
        SyncDeviceCore* invitee;
        const char* title;
        std::function<void(const InvitationService&, EventInvitation&)> answer;
        const char* status;
    };
    const Case cases[] = {
        {alice.get(), bob.get(), "Opera",
         [](const InvitationService& service, EventInvitation& invitation) {
             service.accept(invitation, {});
         },
         "accepted"},
        {alice.get(), bob.get(), "Marathon",
         [](const InvitationService& service, EventInvitation& invitation) { service.decline(invitation); },
         "declined"},
        {bob.get(), alice.get(), "Picnic",
         [](const InvitationService& service, EventInvitation& invitation) {
             service.accept(invitation, {});
         },
         "accepted"},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases)
        ids.push_back(invite(*c.creator, c.invitee->identity.user, c.title, dinnerStart)->id);
    // Alice runs first, so her invitations reach Bob in the first round, but Picnic is uploaded
    // after her run and gets to her in the second.
    syncBoth();
    syncBoth();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        ASSERT_EQ(statusOf(*c.invitee, ids[index]), "pending") << c.title;
        for (const auto& invitation : c.invitee->stored<EventInvitation>())
            if (invitation->id == ids[index])
                c.answer(c.invitee->services.invitationService(), *invitation);
        // The answer changed the invitee's own stored copy and has to be saved before the next
        // run. Alice's answer to Picnic can reach Bob in one round; his answers need the second
        // round to reach her.
        c.invitee->context().save();
    }
    syncBoth();
    syncBoth();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(statusOf(*cases[index].creator, ids[index]), cases[index].status) << cases[index].title;
        EXPECT_EQ(statusOf(*cases[index].invitee, ids[index]), cases[index].status) << cases[index].title;
    }
}

// Bob asks to see Alice's February; she has an event there, before their pairing day.
std::shared_ptr<CalendarAccessRequest> askForFebruary(SyncDeviceCore& requester, const std::string& owner) {
    auto request = std::make_shared<CalendarAccessRequest>();
    request->id = "february-" + requester.identity.user;
    request->requesterMemberID = requester.identity.user;
    request->ownerMemberID = owner;
    request->requestedStartDate = eventkit_test::utc(2025, 2, 1);
    request->requestedEndDate = eventkit_test::utc(2025, 3, 1);
    request->setStatus(CalendarAccessRequestStatus::pending);
    request->createdAt = request->updatedAt = requester.clock->now();
    request->sourceRawValue = std::string(rawValue(CalendarAccessRequestSource::localOutgoing));
    return request;
}

TEST_P(SyncEndToEnd, ApprovedHistoryAppearsAndASelfApprovalWidensNothing) {
    pairMutually(*alice, *bob);
    const auto skiing = eventkit_test::utc(2025, 2, 10, 9);
    alice->addEvent("Skiing", skiing);
    syncBoth();
    // Skiing lies before the pairing day, so Bob does not see it until a request is approved.
    EXPECT_TRUE(bob->mirrorsOf("_alice").empty());

    // Bob approves his own request in Alice's zone: it stays pending for her.
    auto forged = askForFebruary(*bob, "_alice");
    forged->setStatus(CalendarAccessRequestStatus::approved);
    // Written straight to the cloud service under Bob's ID, so the approved status does not come
    // from a sync run of his.
    bob->cloudService().saveCalendarAccessRequest(*forged, "_bob");
    syncBoth();
    syncBoth();
    EXPECT_TRUE(bob->mirrorsOf("_alice").empty());
    const auto aliceCopy = [&] {
        // The store is read afresh on each call and must hold exactly one request. With none the
        // result is null, which is why it is asserted before status() is used.
        auto requests = alice->stored<CalendarAccessRequest>();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? nullptr : requests.front();
    };
    ASSERT_NE(aliceCopy(), nullptr);
    EXPECT_EQ(aliceCopy()->status(), CalendarAccessRequestStatus::pending);

    // Alice approves it: her February reaches Bob.
    auto asked = aliceCopy();
    asked->setStatus(CalendarAccessRequestStatus::approved);
    asked->updatedAt = alice->clock->now();
    alice->context().save();
    syncBoth();
    syncBoth();
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")),
              (std::vector<std::pair<std::string, platform::Date>>{{"Skiing", skiing}}));
}

// Each test of the fixture runs twice, once per kind of cloud. The lambda turns the kind into the
// test's name suffix, which gtest requires to be unique.
INSTANTIATE_TEST_SUITE_P(Clouds, SyncEndToEnd,
                         ::testing::Values(SharedCloudKind::inMemory, SharedCloudKind::sqliteFile),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace tandri::test_support
