/*
 * Exercises the create-invite form from its initial times to the stored result of a send. The
 * tests set controls through the headless driver, send, and then compare the error text, the
 * calendar store, the mirror and invitation rows, the settings and the number of dismissals. A
 * successful send changes all of these together, while a failed one must leave the stores as they
 * were and the form open for another try. The later tests keep the rows in a store file, where a
 * second connection can make a chosen insert fail.
 */
#include "Tandri/Views/Calendar/CreateInviteView.h"

#include "CalendarEventSamples.h"
#include "CreateInviteFormFixture.h"
#include "Platform/Sqlite/Connection.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;
using platform::persistence::FetchDescriptor;

namespace {

class CreateInviteViewTest : public CreateInviteFormFixture {
protected:
    // The events of the app's own calendar with the title, around the form's day.
    std::size_t calendarEvents(const std::string& title) {
        // Looks only in the app's own calendar, where invitations put their event; own events made
        // in Home are counted by homeEvents().
        return rig.calendarAccess->eventsTitled(title, at(2026, 3, 11)).size();
    }
    std::size_t homeEvents() {
        return rig.eventStore->events(at(2026, 1, 1), at(2026, 12, 31), {rig.home}).events.size();
    }
};

// The start is 10:00, except that today it may not lie before the next full hour. At exactly 10:00
// the next full hour is 11:00, and at 23:30 it is midnight of the following day. The time of day
// in the selected date has no effect: 15:00 selected at 09:30 still gives 10:00.
TEST_F(CreateInviteViewTest, StartsAtTenOrTheNextFullHourOfTodayForAnHour) {
    const struct {
        Date now;
        Date selected;
        Date start;
    } cases[] = {
        {at(2026, 3, 11, 9, 30), at(2026, 3, 11, 15), at(2026, 3, 11, 10)},
        {at(2026, 3, 11, 10), at(2026, 3, 11), at(2026, 3, 11, 11)},
        {at(2026, 3, 11, 14, 20), at(2026, 3, 11, 8), at(2026, 3, 11, 15)},
        {at(2026, 3, 11, 23, 30), at(2026, 3, 11), at(2026, 3, 12, 0)},
        {at(2026, 3, 11, 14, 20), at(2026, 3, 13, 18), at(2026, 3, 13, 10)}, // another day
        {at(2026, 3, 11, 14, 20), at(2026, 3, 2, 18), at(2026, 3, 2, 10)},   // a day in the past
    };
    for (const auto& c : cases) {
        // The form works out its times when it is shown, so the clock and the selected day are set
        // first and each case shows a new form.
        setNow(c.now);
        selectedDate = c.selected;
        auto driver = show();
        EXPECT_EQ(pickerDate(*driver, "Starts"), c.start) << c.now.secondsSinceReferenceDate;
        EXPECT_EQ(pickerDate(*driver, "Ends"), c.start.addingSeconds(3600))
            << c.now.secondsSinceReferenceDate;
    }
}

TEST_F(CreateInviteViewTest, TheDateAndTimeControlsMoveTogether) {
    auto driver = show();
    pick(*driver, "Starts", at(2026, 3, 11, 9));
    pick(*driver, "Ends", at(2026, 3, 11, 11, 30));
    // The picked 16:00 is ignored, since this control contributes only the day.
    pick(*driver, "Date", at(2026, 3, 12, 16));
    EXPECT_EQ(pickerDate(*driver, "Starts"), at(2026, 3, 12, 9)) << "the day moves, the time stays";
    EXPECT_EQ(pickerDate(*driver, "Ends"), at(2026, 3, 12, 11, 30));

    // Leaves 15 minutes between start and end. Moving the start to 10:00 would keep that length
    // and end at 10:15, but the one-hour minimum makes it 11:00.
    pick(*driver, "Ends", at(2026, 3, 12, 9, 15));
    pick(*driver, "Starts", at(2026, 3, 12, 10));
    EXPECT_EQ(pickerDate(*driver, "Ends"), at(2026, 3, 12, 11)) << "the duration is an hour at least";

    // Setting the end directly is not corrected; the order of the two times is checked on sending.
    pick(*driver, "Ends", at(2026, 3, 12, 8));
    EXPECT_EQ(pickerDate(*driver, "Ends"), at(2026, 3, 12, 8)) << "an end before the start is taken as set";

    // The end now lies before the start, so this move also brings the length back to one hour,
    // ending at 03:30.
    pick(*driver, "Starts", at(2026, 3, 28, 2, 30));
    pick(*driver, "Date", at(2026, 3, 29));
    EXPECT_EQ(pickerDate(*driver, "Starts"), at(2026, 3, 29, 3))
        << "02:30 is skipped that night: the next valid time";
    // The end follows the shifted start by the hour's length: 03:00 plus one hour is 04:00, not
    // the 03:30 that the clock time of the day before would give.
    EXPECT_EQ(pickerDate(*driver, "Ends"), at(2026, 3, 29, 4));
}

TEST_F(CreateInviteViewTest, AllDayOnAndOffKeepsTheTimeOfDayAndLengthOnTheNewDay) {
    auto driver = show();
    pick(*driver, "Starts", at(2026, 3, 11, 9));
    pick(*driver, "Ends", at(2026, 3, 11, 11, 30));
    // Looks the toggle up again for each use, because its path belongs to the tree of the moment
    // and the form is rebuilt after a change.
    const auto allDay = [&] { return control(*driver, NodeKind::toggle, "All day")->path; };
    driver->setToggle(allDay(), true);
    EXPECT_EQ(pickerDate(*driver, "Starts"), at(2026, 3, 11));
    // The end of an all-day event is exclusive, so one day runs to the next midnight.
    EXPECT_EQ(pickerDate(*driver, "Ends"), at(2026, 3, 12));
    EXPECT_TRUE(control(*driver, NodeKind::datePicker, "Starts")->disabled);

    // Picked at noon, yet the all-day start stays at midnight of the new day.
    pick(*driver, "Date", at(2026, 3, 14, 12));
    EXPECT_EQ(pickerDate(*driver, "Starts"), at(2026, 3, 14));
    EXPECT_EQ(pickerDate(*driver, "Ends"), at(2026, 3, 15));

    driver->setToggle(allDay(), false);
    // The 09:00 start and the length of two and a half hours from before the toggle return, now on
    // the 14th.
    EXPECT_EQ(pickerDate(*driver, "Starts"), at(2026, 3, 14, 9));
    EXPECT_EQ(pickerDate(*driver, "Ends"), at(2026, 3, 14, 11, 30));
}

// Without a pairing the form acts as one for own events, with the partner toggle disabled. In the
// last row invite being true only means that the test leaves the toggle alone.
TEST_F(CreateInviteViewTest, TheTitleButtonHintAndThirdSectionFollowThePairingAndTheToggle) {
    const struct {
        bool paired;
        bool invite;
        std::string title, button, hint;
        bool kovaltRow, picker, toggleEnabled;
    } cases[] = {
        {true, true, "New Invite", "Send Invite", "Shows up in their Invites", true, false, true},
        {true, false, "New Event", "Add to Calendar", "Just an event of your own", false, true, true},
        {false, true, "New Event", "Add to Calendar", "Pair first to send invites", false, true, false},
    };
    for (const auto& c : cases) {
        // The pairing is changed before the form is shown, since each case checks the form's first
        // state under it.
        rig.settings.setPartnerShareOwnerID(c.paired ? std::optional<std::string>("_partner") : std::nullopt);
        auto driver = show();
        if (!c.invite)
            driver->setToggle(*driver->find("create-invite-partner-toggle"), false);
        EXPECT_TRUE(driver->findText(c.title)) << c.title;
        EXPECT_EQ(driver->readText(*driver->find("create-invite-send-button")), c.button);
        EXPECT_TRUE(driver->findText(c.hint)) << c.hint;
        EXPECT_EQ(driver->findText("Kovalt").has_value(), c.kovaltRow) << c.title;
        EXPECT_EQ(driver->find("create-invite-calendar-picker").has_value(), c.picker) << c.title;
        EXPECT_EQ(driver->isEnabled(*driver->find("create-invite-partner-toggle")), c.toggleEnabled);
    }
}

// The checks run in a fixed order and the first failure is shown. The first row breaks two rules,
// a blank title and an end before the start, and expects only the title's message. Equal start and
// end times fail as well. An invitation from 08:00 to 09:00 is over at the fixture's 09:30 and is
// refused.
TEST_F(CreateInviteViewTest, AFailedCheckShowsItsTextAndStoresNothing) {
    const struct {
        std::string title;
        bool invite;
        Date start, end;
        AppLanguage language;
        std::string error;
    } cases[] = {
        {"  \n", true, at(2026, 3, 11, 12), at(2026, 3, 11, 11), AppLanguage::english, "Title is required."},
        {"Lunch", true, at(2026, 3, 11, 12), at(2026, 3, 11, 12), AppLanguage::english,
         "End time must be after start time."},
        {"Lunch", true, at(2026, 3, 11, 8), at(2026, 3, 11, 9), AppLanguage::english,
         "Invitations can only be sent for events that haven't ended."},
        {"Lunch", true, at(2026, 3, 11, 8), at(2026, 3, 11, 9), AppLanguage::chinese,
         "只能为尚未结束的日程发出邀请。"},
        {"", false, at(2026, 3, 11, 12), at(2026, 3, 11, 13), AppLanguage::chinese, "请输入标题。"},
    };
    for (const auto& c : cases) {
        // Set before the form is shown, because the labels used below to find the controls are in
        // the same language as the error.
        rig.settings.setAppLanguage(c.language);
        auto driver = show();
        const bool chinese = c.language == AppLanguage::chinese;
        typeInto(*driver, chinese ? "标题" : "Title", c.title);
        if (!c.invite)
            driver->setToggle(*driver->find("create-invite-partner-toggle"), false);
        pick(*driver, chinese ? "开始" : "Starts", c.start);
        pick(*driver, chinese ? "结束" : "Ends", c.end);
        sendForm(*driver);
        EXPECT_EQ(errorText(*driver), c.error);
        EXPECT_EQ(dismissals, 0);
        EXPECT_TRUE(driver->isEnabled(*driver->find("create-invite-send-button")))
            << "sending again is possible";
    }
    // All cases share one rig, so a single look after the loop covers every attempt.
    EXPECT_TRUE(rig.stored<EventMirror>().empty());
    EXPECT_TRUE(rig.stored<EventInvitation>().empty());
    EXPECT_EQ(homeEvents() + calendarEvents("Lunch"), 0u);
}

// The rule against ended events holds for invitations only. An own event on 2 March is accepted
// although the clock stands at 11 March.
TEST_F(CreateInviteViewTest, AnOwnEventInThePastIsCreatedWithItsNotesAsTyped) {
    auto driver = show();
    driver->setToggle(*driver->find("create-invite-partner-toggle"), false);
    typeInto(*driver, "Title", "Dentist");
    // The last line follows 100 KiB of text, so any cut along the way to the calendar or the
    // mirror would show in the comparison.
    const std::string notes = std::string(100 * 1024, 'n') + "\nend";
    typeInto(*driver, "Notes", notes);
    pick(*driver, "Date", at(2026, 3, 2));
    sendForm(*driver);

    EXPECT_EQ(errorText(*driver), "");
    ASSERT_EQ(homeEvents(), 1u);
    EXPECT_EQ(rig.eventStore->events(at(2026, 1, 1), at(2026, 12, 31), {rig.home}).events[0].notes, notes);
    const auto mirrors = rig.stored<EventMirror>();
    ASSERT_EQ(mirrors.size(), 1u);
    EXPECT_EQ(mirrors[0]->notes, notes);
    EXPECT_EQ(mirrors[0]->ownerMemberID, "_alice");
    EXPECT_TRUE(rig.stored<EventInvitation>().empty());
    // Only the day was picked, so the event keeps the form's 10:00 start; the selected date takes
    // that time too.
    EXPECT_EQ(selectedDate, at(2026, 3, 2, 10)) << "the tab shows the event's start";
    EXPECT_EQ(mode, CalendarMode::day);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(CreateInviteViewTest, ACalendarStoreFailureShowsItsDescriptionAndStoresNothing) {
    // Armed before the send, whose first write to the calendar store then fails. The error carries
    // a file path, which the text shown to the user must not contain.
    rig.eventStore->failNext(platform::eventkit::StoreOperation::saveEvent,
                             platform::eventkit::EventStoreError(
                                 platform::eventkit::EventStoreErrorCode::writeFailed, "/calendars/x.ics"));
    auto driver = show();
    typeInto(*driver, "Title", "Lunch");
    sendForm(*driver);
    EXPECT_EQ(errorText(*driver), "The calendar data could not be written.");
    EXPECT_TRUE(rig.stored<EventMirror>().empty());
    EXPECT_TRUE(rig.stored<EventInvitation>().empty());
    EXPECT_EQ(calendarEvents("Lunch"), 0u);
    EXPECT_EQ(dismissals, 0);
    // No upload may be queued for an invitation that was never stored.
    EXPECT_TRUE(workers.empty());
}

TEST_F(CreateInviteViewTest, ThePartnersEarliestOverlapIsNamedAndInviteAnywaySends) {
    // The untouched form proposes 10:00 to 11:00. Call and Gym overlap that, while the event from
    // 11:00 only touches its end.
    const Date noon = at(2026, 3, 11, 12);
    // Inserted before the earlier Call, so that naming Call proves an order by start time and not
    // by insertion.
    rig.context().insert(
        sampleMirror("p2", "_partner", at(2026, 3, 11, 10, 30), at(2026, 3, 11, 11, 30), "Gym"));
    rig.context().insert(
        sampleMirror("p1", "_partner", at(2026, 3, 11, 10), at(2026, 3, 11, 10, 45), "Call"));
    rig.context().insert(
        sampleMirror("p3", "_partner", at(2026, 3, 11, 11), noon, "Touching")); // ends at the start
    rig.context().insert(sampleMirror("me", "_alice", at(2026, 3, 11, 10), noon, "Own"));
    // It starts before all the others, so it would be the one named if deleted mirrors still
    // counted.
    auto deleted = sampleMirror("gone", "_partner", at(2026, 3, 11, 9), noon, "Deleted");
    deleted->deletedAt = at(2026, 3, 1);
    rig.context().insert(deleted);
    rig.context().save();

    auto driver = show();
    typeInto(*driver, "Title", "Lunch");
    sendForm(*driver);
    ASSERT_EQ(driver->topLayer().kind, Presentation::Kind::alert);
    EXPECT_EQ(driver->topLayer().request.alertTitle, "Schedule conflict");
    // One more means Gym alone. The times contain a narrow no-break space before AM, which an
    // ordinary space would not match.
    EXPECT_EQ(driver->topLayer().request.alertMessage,
              "Your partner already has Call at 10:00\u202fAM - 10:45\u202fAM and 1 more conflict(s).");
    EXPECT_TRUE(rig.stored<EventInvitation>().empty());

    // Only the form remains after cancelling, and nothing was written while the question was open.
    driver->answerAlert("Cancel");
    EXPECT_EQ(driver->layerCount(), 1u);
    EXPECT_EQ(calendarEvents("Lunch"), 0u);

    // The answer is not remembered: sending again asks again.
    sendForm(*driver);
    driver->answerAlert("Invite anyway");
    ASSERT_EQ(rig.stored<EventInvitation>().size(), 1u);
    EXPECT_EQ(calendarEvents("Lunch"), 1u);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(CreateInviteViewTest, AnOwnEventRemembersItsCalendarAndSharesItAnInvitationDoesNot) {
    const auto work = rig.eventStore->addCalendar(rig.calendarNamed("Work"));
    rig.settings.setSelectedCalendarIDs({rig.home.calendarIdentifier, work.calendarIdentifier});
    auto driver = show();
    // The picker exists only while the form is set to an own event, so the toggle has to come
    // first.
    driver->setToggle(*driver->find("create-invite-partner-toggle"), false);
    driver->select(*driver->find("create-invite-calendar-picker"), work.calendarIdentifier);
    typeInto(*driver, "Title", "Review");
    sendForm(*driver);
    EXPECT_EQ(rig.settings.lastOwnEventCalendarID().get(), work.calendarIdentifier);

    // A second form reads the settings afresh and preselects the calendar remembered from the
    // first.
    auto next = show();
    next->setToggle(*next->find("create-invite-partner-toggle"), false);
    EXPECT_EQ(next->nodeWith("create-invite-calendar-picker").details().selection.get(),
              work.calendarIdentifier);
    next->setToggle(*next->find("create-invite-partner-toggle"), true);
    typeInto(*next, "Title", "Lunch");
    sendForm(*next);
    // The invitation's event went to the app's calendar, and that must not replace the user's last
    // choice for own events.
    EXPECT_EQ(rig.settings.lastOwnEventCalendarID().get(), work.calendarIdentifier);
    const auto kovalt = rig.calendarAccess->ensureAppCalendar();
    EXPECT_TRUE(rig.settings.selectedCalendarIDs().get().contains(kovalt.calendarIdentifier))
        << "the calendar that received the invitation's event is shared now";
    const auto invitations = rig.stored<EventInvitation>();
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_EQ(invitations[0]->creatorMemberID, "_alice");
    EXPECT_EQ(invitations[0]->inviteeMemberID, "_partner");
    EXPECT_TRUE(invitations[0]->needsCloudKitUpload);
    // The invitation keeps the identifier of the calendar event made for it, which ties the row to
    // that event.
    EXPECT_EQ(invitations[0]->createdLocalEventID,
              rig.calendarAccess->eventsTitled("Lunch", at(2026, 3, 11)).at(0).eventIdentifier);
}

TEST_F(CreateInviteViewTest, TheUploadRunsAfterTheSheetClosedAndAFailedOneWaitsForTheSync) {
    const struct {
        bool fails;
        bool stillNeedsUpload;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        // Every upload of the failing case has to meet a network error. The invitation then keeps
        // its upload flag, which leaves it to a later sync.
        if (c.fails)
            rig.cloud.faults().inject(
                {platform::cloudkit::CloudOperation::modifyRecords, platform::cloudkit::FaultKind::fail, 5,
                 cloudtest::cloudError(platform::cloudkit::CloudErrorCode::networkFailure)});
        auto driver = show();
        const std::string title = c.fails ? "Offline" : "Online";
        typeInto(*driver, "Title", title);
        sendForm(*driver);
        // Exactly one job is waiting and has not run, so sending did not wait for the network.
        ASSERT_EQ(workers.size(), 1u) << "started once the sheet closed";
        runWorkers();
        std::shared_ptr<EventInvitation> sent;
        // The invitation of the first case is still in the store, so the one just sent is found by
        // its title.
        for (const auto& invitation : rig.stored<EventInvitation>())
            if (invitation->title == title)
                sent = invitation;
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->needsCloudKitUpload, c.stillNeedsUpload);
        // A failed upload is not a failed send, so the form shows no error for it.
        EXPECT_EQ(errorText(*driver), "");
        rig.cloud.faults().clear();
    }
}

// A store file, so a second connection can refuse the send's rows.
class CreateInviteTakeBackTest : public CreateInviteViewTest {
protected:
    platform::persistence::ModelContext& fileContext() { return container->mainContext(); }
    // The trigger belongs to the database file and therefore also hits inserts made through the
    // container's connection. ABORT undoes the statement and passes on the text 'refused'. The
    // trigger's name is fixed, so allow() must come before the next refuse().
    void refuse(const std::string& table) {
        refusing.execute("CREATE TRIGGER refuse AFTER INSERT ON \"" + table +
                         "\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    void allow() { refusing.execute("DROP TRIGGER refuse"); }
    template <class T> std::size_t count() { return fileContext().fetch(FetchDescriptor<T>()).size(); }

    std::filesystem::path file = rig.directory.path() / "store.sqlite";
    // Declared between the path and the second connection on purpose: the container needs the
    // path, and the tables must exist before a trigger can be put on them.
    std::unique_ptr<platform::persistence::ModelContainer> container =
        std::make_unique<platform::persistence::ModelContainer>(
            modelSchema(), platform::persistence::ModelConfiguration{false, file});
    platform::sqlite::Connection refusing{file.string()};
};

TEST_F(CreateInviteTakeBackTest, AFailedWriteTakesBackTheSendAndARetryLeavesOneOfEach) {
    const struct {
        std::string refusedTable;
        bool invite;
    } cases[] = {{"EventInvitation", true}, {"EventMirror", true}, {"EventMirror", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusedTable + (c.invite ? " invitation" : " own event"));
        // Dated in April, well away from the form's day, so it raises no conflict alert although
        // it is the partner's.
        auto other = sampleMirror("other", "_partner", at(2026, 4, 1, 9), at(2026, 4, 1, 10));
        fileContext().insert(other); // another flow's pending change stays pending
        refuse(c.refusedTable);
        auto driver = show(&fileContext());
        if (!c.invite)
            driver->setToggle(*driver->find("create-invite-partner-toggle"), false);
        // The sign keeps the two EventMirror cases apart, as they would otherwise share a title.
        const std::string title = "Retry " + c.refusedTable + (c.invite ? "+" : "-");
        typeInto(*driver, "Title", title);
        sendForm(*driver);
        EXPECT_NE(errorText(*driver), "");
        // An invitation's event lands in the app's calendar and an own event in Home, so the sum
        // covers both kinds of case.
        EXPECT_EQ(calendarEvents(title) + homeEvents(), 0u) << "the calendar event is taken back";
        EXPECT_TRUE(other->modelState.hasContext());

        // With the trigger gone and the unrelated row removed, this save would write anything the
        // failed send had left pending. The zero counts show that it left nothing.
        allow();
        fileContext().remove(other);
        fileContext().save();
        EXPECT_EQ(count<EventMirror>(), 0u);
        EXPECT_EQ(count<EventInvitation>(), 0u) << "nothing of the failed send reached the store";

        // The same form sends again with its title still filled in, and must produce one of each
        // and no duplicates.
        sendForm(*driver);
        EXPECT_EQ(errorText(*driver), "");
        EXPECT_EQ(count<EventMirror>(), 1u);
        EXPECT_EQ(count<EventInvitation>(), c.invite ? 1u : 0u);
        EXPECT_EQ(calendarEvents(title) + homeEvents(), 1u);
        // The cases share the store and the calendars, so rows and events are cleared for the
        // counts of the next one.
        for (const auto& mirror : fileContext().fetch(FetchDescriptor<EventMirror>()))
            fileContext().remove(mirror);
        for (const auto& invitation : fileContext().fetch(FetchDescriptor<EventInvitation>()))
            fileContext().remove(invitation);
        fileContext().save();
        for (const auto& event :
             rig.eventStore->events(at(2026, 1, 1), at(2026, 12, 31), rig.eventStore->calendars()).events)
            rig.eventStore->removeEvent(event, platform::eventkit::Span::thisEvent);
    }
}

// Two steps fail in turn: the save of the rows, then the removal of the calendar event that should
// undo the send. The form shows the first error, the log gets the second, and the event stays in
// the calendar.
TEST_F(CreateInviteTakeBackTest, AFailedRemovalIsLoggedAndTheFirstErrorShown) {
    auto log = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment{log};
    refuse("EventInvitation");
    rig.eventStore->failNext(
        platform::eventkit::StoreOperation::removeEvent,
        platform::eventkit::EventStoreError(platform::eventkit::EventStoreErrorCode::writeFailed));
    auto driver = show(&fileContext());
    typeInto(*driver, "Title", "Stuck");
    sendForm(*driver);
    // The last word is the text raised by the trigger, which shows that the message comes from the
    // refused save.
    EXPECT_EQ(errorText(*driver), "The changes could not be saved. refused");
    EXPECT_EQ(calendarEvents("Stuck"), 1u);
    EXPECT_TRUE(log->contains("createInvite could not remove the calendar event of a failed send: "
                              "The calendar data could not be written."));
}

} // namespace
