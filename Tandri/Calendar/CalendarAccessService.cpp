#include "Tandri/Calendar/CalendarAccessService.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Uuid.h"
#include "Tandri/Calendar/CalendarAccessError.h"
#include "Tandri/Calendar/CalendarStoreValues.h"
#include "Tandri/Calendar/HexColorText.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <stdexcept>

namespace tandri {

namespace eventkit = platform::eventkit;

namespace {

constexpr double invitationMatchTolerance = 60;
constexpr double probeSearchRadius = 2592000; // 30 days
constexpr int maximumProbeRemovals = 20;

std::optional<eventkit::CalendarSource> firstSourceWhere(const std::vector<eventkit::CalendarSource>& sources,
                                                         bool (*holds)(eventkit::SourceType)) {
    const auto found =
        std::find_if(sources.begin(), sources.end(),
                     [&](const eventkit::CalendarSource& source) { return holds(source.sourceType); });
    return found == sources.end() ? std::nullopt : std::optional(*found);
}

} // namespace

CalendarAccessService::CalendarAccessService(std::shared_ptr<eventkit::EventStore> eventStore,
                                             platform::DeviceEnvironment device)
    : eventStore_(std::move(eventStore)), device_(std::move(device)) {}

CalendarAuthorizationState CalendarAccessService::authorizationState() const {
    return calendarAuthorizationState(eventkit::rawValue(eventStore_->authorizationStatus()));
}

bool CalendarAccessService::requestFullAccess() {
    // The store may answer on any thread; the first answer is the one that counts.
    struct Answer {
        std::promise<bool> promise;
        std::once_flag once;
    };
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
    for (const std::string& id : calendarIDs)
        if (!read.readCalendarIDs.contains(id))
            read.missingCalendarIDs.insert(id);
    std::lock_guard lock(keptMutex_);
    eventkit::EventQueryResult result =
        eventStore_->eventsReusing(start, end, chosen, [&](std::uint64_t expansion) {
            return expansion >= firstKeptExpansion_ &&
                   expansion - firstKeptExpansion_ < keptExpansions_.size() &&
                   keptExpansions_[expansion - firstKeptExpansion_];
        });
    read.readInterval = {result.covered.start, result.covered.end};
    read.partlyReadCalendarIDs = std::move(result.partlyReadCalendarIdentifiers);
    read.events.reserve(result.origins.size());
    std::vector<KeptEvent> kept;
    kept.reserve(result.origins.size());
    std::size_t made = 0, next = 0;
    std::map<std::pair<std::uint64_t, std::size_t>, std::size_t> placeOfOrigin;
    for (const eventkit::EventOrigin origin : result.origins) {
        CalendarSourceEvents::Shared event =
            origin.isHeld ? keptEvent(origin, next, placeOfOrigin)
                          : std::make_shared<const CalendarSourceEvent>(
                                makeSourceEvent(std::move(result.events[made++]), device_.timeZone));
        read.events.push_back(event);
        if (origin.expansion != 0)
            kept.push_back({origin, std::move(event)});
    }
    keep(std::move(kept));
    return read;
}

const CalendarSourceEvents::Shared& CalendarAccessService::keptEvent(
    eventkit::EventOrigin origin, std::size_t& next,
    std::map<std::pair<std::uint64_t, std::size_t>, std::size_t>& placeOfOrigin) const {
    // Occurrences gone since leave gaps, mostly short ones.
    constexpr std::size_t lookAhead = 64;
    const auto isOrigin = [&](const KeptEvent& kept) {
        return kept.origin.expansion == origin.expansion && kept.origin.position == origin.position;
    };
    for (std::size_t at = next; at < kept_.size() && at < next + lookAhead; ++at)
        if (isOrigin(kept_[at])) {
            next = at + 1;
            return kept_[at].event;
        }
    if (placeOfOrigin.empty())
        for (std::size_t at = 0; at < kept_.size(); ++at)
            placeOfOrigin.emplace(std::pair(kept_[at].origin.expansion, kept_[at].origin.position), at);
    const auto found = placeOfOrigin.find({origin.expansion, origin.position});
    if (found == placeOfOrigin.end())
        throw std::logic_error("the store gave an occurrence as held that the last read did not find");
    next = found->second + 1;
    return kept_[found->second].event;
}

void CalendarAccessService::keep(std::vector<KeptEvent> events) const {
    std::uint64_t first = 0, last = 0;
    for (const KeptEvent& kept : events) {
        first = first == 0 ? kept.origin.expansion : std::min(first, kept.origin.expansion);
        last = std::max(last, kept.origin.expansion);
    }
    std::vector<bool> found(events.empty() ? 0 : last - first + 1);
    for (const KeptEvent& kept : events)
        found[kept.origin.expansion - first] = true;
    kept_ = std::move(events);
    firstKeptExpansion_ = first;
    keptExpansions_ = std::move(found);
}

std::vector<CalendarSourceEvent>
CalendarAccessService::readSourceEvents(platform::Date start, platform::Date end,
                                        const std::vector<eventkit::EventCalendar>& calendars) const {
    std::vector<CalendarSourceEvent> events;
    for (eventkit::Event& event : eventStore_->events(start, end, calendars).events)
        events.push_back(makeSourceEvent(std::move(event), device_.timeZone));
    return events;
}

bool CalendarAccessService::hasLocalEvent(const EventInvitation& invitation) const {
    if (invitation.createdLocalEventID && !invitation.createdLocalEventID->empty() &&
        eventStore_->eventWithIdentifier(*invitation.createdLocalEventID))
        return true;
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
    return event.title && *event.title == invitation.title && event.isAllDay == invitation.isAllDay &&
           std::fabs(event.startDate.timeIntervalSince(invitation.startDate)) <= invitationMatchTolerance &&
           std::fabs(event.endDate.timeIntervalSince(invitation.endDate)) <= invitationMatchTolerance;
}

CreatedCalendarEvent CalendarAccessService::createEvent(const LocalCalendarEventDraft& draft,
                                                        const std::optional<std::string>& calendarID) {
    if (calendarID)
        if (const auto chosen = eventStore_->calendarWithIdentifier(*calendarID);
            chosen && chosen->allowsContentModifications)
            return saveNewEvent(draft, *chosen);
    return saveNewEvent(draft, ensureAppCalendar());
}

eventkit::EventCalendar CalendarAccessService::ensureAppCalendar() {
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
    return CreatedCalendarEvent{
        .eventIdentifier = saved.eventIdentifier.empty() ? platform::makeUuidString() : saved.eventIdentifier,
        .calendarIdentifier = calendar.calendarIdentifier,
        .calendarTitle = calendar.title,
        .calendarColorHex = hexColorText(calendar.color.red, calendar.color.green, calendar.color.blue),
    };
}

std::optional<eventkit::CalendarSource> CalendarAccessService::appCalendarSource() const {
    if (const auto defaultCalendar = eventStore_->defaultCalendarForNewEvents();
        defaultCalendar && defaultCalendar->source)
        return defaultCalendar->source;
    const std::vector<eventkit::CalendarSource> sources = eventStore_->sources();
    using eventkit::SourceType;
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
    const eventkit::EventCalendar appCalendar = ensureAppCalendar();
    std::vector<eventkit::Event> found;
    for (eventkit::Event& event : eventStore_
                                      ->events(date.addingSeconds(-probeSearchRadius),
                                               date.addingSeconds(probeSearchRadius), {appCalendar})
                                      .events)
        if (event.title == title)
            found.push_back(std::move(event));
    std::stable_sort(found.begin(), found.end(), [](const eventkit::Event& a, const eventkit::Event& b) {
        return a.startDate < b.startDate;
    });
    return found;
}

int CalendarAccessService::deleteSeriesTitled(const std::string& title, platform::Date date) {
    int removals = 0;
    while (removals < maximumProbeRemovals) {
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
    std::vector<CalendarDescriptor> writable;
    for (const CalendarDescriptor& calendar : calendars)
        if (calendar.allowsContentModifications && ids.contains(calendar.id))
            writable.push_back(calendar);
    return writable;
}

std::string describeEventOccurrence(int position, const eventkit::Event& event) {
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
