/*
 * Reads calendars and events from the event store and writes the app's own events to it.
 * sourceEventsForCalendarIDs keeps its last result, events and origins side by side, so that the
 * next read can patch it in patchKept or rebuild it in replaceKept from events already made;
 * keptMutex_ guards that state. The other reads query the store afresh and leave it alone. New
 * events go to the requested calendar when it is writable, else to the app calendar, which is
 * found by title or made on demand.
 */
#include "Tandri/Calendar/CalendarAccessService.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Uuid.h"
#include "Tandri/Calendar/CalendarAccessError.h"
#include "Tandri/Calendar/CalendarStoreValues.h"
#include "Tandri/Calendar/HexColorText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <stdexcept>

namespace tandri {

namespace eventkit = platform::eventkit;

namespace {

// In seconds. hasLocalEvent widens its search by it, and invitationMatchesEvent allows it at the
// start and at the end.
constexpr double invitationMatchTolerance = 60;
constexpr double probeSearchRadius = 2592000; // 30 days
// Ends deleteSeriesTitled even when the store keeps finding matching events.
constexpr int maximumProbeRemovals = 20;

// Unique in the process, so that a read's number names no read of another service.
std::atomic<std::uint64_t> lastReadNumber{0};

std::optional<eventkit::CalendarSource> firstSourceWhere(const std::vector<eventkit::CalendarSource>& sources,
                                                         bool (*holds)(eventkit::SourceType)) {
    const auto found =
        std::find_if(sources.begin(), sources.end(),
                     [&](const eventkit::CalendarSource& source) { return holds(source.sourceType); });
    return found == sources.end() ? std::nullopt : std::optional(*found);
}

// Turns the items of the held result into this one's in place: those that stay
// close up over the removed, handed to `gone`, then open up for the added,
// which `addedAt` gives by their number in the change.
template <class Item, class Gone, class Added>
void applyInPlace(std::vector<Item>& items, const eventkit::EventQueryChange& change, Gone gone,
                  Added addedAt) {
    // Both lists must ascend: `removed` counts in the old order, `added` in the new one. With A B
    // C D, removed {1} and added {0, 3}, closing up leaves A C D, and opening up gives new0 A C
    // new1 D.
    const std::vector<std::size_t>& removed = change.removed;
    const std::vector<std::size_t>& added = change.added;
    const std::size_t staying = items.size() - removed.size();
    if (!removed.empty()) {
        auto next = removed.begin();
        // Items before the first removed one keep their places, so no item is moved onto itself.
        std::size_t to = removed.front();
        for (std::size_t from = to; from < items.size(); ++from) {
            if (next != removed.end() && *next == from) {
                gone(std::move(items[from]));
                ++next;
            } else {
                items[to++] = std::move(items[from]);
            }
        }
        items.resize(staying);
    }
    // From the end, until every added one is placed: the items before the first stay where they are.
    items.resize(staying + added.size());
    std::size_t from = staying;
    // Working backwards, an item is moved only to a later place already vacated, so nothing is
    // overwritten before it has moved. It also means addedAt is asked for the highest number
    // first.
    for (std::size_t index = added.size(), to = items.size(); index > 0;) {
        --to;
        if (added[index - 1] == to)
            items[to] = addedAt(--index);
        else
            items[to] = std::move(items[--from]);
    }
}

} // namespace

CalendarAccessService::CalendarAccessService(std::shared_ptr<eventkit::EventStore> eventStore,
                                             platform::DeviceEnvironment device)
    : eventStore_(std::move(eventStore)), device_(std::move(device)) {}

CalendarAuthorizationState CalendarAccessService::authorizationState() const {
    return calendarAuthorizationState(eventkit::rawValue(eventStore_->authorizationStatus()));
}

// Blocks the calling thread until the store has answered, so the answer must come during the
// request or from another thread. An error counts before the granted flag and is thrown to the
// caller by get().
bool CalendarAccessService::requestFullAccess() {
    // The store may answer on any thread; the first answer is the one that counts.
    struct Answer {
        std::promise<bool> promise;
        std::once_flag once;
    };
    // Shared with the callback, which may be called again after this method has returned. Setting
    // a promise twice would throw, hence the once_flag.
    auto answer = std::make_shared<Answer>();
    std::future<bool> granted = answer->promise.get_future();
    eventStore_->requestFullAccessToEvents(
        [answer](bool isGranted, const std::optional<eventkit::EventStoreError>& error) {
            std::call_once(answer->once, [&] {
                if (error)
                    answer->promise.set_exception(std::make_exception_ptr(*error));
                else
                    answer->promise.set_value(isGranted);
            });
        });
    return granted.get();
}

std::vector<CalendarDescriptor> CalendarAccessService::eventCalendars() const {
    std::vector<eventkit::EventCalendar> calendars = eventStore_->calendars();
    // Stable, so that calendars whose titles compare equal stay in the store's order.
    std::stable_sort(calendars.begin(), calendars.end(),
                     [&](const eventkit::EventCalendar& a, const eventkit::EventCalendar& b) {
                         return platform::text::localizedCaseInsensitiveCompare(a.title, b.title,
                                                                                device_.localeIdentifier) < 0;
                     });
    std::vector<CalendarDescriptor> descriptors;
    descriptors.reserve(calendars.size());
    for (const eventkit::EventCalendar& calendar : calendars)
        descriptors.push_back(makeCalendarDescriptor(calendar));
    return descriptors;
}

CalendarEventsRead
CalendarAccessService::sourceEventsForCalendarIDs(platform::Date start, platform::Date end,
                                                  const std::set<std::string>& calendarIDs) const {
    CalendarEventsRead read;
    read.authorizationState = authorizationState();
    std::vector<eventkit::EventCalendar> chosen;
    for (const eventkit::EventCalendar& calendar : eventStore_->calendars()) {
        if (calendarIDs.contains(calendar.calendarIdentifier)) {
            chosen.push_back(calendar);
            read.readCalendarIDs.insert(calendar.calendarIdentifier);
        }
    }
    // An ID asked for is thus in exactly one of the two sets: read or missing.
    for (const std::string& id : calendarIDs)
        if (!read.readCalendarIDs.contains(id))
            read.missingCalendarIDs.insert(id);
    // Held to the end of the method: the store's question through isHeld, the patch and the copy
    // handed out must all see the same kept read.
    std::lock_guard lock(keptMutex_);
    // Which expansions the last read found, by number from the first: asked
    // only of a read in full, so found only then.
    std::optional<std::pair<std::uint64_t, std::vector<bool>>> heldExpansions;
    const auto isHeld = [&](std::uint64_t expansion) {
        if (!heldExpansions) {
            std::uint64_t first = 0, last = 0;
            for (const eventkit::EventOrigin& origin : keptOrigins_)
                if (origin.expansion != 0) {
                    first = first == 0 ? origin.expansion : std::min(first, origin.expansion);
                    last = std::max(last, origin.expansion);
                }
            // One flag for each number from the lowest to the highest. Expansions 7, 0 and 9 give
            // first = 7 and the flags true, false, true, so 9 is held, while 8 and 6 are not.
            // Expansion 0 is not counted and is answered with false.
            std::vector<bool> found(first == 0 ? 0 : last - first + 1);
            for (const eventkit::EventOrigin& origin : keptOrigins_)
                if (origin.expansion != 0)
                    found[origin.expansion - first] = true;
            heldExpansions.emplace(first, std::move(found));
        }
        const auto& [first, found] = *heldExpansions;
        return expansion >= first && expansion - first < found.size() && found[expansion - first];
    };
    // keptResult_ tells the store which result this service still holds, so that it can answer
    // with a change against that one instead of a full list.
    eventkit::EventQueryResult result = eventStore_->eventsReusing(start, end, chosen, isHeld, keptResult_);
    read.readInterval = {result.covered.start, result.covered.end};
    read.partlyReadCalendarIDs = std::move(result.partlyReadCalendarIdentifiers);
    read.number = ++lastReadNumber;
    if (result.change) {
        // With a change, the store's events are just the added ones, in the order of change.added,
        // so patchKept can take them by the same index.
        std::vector<CalendarSourceEvents::Shared> made;
        made.reserve(result.events.size());
        for (eventkit::Event& event : result.events)
            made.push_back(std::make_shared<const CalendarSourceEvent>(
                makeSourceEvent(std::move(event), device_.timeZone)));
        std::vector<CalendarSourceEvents::Shared> dropped = patchKept(result, std::move(made));
        // keptRead_ still holds the previous read's number here, the one the removed positions
        // refer to; it must not be moved on before this.
        read.change = EventBatchChanges::Told{keptRead_, result.change->removed, result.change->added,
                                              std::move(dropped)};
    } else {
        replaceKept(result);
    }
    // Moved on only once the kept lists match the new result. When patchKept or replaceKept throws
    // on a mismatch, the old lists and the old numbers still belong together.
    keptResult_ = result.number;
    keptRead_ = read.number;
    read.events = keptEvents_;
    return read;
}

std::vector<CalendarSourceEvents::Shared>
CalendarAccessService::patchKept(const eventkit::EventQueryResult& result,
                                 std::vector<CalendarSourceEvents::Shared> made) const {
    const eventkit::EventQueryChange& change = *result.change;
    std::vector<CalendarSourceEvents::Shared> dropped;
    // Nothing came or went, so the kept events and origins stand as they are.
    if (change.removed.empty() && change.added.empty())
        return dropped;
    const std::size_t held = keptEvents_.size();
    // Checked before the kept lists are touched. The size test comes first so that the subtraction
    // below it cannot wrap. With 5 held, 2 removed and 1 added, 4 remain, so the last added
    // position may be at most 3.
    if (change.removed.size() > held || (!change.removed.empty() && change.removed.back() >= held) ||
        (!change.added.empty() && change.added.back() >= held - change.removed.size() + change.added.size()))
        throw std::logic_error("the store told a change that does not fit the last read");
    dropped.reserve(change.removed.size());
    std::vector<CalendarSourceEvents::Shared> events = keptEvents_.release();
    applyInPlace(
        events, change, [&](CalendarSourceEvents::Shared&& event) { dropped.push_back(std::move(event)); },
        [&](std::size_t index) { return std::move(made[index]); });
    // The origins go through the same change as the events, because keptEvent takes an event by
    // the position of its origin.
    applyInPlace(
        keptOrigins_, change, [](eventkit::EventOrigin&&) {},
        [&](std::size_t index) { return result.origins[index]; });
    keptEvents_ = CalendarSourceEvents(std::move(events));
    return dropped;
}

void CalendarAccessService::replaceKept(eventkit::EventQueryResult& result) const {
    std::vector<CalendarSourceEvents::Shared> events;
    events.reserve(result.origins.size());
    // `made` is the next unused event of the result, which has events only for origins not held:
    // with origins held, new, held, events[0] goes to the second place. `next` is where the search
    // in the old lists goes on.
    std::size_t made = 0, next = 0;
    std::map<std::pair<std::uint64_t, std::size_t>, std::size_t> placeOfOrigin;
    for (const eventkit::EventOrigin origin : result.origins)
        events.push_back(origin.isHeld ? keptEvent(origin, next, placeOfOrigin)
                                       : std::make_shared<const CalendarSourceEvent>(makeSourceEvent(
                                             std::move(result.events[made++]), device_.timeZone)));
    // Replaced only after the loop, since keptEvent still reads the old events and origins during
    // it.
    keptEvents_ = CalendarSourceEvents(std::move(events));
    keptOrigins_ = std::move(result.origins);
}

const CalendarSourceEvents::Shared& CalendarAccessService::keptEvent(
    eventkit::EventOrigin origin, std::size_t& next,
    std::map<std::pair<std::uint64_t, std::size_t>, std::size_t>& placeOfOrigin) const {
    // Occurrences gone since leave gaps, mostly short ones.
    constexpr std::size_t lookAhead = 64;
    const auto isOrigin = [&](const eventkit::EventOrigin& kept) {
        return kept.expansion == origin.expansion && kept.position == origin.position;
    };
    // Held occurrences mostly come in the old order, so the match is near. With next = 10 and the
    // entries 10 to 12 gone, it is found at 13 and the next search starts at 14.
    for (std::size_t at = next; at < keptOrigins_.size() && at < next + lookAhead; ++at)
        if (isOrigin(keptOrigins_[at])) {
            next = at + 1;
            return keptEvents_.shared(at);
        }
    // Built at most once per rebuild as long as it has entries, and only when the look-ahead
    // fails, as when the order has changed; the caller keeps it for the origins that follow.
    if (placeOfOrigin.empty())
        for (std::size_t at = 0; at < keptOrigins_.size(); ++at)
            if (keptOrigins_[at].expansion != 0)
                placeOfOrigin.emplace(std::pair(keptOrigins_[at].expansion, keptOrigins_[at].position), at);
    const auto found = placeOfOrigin.find({origin.expansion, origin.position});
    if (found == placeOfOrigin.end())
        throw std::logic_error("the store gave an occurrence as held that the last read did not find");
    // Later origins are again sought from here, so one jump does not send the rest through the
    // map.
    next = found->second + 1;
    return keptEvents_.shared(found->second);
}

std::vector<CalendarSourceEvent>
CalendarAccessService::readSourceEvents(platform::Date start, platform::Date end,
                                        const std::vector<eventkit::EventCalendar>& calendars) const {
    // Made anew from the store, without use of the kept read or its lock.
    std::vector<CalendarSourceEvent> events;
    for (eventkit::Event& event : eventStore_->events(start, end, calendars).events)
        events.push_back(makeSourceEvent(std::move(event), device_.timeZone));
    return events;
}

bool CalendarAccessService::hasLocalEvent(const EventInvitation& invitation) const {
    // A recorded identifier the store no longer knows does not settle the question; the search by
    // title and times still follows.
    if (invitation.createdLocalEventID && !invitation.createdLocalEventID->empty() &&
        eventStore_->eventWithIdentifier(*invitation.createdLocalEventID))
        return true;
    // Looks in all calendars. The window is widened so that a copy up to a minute off at either
    // end still lies wholly inside: for 10:00 to 11:00 it runs from 9:59 to 11:01.
    const std::vector<eventkit::Event> nearby =
        eventStore_
            ->events(invitation.startDate.addingSeconds(-invitationMatchTolerance),
                     invitation.endDate.addingSeconds(invitationMatchTolerance), eventStore_->calendars())
            .events;
    return std::any_of(nearby.begin(), nearby.end(), [&](const eventkit::Event& event) {
        return invitationMatchesEvent(event, invitation);
    });
}

bool CalendarAccessService::invitationMatchesEvent(const eventkit::Event& event,
                                                   const EventInvitation& invitation) {
    // The title must be equal to the letter, and an untitled event does not match. The tolerance
    // is inclusive: a start 60 seconds off matches, one 61 seconds off does not.
    return event.title && *event.title == invitation.title && event.isAllDay == invitation.isAllDay &&
           std::fabs(event.startDate.timeIntervalSince(invitation.startDate)) <= invitationMatchTolerance &&
           std::fabs(event.endDate.timeIntervalSince(invitation.endDate)) <= invitationMatchTolerance;
}

CreatedCalendarEvent CalendarAccessService::createEvent(const LocalCalendarEventDraft& draft,
                                                        const std::optional<std::string>& calendarID) {
    // A calendar that is gone or read-only is no error: the event goes to the app calendar, and
    // the caller learns which one from the result.
    if (calendarID)
        if (const auto chosen = eventStore_->calendarWithIdentifier(*calendarID);
            chosen && chosen->allowsContentModifications)
            return saveNewEvent(draft, *chosen);
    return saveNewEvent(draft, ensureAppCalendar());
}

eventkit::EventCalendar CalendarAccessService::ensureAppCalendar() {
    // A read-only calendar of the same title is passed over, since events could not be saved to
    // it. Reusing the first writable one keeps repeated calls from making further calendars.
    for (const eventkit::EventCalendar& calendar : eventStore_->calendars())
        if (calendar.allowsContentModifications &&
            platform::text::equalFolded(calendar.title, appCalendarTitle))
            return calendar;
    const std::optional<eventkit::CalendarSource> source = appCalendarSource();
    if (!source)
        throw CalendarAccessError(CalendarAccessErrorCode::noWritableCalendarSource);
    eventkit::EventCalendar calendar;
    calendar.title = appCalendarTitle;
    calendar.color = eventkit::Color::systemPink();
    calendar.source = source;
    // The store's own copy is returned, not the local one, so that callers get what was saved.
    return eventStore_->saveCalendar(calendar);
}

CreatedCalendarEvent CalendarAccessService::saveNewEvent(const LocalCalendarEventDraft& draft,
                                                         const eventkit::EventCalendar& calendar) {
    eventkit::Event event;
    event.title = draft.title;
    event.startDate = draft.startDate;
    event.endDate = draft.endDate;
    event.isAllDay = draft.isAllDay;
    event.location = draft.location;
    event.notes = draft.notes;
    event.calendar = calendar;
    const eventkit::Event saved = eventStore_->saveEvent(event, eventkit::Span::thisEvent);
    // When the store returns no identifier, a fresh UUID fills the field; the store cannot find
    // the event by it. The calendar's values come from the calendar passed in.
    return CreatedCalendarEvent{
        .eventIdentifier = saved.eventIdentifier.empty() ? platform::makeUuidString() : saved.eventIdentifier,
        .calendarIdentifier = calendar.calendarIdentifier,
        .calendarTitle = calendar.title,
        .calendarColorHex = hexColorText(calendar.color.red, calendar.color.green, calendar.color.blue),
    };
}

// Prefers the account the user's new events already go to. None is returned when there is no such
// source and the list below yields nothing either.
std::optional<eventkit::CalendarSource> CalendarAccessService::appCalendarSource() const {
    if (const auto defaultCalendar = eventStore_->defaultCalendarForNewEvents();
        defaultCalendar && defaultCalendar->source)
        return defaultCalendar->source;
    const std::vector<eventkit::CalendarSource> sources = eventStore_->sources();
    using eventkit::SourceType;
    // The kind decides before the list's order: with a local source listed ahead of a CalDAV one,
    // the CalDAV one is taken. The unary plus turns the lambdas into plain function pointers, as
    // the list needs a single type.
    for (const auto holds :
         {+[](SourceType type) { return type == SourceType::calDAV; },
          +[](SourceType type) { return type == SourceType::mobileMe; },
          +[](SourceType type) { return type == SourceType::local; },
          +[](SourceType type) { return type != SourceType::birthdays && type != SourceType::subscribed; }})
        if (auto source = firstSourceWhere(sources, holds))
            return source;
    return std::nullopt;
}

std::vector<eventkit::Event> CalendarAccessService::eventsTitled(const std::string& title,
                                                                 platform::Date date) {
    // Not a mere look-up: this makes the app calendar when there is none, and throws when no
    // source can hold it.
    const eventkit::EventCalendar appCalendar = ensureAppCalendar();
    std::vector<eventkit::Event> found;
    for (eventkit::Event& event : eventStore_
                                      ->events(date.addingSeconds(-probeSearchRadius),
                                               date.addingSeconds(probeSearchRadius), {appCalendar})
                                      .events)
        if (event.title == title)
            found.push_back(std::move(event));
    // deleteSeriesTitled relies on the earliest occurrence coming first.
    std::stable_sort(found.begin(), found.end(), [](const eventkit::Event& a, const eventkit::Event& b) {
        return a.startDate < b.startDate;
    });
    return found;
}

int CalendarAccessService::deleteSeriesTitled(const std::string& title, platform::Date date) {
    int removals = 0;
    while (removals < maximumProbeRemovals) {
        // Fetched again after each removal, because one removal takes the later occurrences of its
        // series along. Two weekly series of the same title, both starting within the window, thus
        // count as 2, however many occurrences they had.
        const std::vector<eventkit::Event> events = eventsTitled(title, date);
        if (events.empty())
            break;
        eventStore_->removeEvent(events.front(), eventkit::Span::futureEvents);
        ++removals;
    }
    return removals;
}

std::vector<CalendarDescriptor>
filterWritableSelectedCalendars(const std::vector<CalendarDescriptor>& calendars,
                                const std::set<std::string>& ids) {
    // Keeps the order of the calendars passed in; IDs that match none of them are ignored.
    std::vector<CalendarDescriptor> writable;
    for (const CalendarDescriptor& calendar : calendars)
        if (calendar.allowsContentModifications && ids.contains(calendar.id))
            writable.push_back(calendar);
    return writable;
}

std::string describeEventOccurrence(int position, const eventkit::Event& event) {
    // Prefers the occurrence date, which tells the occurrences of a series apart even when one was
    // moved to another time. The third event of a list, with identifier abc, begins "2:abc@".
    return std::to_string(position) + ":" + event.eventIdentifier + "@" +
           platform::epochText(event.occurrenceDate.value_or(event.startDate));
}

std::vector<std::string> describeEventOccurrences(const std::vector<eventkit::Event>& events) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < events.size(); ++i)
        lines.push_back(describeEventOccurrence(static_cast<int>(i), events[i]));
    return lines;
}

} // namespace tandri
