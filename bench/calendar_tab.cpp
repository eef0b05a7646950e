// The calendar tab's redraw after a tap on its mode toggle, over a store file
// holding a couple's two years: 5,000 mirrors of both (a third of the
// partner's busy-only, 5% deleted), 300 invitations (100 accepted), 2,000
// comments and 2,500 shadows, with a busiest week of 300 events: 150 of the
// user's own from the calendar store, 120 of the partner's and 30 joint ones
// whose calendar copies the tab leaves out. Timed: the tap with its render
// and the page's HTML, 50 times into the week and 50 times into its busiest
// day. Baseline, same run: plain loops over the same objects in hand derive
// the lists, agenda days, block frames and texts into flat boxes. Then, for
// information, one reload of the user's week from a vdir folder of 2,500 events.

#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/Views.h"
#include "SecondsTaken.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Views/Calendar/CalendarTabView.h"
#include "Tandri/Views/Calendar/LocalDisplayMirrorLoader.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Platform/EventKit/EventKitTestSupport.h"
#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::Date;
using tandri::EventInvitation;
using tandri::EventMirror;

// This total includes the 150 own and 120 partner mirrors of the busiest week. The 30 joint events
// are stored as invitations with calendar events, not as mirrors.
constexpr int mirrorCount = 5000;
constexpr int invitationCount = 300;
constexpr int acceptedCount = 100;
constexpr int commentCount = 2000;
constexpr int shadowCount = 2500;
constexpr int ownInWeek = 150;
constexpr int partnerInWeek = 120;
constexpr int jointInWeek = 30;
constexpr int redraws = 50;
constexpr int vdirEventCount = 2500;
constexpr double day = 86400;
constexpr double twoYears = 2 * 365 * day;

const std::string me = "_alice";
const std::string partner = "_partner";

// The busiest week runs from Monday 9 March 2026; its Wednesday holds the most.
Date busiestWeekAt(const platform::Calendar& calendar, int weekday, int minute) {
    // Weekday 0 is the Monday and 7 the Monday after, which serves as the week's end. Minutes
    // count from midnight: weekday 2 with 600 gives Wednesday 11 March, 10:00 in the calendar's
    // time zone.
    platform::DateComponents parts;
    parts.year = 2026;
    parts.month = 3;
    parts.day = 9 + weekday;
    parts.hour = minute / 60;
    parts.minute = minute % 60;
    return *calendar.date(parts);
}
// Two of five events of the week fall on Wednesday, from 08:00 on in steps.
Date weekSlot(const platform::Calendar& calendar, int i) {
    // Numbers ending in 0, 1, 5 or 6 go to Wednesday and the rest to i % 7, which is Wednesday too
    // for a few, so 17 of 35 consecutive numbers land there. The start moves 25 minutes a number
    // and wraps after 13 hours: 1 starts at 08:25, 32 at 08:20, and the latest possible start is
    // 20:55.
    const int weekday = i % 5 < 2 ? 2 : i % 7;
    return busiestWeekAt(calendar, weekday, 8 * 60 + (i * 25) % (13 * 60));
}

std::shared_ptr<EventMirror> storedMirror(int i, const std::string& owner, Date start, double minutes) {
    auto mirror = std::make_shared<EventMirror>();
    // The comments in fillCouple point at mirrors by this ID, so the numbers passed in have to run
    // from 0 without gaps.
    mirror->id = "mirror-" + std::to_string(i);
    mirror->ownerMemberID = owner;
    mirror->mirrorKey = mirror->id;
    mirror->sourceCalendarID = "cal-home";
    mirror->sourceCalendarTitle = "Home";
    mirror->calendarColorHex = "#3366FF";
    mirror->startDate = start;
    mirror->occurrenceStartDate = start;
    mirror->endDate = start.addingSeconds(minutes * 60);
    // Every third number of the partner's is busy-only. Their mirrors of the busiest week carry
    // the numbers 150 to 269, which makes 40 of those 120.
    const bool busyOnly = owner == partner && i % 3 == 0;
    mirror->title = busyOnly ? "Busy" : "Event " + std::to_string(i);
    mirror->visibilityRawValue = busyOnly ? "busyOnly" : "titleAndLocation";
    return mirror;
}

std::shared_ptr<EventInvitation> storedInvitation(int i, bool accepted, Date start) {
    auto invitation = std::make_shared<EventInvitation>();
    invitation->id = "invitation-" + std::to_string(i);
    invitation->creatorMemberID = i % 2 ? partner : me;
    invitation->inviteeMemberID = i % 2 ? me : partner;
    invitation->title = "Together " + std::to_string(i);
    invitation->startDate = start;
    invitation->endDate = start.addingSeconds(5400);
    // The invitations not accepted alternate: odd ones, created by the partner, are pending, and
    // even ones, created by the user, are declined.
    invitation->statusRawValue = accepted ? "accepted" : (i % 2 ? "pending" : "declined");
    invitation->createdAt = start.addingSeconds(-day);
    invitation->updatedAt = invitation->createdAt;
    return invitation;
}

// Fills the store and the calendar store: the busiest week first, then the
// rest spread over the two years around it.
void fillCouple(tandri::test_support::SyncEntryRig& rig, const platform::Calendar& calendar) {
    auto& context = rig.context();
    const Date weekStart = busiestWeekAt(calendar, 0, 0);
    const Date firstDay = weekStart.addingSeconds(-twoYears / 2);
    int next = 0;
    for (int i = 0; i < jointInWeek; ++i) {
        // i * 7 + 3 leaves 3 when divided by 7, so the joint events not sent to Wednesday all fall
        // on Thursday: 12 on the one day and 18 on the other.
        const Date start = weekSlot(calendar, i * 7 + 3);
        auto invitation = storedInvitation(i, true, start);
        context.insert(invitation);
        // The calendar event repeats the invitation's title and start. listsIn recognises a joint
        // event's calendar copy by exactly this pair, so both have to stay equal here.
        rig.eventStore->saveEvent(
            eventkit_test::newEvent(rig.home, invitation->title, start, invitation->endDate),
            platform::eventkit::Span::thisEvent);
    }
    for (int i = 0; i < ownInWeek; ++i) {
        const Date start = weekSlot(calendar, i);
        const auto event =
            rig.eventStore->saveEvent(eventkit_test::newEvent(rig.home, "Own " + std::to_string(i), start,
                                                              start.addingSeconds(60 * (30 + 15 * (i % 5)))),
                                      platform::eventkit::Span::thisEvent);
        // The mirror is made after the event is saved because its start, title and key come from
        // the saved event. The key ties the stored mirror to the user's own calendar event; the
        // generic title and calendar that storedMirror set are replaced.
        auto mirror = storedMirror(next++, me, event.startDate, 30 + 15 * (i % 5));
        mirror->title = event.title.value_or("");
        mirror->mirrorKey = rig.keyOf(event);
        mirror->sourceCalendarID = rig.home.calendarIdentifier;
        context.insert(mirror);
    }
    for (int i = 0; i < partnerInWeek; ++i)
        context.insert(storedMirror(next++, partner, weekSlot(calendar, i * 3 + 1), 45 + 15 * (i % 4)));
    // 150 + 120 mirrors are stored by now, so 4,730 remain. Dividing by 250, a twentieth of all
    // mirrors, gives 18: every 18th of the rest is marked deleted, 263 in total.
    const int spread = mirrorCount - next;
    const int deletedEvery = spread / (mirrorCount / 20);
    for (int i = 0; i < spread; ++i) {
        // Around the busiest week, never in it.
        double offset = i * (twoYears / spread);
        // Mirrors lie about 3.7 hours apart. One that would fall into the busiest week moves to
        // the week after it, so that the counts set for the busiest week stay exact.
        if (offset >= twoYears / 2 && offset < twoYears / 2 + 7 * day)
            offset += 7 * day;
        // Starts are rounded down to a quarter of an hour. The end of the busiest week is itself a
        // multiple of 900 seconds from firstDay, so rounding cannot bring a moved mirror back into
        // that week.
        auto mirror = storedMirror(next++, i % 2 ? partner : me,
                                   firstDay.addingSeconds(offset - std::fmod(offset, 900)), 60);
        if (i % deletedEvery == 0)
            mirror->deletedAt = mirror->startDate;
        context.insert(mirror);
    }
    // Invitations follow each other every 2.4 days from firstDay. The last accepted one, number
    // 99, comes about 168 days in, well before the busiest week at day 365, so the accepted ones
    // in that week remain the 30 joint events. Three declined or pending ones do start in it, and
    // the status check in listsIn drops them.
    for (int i = jointInWeek; i < invitationCount; ++i)
        context.insert(storedInvitation(
            i, i < acceptedCount, firstDay.addingSeconds((i - jointInWeek) * (twoYears / invitationCount))));
    for (int i = 0; i < commentCount; ++i) {
        auto comment = std::make_shared<tandri::EventComment>();
        comment->id = "comment-" + std::to_string(i);
        // 7 and 5,000 share no factor, so the 2,000 comments go to 2,000 different mirrors.
        // Comment 715 wraps around: 5005 % 5000 is mirror 5.
        comment->eventMirrorID = "mirror-" + std::to_string(i * 7 % mirrorCount);
        comment->authorMemberID = i % 2 ? partner : me;
        comment->body = "See you there";
        comment->createdAt = firstDay.addingSeconds(i * (twoYears / commentCount));
        context.insert(comment);
    }
    for (int i = 0; i < shadowCount; ++i) {
        auto shadow = std::make_shared<tandri::LocalEventShadow>();
        shadow->id = "shadow-" + std::to_string(i);
        shadow->localEventIdentifier = "event-" + std::to_string(i);
        shadow->calendarIdentifier = rig.home.calendarIdentifier;
        shadow->occurrenceStartDate = firstDay.addingSeconds(i * (twoYears / shadowCount));
        shadow->fingerprint = "f" + std::to_string(i);
        context.insert(shadow);
    }
    context.save();
}

// What the baseline draws: a box and its text.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::string text;
};

// The objects the tab draws from, fetched once.
struct InHand {
    // These shared pointers keep the objects alive for the raw pointers in Lists, so the vectors
    // must not change while lists made from them are in use.
    std::vector<std::shared_ptr<EventMirror>> mirrors;
    std::vector<std::shared_ptr<EventInvitation>> invitations;
    std::vector<std::shared_ptr<tandri::EventComment>> comments;
    // Loaded for the busiest week alone, so weekBoxes and dayBoxes give full own lists only for
    // ranges inside that week.
    tandri::MirrorList ownDisplayed;
};

struct Lists {
    std::vector<const EventMirror*> own;
    std::vector<const EventMirror*> partners;
    std::vector<const EventInvitation*> joint;
};

// The lists of one range by plain loops: the own displayed events touching
// it, the partner's and the accepted invitations starting in it, less the
// own calendar copies of joint events.
Lists listsIn(const InHand& hand, Date start, Date end) {
    // The joint events come first because the two loops after them need the complete set of keys
    // to leave copies out.
    Lists lists;
    std::set<std::pair<double, std::string>> jointKeys;
    for (const auto& invitation : hand.invitations)
        if (invitation->statusRawValue == "accepted" && !invitation->archivedAt &&
            invitation->startDate >= start && invitation->startDate < end) {
            lists.joint.push_back(invitation.get());
            jointKeys.insert({invitation->startDate.secondsSinceReferenceDate, invitation->title});
        }
    // A copy is known by start and title together. A different event at the same time, or the same
    // title at another time, stays in the list.
    const auto copiesJoint = [&jointKeys](const EventMirror& mirror) {
        return jointKeys.contains({mirror.startDate.secondsSinceReferenceDate, mirror.title});
    };
    // Own events count when they overlap the range, so one from 23:30 to 00:30 appears on both
    // days. Both comparisons are strict: an event ending exactly at the range's start stays out.
    for (const auto& mirror : hand.ownDisplayed)
        if (mirror->startDate < end && mirror->endDate > start && !copiesJoint(*mirror))
            lists.own.push_back(mirror.get());
    for (const auto& mirror : hand.mirrors)
        if (mirror->ownerMemberID == partner && !mirror->deletedAt && mirror->startDate >= start &&
            mirror->startDate < end && !copiesJoint(*mirror))
            lists.partners.push_back(mirror.get());
    return lists;
}

std::set<std::string> commentedIDs(const InHand& hand) {
    std::set<std::string> ids;
    for (const auto& comment : hand.comments)
        if (!comment->deletedAt)
            ids.insert(comment->eventMirrorID);
    return ids;
}

// The week as agenda cards, day by day, each with its texts.
std::vector<Box> weekBoxes(const InHand& hand, const platform::Calendar& calendar, Date weekStart) {
    // The end comes from calendar days rather than 7 * 86400 seconds, so it falls on local
    // midnight even in a week when the clocks change.
    const Lists lists = listsIn(hand, weekStart, calendar.addingDays(7, weekStart));
    const std::set<std::string> commented = commentedIDs(hand);
    const auto& time = tandri::lookUpTemplateDateFormatter("jmm", "en_US", calendar);
    // The map's order puts the days in sequence, whichever of the three lists a card comes from.
    std::map<Date, std::vector<Box>> days;
    const auto card = [&](Date start, Date end, const std::string& line, const std::string& title) {
        // Here y holds the start time for now, as the key the cards of a day are sorted by. The
        // loop below replaces it with the position on the page.
        days[calendar.startOfDay(start)].push_back(
            {0, start.secondsSinceReferenceDate, 300, 80,
             line + title + time.string(start) + " - " + time.string(end)});
    };
    for (const auto* mirror : lists.own)
        card(mirror->startDate, mirror->endDate, "Me · " + mirror->sourceCalendarTitle, mirror->title);
    for (const auto* mirror : lists.partners)
        card(mirror->startDate, mirror->endDate,
             (commented.contains(mirror->id) ? "Bo · " : "Bo ·· ") + mirror->sourceCalendarTitle,
             mirror->title);
    for (const auto* invitation : lists.joint)
        card(invitation->startDate, invitation->endDate, "Together", invitation->title);
    std::vector<Box> boxes;
    // y runs on from one day to the next: a card takes 80 and a gap of 8, so the first three cards
    // stand at 0, 88 and 176.
    double y = 0;
    for (auto& [start, cards] : days) {
        std::sort(cards.begin(), cards.end(), [](const Box& a, const Box& b) { return a.y < b.y; });
        for (Box& box : cards) {
            box.y = y;
            y += box.height + 8;
            boxes.push_back(std::move(box));
        }
    }
    return boxes;
}

// The day as blocks in two lanes and joint columns, each with its texts.
std::vector<Box> dayBoxes(const InHand& hand, const platform::Calendar& calendar, Date dayStart) {
    const Lists lists = listsIn(hand, dayStart, calendar.addingDays(1, dayStart));
    const std::set<std::string> commented = commentedIDs(hand);
    const auto& time = tandri::lookUpTemplateDateFormatter("jmm", "en_US", calendar);
    const double lane = 157;
    std::vector<Box> boxes;
    const auto block = [&](double x, double width, Date start, Date end, const std::string& title) {
        // One minute is one unit of height: a start at 09:30 gives y = 570, and an hour is 60
        // high. Anything under 18 minutes is drawn 18 high. An own event that began the day before
        // gets a negative y.
        const double y = start.timeIntervalSince(dayStart) / 60;
        boxes.push_back({x, y, width, std::max(18.0, end.timeIntervalSince(start) / 60),
                         title + time.string(start) + " - " + time.string(end)});
    };
    // Strict comparisons again: an event that ends at 10:00 is not beside a joint one that starts
    // at 10:00 and keeps the full lane width of 149 instead of 70.5.
    const auto besideJoint = [&lists](const EventMirror& mirror) {
        for (const auto* invitation : lists.joint)
            if (invitation->startDate < mirror.endDate && mirror.startDate < invitation->endDate)
                return true;
        return false;
    };
    for (const auto* mirror : lists.own)
        block(44, besideJoint(*mirror) ? lane / 2 - 8 : lane - 8, mirror->startDate, mirror->endDate,
              mirror->title);
    for (const auto* mirror : lists.partners)
        block(44 + lane + 8, besideJoint(*mirror) ? lane / 2 - 8 : lane - 8, mirror->startDate,
              mirror->endDate, mirror->title + (commented.contains(mirror->id) ? "•" : ""));
    for (std::size_t i = 0; i < lists.joint.size(); ++i) {
        const auto* invitation = lists.joint[i];
        // The count includes the invitation itself, since it starts before it ends, so columns is
        // at least 1 and can be divided by. An invitation of zero length would break that.
        std::size_t columns = 0;
        for (const auto* other : lists.joint)
            columns += other->startDate < invitation->endDate && invitation->startDate < other->endDate;
        // Two lanes are 314 wide: two overlapping events get 157 each, while eight would get 39.25
        // and are held at 44. The column is the position in the list modulo the count, a simple
        // choice that does not look for a free column.
        const double width = std::max(44.0, (2 * lane) / static_cast<double>(columns));
        block(44 + width * static_cast<double>(i % columns), width, invitation->startDate,
              invitation->endDate, "Together" + invitation->title);
    }
    return boxes;
}

double median(std::vector<double> values) {
    // The copy matters here: main asks for the median of the same vectors more than once. Of 50
    // values the one at index 25 is taken, and an empty vector must not be passed.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The first node that takes drags: the tab's main area.
const ui::Node* mainArea(const ui::Node& node) {
    // A node is tested before its children, so the outermost match in the first branch that has
    // one wins. The pointer leads into the tree passed in and is valid only as long as that tree;
    // null means no node takes drags.
    if (node.details().drag)
        return &node;
    for (const auto& child : node.children)
        if (const ui::Node* found = mainArea(child))
            return found;
    return nullptr;
}

// One reload of the user's busiest week from a vdir folder of own events
// spread over the two years, the store's own mirrors and shadows included.
double vdirReloadSeconds(const fs::path& root, tandri::test_support::SyncEntryRig& rig,
                         const platform::Calendar& calendar, const InHand& hand) {
    platform::eventkit::CalendarAccessFile(root).write(platform::eventkit::AuthorizationStatus::fullAccess);
    platform::eventkit::EventStoreOptions options{rig.clock, rig.berlin, 365 * day};
    auto store = std::make_shared<platform::eventkit::VdirEventStore>(root, options);
    // The calendar is modelled on the rig's, but it needs a source of the new store. The saved
    // calendar that comes back carries the identifier by which events and sources refer to it.
    auto folder = rig.calendarNamed("Home");
    folder.source = store->sources().front();
    const auto home = store->saveCalendar(folder);
    const Date firstDay = busiestWeekAt(calendar, 0, 0).addingSeconds(-twoYears / 2);
    // Events start about seven hours apart, so of the 2,500 only 24 start in the week that is
    // loaded. The time thus shows how a week's load copes with a much larger folder.
    for (int i = 0; i < vdirEventCount; ++i) {
        const Date start = firstDay.addingSeconds(i * (twoYears / vdirEventCount));
        store->saveEvent(
            eventkit_test::newEvent(home, "Own " + std::to_string(i), start, start.addingSeconds(3600)),
            platform::eventkit::Span::thisEvent);
    }
    const tandri::CalendarAccessService access(store, rig.device);
    const tandri::LocalDisplayMirrorSources sources{
        access, rig.context(), hand.mirrors, me, {home.calendarIdentifier}, false};
    const platform::DateInterval week{busiestWeekAt(calendar, 0, 0), busiestWeekAt(calendar, 7, 0)};
    // Declared outside the timed body, so that freeing the list is not part of the time.
    tandri::MirrorList loaded;
    const double seconds =
        secondsTaken([&] { loaded = tandri::loadLocalDisplayMirrors(sources, week, calendar); });
    benchmark::DoNotOptimize(loaded);
    return seconds;
}

} // namespace

int main() {
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tandri-calendar-tab-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const auto calendar =
        std::make_shared<const platform::Calendar>(*platform::TimeZone::named("Europe/Berlin"), 2);
    // 10:00 on the Wednesday, the fullest day. The day baseline takes its day from this time, and
    // the rig's and the actor's clocks are both set to it.
    const Date now = busiestWeekAt(*calendar, 2, 10 * 60);

    tandri::test_support::SyncEntryRig rig;
    // The container on a file takes the place of the rig's own before fillCouple stores anything,
    // so the tab and the baseline work on objects from a store on disk.
    rig.container = std::make_shared<platform::persistence::ModelContainer>(
        tandri::modelSchema(), platform::persistence::ModelConfiguration{false, root / "store.sqlite"});
    rig.clock->set(now);
    rig.settings.setPartnerShareOwnerID(partner);
    rig.settings.setPartnerNoteName("Bo");
    fillCouple(rig, *calendar);

    platform::MainActor actor;
    actor.setManualMode(true);
    actor.manualClock()->set(now);
    platform::Observable<ui::ScenePhase> scenePhase{ui::ScenePhase::active};
    const auto dependencies = std::make_shared<const tandri::CalendarTabDependencies>(
        tandri::CalendarTabDependencies{rig.context(), rig.environment, scenePhase});
    ui::EnvironmentValues values;
    values.set(ui::calendarKey, calendar);
    values.set(ui::localeKey, std::string("en_US"));
    // A shared pointer with an empty owner: it points at the rig's settings but will not delete
    // them. The rig is declared before the values and the driver, so it is destroyed after them.
    values.set(tandri::settingsKey,
               std::shared_ptr<tandri::SettingsStore>(std::shared_ptr<void>{}, &rig.settings));
    std::optional<tandri::CalendarFocusRequest> focus;
    ui::HeadlessDriver driver(
        actor,
        [&] {
            return ui::navigationStack(ui::view(tandri::CalendarTabView{
                dependencies, ui::Binding<std::optional<tandri::CalendarFocusRequest>>::constant(focus),
                [](tandri::SettingsFocusTarget) {}}));
        },
        values);
    driver.runUntilIdle();
    const ui::Node* main = mainArea(driver.runtime().layers().front().tree);
    if (!main) {
        std::cerr << "calendar_tab: the tab shows no main area\n";
        return 1;
    }
    // Without a browser nothing measures the main area, so its size is reported by hand before any
    // tap is timed.
    driver.reportSize(main->path, {390, 700});

    InHand hand;
    auto& context = rig.context();
    hand.mirrors =
        context.fetch(platform::persistence::FetchDescriptor<EventMirror>().sortBy(&EventMirror::startDate));
    hand.invitations = context.fetch(platform::persistence::FetchDescriptor<EventInvitation>());
    hand.comments = context.fetch(platform::persistence::FetchDescriptor<tandri::EventComment>());
    const platform::DateInterval week{busiestWeekAt(*calendar, 0, 0), busiestWeekAt(*calendar, 7, 0)};
    // Loading the user's events happens once, outside the timing. The baseline is charged for
    // choosing and laying out, not for reading the calendar store.
    hand.ownDisplayed = tandri::loadLocalDisplayMirrors(
        {*rig.calendarAccess, context, hand.mirrors, me, {rig.home.calendarIdentifier}, false}, week,
        *calendar);

    // The counts are printed so that a run shows whether the week still holds the 150, 120 and 30
    // events it was filled with.
    const Lists shown = listsIn(hand, week.start, week.end);
    std::cout << "busiest week: " << shown.own.size() << " own, " << shown.partners.size() << " partner, "
              << shown.joint.size() << " joint events\n";

    const auto weekButton = driver.find("compact-mode-week-button");
    const auto dayButton = driver.find("compact-mode-day-button");
    if (!weekButton || !dayButton) {
        std::cerr << "calendar_tab: the mode toggle is missing\n";
        return 1;
    }
    // Adds up bytes of HTML and numbers of boxes. The sum means nothing in itself; it makes the
    // results used, so that the compiler cannot drop the work.
    std::size_t drawn = 0;
    const auto redraw = [&](const std::string& button) {
        return secondsTaken([&] {
            driver.tap(button);
            drawn += ui::HtmlRenderer::render(driver.runtime().layers()).size();
        });
    };
    const auto byHand = [&](bool weekMode) {
        return secondsTaken([&] {
            const auto boxes = weekMode ? weekBoxes(hand, *calendar, week.start)
                                        : dayBoxes(hand, *calendar, calendar->startOfDay(now));
            drawn += boxes.size();
        });
    };
    std::vector<double> weekTab, dayTab, weekHand, dayHand;
    // Each round taps week and then day, so after the first tap every tap changes the mode.
    // Repeated taps on one button would time a tab that has nothing new to show. Swapping sides
    // within inTurn does not disturb this order, because the baseline leaves the tab alone.
    for (int round = 0; round < redraws; ++round) {
        inTurn(
            round, [&] { weekTab.push_back(redraw(*weekButton)); },
            [&] { weekHand.push_back(byHand(true)); });
        inTurn(
            round, [&] { dayTab.push_back(redraw(*dayButton)); }, [&] { dayHand.push_back(byHand(false)); });
    }
    benchmark::DoNotOptimize(drawn);
    // One median per mode, then the sum, so a few slow rounds do not count and the slower mode
    // weighs more in the ratio.
    const double tab = median(weekTab) + median(dayTab);
    const double baseline = median(weekHand) + median(dayHand);
    std::cout << "redraw after a mode tap, medians: week " << median(weekTab) * 1000 << " ms, day "
              << median(dayTab) * 1000 << " ms; by hand: week " << median(weekHand) * 1000 << " ms, day "
              << median(dayHand) * 1000 << " ms\n";
    std::cout << "ratio calendar_tab_redraw " << tab / baseline << " goal <=5" << std::endl;

    // Runs after the ratio is printed, so that writing 2,500 events cannot disturb the redraw
    // times. It is a single run and has no goal.
    const double reload = vdirReloadSeconds(root / "vdir", rig, *calendar, hand);
    std::cout << "reloadLocalDisplayMirrors over a vdir store of " << vdirEventCount
              << " own events: " << reload * 1000 << " ms" << std::endl;
    fs::remove_all(root);
    return 0;
}
