#include "Platform/EventKit/ICalendarEventStore.h"

#include "Platform/EventKit/EventWriter.h"
#include "Platform/EventKit/SeriesEditor.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace platform::eventkit {

namespace {
// A covered interval that holds nothing.
const CoveredInterval nothingCovered{Date::distantFuture(), Date::distantPast()};

std::vector<std::string> unreadableLineProblems(const ICalendarDocument& document) {
    const auto lines = document.unreadableLines();
    if (lines.empty())
        return {};
    std::string problem = "ignored what could not be read: " + lines.front();
    if (lines.size() > 1)
        problem += " (and " + std::to_string(lines.size() - 1) + " more)";
    return {problem};
}
} // namespace

ICalendarEventStore::ICalendarEventStore(std::unique_ptr<CalendarStorage> storage, EventStoreOptions options)
    : storage_(std::move(storage)), options_(std::move(options)), logger_("platform.eventkit", "EventStore") {
}

AuthorizationStatus ICalendarEventStore::authorizationStatus() const {
    return storage_->authorizationStatus();
}

bool ICalendarEventStore::hasAccess() const {
    return authorizationStatus() == AuthorizationStatus::fullAccess;
}

void ICalendarEventStore::requireAccess() const {
    if (!hasAccess())
        throw EventStoreError(EventStoreErrorCode::notAuthorized);
}

void ICalendarEventStore::requestFullAccessToEvents(AccessCompletion completion) {
    const AuthorizationStatus status = authorizationStatus();
    if (!accessRequestPromptsUser(status)) {
        completion(status == AuthorizationStatus::fullAccess, std::nullopt);
        return;
    }
    bool granted = false;
    try {
        granted = storage_->userGrantsAccess();
        // Refusing the step from write-only access up to full access keeps write-only access.
        if (granted || status == AuthorizationStatus::notDetermined)
            storage_->setAuthorizationStatus(granted ? AuthorizationStatus::fullAccess
                                                     : AuthorizationStatus::denied);
    } catch (const EventStoreError& error) {
        completion(false, error);
        return;
    }
    completion(granted, std::nullopt);
}

std::vector<EventCalendar> ICalendarEventStore::calendars() const {
    if (!hasAccess())
        return {};
    return storage_->calendars();
}

std::optional<EventCalendar>
ICalendarEventStore::calendarWithIdentifier(const std::string& identifier) const {
    for (EventCalendar& calendar : calendars())
        if (calendar.calendarIdentifier == identifier)
            return std::move(calendar);
    return std::nullopt;
}

std::optional<EventCalendar> ICalendarEventStore::defaultCalendarForNewEvents() const {
    if (!hasAccess())
        return std::nullopt;
    const auto identifier = storage_->defaultCalendarIdentifier();
    return identifier ? calendarWithIdentifier(*identifier) : std::nullopt;
}

std::vector<CalendarSource> ICalendarEventStore::sources() const {
    if (!hasAccess())
        return {};
    return storage_->sources();
}

EventCalendar ICalendarEventStore::saveCalendar(const EventCalendar& calendar) {
    requireAccess();
    if (calendar.calendarIdentifier.empty()) {
        const auto sources = storage_->sources();
        const auto source =
            std::find_if(sources.begin(), sources.end(), [&](const CalendarSource& candidate) {
                return calendar.source && candidate.sourceIdentifier == calendar.source->sourceIdentifier;
            });
        if (source == sources.end() || !sourceAllowsNewCalendars(source->sourceType))
            throw EventStoreError(EventStoreErrorCode::invalidSource);
        EventCalendar created = calendar;
        created.source = *source;
        created.allowsContentModifications = true;
        return storage_->createCalendar(created);
    }
    auto saved = calendarWithIdentifier(calendar.calendarIdentifier);
    if (!saved)
        throw EventStoreError(EventStoreErrorCode::noCalendar);
    saved->title = calendar.title;
    saved->color = calendar.color;
    storage_->updateCalendar(*saved);
    return *saved;
}

EventQueryResult ICalendarEventStore::events(Date start, Date end,
                                             const std::vector<EventCalendar>& calendars) const {
    EventQueryResult result;
    if (!hasAccess()) {
        result.covered = nothingCovered;
        return result;
    }
    const Date horizon = options_.clock->now().addingSeconds(options_.expansionHorizon);
    // Every item is read up to the same bound: a series too dense to expand
    // shortens what the query covered, but not what the other items show.
    const Date readUntil = std::min(end, horizon);
    result.covered = {start, readUntil};
    std::set<std::string> wanted;
    for (const EventCalendar& calendar : calendars)
        wanted.insert(calendar.calendarIdentifier);
    TimeZoneResolver zones(options_.timeZone);
    // Each event is made once, where it belongs: first what every occurrence of
    // a part shares, then the occurrences, sorted by start (ties in store order).
    std::vector<Event> parts;
    struct Found {
        std::size_t position;
        std::size_t part;
        Date occurrenceDate;
        Date start;
        Date end;
        bool isDetached;
    };
    std::vector<Found> found;
    for (const EventCalendar& calendar : storage_->calendars()) {
        if (!wanted.contains(calendar.calendarIdentifier))
            continue;
        for (const CalendarStorage::Item& item : storage_->items(calendar.calendarIdentifier)) {
            std::string refusal;
            auto document = ICalendarDocument::parse(item.text, &refusal);
            if (!document) {
                logProblems(item.origin, {"skipped: " + refusal});
                continue;
            }
            std::vector<std::string> problems = unreadableLineProblems(*document);
            const auto series = EventSeries::read(*document, zones, problems);
            if (!series) {
                problems.insert(problems.begin(), "skipped: holds no event with a start");
                logProblems(item.origin, problems);
                continue;
            }
            const SeriesExpansion expansion = series->occurrences(start, readUntil);
            if (expansion.completeUntil) {
                result.covered.end = std::min(result.covered.end, *expansion.completeUntil);
                problems.push_back("more than " + std::to_string(EventSeries::instanceLimit) +
                                   " occurrences, read until " + iso8601Text(*expansion.completeUntil));
            }
            if (series->isEndless() && end > horizon)
                problems.push_back("repeats without end, read until " + iso8601Text(horizon));
            logProblems(item.origin, problems);
            // The parts of this item made so far; an item has few.
            std::vector<std::pair<const EventPart*, std::size_t>> madeParts;
            for (const SeriesOccurrence& occurrence : expansion.occurrences) {
                auto made = std::find_if(madeParts.begin(), madeParts.end(), [&](const auto& madePart) {
                    return madePart.first == occurrence.part;
                });
                if (made == madeParts.end()) {
                    parts.push_back(makePart(calendar, item.name, *series, *occurrence.part));
                    made = madeParts.insert(made, {occurrence.part, parts.size() - 1});
                }
                found.push_back({found.size(), made->second, occurrence.occurrenceDate, occurrence.start,
                                 occurrence.end, occurrence.isDetached});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.start < b.start || (a.start == b.start && a.position < b.position);
    });
    result.events.reserve(found.size());
    for (const Found& each : found)
        result.events.push_back(withOccurrence(
            parts[each.part], {each.occurrenceDate, each.start, each.end, nullptr, each.isDetached}));
    return result;
}

std::optional<Event> ICalendarEventStore::eventWithIdentifier(const std::string& identifier) const {
    if (!hasAccess())
        return std::nullopt;
    const auto location = locate(identifier);
    if (!location)
        return std::nullopt;
    TimeZoneResolver zones(options_.timeZone);
    const auto item = read(*location, zones);
    if (!item)
        return std::nullopt;
    const EventPart& master = item->series->master();
    return makeEvent(location->calendar, location->name, *item->series,
                     {master.start, master.start, master.end, &master, false});
}

Event ICalendarEventStore::saveEvent(const Event& event, Span span) {
    requireAccess();
    if (event.endDate < event.startDate)
        throw EventStoreError(EventStoreErrorCode::datesInverted);
    const auto target = calendarWithIdentifier(event.calendar.calendarIdentifier);
    if (!target)
        throw EventStoreError(EventStoreErrorCode::noCalendar);
    if (!target->allowsContentModifications)
        throw EventStoreError(EventStoreErrorCode::calendarReadOnly);
    TimeZoneResolver zones(options_.timeZone);
    EventWriter writer(zones, options_.clock->now());

    if (event.eventIdentifier.empty()) {
        const std::string uid = makeUuidString();
        ICalendarDocument document = ICalendarDocument::makeEmpty();
        OwnedComponent component(icalcomponent_new_vevent());
        icalcomponent_set_uid(component.get(), uid.c_str());
        writer.writeFields(document, component.get(), event);
        writer.writeRules(component.get(), event.recurrenceRules);
        icalcomponent_add_component(document.calendar(), component.release());
        const std::string name = storage_->itemName(uid);
        storage_->writeItem(target->calendarIdentifier, name, document.text());
        return readBack(*target, name, event.startDate);
    }

    ReadItem item = readForEdit(event.eventIdentifier, zones);
    const EventSeries& series = *item.series;
    const auto occurrence = series.occurrence(event.occurrenceDate.value_or(series.master().start));
    if (!occurrence)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, event.eventIdentifier);
    SeriesEditor editor(item.document, series, zones, writer);
    const Location& source = item.location;
    if (series.isRecurring() && span == Span::futureEvents &&
        !isSameSecond(occurrence->occurrenceDate, series.master().start)) {
        const std::string uid = makeUuidString();
        const ICalendarDocument later = editor.splitAt(*occurrence, event, uid);
        const std::string name = storage_->itemName(uid);
        storage_->writeItem(target->calendarIdentifier, name, later.text());
        try {
            storage_->writeItem(source.calendar.calendarIdentifier, source.name, item.document.text());
        } catch (const EventStoreError&) {
            storage_->removeItem(target->calendarIdentifier, name);
            throw;
        }
        return readBack(*target, name, event.startDate);
    }
    Date savedOccurrence = event.startDate;
    if (series.isRecurring() && span == Span::thisEvent) {
        editor.detach(*occurrence, event);
        savedOccurrence = occurrence->occurrenceDate;
    } else {
        editor.updateMaster(*occurrence, event);
    }
    // Another calendar takes the whole item.
    std::string name = source.name;
    if (target->calendarIdentifier != source.calendar.calendarIdentifier)
        name = storage_->itemName(makeUuidString());
    storage_->writeItem(target->calendarIdentifier, name, item.document.text());
    if (name != source.name)
        storage_->removeItem(source.calendar.calendarIdentifier, source.name);
    return readBack(*target, name, savedOccurrence);
}

void ICalendarEventStore::removeEvent(const Event& event, Span span) {
    requireAccess();
    TimeZoneResolver zones(options_.timeZone);
    ReadItem item = readForEdit(event.eventIdentifier, zones);
    const EventSeries& series = *item.series;
    const Location& location = item.location;
    const auto occurrence = series.occurrence(event.occurrenceDate.value_or(series.master().start));
    if (!occurrence)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, event.eventIdentifier);
    const bool wholeItem =
        !series.isRecurring() ||
        (span == Span::futureEvents && isSameSecond(occurrence->occurrenceDate, series.master().start));
    if (wholeItem) {
        storage_->removeItem(location.calendar.calendarIdentifier, location.name);
        return;
    }
    EventWriter writer(zones, options_.clock->now());
    SeriesEditor editor(item.document, series, zones, writer);
    if (span == Span::thisEvent)
        editor.exclude(*occurrence);
    else
        editor.endBefore(occurrence->occurrenceDate);
    storage_->writeItem(location.calendar.calendarIdentifier, location.name, item.document.text());
}

std::optional<ICalendarEventStore::Location>
ICalendarEventStore::locate(const std::string& eventIdentifier) const {
    const auto slash = eventIdentifier.find('/');
    if (slash == std::string::npos || slash + 1 == eventIdentifier.size())
        return std::nullopt;
    auto calendar = calendarWithIdentifier(eventIdentifier.substr(0, slash));
    if (!calendar)
        return std::nullopt;
    return Location{std::move(*calendar), eventIdentifier.substr(slash + 1)};
}

std::optional<ICalendarEventStore::ReadItem> ICalendarEventStore::read(const Location& location,
                                                                       TimeZoneResolver& zones) const {
    const auto stored = storage_->item(location.calendar.calendarIdentifier, location.name);
    if (!stored)
        return std::nullopt;
    std::string refusal;
    auto document = ICalendarDocument::parse(stored->text, &refusal);
    if (!document) {
        logProblems(stored->origin, {"skipped: " + refusal});
        return std::nullopt;
    }
    ReadItem item{location, std::move(*document), std::nullopt};
    std::vector<std::string> problems = unreadableLineProblems(item.document);
    item.series = EventSeries::read(item.document, zones, problems);
    if (!item.series)
        problems.insert(problems.begin(), "skipped: holds no event with a start");
    logProblems(stored->origin, problems);
    if (!item.series)
        return std::nullopt;
    return item;
}

ICalendarEventStore::ReadItem ICalendarEventStore::readForEdit(const std::string& eventIdentifier,
                                                               TimeZoneResolver& zones) const {
    const auto location = locate(eventIdentifier);
    auto item = location ? read(*location, zones) : std::nullopt;
    if (!item)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, eventIdentifier);
    if (!item->location.calendar.allowsContentModifications)
        throw EventStoreError(EventStoreErrorCode::calendarReadOnly);
    return std::move(*item);
}

Event ICalendarEventStore::makePart(const EventCalendar& calendar, const std::string& name,
                                    const EventSeries& series, const EventPart& part) const {
    Event event;
    event.eventIdentifier = calendar.calendarIdentifier + "/" + name;
    event.title = part.title;
    if (!part.isAllDay)
        event.timeZoneIdentifier = part.clock.timeZoneIdentifier();
    event.isAllDay = part.isAllDay;
    event.location = part.location;
    event.notes = part.notes;
    event.url = part.url;
    if (!series.uid().empty())
        event.externalIdentifier = series.uid();
    event.hasRecurrenceRules = series.isRecurring();
    for (const std::string& value : series.ruleValues())
        event.recurrenceRules.push_back({value});
    event.calendar = calendar;
    return event;
}

Event ICalendarEventStore::withOccurrence(Event part, const SeriesOccurrence& occurrence) {
    part.startDate = occurrence.start;
    part.endDate = occurrence.end;
    part.occurrenceDate = occurrence.occurrenceDate;
    part.isDetached = occurrence.isDetached;
    return part;
}

Event ICalendarEventStore::makeEvent(const EventCalendar& calendar, const std::string& name,
                                     const EventSeries& series, const SeriesOccurrence& occurrence) const {
    return withOccurrence(makePart(calendar, name, series, *occurrence.part), occurrence);
}

Event ICalendarEventStore::readBack(const EventCalendar& calendar, const std::string& name,
                                    Date occurrenceDate) const {
    TimeZoneResolver zones(options_.timeZone);
    const auto item = read({calendar, name}, zones);
    if (!item)
        throw EventStoreError(EventStoreErrorCode::writeFailed, "the saved event could not be read back");
    const EventSeries& series = *item->series;
    const EventPart& master = series.master();
    const auto occurrence =
        series.occurrence(occurrenceDate)
            .value_or(SeriesOccurrence{master.start, master.start, master.end, &master, false});
    return makeEvent(calendar, name, series, occurrence);
}

void ICalendarEventStore::logProblems(const std::string& origin,
                                      const std::vector<std::string>& problems) const {
    if (problems.empty())
        return;
    std::vector<std::string> distinct;
    for (const std::string& problem : problems)
        if (std::find(distinct.begin(), distinct.end(), problem) == distinct.end())
            distinct.push_back(problem);
    std::string line = origin + ": ";
    for (std::size_t i = 0; i < distinct.size(); ++i)
        line += (i ? "; " : "") + distinct[i];
    logger_.info(line);
}

} // namespace platform::eventkit
