/*
 * Checks the pure step that turns a snapshot of the calendar tab's inputs into the data its views
 * draw. The fixture starts from a paired, fully set up state on one fixed day, and each test
 * changes a few fields of the snapshot and derives again. Nothing is rendered or stored, so each
 * expectation follows from the snapshot and the calendar. Own events for the timeline come in as
 * local display mirrors, the partner's as stored mirrors and the joint ones as invitations.
 */
#include "Tandri/Views/Calendar/CalendarTabData.h"

#include "CalendarEventSamples.h"
#include "CalendarViewFixture.h"

using platform::Date;
using namespace tandri;
using namespace tandri::test_support;

namespace {

// Wednesday 11 March 2026, paired with "_partner", sharing "cal-home".
class CalendarTabDataTest : public CalendarViewFixture {
protected:
    CalendarTabDataTest() {
        // The selected day and the current time are the same instant, in mid-afternoon, so a test
        // that cares about day borders gets them from the calendar and not from this value.
        snapshot.selectedDate = at(2026, 3, 11, 15);
        snapshot.now = at(2026, 3, 11, 15);
        snapshot.settings.currentMemberID = "_me";
        snapshot.settings.partnerShareOwnerID = "_partner";
        // The sample mirrors carry this calendar's id, so they count as shared unless a test
        // changes it.
        snapshot.settings.selectedCalendarIDs = {"cal-home"};
        snapshot.settings.hasStartedPairing = true;
        snapshot.settings.outgoingShareParticipantIDs = {"_partner"};
        snapshot.settings.hasCompletedInitialProfilePrompt = true;
        snapshot.settings.currentDisplayName = "Alex";
        snapshot.authorizationState = CalendarAuthorizationState::legacyAuthorized;
    }
    std::shared_ptr<EventMirror> partnerAt(const std::string& id, Date start, Date end) const {
        return sampleMirror(id, "_partner", start, end);
    }
    // Derives afresh from the snapshot at each call, so a test can change a field and call it
    // again.
    CalendarTabData derive() const { return CalendarTabData::derive(snapshot, *calendar); }

    CalendarTabSnapshot snapshot;
};

TEST_F(CalendarTabDataTest, PartnerEventsCountByStartOwnOnesByOverlap) {
    struct Case {
        const char* name;
        Date start, end;
        bool ownShown, partnerShown;
    };
    // The day includes its first instant and excludes the next midnight. The event from 23:00 to
    // 01:00 reaches one hour into 11 March, so the own one shows by overlap, while the partner's
    // belongs to 10 March, where it starts.
    const Case cases[] = {
        {"starts at the day's first instant", at(2026, 3, 11), at(2026, 3, 11, 1), true, true},
        {"starts at the next midnight", at(2026, 3, 12), at(2026, 3, 12, 1), false, false},
        {"23:00 the day before to 01:00", at(2026, 3, 10, 23), at(2026, 3, 11, 1), true, false},
    };
    for (const auto& c : cases) {
        // The same interval goes in once as an own and once as a partner event, so any difference
        // in the result comes from the owner's rule.
        snapshot.localDisplayMirrors = {sampleMirror("display:own", "_me", c.start, c.end)};
        snapshot.mirrors = {partnerAt("partner", c.start, c.end)};
        const auto data = derive();
        EXPECT_EQ(data.myTimelineEvents.size(), c.ownShown ? 1u : 0u) << c.name;
        EXPECT_EQ(data.partnerTimelineEvents.size(), c.partnerShown ? 1u : 0u) << c.name;
        EXPECT_EQ(data.isRangeEmpty, !c.ownShown && !c.partnerShown) << c.name;
    }
}

TEST_F(CalendarTabDataTest, DeletedThirdOwnerAndUnsharedMirrorsNeverShow) {
    auto deleted = partnerAt("deleted", at(2026, 3, 11, 9), at(2026, 3, 11, 10));
    deleted->deletedAt = at(2026, 3, 11, 8);
    auto unshared = sampleMirror("unshared", "_me", at(2026, 3, 11, 9), at(2026, 3, 11, 10));
    // The fixture shares just "cal-home", so an own mirror from this calendar is left out.
    unshared->sourceCalendarID = "cal-work";
    snapshot.mirrors = {deleted, sampleMirror("third", "_someone", at(2026, 3, 11, 9), at(2026, 3, 11, 10)),
                        unshared, sampleMirror("shared", "_me", at(2026, 3, 11, 9), at(2026, 3, 11, 10))};
    for (const CalendarMode mode : {CalendarMode::day, CalendarMode::week}) {
        snapshot.mode = mode;
        const auto data = derive();
        // The mirror of a third owner passes this first filter together with the shared own one.
        // It is sorted out later, when events are assigned to the two people.
        EXPECT_EQ(idsOf(data.storeLists->visibleMirrors), (std::vector<std::string>{"third", "shared"}));
        EXPECT_TRUE(data.partnerTimelineEvents.empty());
        EXPECT_TRUE(data.laneMirrors.empty()) << "own stored mirrors reach the lanes only as display mirrors";
        for (const auto& day : data.weekAgendaDays)
            EXPECT_TRUE(day.items.empty());
        // Third-owner mirrors must not leave a mark either, so the strip stays blank for the whole
        // week.
        for (const auto& day : data.weekStripDays)
            EXPECT_FALSE(day.hasPartner || day.hasMine);
    }
}

TEST_F(CalendarTabDataTest, AMirrorRepeatingAJointEventIsDrawnOnceAsTheJointEvent) {
    struct Case {
        const char* name;
        Date copyStart;
        std::string copyTitle;
        std::size_t laneCount;
    };
    // The second title spells the accented letter as "e" plus a combining mark. Its bytes differ
    // from the joint event's title, but Unicode treats both as the same text, so comparing raw
    // bytes would draw the event twice. A start of 18:01 makes it another event, and both copies
    // stay, hence 2.
    const Case cases[] = {
        {"identical copy", at(2026, 3, 11, 18), "Caf\u00e9", 0},
        {"canonically equal title", at(2026, 3, 11, 18), "Cafe\u0301", 0},
        {"moved by a minute", at(2026, 3, 11, 18, 1), "Caf\u00e9", 2},
    };
    for (const auto& c : cases) {
        snapshot.invitations = {
            sampleInvitation("inv", "accepted", at(2026, 3, 11, 18), at(2026, 3, 11, 19), "Caf\u00e9")};
        // The end moves with the start, so the copy always lasts an hour. In the first two cases
        // it ends at 19:00, exactly as the joint event does.
        const Date copyEnd = c.copyStart.addingSeconds(3600);
        snapshot.localDisplayMirrors = {
            sampleMirror("display:copy", "_me", c.copyStart, copyEnd, c.copyTitle)};
        // The same copy is given to both people, so the lane count shows whether it was dropped on
        // both sides.
        snapshot.mirrors = {sampleMirror("partner-copy", "_partner", c.copyStart, copyEnd, c.copyTitle)};
        const auto data = derive();
        EXPECT_EQ(data.jointEventsInRange.size(), 1u) << c.name;
        EXPECT_EQ(data.laneMirrors.size(), c.laneCount) << c.name;
    }
}

TEST_F(CalendarTabDataTest, IndexesAnchorsAndPersistedIDs) {
    // Two display mirrors with one id: the index keeps the first, and the later one must not
    // replace it.
    const auto first = sampleMirror("display:dup", "_me", at(2026, 3, 11, 9), at(2026, 3, 11, 10), "First");
    const auto second =
        sampleMirror("display:dup", "_me", at(2026, 3, 11, 11), at(2026, 3, 11, 12), "Second");
    snapshot.localDisplayMirrors = {first, second};
    auto older = sampleMirror("stored-1", "_me", at(2026, 3, 1, 9), at(2026, 3, 1, 10));
    auto newer = sampleMirror("stored-2", "_partner", at(2026, 3, 1, 9), at(2026, 3, 1, 10));
    // Three mirrors now share one key. The stored one that comes later wins although it is
    // deleted, so the key leads to "stored-2". The display mirror comes last of all but is not a
    // stored record and is passed over.
    newer->mirrorKey = older->mirrorKey;
    newer->deletedAt = at(2026, 3, 2);
    auto display = sampleMirror("display:x", "_me", at(2026, 3, 1, 9), at(2026, 3, 1, 10));
    display->mirrorKey = older->mirrorKey;
    snapshot.mirrors = {older, newer, display};
    auto removed = std::make_shared<EventComment>();
    removed->eventMirrorID = "gone";
    // A deleted comment must not mark its event as commented, so "gone" is missing from the
    // anchors below.
    removed->deletedAt = at(2026, 3, 3);
    auto kept = std::make_shared<EventComment>();
    kept->eventMirrorID = "stored-1";
    snapshot.comments = {removed, kept};

    const auto data = derive();
    // The stored mirrors of 1 March are not in this index, which leaves the single id of the two
    // display mirrors.
    EXPECT_EQ(data.mirrorByID.size(), 1u);
    EXPECT_EQ(data.mirrorByID.at("display:dup"), first);
    EXPECT_EQ(data.commentIndex->commentedAnchorKeys, (std::unordered_set<std::string>{"stored-1"}));
    EXPECT_EQ(data.commentIndex->persistedMirrorIDByKey,
              (std::unordered_map<std::string, std::string>{{older->mirrorKey, "stored-2"}}));
}

TEST_F(CalendarTabDataTest, PairedDayNumberAndSubtitle) {
    struct Case {
        const char* name;
        std::optional<std::string> partner;
        std::optional<Date> pairingDate;
        AppLanguage language;
        std::optional<int> day;
        const char* subtitle;
    };
    // Counts calendar days and not periods of 24 hours: from 10 March 23:00 to 11 March 15:00 is
    // 16 hours, yet it is day 2. The pairing day itself is day 1, and a pairing date still to come
    // gives 1 as well, not zero or less.
    const Case cases[] = {
        {"pairing day", "_partner", at(2026, 3, 11, 8), AppLanguage::english, 1, "Wednesday · Day 1 paired"},
        {"next day", "_partner", at(2026, 3, 10, 23), AppLanguage::english, 2, "Wednesday · Day 2 paired"},
        {"a later pairing date", "_partner", at(2026, 3, 20), AppLanguage::english, 1,
         "Wednesday · Day 1 paired"},
        {"Chinese", "_partner", at(2026, 3, 9), AppLanguage::chinese, 3, "星期三 · 配对第 3 天"},
        {"no partner", std::nullopt, at(2026, 3, 9), AppLanguage::english, std::nullopt, "Wednesday"},
        {"no pairing date", "_partner", std::nullopt, AppLanguage::english, std::nullopt, "Wednesday"},
    };
    for (const auto& c : cases) {
        snapshot.settings.partnerShareOwnerID = c.partner;
        snapshot.settings.pairingDate = c.pairingDate;
        snapshot.settings.appLanguage = c.language;
        // The partner's mirror is there in all cases, so the one without a partner shows that it
        // disappears together with the pairing.
        snapshot.mirrors = {partnerAt("p", at(2026, 3, 11, 9), at(2026, 3, 11, 10))};
        const auto data = derive();
        EXPECT_EQ(data.pairedDayNumber, c.day) << c.name;
        EXPECT_EQ(data.subtitle, c.subtitle) << c.name;
        if (!c.partner) {
            EXPECT_TRUE(data.partnerTimelineEvents.empty()) << c.name;
        }
    }
    snapshot.settings.appLanguage = AppLanguage::english;
    EXPECT_EQ(derive().title, "Mar 11");
}

TEST_F(CalendarTabDataTest, SetupGuidanceStep) {
    using enum CalendarSetupGuidanceStep;
    using Auth = CalendarAuthorizationState;
    struct Case {
        const char* name;
        bool promptDone;
        const char* displayName;
        Auth authorization;
        std::set<std::string> calendars;
        bool startedPairing;
        std::vector<std::string> outgoing;
        std::optional<std::string> partner, sentBackTo;
        std::optional<CalendarSetupGuidanceStep> step;
    };
    // An unfinished profile or a blank name suppresses guidance, even with access denied. Next
    // comes a partner nobody has shared back to, which outranks missing access. After that come
    // calendar access, which also needs a chosen calendar, and then pairing. Once pairing has
    // started there is nothing left to show.
    const Case cases[] = {
        {"profile prompt not done", false, "Alex", Auth::denied, {}, false, {}, {}, {}, std::nullopt},
        {"blank name", true, " \n", Auth::denied, {}, false, {}, {}, {}, std::nullopt},
        {"access but no calendar",
         true,
         "Alex",
         Auth::legacyAuthorized,
         {},
         false,
         {},
         {},
         {},
         calendarAccess},
        {"access, calendar, not paired", true, "Alex", Auth::fullAccess, {"c"}, false, {}, {}, {}, pairing},
        {"waiting for partner", true, "Alex", Auth::legacyAuthorized, {"c"}, true, {}, {}, {}, std::nullopt},
        {"waiting for you to share, no access",
         true,
         "Alex",
         Auth::denied,
         {},
         false,
         {},
         "_p",
         {},
         shareBack},
        {"already sent back", true, "Alex", Auth::denied, {}, false, {}, "_p", " _p ", std::nullopt},
        {"denied", true, "Alex", Auth::denied, {"c"}, false, {}, {}, {}, calendarAccess},
        {"paired", true, "Alex", Auth::legacyAuthorized, {"c"}, true, {"_p"}, "_p", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A reference, so the changes reach the snapshot. Each case writes all the fields of the
        // table, which keeps the order of the cases from mattering.
        auto& settings = snapshot.settings;
        settings.hasCompletedInitialProfilePrompt = c.promptDone;
        settings.currentDisplayName = c.displayName;
        settings.selectedCalendarIDs = c.calendars;
        settings.hasStartedPairing = c.startedPairing;
        settings.outgoingShareParticipantIDs = c.outgoing;
        settings.partnerShareOwnerID = c.partner;
        // The id is compared without surrounding blanks: " _p " matches the partner "_p", so the
        // step to share back is not shown again.
        settings.sentInviteBackToOwnerID = c.sentBackTo;
        snapshot.authorizationState = c.authorization;
        EXPECT_EQ(derive().setupGuidanceStep, c.step) << c.name;
    }
}

TEST_F(CalendarTabDataTest, ReloadKeyNamesTheWeekTheMemberAndTheLastSync) {
    // Week of Monday 9 March 2026, Berlin: 1773010800 to 1773615600.
    const auto day = derive();
    // The parts are the start and end of the week, the member and the last sync, with 0 when there
    // has been none. The two times lie 604800 seconds apart, which is seven days.
    EXPECT_EQ(day.displayMirrorReloadKey, "1773010800:1773615600:_me:0");
    snapshot.mode = CalendarMode::week;
    const auto week = derive();
    // Day and week mode share one key, so switching between them on the same date does not by
    // itself ask for a reload.
    EXPECT_EQ(week.displayMirrorReloadKey, day.displayMirrorReloadKey);
    EXPECT_EQ(week.selectedWeekInterval, day.selectedWeekInterval);
    EXPECT_EQ(week.visibleInterval, week.selectedWeekInterval);
    EXPECT_EQ(day.visibleInterval, (platform::DateInterval{at(2026, 3, 11), at(2026, 3, 12)}));

    // The fraction is cut off and not rounded, so 1773240000.75 ends up as 1773240000.
    snapshot.settings.lastSyncAt = Date::fromUnixSeconds(1773240000.75);
    EXPECT_EQ(derive().displayMirrorReloadKey, "1773010800:1773615600:_me:1773240000");
    // Far beyond a 64-bit integer, where a direct conversion from double is undefined in C++, so
    // the value has to be limited first. The 32 characters compared are the 26 up to the last
    // colon and the first six digits.
    snapshot.settings.lastSyncAt = Date{1e300};
    EXPECT_EQ(derive().displayMirrorReloadKey.substr(0, 32), "1773010800:1773615600:_me:920000");
}

TEST_F(CalendarTabDataTest, WeekStripMarksEveryDateOfEachList) {
    snapshot.localDisplayMirrors = {sampleMirror("display:a", "_me", at(2026, 3, 9, 9), at(2026, 3, 9, 10))};
    snapshot.mirrors = {partnerAt("p", at(2026, 3, 13, 9), at(2026, 3, 13, 10)),
                        sampleMirror("third", "_someone", at(2026, 3, 12, 9), at(2026, 3, 12, 10))};
    // The invitation ends an hour before it starts. It must still mark the day of its start, so
    // the strip cannot rely on a positive duration.
    snapshot.invitations = {sampleInvitation("inv", "accepted", at(2026, 3, 15, 9), at(2026, 3, 15, 8))};
    const auto days = derive().weekStripDays;
    // Stops the test here if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0], (WeekStripDay{at(2026, 3, 9), true, false, false}));
    // Thursday holds just the event of a third owner, which belongs to neither person and leaves
    // no mark.
    EXPECT_EQ(days[3], (WeekStripDay{at(2026, 3, 12), false, false, false}));
    EXPECT_EQ(days[4], (WeekStripDay{at(2026, 3, 13), false, true, false}));
    EXPECT_EQ(days[6], (WeekStripDay{at(2026, 3, 15), false, false, true}));
}

TEST_F(CalendarTabDataTest, TwoThousandEventsOfOneDayFindTheirJointCopiesByLookup) {
    // Every other partner mirror copies a joint event; the copies go, the rest stay.
    MirrorList mirrors;
    std::vector<std::shared_ptr<EventInvitation>> invitations;
    // Comparing each mirror with each joint event would take 2000 times 1000 steps, which is what
    // a lookup avoids.
    for (int i = 0; i < 2000; ++i) {
        // With starts 20 seconds apart the last one falls 39980 seconds after 8:00, at 19:06:20,
        // so the whole list stays within the one day.
        const platform::Date start = at(2026, 3, 11, 8).addingSeconds(i * 20);
        const std::string id = std::to_string(i);
        mirrors.push_back(sampleMirror("p" + id, "_partner", start, start.addingSeconds(600), "T" + id));
        // Even numbers get an invitation with the same start, end and title as the mirror, which
        // makes 1000 copies to remove and 1000 mirrors to keep.
        if (i % 2 == 0)
            invitations.push_back(
                sampleInvitation("inv" + id, "accepted", start, start.addingSeconds(600), "T" + id));
    }
    snapshot.mirrors = std::move(mirrors);
    snapshot.invitations = std::move(invitations);
    const auto data = derive();
    EXPECT_EQ(data.jointEventsInRange.size(), 1000u);
    // Fatal on a mismatch, because front() on an empty list is undefined.
    ASSERT_EQ(data.partnerTimelineEvents.size(), 1000u);
    // "p0" repeats a joint event and is dropped, so the earliest partner event left is "p1".
    EXPECT_EQ(data.partnerTimelineEvents.front()->id, "p1");
}

} // namespace
