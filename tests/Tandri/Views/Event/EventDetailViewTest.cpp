/*
 * Opens the event sheet without a screen and checks what surrounds the comments: the header, the
 * button that invites the partner, the sync asked for on opening, and the choice between the
 * thread and a notice. The tests set the clock, settings and stored events before openEvent or
 * openJoint, since the sheet is judged as it opens. An invitation passes through a conflict check,
 * a local save and then a queued upload, and the later tests stop it at each of these steps. Hours
 * are counted from a test clock that reads 10:00 in Berlin unless a test moves it.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/Views/Event/EventViewChecks.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;
using eventkit_test::utc;
using platform::persistence::FetchDescriptor;

namespace {

class EventDetailViewTest : public EventViewFixture {
protected:
    std::vector<std::shared_ptr<EventInvitation>> invitations() { return stored<EventInvitation>(); }
};

TEST_F(EventDetailViewTest, InviteSectionShowsUntilTheEventHasEnded) {
    // The rig's Berlin calendar: 2025-03-02 00:00 there is 2025-03-01 23:00 UTC.
    struct Case {
        const char* name;
        Date now;
        // For an all-day event this is the start of its last day, and the event lasts until that
        // day is over. An end of 2025-02-28 23:00 UTC is midnight on 1 March in Berlin, so the
        // event still counts as running at 22:59:59 UTC on 1 March and has ended at 23:00.
        Date end;
        bool isAllDay;
        bool shown;
    };
    // An event has ended once its end equals the present time, so a timed event ending now hides
    // the section and one ending a second later shows it.
    const Case cases[] = {
        {"timed, ending now", utc(2025, 3, 1, 9), utc(2025, 3, 1, 9), false, false},
        {"timed, ending a second later", utc(2025, 3, 1, 9), utc(2025, 3, 1, 9, 0, 1), false, true},
        {"all day ending today, last second", utc(2025, 3, 1, 22, 59, 59), utc(2025, 2, 28, 23), true, true},
        {"all day ending today, midnight", utc(2025, 3, 1, 23), utc(2025, 2, 28, 23), true, false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // The time has to be set before the sheet opens, and it differs between the all-day cases
        // by a single second.
        clock->set(example.now);
        const auto event =
            unsavedMirror("display:e", "_alice", example.end.addingSeconds(-3600), example.end);
        event->isAllDay = example.isAllDay;
        auto driver = openEvent(event);
        EXPECT_EQ(driver->find("invite-partner").has_value(), example.shown);
        EXPECT_EQ(shows(*driver, "Invite"), example.shown);
    }
}

TEST_F(EventDetailViewTest, HeaderShowsWhoseEventItIsInTheirColours) {
    struct Case {
        const char* name;
        AppLanguage language;
        std::string owner;
        std::string label;
        // The text and the fill behind it are checked separately, each as a pair of tones joined
        // by a slash.
        std::string labelTones;
        std::string fillTones;
    };
    const Case cases[] = {
        {"own, English", AppLanguage::english, "_alice", "Mine", "#1A6871/#8ED8DE", "#E1F1F2/#173A3E"},
        {"own, Chinese", AppLanguage::chinese, "_alice", "我的日程", "#1A6871/#8ED8DE", "#E1F1F2/#173A3E"},
        {"partner's, English", AppLanguage::english, "_bob", "Bob's", "#B3283A/#FFB0B9", "#FBE6E8/#4A1E25"},
        {"partner's, Chinese", AppLanguage::chinese, "_bob", "Bob的日程", "#B3283A/#FFB0B9",
         "#FBE6E8/#4A1E25"},
        {"a third author reads as the partner", AppLanguage::english, "_carol", "Bob's", "#B3283A/#FFB0B9",
         "#FBE6E8/#4A1E25"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        settings.setAppLanguage(example.language);
        const auto event = unsavedMirror("m", example.owner, hoursFromNow(1), hoursFromNow(2));
        // An empty location must leave out the whole location line, including its "mappin" symbol,
        // which is checked below.
        event->location = "";
        auto driver = openEvent(event);
        EXPECT_EQ(tones(*nodeShowing(*driver, example.label).foreground), example.labelTones);
        EXPECT_EQ(tones(*backgroundFill(driver->nodeWith("event-header"))), example.fillTones);
        EXPECT_TRUE(shows(*driver, "Home"));
        EXPECT_EQ(driver->nodeWith("event-header").readableText().find("mappin"), std::string::npos);
    }
}

TEST_F(EventDetailViewTest, JointHeaderSaysTogetherWithBothAvatarsAndNoCalendar) {
    const struct {
        AppLanguage language;
        const char* label;
    } cases[] = {{AppLanguage::english, "Together"}, {AppLanguage::chinese, "共同"}};
    for (const auto& example : cases) {
        settings.setAppLanguage(example.language);
        auto invitation = std::make_shared<EventInvitation>(
            EventInvitation{.id = "inv", .creatorMemberID = "_bob", .title = "Trip"});
        // "Kovalt" is given to the joint event so that its absence from the header can be checked;
        // an event with no such value would pass without proving anything.
        auto driver = openJoint(JointScheduleEvent{"inv", "Trip", "Kovalt", hoursFromNow(1), hoursFromNow(2)},
                                invitation);
        // Unlike the label of a single person's event, this one has the same tone on both sides of
        // the slash.
        EXPECT_EQ(tones(*nodeShowing(*driver, example.label).foreground), "#C9CCD6/#C9CCD6");
        EXPECT_EQ(tones(*backgroundFill(driver->nodeWith("event-header"))), "#1E2233/#3A4468");
        EXPECT_FALSE(shows(*driver, "Kovalt"));
        EXPECT_TRUE(driver->find("comment-field").has_value());
    }
}

TEST_F(EventDetailViewTest, OpeningSyncsOnlyAfterAMinuteAndPullingAlwaysAsks) {
    struct Case {
        const char* name;
        // Empty means that no sync has been recorded. A negative number puts the last sync in the
        // future.
        std::optional<double> secondsSinceLastSync;
        SyncPhase phase;
        int requests;
    };
    // Opening asks once at least 60 seconds have passed: 59 gives no request, 60 gives one. A last
    // sync 30 seconds ahead counts as -30 seconds passed and gives none, even after a failed
    // phase. A sync in progress also stops the request, though nothing has been synced before.
    const Case cases[] = {
        {"never synced", std::nullopt, SyncPhase::idle, 1}, {"59 seconds ago", 59, SyncPhase::idle, 0},
        {"60 seconds ago", 60, SyncPhase::idle, 1},         {"in the future", -30, SyncPhase::failed, 0},
        {"syncing", std::nullopt, SyncPhase::syncing, 0},
    };
    const auto event = unsavedMirror("m", "_bob", hoursFromNow(1), hoursFromNow(2));
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // The seconds are subtracted from now, so 59 lands in the past and -30 lands 30 seconds
        // ahead.
        settings.setLastSyncAt(example.secondsSinceLastSync
                                   ? std::optional(now().addingSeconds(-*example.secondsSinceLastSync))
                                   : std::nullopt);
        settings.setSyncPhase(example.phase);
        syncRequests = 0;
        auto driver = openEvent(event);
        EXPECT_EQ(syncRequests, example.requests);

        driver->pullToRefresh(*driver->find("event-sheet"));
        // Pulling adds exactly one request in every case, including the one where a sync is
        // already running.
        EXPECT_EQ(syncRequests, example.requests + 1);
    }
}

TEST_F(EventDetailViewTest, ThreadShowsWhereThePartnerCanSeeTheEventElseTheNotice) {
    const std::string notice = "Your partner can't see this event yet, so there is no one to comment with. "
                               "Events from the pairing day onward are shared.";
    struct Case {
        const char* name;
        std::function<std::shared_ptr<EventMirror>()> event;
        // Without a pairing date the present day is the boundary: an event from 24 hours ago gets
        // the notice, one later today gets the thread.
        std::optional<Date> pairingDate;
        bool threadShown;
    };
    // Several cases use an event 40 days old against a pairing 30 days ago, so the date alone
    // would hide the thread and something else has to show it.
    const Case cases[] = {
        {"own display mirror before the pairing day",
         [this] {
             return unsavedMirror("display:a", "_alice", hoursFromNow(-24 * 40), hoursFromNow(-24 * 40 + 1));
         },
         hoursFromNow(-24 * 30), false},
        {"own display mirror an approved request covers",
         [this] {
             // Bob's approved request runs from 41 to 39 days ago and so covers the event 40 days
             // ago, which opens the thread despite the pairing date.
             auto request = std::make_shared<CalendarAccessRequest>(
                 CalendarAccessRequest{.id = "r",
                                       .requesterMemberID = "_bob",
                                       .ownerMemberID = "_alice",
                                       .requestedStartDate = hoursFromNow(-24 * 41),
                                       .requestedEndDate = hoursFromNow(-24 * 39),
                                       .statusRawValue = "approved"});
             context().insert(request);
             context().save();
             return unsavedMirror("display:b", "_alice", hoursFromNow(-24 * 40), hoursFromNow(-24 * 40 + 1));
         },
         hoursFromNow(-24 * 30), true},
        {"no pairing date, an earlier own event",
         [this] { return unsavedMirror("display:c", "_alice", hoursFromNow(-24), hoursFromNow(-23)); },
         std::nullopt, false},
        {"no pairing date, an own event later today",
         [this] { return unsavedMirror("display:d", "_alice", hoursFromNow(1), hoursFromNow(2)); },
         std::nullopt, true},
        {"own display mirror with a stored twin",
         [this] {
             // The stored mirror and the one on display have different IDs and are linked by the
             // mirrorKey copied below.
             auto twin =
                 storedMirror("stored-e", "_alice", hoursFromNow(-24 * 40), hoursFromNow(-24 * 40 + 1));
             auto display = unsavedMirror("display:e", "_alice", twin->startDate, twin->endDate);
             display->mirrorKey = twin->mirrorKey;
             return display;
         },
         hoursFromNow(-24 * 30), true},
        {"a stored partner mirror, long before pairing",
         [this] {
             // The pairing boundary is not applied to Bob's stored events: this one is 400 days
             // old and still has its thread.
             return storedMirror("bob-f", "_bob", hoursFromNow(-24 * 400), hoursFromNow(-24 * 400 + 1));
         },
         hoursFromNow(-24 * 30), true},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        settings.setPairingDate(example.pairingDate);
        // The event function runs after the pairing date is set and stores whatever its case needs
        // just before the sheet opens.
        auto driver = openEvent(example.event());
        EXPECT_EQ(driver->find("comment-field").has_value(), example.threadShown);
        // The notice and the composer exclude each other, so one of them is expected in each case.
        EXPECT_EQ(shows(*driver, notice), !example.threadShown);
    }
}

TEST_F(EventDetailViewTest, InviteAsksFirstWhenThePartnerIsBusyThen) {
    // Hours are offsets from 10:00 Berlin time, so 0.5 to 1.5 is 10:30 to 11:30.
    struct Partner {
        const char* id;
        double startHours;
        double endHours;
        const char* title;
    };
    struct Case {
        const char* name;
        // An event conflicts when it overlaps 10:00 to 12:00. Gym from 12:00 and Run until 10:00
        // merely touch it and raise no alert. With three conflicts the one that starts first is
        // named, Call at 10:30, though it is second in the list, and the remaining 3 - 1 = 2 are
        // counted.
        std::vector<Partner> partnerEvents;
        bool eventIsBobsFirst; // invites to Bob's own first event
        // Empty means that no alert is expected and the tap sends the invitation straight away.
        std::optional<std::string> message;
    };
    // The event runs from 10:00 to 12:00 Berlin time; times show with the
    // locale's narrow space before the day period.
    const Case cases[] = {
        {"one conflict",
         {{"b1", 1, 3, "Gym"}},
         false,
         "Your partner already has Gym at 11:00\u202FAM - 1:00\u202FPM."},
        {"three conflicts, the earliest named",
         {{"b1", 1, 3, "Gym"}, {"b2", 0.5, 1.5, "Call"}, {"b3", 1, 2, "Lunch"}},
         false,
         "Your partner already has Call at 10:30\u202FAM - 11:30\u202FAM and 2 more conflict(s)."},
        {"touching is no conflict", {{"b1", 2, 3, "Gym"}, {"b2", -1, 0, "Run"}}, false, std::nullopt},
        {"the partner's own event is not its own conflict",
         {{"b1", 0, 2, "Own"}, {"b2", 1, 3, "Call"}},
         true,
         "Your partner already has Call at 11:00\u202FAM - 1:00\u202FPM."},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Events and invitations of the previous case would count as conflicts or spoil the count
        // of one below, so both are cleared and saved first.
        for (const auto& mirror : stored<EventMirror>())
            context().remove(mirror);
        for (const auto& invitation : invitations())
            context().remove(invitation);
        context().save();
        std::vector<std::shared_ptr<EventMirror>> bobs;
        for (const Partner& partner : example.partnerEvents)
            bobs.push_back(storedMirror(partner.id, "_bob", hoursFromNow(partner.startHours),
                                        hoursFromNow(partner.endHours), partner.title));
        // In the last case the invitation is for Bob's own event, from 10:00 to 12:00. It is
        // stored among his events and overlaps itself, so the check has to leave it out and name
        // Call.
        const auto event = example.eventIsBobsFirst
                               ? bobs.front()
                               : unsavedMirror("display:mine", "_alice", hoursFromNow(0), hoursFromNow(2));
        auto driver = openEvent(event);
        driver->tap(*driver->find("invite-partner"));

        if (example.message) {
            // Stops the case if the alert is missing, because the lines below read its title and
            // answer it.
            ASSERT_EQ(driver->topLayer().kind, Presentation::Kind::alert);
            EXPECT_EQ(driver->topLayer().request.alertTitle, "Schedule conflict");
            EXPECT_EQ(driver->topLayer().request.alertMessage, *example.message);
            // Nothing may be stored while the question is open; the invitation is made after the
            // answer.
            EXPECT_TRUE(invitations().empty());
            driver->answerAlert("Invite anyway");
        }
        EXPECT_EQ(invitations().size(), 1u);
        EXPECT_TRUE(shows(*driver, "Invitation sent."));
    }
}

TEST_F(EventDetailViewTest, CancelledConflictStoresNothingAndClearsTheLines) {
    // Gym runs from 11:00 to 13:00 and overlaps the event from 10:00 to 12:00, so the tap raises
    // the alert.
    storedMirror("b1", "_bob", hoursFromNow(1), hoursFromNow(3), "Gym");
    settings.setAppLanguage(AppLanguage::chinese);
    auto driver = openEvent(unsavedMirror("display:mine", "_alice", hoursFromNow(0), hoursFromNow(2)));
    driver->tap(*driver->find("invite-partner"));
    EXPECT_EQ(driver->topLayer().request.alertTitle, "日程冲突");
    driver->answerAlert("取消");

    EXPECT_TRUE(invitations().empty());
    // The two layers left are the base and the event sheet: cancelling closes the alert and not
    // the sheet, and the button can be used again.
    EXPECT_EQ(driver->layerCount(), 2u);
    EXPECT_TRUE(driver->isEnabled(*driver->find("invite-partner")));
}

TEST_F(EventDetailViewTest, SentInvitationIsStoredThenUploadedAndTheButtonStaysOff) {
    const auto event = unsavedMirror("display:mine", "_alice", hoursFromNow(1), hoursFromNow(2), "Concert");
    event->location = "Hall";
    event->notes = "Row 4";
    auto driver = openEvent(event);
    driver->tap(*driver->find("invite-partner"));
    EXPECT_EQ(calls.size(), 1u) << "the upload waits on the workers, not on the main actor";
    // The line appears as soon as the invitation is saved, while the upload is still queued.
    EXPECT_TRUE(shows(*driver, "Invitation sent."));
    runCalls();

    ASSERT_EQ(invitations().size(), 1u);
    const auto& invitation = *invitations().front();
    EXPECT_EQ(invitation.creatorMemberID, "_alice");
    EXPECT_EQ(invitation.inviteeMemberID, "_bob");
    EXPECT_EQ(invitation.title, "Concert");
    EXPECT_EQ(invitation.location, "Hall");
    EXPECT_EQ(invitation.notes, "Row 4");
    EXPECT_EQ(invitation.statusRawValue, "pending");
    EXPECT_EQ(invitation.createdAt, now());
    // As with comments, a successful upload leaves the record name unset. The cleared upload flag
    // is what shows that the sync has nothing left to send.
    EXPECT_FALSE(invitation.cloudKitRecordName);
    EXPECT_FALSE(invitation.needsCloudKitUpload);
    EXPECT_TRUE(inAlicesZone(invitation.id).has_value());
    EXPECT_TRUE(shows(*driver, "Invitation sent."));
    // The button stays off after the upload too, so one sheet sends one invitation.
    EXPECT_FALSE(driver->isEnabled(*driver->find("invite-partner")));
}

TEST_F(EventDetailViewTest, ANewSheetMayInviteAgain) {
    const auto event = unsavedMirror("display:mine", "_alice", hoursFromNow(1), hoursFromNow(2));
    // The number is the count of stored invitations expected after each round, first 1 and then 2.
    for (const std::size_t stored : {1u, 2u}) {
        auto driver = openEvent(event);
        // The button is off for the sheet that sent the invitation, not for the event, so a newly
        // opened sheet offers it again.
        ASSERT_TRUE(driver->isEnabled(*driver->find("invite-partner")));
        driver->tap(*driver->find("invite-partner"));
        EXPECT_EQ(invitations().size(), stored);
    }
}

TEST_F(EventDetailViewTest, FailedUploadLeavesTheInvitationForTheSync) {
    // Fails one change of zones, so the upload breaks after the invitation has been saved.
    cloud.faults().inject(
        {platform::cloudkit::CloudOperation::modifyRecordZones, platform::cloudkit::FaultKind::fail, 1,
         platform::cloudkit::CloudError(platform::cloudkit::CloudErrorCode::networkFailure)});
    auto driver = openEvent(unsavedMirror("display:mine", "_alice", hoursFromNow(1), hoursFromNow(2)));
    driver->tap(*driver->find("invite-partner"));
    runCalls();

    ASSERT_EQ(invitations().size(), 1u);
    // The flag stays set so that a later sync can send the invitation. The sheet still says it was
    // sent and shows no error, unlike a comment whose upload fails.
    EXPECT_TRUE(invitations().front()->needsCloudKitUpload);
    EXPECT_TRUE(shows(*driver, "Invitation sent."));
    EXPECT_FALSE(driver->find("event-invite-error").has_value());
}

TEST_F(EventDetailViewTest, FailedSaveDropsTheInvitationAndKeepsTheButton) {
    refuseWritesTo("EventInvitation");
    auto driver = openEvent(unsavedMirror("display:mine", "_alice", hoursFromNow(1), hoursFromNow(2)));
    driver->tap(*driver->find("invite-partner"));

    // Writes are allowed again and the context is saved once more on purpose: an invitation left
    // behind in the context would be stored now, so an empty list proves it was dropped.
    allowWritesTo("EventInvitation");
    context().save();
    EXPECT_TRUE(invitations().empty());
    EXPECT_FALSE(shows(*driver, "Invitation sent."));
    EXPECT_TRUE(driver->isEnabled(*driver->find("invite-partner")));
    // The failed save is reported in the sheet with the database's own message, and the button
    // stays on for another try.
    EXPECT_NE(driver->nodeWith("event-invite-error").text.find("database or disk is full"),
              std::string::npos);
}

} // namespace
