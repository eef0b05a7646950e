/*
 * Runs syncs against a local store, calendar and cloud and checks what the phase before the upload
 * leaves behind in mirrors, shadows and invitations. The helpers look up stored rows, insert rows
 * as an earlier run would have left them, or stamp shadows as uploaded. That stamp matters
 * throughout: a shadow with an upload time records what the cloud has, while one without it can be
 * rewritten or removed at once. Table cases each build their own SyncRig, and results are read
 * from the store and from the journal's lines.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace tandri::test_support {
namespace {

using platform::cloudkit::CloudError;
using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;
using platform::persistence::FetchDescriptor;

constexpr double day = 86400;

// Matches owner and key together, because both members can have a mirror under the same key.
// Returns null when there is none, so callers that read a field rely on the mirror being there.
std::shared_ptr<EventMirror> storedMirror(SyncRig& rig, const std::string& owner, const std::string& key) {
    for (const auto& mirror : rig.stored<EventMirror>())
        if (mirror->ownerMemberID == owner && mirror->mirrorKey == key)
            return mirror;
    return nullptr;
}

// Looks up by id, which is the mirror key of the same event; shadows carry no owner to tell apart.
// Returns null when none is stored.
std::shared_ptr<LocalEventShadow> storedShadow(SyncRig& rig, const std::string& id) {
    const auto found =
        rig.context().fetch(FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, id));
    return found.empty() ? nullptr : found.front();
}

// What the cloud phase does once it uploaded: every shadow carries an upload time.
void markEverythingUploaded(SyncRig& rig) {
    for (const auto& shadow : rig.stored<LocalEventShadow>())
        shadow->lastUploadedAt = rig.clock->now();
    // Saved so that the next sync starts from a store without pending changes.
    rig.context().save();
}

// Puts the owner into both id and title: the ids stay distinct when two owners share a key, and
// the title reveals whether a sync has overwritten the mirror. The caller has to save.
std::shared_ptr<EventMirror> ownMirror(SyncRig& rig, const std::string& owner, const std::string& key,
                                       platform::Date start) {
    auto mirror = std::make_shared<EventMirror>(EventMirror{.id = owner + "/" + key,
                                                            .ownerMemberID = owner,
                                                            .mirrorKey = key,
                                                            .sourceCalendarID = rig.home.calendarIdentifier,
                                                            .occurrenceStartDate = start,
                                                            .startDate = start,
                                                            .endDate = start.addingSeconds(3600),
                                                            .title = owner + "'s",
                                                            .visibilityRawValue = "fullDetails"});
    rig.context().insert(mirror);
    return mirror;
}

// The uploaded flag decides the upload time alone; the record name is set either way, so a name is
// no proof of an upload. The caller has to save.
void insertShadow(SyncRig& rig, const std::string& key, platform::Date start, bool uploaded) {
    rig.context().insert(std::make_shared<LocalEventShadow>(
        LocalEventShadow{.id = key,
                         .localEventIdentifier = "gone",
                         .calendarIdentifier = rig.home.calendarIdentifier,
                         .occurrenceStartDate = start,
                         .fingerprint = "uploaded",
                         .cloudKitRecordName = key,
                         .lastUploadedAt = uploaded ? std::optional{rig.clock->now()} : std::nullopt}));
}

class LocalMirrorPhaseTest : public SyncRunFixture {
protected:
    // Tests that build their own SyncRig set this ID themselves, since this constructor reaches
    // only the fixture's settings.
    LocalMirrorPhaseTest() { settings.setCurrentMemberID("_alice"); }
};

TEST_F(LocalMirrorPhaseTest, ANewEventBecomesAnOwnMirrorAndAShadowNotYetUploaded) {
    const auto event = addEvent("Dentist", clock->now().addingSeconds(day));
    sync();
    const auto mirror = storedMirror(*this, "_alice", keyOf(event));
    ASSERT_TRUE(mirror);
    EXPECT_EQ(mirror->title, "Dentist");
    EXPECT_TRUE(mirror->stableKey && mirror->stableKey->starts_with("s1:"));
    const auto shadow = storedShadow(*this, keyOf(event));
    ASSERT_TRUE(shadow);
    // The default sync ends before anything is uploaded, so the shadow exists but has no upload
    // time, and the event is counted as a changed candidate.
    EXPECT_EQ(shadow->lastUploadedAt, std::nullopt);
    EXPECT_TRUE(journal->contains("foregroundSync mirror upload candidates total=1 changed=1 hardDeletes=0"));
}

// An uploaded shadow keeps what it uploaded until the next upload: a change an
// early exit kept from the cloud is still a change in every later run.
TEST_F(LocalMirrorPhaseTest, AnUnsentEditOrDeletionStaysAnUploadCandidate) {
    struct Case {
        const char* name;
        std::function<void(SyncRig&, const platform::eventkit::Event&)> change;
        bool deleted;
    };
    const Case cases[] = {
        {"edit",
         [](SyncRig& rig, const platform::eventkit::Event& event) {
             auto edited = event;
             edited.title = "Dentist, moved room";
             rig.eventStore->saveEvent(edited, platform::eventkit::Span::thisEvent);
         },
         false},
        {"deletion",
         [](SyncRig& rig, const platform::eventkit::Event& event) {
             rig.eventStore->removeEvent(event, platform::eventkit::Span::thisEvent);
         },
         true},
    };
    for (const Case& c : cases) {
        SyncRig rig;
        rig.settings.setCurrentMemberID("_alice");
        const auto event = rig.addEvent("Dentist", rig.clock->now().addingSeconds(day));
        // Writes mirror and shadow for the unchanged event. Stamping them afterwards gives the
        // later runs an uploaded state to differ from.
        rig.sync();
        markEverythingUploaded(rig);
        const std::string key = rig.keyOf(event);
        // Read before the change, as the later comparison needs the fingerprint that counts as
        // uploaded.
        const std::string uploadedFingerprint = storedShadow(rig, key)->fingerprint;

        c.change(rig, event);
        rig.sync();
        // The first sync already stores the changed mirror, so by now mirror and plan agree. Only
        // the old fingerprint or the missing tombstone in the shadow can still tell the second
        // sync that something is unsent.
        rig.sync();
        const auto shadow = storedShadow(rig, key);
        EXPECT_EQ(shadow->fingerprint, uploadedFingerprint) << c.name;
        // Even after a deletion the uploaded shadow is not a tombstone yet; the deletion shows on
        // the mirror's deletedAt.
        EXPECT_FALSE(shadow->isTombstone) << c.name;
        EXPECT_EQ(storedMirror(rig, "_alice", key)->deletedAt.has_value(), c.deleted) << c.name;
        const auto candidates = rig.journal->labels({"mirror upload candidates"});
        // One line for each of the three syncs, so index 2 belongs to the second sync after the
        // change. A deletion counts there as a changed candidate, not as a hard delete.
        ASSERT_EQ(candidates.size(), 3u) << c.name;
        EXPECT_EQ(candidates[2], "mirror upload candidates total=1 changed=1 hardDeletes=0")
            << c.name << ": the second run after the change still sends it";
    }
}

// Only a calendar the store read in full, inside the interval it covered, loses events.
TEST_F(LocalMirrorPhaseTest, WhatTheReadCouldNotSeeIsNotTakenAsDeleted) {
    struct Case {
        const char* name;
        // Returns the key whose mirror and shadow the run must leave alone or delete.
        std::function<std::string(SyncRig&)> arrange;
        bool deleted;
    };
    // Wraps a change so that the event is synced first and has a stored mirror and shadow when the
    // change happens. The key comes from the event value held here, which still works after the
    // event was removed.
    const auto withEvent = [](std::function<void(SyncRig&, const platform::eventkit::Event&)> then) {
        return [then](SyncRig& rig) {
            const auto event = rig.addEvent("Dentist", rig.clock->now().addingSeconds(day));
            rig.sync();
            then(rig, event);
            return rig.keyOf(event);
        };
    };
    const Case cases[] = {
        {"the event was deleted", withEvent([](SyncRig& rig, const platform::eventkit::Event& event) {
             rig.eventStore->removeEvent(event, platform::eventkit::Span::thisEvent);
         }),
         true},
        {"calendar access was lost", withEvent([](SyncRig& rig, const platform::eventkit::Event&) {
             // The event still exists but can no longer be read, so its absence from the read
             // proves nothing.
             rig.eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::denied);
         }),
         false},
        {"the calendar is gone", withEvent([](SyncRig& rig, const platform::eventkit::Event&) {
             // Removing the whole calendar differs from deleting an event in it: a calendar that
             // was not read cannot lose events.
             rig.eventStore->removeCalendar(rig.home.calendarIdentifier);
         }),
         false},
        {"beyond what the store expands",
         [](SyncRig& rig) {
             // 400 days ahead, with no matching event in the calendar. The mirror must survive
             // because the read did not reach that date, not because an event was found.
             const auto start = rig.clock->now().addingSeconds(400 * day);
             ownMirror(rig, "_alice", "far", start);
             insertShadow(rig, "far", start, false);
             rig.context().save();
             return std::string("far");
         },
         false},
    };
    for (const Case& c : cases) {
        SyncRig rig;
        rig.settings.setCurrentMemberID("_alice");
        const std::string key = c.arrange(rig);
        rig.sync();
        EXPECT_EQ(storedMirror(rig, "_alice", key)->deletedAt.has_value(), c.deleted) << c.name;
        // These shadows have no upload time, so a deletion turns them into tombstones at once,
        // unlike the uploaded ones in the test above.
        EXPECT_EQ(storedShadow(rig, key)->isTombstone, c.deleted) << c.name;
    }
}

// A mirror that left every window goes from the store before a cloud write
// only when the cloud never had it.
TEST_F(LocalMirrorPhaseTest, ExitsWithoutTheCloudRemoveOnlyNeverUploadedHardDeletes) {
    // Both exits that precede a cloud write are taken, and the outcome must be the same for each.
    for (const bool withCloud : {true, false}) {
        SyncRig rig;
        rig.settings.setCurrentMemberID("_alice");
        // A start one day back puts both mirrors outside the windows, which makes them hard
        // deletes.
        const auto yesterday = rig.clock->now().addingSeconds(-day);
        ownMirror(rig, "_alice", "uploaded", yesterday);
        insertShadow(rig, "uploaded", yesterday, true);
        ownMirror(rig, "_alice", "local-only", yesterday);
        insertShadow(rig, "local-only", yesterday, false);
        rig.context().save();
        // Without a cloud service the run is eligible and takes the Personal Team exit.
        rig.sync(!withCloud, withCloud);
        // The count includes both mirrors, yet just the one without an upload time is removed now.
        // The uploaded pair stays in the store so that a later run can still delete its record
        // from the cloud.
        EXPECT_TRUE(
            rig.journal->contains("foregroundSync mirror upload candidates total=0 changed=0 hardDeletes=2"));
        EXPECT_TRUE(storedMirror(rig, "_alice", "uploaded")) << withCloud;
        EXPECT_TRUE(storedShadow(rig, "uploaded")) << withCloud;
        EXPECT_FALSE(storedMirror(rig, "_alice", "local-only")) << withCloud;
        EXPECT_FALSE(storedShadow(rig, "local-only")) << withCloud;
    }
}

TEST_F(LocalMirrorPhaseTest, OwnWritesNeverLandOnThePartnersMirrors) {
    const auto event = addEvent("Dentist", clock->now().addingSeconds(day));
    const auto yesterday = clock->now().addingSeconds(-day);
    // The partner's mirror shares the key of the new event, so a write that looked up by key alone
    // would land on it.
    ownMirror(*this, "_bob", keyOf(event), clock->now().addingSeconds(day));
    ownMirror(*this, "_bob", "old", yesterday);
    // Has no shadow, hence no sign of an upload, and can be removed without the cloud.
    ownMirror(*this, "_alice", "old", yesterday);
    context().save();
    sync();
    EXPECT_EQ(storedMirror(*this, "_alice", keyOf(event))->title, "Dentist");
    ASSERT_TRUE(storedMirror(*this, "_bob", keyOf(event)));
    // The title given by ownMirror is still there, which shows that the user's own Dentist went
    // into a separate row.
    EXPECT_EQ(storedMirror(*this, "_bob", keyOf(event))->title, "_bob's");
    EXPECT_FALSE(storedMirror(*this, "_alice", "old")) << "a hard delete of the user's own";
    EXPECT_TRUE(storedMirror(*this, "_bob", "old")) << "the partner's mirror of the same key";
}

// A phone asks the cloud by stable key whether a Mac of the user wrote its events.
TEST_F(LocalMirrorPhaseTest, AFailedLookupIsOnlyALineButACancelledOneEndsTheRun) {
    struct Case {
        // Whether the run's own token is cancelled, as distinct from the cloud merely answering
        // with a cancellation error.
        bool cancelled;
        CloudErrorCode failure;
    };
    // A cancellation answered while the run's own token is live is only a failed lookup.
    for (const Case c :
         {Case{false, CloudErrorCode::networkFailure}, Case{false, CloudErrorCode::operationCancelled},
          Case{true, CloudErrorCode::operationCancelled}}) {
        const bool cancelled = c.cancelled;
        SyncRig rig;
        rig.settings.setCurrentMemberID("_alice");
        // A recorded Mac upload time is what makes the phone look up its new events in the cloud.
        rig.settings.setMacUploadsOwnEventsAt(rig.clock->now().addingSeconds(-day));
        // A second shadow beside the one for Dentist, which is why the runs that go on report
        // shadows=2 with mirrors=1.
        insertShadow(rig, "uploaded-elsewhere", rig.clock->now().addingSeconds(2 * day), true);
        rig.context().save();
        rig.addEvent("Dentist", rig.clock->now().addingSeconds(day));
        platform::CancellationToken token;
        if (cancelled) {
            // The query hangs, so the sync needs its own thread, and the token is cancelled only
            // once the call is known to be held. Cancelling earlier could end the run before the
            // lookup.
            rig.cloud.faults().inject(Fault(CloudOperation::query, FaultKind::hang));
            std::thread run([&] { rig.sync(true, true, token); });
            rig.cloud.faults().waitForHeldCalls(1);
            token.cancel();
            // The rig is read below, so the sync must have ended first.
            run.join();
        } else {
            rig.cloud.faults().inject(
                Fault(CloudOperation::query, FaultKind::fail, 1, CloudError(c.failure)));
            rig.sync(true);
        }
        EXPECT_EQ(rig.journal->hasLineStartingWith("foregroundSync own record lookup failed error="),
                  !cancelled);
        // A cancelled run stops before it writes any mirror, whereas after a failed lookup the run
        // goes on, stores its mirrors and finishes.
        const std::vector<std::string> ending =
            cancelled ? std::vector<std::string>{"cancelled"}
                      : std::vector<std::string>{"localMirrorsUpserted mirrors=1 shadows=2", "finished"};
        EXPECT_EQ(rig.journal->labels({"cancelled", "localMirrorsUpserted", "finished"}), ending);
    }
}

// An accepted invitation whose calendar event this device saw and is gone now is cancelled locally.
TEST_F(LocalMirrorPhaseTest, AcceptedInvitationsLoseTheirEventOnlyWhereTheCalendarsCanBeRead) {
    for (const bool fullAccess : {true, false}) {
        SyncRig rig;
        const auto joint = rig.addEvent("Dinner", rig.clock->now().addingSeconds(day));
        // createdLocalEventID ties the invitation to the calendar event; once that event is gone,
        // the ID finds nothing.
        auto invitation =
            std::make_shared<EventInvitation>(EventInvitation{.id = "inv",
                                                              .creatorMemberID = "_bob",
                                                              .inviteeMemberID = "_alice",
                                                              .title = "Dinner",
                                                              .startDate = joint.startDate,
                                                              .endDate = joint.endDate,
                                                              .statusRawValue = "accepted",
                                                              .createdLocalEventID = joint.eventIdentifier});
        rig.context().insert(invitation);
        rig.context().save();
        rig.sync();
        // The first sync must have recorded the event as seen. A device that never saw it could
        // not tell a deleted event from one it does not have.
        ASSERT_EQ(rig.settings.invitationIDsWithLocalEventSeen().get(), std::set<std::string>{"inv"});

        rig.eventStore->removeEvent(joint, platform::eventkit::Span::thisEvent);
        // The event is removed in both rounds; here the calendar cannot be read either, so the
        // absence must not cancel the invitation.
        if (!fullAccess)
            rig.eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::denied);
        // Sets the second run apart in time, so the update time below can only come from that run.
        rig.clock->advance(60);
        rig.sync();
        const auto stored = rig.stored<EventInvitation>();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]->statusRawValue, fullAccess ? "canceled" : "accepted") << fullAccess;
        // An untouched invitation keeps the default date it was created with.
        EXPECT_EQ(stored[0]->updatedAt, fullAccess ? rig.clock->now() : platform::Date{}) << fullAccess;
        // After the cancellation the ID leaves the set; without access it stays, so a later run
        // that can read the calendars may still decide.
        EXPECT_EQ(rig.settings.invitationIDsWithLocalEventSeen().get(),
                  fullAccess ? std::set<std::string>{} : std::set<std::string>{"inv"});
        EXPECT_FALSE(rig.context().hasChanges()) << "the cancellation is saved";
    }
}

} // namespace
} // namespace tandri::test_support
