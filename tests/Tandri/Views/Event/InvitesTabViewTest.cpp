/*
 * Drives the invitations tab as "_alice" would, with "_bob" as her partner, and checks what each
 * action leaves behind. A test stores invitations or access requests, opens the tab, finds a
 * button by ticket and title, and taps it. Local changes can be read right after the tap, while
 * cloud results are read after runCalls has run the queued uploads. The outcome is then compared
 * in the model objects, the event store, the two members' cloud zones and the error line.
 * Replacement services, workers and faults are set on the fixture before the step that has to meet
 * them.
 */
#include "Tandri/Views/Event/InvitesTabView.h"

#include "Platform/CloudKit/CloudError.h"
#include "Tandri/App/PartnerNudge.h"
#include "Tandri/Cloud/CalendarAccessRequestRecord.h"
#include "tests/Tandri/App/SettledWorkers.h"
#include "tests/Tandri/Views/Event/EventViewChecks.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"

#include <thread>

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;
using platform::cloudkit::CloudErrorCode;

namespace {

class InvitesTabViewTest : public EventViewFixture {
protected:
    // The tab is built inside a closure that the driver keeps, so services or workers swapped on
    // the fixture must be set before this call.
    std::unique_ptr<HeadlessDriver> openTab() {
        return open([this] {
            return view(InvitesTabView{[this](const std::shared_ptr<EventInvitation>& invitation) {
                openedInCalendar.push_back(invitation->id);
            }});
        });
    }
    // An invitation to a two-hour event starting in the given hours.
    std::shared_ptr<EventInvitation> invitation(const std::string& id, const std::string& creator,
                                                const std::string& status = "pending",
                                                double startHours = 24) {
        return storedInvitation(id, "Picnic " + id, creator, status, startHours);
    }
    // Saved at once, so a tab opened later finds it. The end date is exclusive: January 10 to 13
    // is shown as January 10 to January 12. Both timestamps start at the current clock, which lets
    // a test see updatedAt move after advancing it.
    std::shared_ptr<CalendarAccessRequest> request(const std::string& id, const std::string& status) {
        auto request = std::make_shared<CalendarAccessRequest>(
            CalendarAccessRequest{.id = id,
                                  .requesterMemberID = "_bob",
                                  .ownerMemberID = "_alice",
                                  .requestedStartDate = utcDay(2025, 1, 10),
                                  .requestedEndDate = utcDay(2025, 1, 13),
                                  .statusRawValue = status,
                                  .createdAt = now(),
                                  .updatedAt = now()});
        context().insert(request);
        context().save();
        return request;
    }
    // Matches part of the ticket's text and returns the first hit, so "Picnic in" would also match
    // a ticket titled "Picnic in-2"; look up the shorter title before the longer one exists. It
    // throws when nothing matches, which tests use to show that a ticket is gone or not built.
    static std::string ticketOf(HeadlessDriver& driver, const std::string& title) {
        for (const auto& id : driver.findAll("invitation-ticket"))
            if (driver.readText(id).find(title) != std::string::npos)
                return id;
        throw std::out_of_range("no ticket " + title);
    }
    // The button with the title inside the container node.
    static std::string buttonIn(HeadlessDriver& driver, const std::string& container,
                                const std::string& title) {
        // An explicit stack replaces recursion. Children are pushed in order and taken from the
        // back, so of several buttons with one title the later sibling wins; pass a container that
        // holds a single match. The node's path is returned rather than its address, as the
        // pointers belong to the current tree.
        std::vector<const Node*> pending{&driver.node(container)};
        while (!pending.empty()) {
            const Node* node = pending.back();
            pending.pop_back();
            if (node->kind == NodeKind::button && node->readableText() == title)
                return node->path;
            for (const auto& child : node->children)
                pending.push_back(&child);
        }
        throw std::out_of_range("no button " + title);
    }
    // A missing error node gives an empty string, so tests can compare for no error without
    // looking for the node first.
    static std::string errorLine(HeadlessDriver& driver) {
        const auto id = driver.find("invites-error");
        return id ? driver.node(*id).text : "";
    }
    std::vector<std::string> openedInCalendar;
};

// The subtitle counts received invitations still open to an answer. Sent ones, access requests,
// hidden ones and those past their end leave the count alone, while a status the app doesn't know
// is treated as pending.
TEST_F(InvitesTabViewTest, SectionsFollowWhatWaitsForTheUser) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string subtitle;
        std::vector<std::string> sections;
        bool emptyView;
    };
    const Case cases[] = {
        {"nothing", [] {}, "Plans you make together", {}, true},
        {"one pending request",
         [this] { request("r", "pending"); },
         "Plans you make together",
         {"Pending Requests"},
         false},
        {"only hidden invitations",
         [this] {
             // Archiving is what hides an invitation; it stays in the store, yet the tab looks as
             // it does with nothing stored.
             invitation("a", "_bob")->archivedAt = now();
             context().save();
         },
         "Plans you make together",
         {},
         true},
        {"one received and one sent",
         [this] {
             invitation("in", "_bob");
             invitation("out", "_alice");
         },
         "1 to answer",
         {"Pending"},
         false},
        {"a received one that has ended, an unknown status counting as pending",
         [this] {
             // Starting five hours ago and lasting two, it ended three hours ago, so it moves to
             // "Handled" although its status is still pending. The "snoozed" one starts tomorrow
             // and makes up the count of 1.
             invitation("old", "_bob", "pending", -5);
             invitation("odd", "_bob", "snoozed");
         },
         "1 to answer",
         {"Pending", "Handled"},
         false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // The cases share one store, so the last case's objects are removed and saved before setUp
        // runs. The setUp closures run here, not while the table is built.
        for (const auto& stale : stored<EventInvitation>())
            context().remove(stale);
        for (const auto& stale : stored<CalendarAccessRequest>())
            context().remove(stale);
        context().save();
        example.setUp();
        auto driver = openTab();
        EXPECT_TRUE(shows(*driver, example.subtitle));
        // The case with one request expects "Pending Requests" without "Pending", so this relies
        // on shows comparing whole texts rather than parts of them.
        for (const char* title : {"Pending Requests", "Pending", "Handled"})
            EXPECT_EQ(shows(*driver, title), std::find(example.sections.begin(), example.sections.end(),
                                                       title) != example.sections.end())
                << title;
        EXPECT_EQ(shows(*driver, "No invitations"), example.emptyView);
    }
}

// Follows one acceptance through each place it reaches: the invitation's status, the event and its
// stored identifier, the calendar selection, the mirror owned by the user, and the answer with its
// nudge in the partner's zone.
TEST_F(InvitesTabViewTest, AcceptAddsTheEventToTheAppCalendarAndAnswersThePartner) {
    const auto received = invitation("in", "_bob");
    auto driver = openTab();
    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic in"), "Accept & Add"));
    runCalls();

    EXPECT_EQ(received->statusRawValue, "accepted");
    const auto events = eventsInKovalt();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().title, "Picnic in");
    EXPECT_EQ(received->createdLocalEventID, events.front().eventIdentifier);
    // The calendar that received the event joins the selection, and the home calendar stays in it.
    EXPECT_EQ(settings.selectedCalendarIDs().get(),
              (std::set<std::string>{home.calendarIdentifier, events.front().calendar.calendarIdentifier}));
    const auto mirrors = stored<EventMirror>();
    ASSERT_EQ(mirrors.size(), 1u);
    EXPECT_EQ(mirrors.front()->ownerMemberID, "_alice");
    EXPECT_EQ(mirrors.front()->title, "Picnic in");
    EXPECT_EQ(inBobsZone("in")->text("statusRawValue"), "accepted");
    EXPECT_TRUE(inBobsZone(PartnerNudge::recordName(PartnerNudgeKind::invitationAccepted, "in")).has_value());
    EXPECT_TRUE(shows(*driver, "Accepted"));
    EXPECT_EQ(errorLine(*driver), "");

    // Accepting another keeps the selection as it is.
    invitation("in-2", "_bob");
    // Lets the open tab redraw with the newly saved invitation; before that there is no ticket to
    // find.
    driver->runUntilIdle();
    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic in-2"), "Accept & Add"));
    EXPECT_EQ(eventsInKovalt().size(), 2u);
    // Both events sit in the same calendar, so the set still holds two identifiers. The event and
    // the selection are settled at the tap, with no runCalls needed.
    EXPECT_EQ(settings.selectedCalendarIDs().get().size(), 2u);
}

// Mended: the event was made before the status was tested, so a second click
// or an invitation cancelled meanwhile left an event in the app's calendar.
TEST_F(InvitesTabViewTest, AcceptOfAnInvitationNoLongerPendingCreatesNothing) {
    const struct {
        const char* name;
        bool clickTwice;
    } cases[] = {{"a second click from the page before", true},
                 {"cancelled by the partner meanwhile", false}};
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        for (const auto& stale : stored<EventInvitation>())
            context().remove(stale);
        context().save();
        const auto received = invitation("in", "_bob");
        auto driver = openTab();
        // A copy of the action, so it can still be called after a redraw has taken the button off
        // the page.
        const auto accept =
            driver->node(buttonIn(*driver, ticketOf(*driver, "Picnic in"), "Accept & Add")).action;
        // Events are not cleared between the cases, so counts are compared with this starting
        // point. The first case goes from 0 to 1 and stays there; the second starts at 1 and stays
        // at 1.
        const auto before = eventsInKovalt().size();
        if (example.clickTwice) {
            accept();
            driver->runUntilIdle();
        } else {
            // Changed on the object without a save or a redraw, so the page still offers the
            // button and the action itself has to notice the new status.
            received->statusRawValue = "canceled";
        }
        const auto after = eventsInKovalt().size();
        accept();
        driver->runUntilIdle();

        EXPECT_EQ(eventsInKovalt().size(), after);
        EXPECT_EQ(after, before + (example.clickTwice ? 1 : 0));
        EXPECT_EQ(errorLine(*driver), "Only pending invitations can be accepted.");
    }
}

TEST_F(InvitesTabViewTest, AcceptWithNoWritableCalendarSourceShowsWhyAndStoresNothing) {
    // This store is given no calendar source, which is the condition under test. It replaces the
    // fixture's through screenServices, and that has to happen before the tab opens.
    auto bareStore = std::make_shared<platform::eventkit::InMemoryEventStore>(
        platform::eventkit::EventStoreOptions{clock, berlin, 365 * 86400.0});
    AppServices bare{std::make_shared<CalendarAccessService>(bareStore, device), [this] { return service; },
                     clock};
    screenServices = &bare;
    const auto received = invitation("in", "_bob");
    auto driver = openTab();
    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic in"), "Accept & Add"));

    EXPECT_EQ(errorLine(*driver), "Tandri could not find a writable calendar source.");
    // The failure leaves the invitation pending and so still open to an answer.
    EXPECT_EQ(received->statusRawValue, "pending");
    EXPECT_TRUE(stored<EventMirror>().empty());
    // The record exists in the partner's zone from the start, so it can be read here; what must be
    // absent is the status field that an answer would write.
    EXPECT_EQ(inBobsZone("in")->text("statusRawValue"), std::nullopt);
}

// An answer to a received invitation goes to the zone of the partner who made it, and withdrawing
// one's own goes to the user's zone. Hiding sets archivedAt and leaves the status pending.
TEST_F(InvitesTabViewTest, DeclineWithdrawAndHideEachChangeTheirInvitation) {
    const auto received = invitation("in", "_bob");
    const auto sent = invitation("out", "_alice");
    const auto other = invitation("other", "_bob");
    auto driver = openTab();

    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic in"), "Decline"));
    runCalls();
    EXPECT_EQ(received->statusRawValue, "declined");
    EXPECT_EQ(inBobsZone("in")->text("statusRawValue"), "declined");
    EXPECT_TRUE(inBobsZone(PartnerNudge::recordName(PartnerNudgeKind::invitationDeclined, "in")).has_value());

    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic out"), "Withdraw invitation"));
    runCalls();
    EXPECT_EQ(sent->statusRawValue, "canceled");
    EXPECT_FALSE(sent->needsCloudKitUpload);
    EXPECT_EQ(inAlicesZone("out")->text("statusRawValue"), "canceled");

    driver->swipeAction(ticketOf(*driver, "Picnic other"), "Delete");
    EXPECT_TRUE(other->archivedAt);
    EXPECT_EQ(other->statusRawValue, "pending");
    EXPECT_THROW(ticketOf(*driver, "Picnic other"), std::out_of_range);
    // With one declined and the other hidden, nothing is left to answer, so the subtitle falls
    // back from its count.
    EXPECT_TRUE(shows(*driver, "Plans you make together"));
    EXPECT_EQ(errorLine(*driver), "");
}

// However many are open, the tab builds the tickets in and near view; one
// further down is reached by scrolling to it and answers like any other.
TEST_F(InvitesTabViewTest, ManyOpenInvitationsBuildOnlyTheTicketsNearViewAndTheRestOnScroll) {
    // Inserted directly with a single save at the end, rather than through the helper, which
    // stores one invitation at a time.
    for (int i = 0; i < 500; ++i)
        context().insert(
            std::make_shared<EventInvitation>(EventInvitation{.id = "many-" + std::to_string(i),
                                                              .creatorMemberID = "_bob",
                                                              .inviteeMemberID = "_alice",
                                                              .title = "Walk " + std::to_string(i),
                                                              .startDate = hoursFromNow(24 + i),
                                                              .endDate = hoursFromNow(25 + i),
                                                              .statusRawValue = "pending",
                                                              .createdAt = now(),
                                                              .updatedAt = now()}));
    context().save();
    const auto last = invitation("last", "_bob", "pending", 12); // the soonest, listed last
    auto driver = openTab();
    EXPECT_LE(driver->findAll("invitation-ticket").size(), ViewRuntime::rowsNearView);
    EXPECT_TRUE(shows(*driver, "501 to answer")) << "the header counts every open invitation";
    // Not built yet, so there is no ticket to tap although the header has counted it: 500 walks
    // and this one make 501.
    EXPECT_THROW(ticketOf(*driver, "Picnic last"), std::out_of_range);

    ASSERT_TRUE(driver->scrollToText("Picnic last"));
    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic last"), "Decline"));
    runCalls();
    EXPECT_EQ(last->statusRawValue, "declined");
    EXPECT_EQ(inBobsZone("last")->text("statusRawValue"), "declined");
}

TEST_F(InvitesTabViewTest, FailedWithdrawUploadKeepsTheFlagForTheSync) {
    const auto sent = invitation("out", "_alice");
    // The fault is spent on the next upload, which here is the one caused by the withdrawal.
    failNextUpload(CloudErrorCode::serverRejectedRequest);
    auto driver = openTab();
    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic out"), "Withdraw invitation"));
    runCalls();

    EXPECT_EQ(sent->statusRawValue, "canceled");
    // The local status changes regardless of the upload. The flag stays set so a later sync can
    // tell that the cloud has not taken the change.
    EXPECT_TRUE(sent->needsCloudKitUpload);
    // rfind from position 0 tests for a prefix, leaving whatever follows the sentence free.
    EXPECT_EQ(errorLine(*driver).rfind("iCloud didn't accept this change right now.", 0), 0u);
}

// The answer goes up on a thread of its own: held in the cloud, it leaves the
// main actor free; released, its reply clears the upload flag; once the
// workers are stopped, as at quitting, they wait for it and no reply runs.
TEST_F(InvitesTabViewTest, AnAnswerUploadsOffTheMainActorAndNoReplyRunsAfterStop) {
    for (const bool quits : {false, true}) {
        SCOPED_TRACE(quits ? "stopped" : "released");
        // Declared before the driver, so the tab that uses these workers is destroyed first.
        CloudCallWorkers threaded{actor};
        screenWorkers = &threaded;
        const auto sent = invitation(quits ? "out-2" : "out-1", "_alice");
        auto driver = openTab();
        holdNextUpload();
        driver->tap(buttonIn(*driver, ticketOf(*driver, sent->title), "Withdraw invitation"));
        // Blocks until the upload has reached the cloud and is held there; without it the check
        // below could run before the call had begun.
        cloud.faults().waitForHeldCalls(1);
        bool ran = false;
        actor.post([&ran] { ran = true; });
        driver->runUntilIdle();
        EXPECT_TRUE(ran) << "the main actor runs while the upload waits";
        EXPECT_EQ(sent->statusRawValue, "canceled");
        if (quits) {
            // stop waits for the held upload, so the release has to come from another thread.
            // Released after stop on this one, it would never be reached.
            std::thread releaser([this] { cloud.faults().releaseLateCompletion(); });
            threaded.stop();
            releaser.join();
        } else {
            cloud.faults().releaseLateCompletion();
            settle(threaded, actor);
        }
        driver->runUntilIdle();
        EXPECT_EQ(inAlicesZone(sent->id)->text("statusRawValue"), "canceled");
        // The cloud has the new status in both rounds. Clearing the flag is the reply's work, and
        // after stop no reply runs, so the flag stays set in the second round.
        EXPECT_EQ(sent->needsCloudKitUpload, quits);
        EXPECT_EQ(errorLine(*driver), "");
        // Puts the fixture's own workers back before the local ones go out of scope at the end of
        // the round.
        screenWorkers = &calls.workers(actor);
    }
}

TEST_F(InvitesTabViewTest, HistoryAnswersAreWrittenWhateverTheStatus) {
    const auto asked = request("r1", "pending");
    auto driver = openTab();
    EXPECT_TRUE(shows(*driver, "Bob wants to view Jan 10, 2025 - Jan 12, 2025"));
    // Held as a page one render behind holds i
    const auto approve = driver->node(buttonIn(*driver, *driver->find("invites-list"), "Approve")).action;
    // Moves the clock on from the creation time, so the check of updatedAt fails if the answer
    // doesn't write it.
    clock->advance(60);
    driver->tap(buttonIn(*driver, *driver->find("invites-list"), "Decline"));
    EXPECT_EQ(asked->statusRawValue, "declined");
    EXPECT_EQ(asked->updatedAt, now());
    EXPECT_FALSE(shows(*driver, "Pending Requests"));

    // Unlike accepting an invitation, this does not ask whether the request is still pending: the
    // later answer replaces the earlier one and is uploaded.
    approve();
    runCalls();
    EXPECT_EQ(asked->statusRawValue, "approved");
    EXPECT_EQ(inAlicesZone(calendarAccessRequestRecordName(*asked))->text("statusRawValue"), "approved");
}

TEST_F(InvitesTabViewTest, EachFailureReplacesTheErrorLineAndNoSuccessClearsIt) {
    request("r1", "pending");
    invitation("out", "_alice");
    invitation("other", "_bob");
    auto driver = openTab();
    failNextUpload(CloudErrorCode::serverRejectedRequest);
    driver->tap(buttonIn(*driver, ticketOf(*driver, "Picnic out"), "Withdraw invitation"));
    runCalls();
    EXPECT_EQ(errorLine(*driver).rfind("iCloud didn't accept this change right now.", 0), 0u);

    refuseWritesTo("CalendarAccessRequest");
    driver->tap(buttonIn(*driver, *driver->find("invites-list"), "Approve"));
    // Kept in full, so the last check can tell that a later success left the very same text in
    // place.
    const std::string refused = errorLine(*driver);
    EXPECT_NE(refused.find("database or disk is full"), std::string::npos);

    allowWritesTo("CalendarAccessRequest");
    driver->swipeAction(ticketOf(*driver, "Picnic other"), "Delete");
    // The invitation titled "Picnic other" was inserted last, and back() relies on stored
    // returning it last.
    EXPECT_TRUE(stored<EventInvitation>().back()->archivedAt);
    EXPECT_EQ(errorLine(*driver), refused);
}

TEST_F(InvitesTabViewTest, PullingAsksForASync) {
    auto driver = openTab();
    // The tab passes the pull on as one request for a sync, which the fixture counts.
    driver->pullToRefresh(*driver->find("invites-list"));
    EXPECT_EQ(syncRequests, 1);
}

} // namespace
