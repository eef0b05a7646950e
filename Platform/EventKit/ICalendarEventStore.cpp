#include "Platform/EventKit/ICalendarEventStore.h"

#include "Platform/EventKit/EventSeries.h"
#include "Platform/EventKit/EventWriter.h"
#include "Platform/EventKit/ICalendarDocument.h"
#include "Platform/EventKit/OwnedComponent.h"
#include "Platform/EventKit/SeriesEditor.h"
#include "Platform/EventKit/TimeZoneResolver.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <set>

namespace platform::eventkit {

namespace {
// A covered interval that holds nothing.
const CoveredInterval nothingCovered{Date::distantFuture(), Date::distantPast()};

std::vector<std::string> unreadableLineProblems(const ICalendarDocument& document) {
    const auto& lines = document.unreadableLines();
    if (lines.empty())
        return {};
    std::string problem = "ignored what could not be read: " + lines.front();
    if (lines.size() > 1)
        problem += " (and " + std::to_string(lines.size() - 1) + " more)";
    return {problem};
}
} // namespace

// What one query found of one event, kept for the next query that finds the same.
struct ICalendarEventStore::Expansion {
    Date from;
    Date until;
    bool endsPastHorizon = false;
    EventCalendar calendar;
    std::string identifier;
    // Given anew whenever the occurrences are found again.
    std::uint64_t number = 0;
    // Each occurrence points to its part in the series, which the read event keeps.
    SeriesExpansion found;
    // Where the event cut what the query covered.
    std::optional<Date> coveredUntil;
    std::vector<std::string> problems;
};
// One event of an item as queries read it. The series points into the
// document, which is kept only when the series needs it: a first read then
// frees each tree as it goes, as libical's readers do.
struct ICalendarEventStore::ReadEvent {
    std::optional<std::string> uid;
    std::unique_ptr<ICalendarDocument> document;
    std::optional<EventSeries> series;
    std::optional<Expansion> expansion;
};
// An item as last read, kept while the storage gives the same version.
struct ICalendarEventStore::ReadFile {
    std::string name;
    std::string version;
    std::string origin;
    std::vector<ReadEvent> events;
    // What reading found, told with each query's own findings.
    std::vector<std::string> problems;
    // Every event the item holds was read.
    bool isComplete = true;
    // Lines told of this version, so that none is told twice.
    std::set<std::string> told;
};
// One item read for an edit: the whole item, and the event's own document
// when the item holds several; the series points into the event's document.
struct ICalendarEventStore::EditItem {
    Location location;
    ICalendarDocument file;
    std::optional<ICalendarDocument> own;
    std::optional<EventSeries> series;

    ICalendarDocument& document() { return own ? *own : file; }
    // The item with the edited event in it.
    std::string text();
};

ICalendarEventStore::ICalendarEventStore(std::unique_ptr<CalendarStorage> storage, EventStoreOptions options)
    : storage_(std::move(storage)), options_(std::move(options)), logger_("platform.eventkit", "EventStore"),
      zones_(std::make_unique<TimeZoneResolver>(options_.timeZone)) {}

ICalendarEventStore::~ICalendarEventStore() = default;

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
    const auto& covers = options_.accessPromptCovers;
    if (covers)
        covers(true);
    bool granted = false;
    std::optional<EventStoreError> failure;
    try {
        granted = storage_->userGrantsAccess();
        // Refusing the step from write-only access up to full access keeps write-only access.
        if (granted || status == AuthorizationStatus::notDetermined)
            storage_->setAuthorizationStatus(granted ? AuthorizationStatus::fullAccess
                                                     : AuthorizationStatus::denied);
    } catch (const EventStoreError& error) {
        failure = error;
    }
    // Gone once answered, the answer already in force, before the requester hears it.
    if (covers)
        covers(false);
    completion(granted && !failure, failure);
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
        created = storage_->createCalendar(created);
        reportCalendarChange();
        return created;
    }
    auto saved = calendarWithIdentifier(calendar.calendarIdentifier);
    if (!saved)
        throw EventStoreError(EventStoreErrorCode::noCalendar);
    saved->title = calendar.title;
    saved->color = calendar.color;
    storage_->updateCalendar(*saved);
    reportCalendarChange();
    return *saved;
}

EventQueryResult ICalendarEventStore::events(Date start, Date end,
                                             const std::vector<EventCalendar>& calendars) const {
    return query(start, end, calendars, nullptr);
}

EventQueryResult ICalendarEventStore::eventsReusing(Date start, Date end,
                                                    const std::vector<EventCalendar>& calendars,
                                                    const std::function<bool(std::uint64_t)>& isHeld) const {
    return query(start, end, calendars, &isHeld);
}

EventQueryResult ICalendarEventStore::query(Date start, Date end, const std::vector<EventCalendar>& calendars,
                                            const std::function<bool(std::uint64_t)>* isHeld) const {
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
    // Each event is made once, where it belongs: the occurrences sorted by
    // start (ties in store order), each made from its part where it lies.
    struct Found {
        std::size_t position;
        Date start;
        const ReadEvent* read;
        std::size_t index;
        bool held;
    };
    std::vector<Found> found;
    std::size_t made = 0;
    for (const EventCalendar& calendar : storage_->calendars()) {
        if (!wanted.contains(calendar.calendarIdentifier))
            continue;
        const CalendarStorage::Listing listing = storage_->list(calendar.calendarIdentifier);
        bool isReadInFull = listing.isComplete;
        for (ReadFile* file : readListed(calendar.calendarIdentifier, listing)) {
            if (!file) {
                isReadInFull = false;
                continue;
            }
            isReadInFull = isReadInFull && file->isComplete;
            std::vector<std::string> problems = file->problems;
            for (ReadEvent& read : file->events) {
                const Expansion& kept =
                    expansionFor(read, calendar, file->name, start, readUntil, end > horizon, horizon);
                if (kept.coveredUntil)
                    result.covered.end = std::min(result.covered.end, *kept.coveredUntil);
                problems.insert(problems.end(), kept.problems.begin(), kept.problems.end());
                const auto& occurrences = kept.found.occurrences;
                const bool held = isHeld && !occurrences.empty() && (*isHeld)(kept.number);
                made += held ? 0 : occurrences.size();
                for (std::size_t index = 0; index < occurrences.size(); ++index)
                    found.push_back({found.size(), occurrences[index].start, &read, index, held});
            }
            tell(*file, std::move(problems));
        }
        if (!isReadInFull)
            result.partlyReadCalendarIdentifiers.insert(calendar.calendarIdentifier);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.start < b.start || (a.start == b.start && a.position < b.position);
    });
    result.events.reserve(made);
    if (isHeld)
        result.origins.reserve(found.size());
    for (const Found& each : found) {
        const Expansion& kept = *each.read->expansion;
        if (isHeld)
            result.origins.push_back({kept.number, each.index, each.held});
        if (!each.held)
            describe(result.events.emplace_back(), kept.calendar, kept.identifier, *each.read->series,
                     kept.found.occurrences[each.index]);
    }
    return result;
}

const ICalendarEventStore::Expansion&
ICalendarEventStore::expansionFor(ReadEvent& read, const EventCalendar& calendar, const std::string& name,
                                  Date from, Date until, bool endsPastHorizon, Date horizon) const {
    Expansion* kept = read.expansion ? &*read.expansion : nullptr;
    if (!kept || kept->calendar != calendar)
        return read.expansion.emplace(expand(read, calendar, name, from, until, endsPastHorizon, horizon));
    if (kept->from == from && kept->until == until && kept->endsPastHorizon == endsPastHorizon)
        return *kept;
    // The read's end moves on with the clock: a series mostly finds no more in it.
    if (!read.series->occursAlike(kept->found, kept->from, kept->until, from, until))
        return read.expansion.emplace(expand(read, calendar, name, from, until, endsPastHorizon, horizon));
    kept->from = from;
    kept->until = until;
    kept->endsPastHorizon = endsPastHorizon;
    settle(*kept, *read.series, horizon);
    return *kept;
}

ICalendarEventStore::Expansion ICalendarEventStore::expand(const ReadEvent& read,
                                                           const EventCalendar& calendar,
                                                           const std::string& name, Date from, Date until,
                                                           bool endsPastHorizon, Date horizon) const {
    Expansion expansion{from,
                        until,
                        endsPastHorizon,
                        calendar,
                        identifierOf({calendar, name, read.uid}),
                        ++expansionNumber_,
                        read.series->occurrences(from, until),
                        std::nullopt,
                        {}};
    settle(expansion, *read.series, horizon);
    return expansion;
}

void ICalendarEventStore::settle(Expansion& expansion, const EventSeries& series, Date horizon) {
    const Date from = expansion.from;
    const Date until = expansion.until;
    expansion.coveredUntil = expansion.found.completeUntil;
    expansion.problems.clear();
    if (expansion.found.completeUntil)
        expansion.problems.push_back("more than " + std::to_string(EventSeries::instanceLimit) +
                                     " occurrences, read until " +
                                     iso8601Text(*expansion.found.completeUntil));
    if (series.isEndless() && expansion.endsPastHorizon)
        expansion.problems.push_back("repeats without end, read until " + iso8601Text(horizon));
    // An occurrence moved past the bound is not found, yet its occurrence
    // date lies inside: the query covers up to that date only.
    for (const SeriesOverride& moved : series.overrides())
        if (moved.recurrenceDate >= from && moved.recurrenceDate <= until && moved.part.start > until)
            expansion.coveredUntil =
                std::min(expansion.coveredUntil.value_or(until), moved.recurrenceDate.addingSeconds(-1));
}

std::optional<Event> ICalendarEventStore::eventWithIdentifier(const std::string& identifier) const {
    if (!hasAccess())
        return std::nullopt;
    const auto location = locate(identifier);
    const ReadEvent* read = location ? readEvent(*location) : nullptr;
    if (!read)
        return std::nullopt;
    const EventPart& master = read->series->master();
    return makeEvent(location->calendar, identifier, *read->series,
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
        return readBack({*target, name, std::nullopt}, event.startDate);
    }

    EditItem item = readForEdit(event.eventIdentifier, zones);
    const EventSeries& series = *item.series;
    const auto occurrence = series.occurrence(event.occurrenceDate.value_or(series.master().start));
    if (!occurrence)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, event.eventIdentifier);
    SeriesEditor editor(item.document(), series, zones, writer);
    const Location& source = item.location;
    if (series.isRecurring() && span == Span::futureEvents &&
        !isSameSecond(occurrence->occurrenceDate, series.master().start)) {
        const std::string uid = makeUuidString();
        const ICalendarDocument later = editor.splitAt(*occurrence, event, uid);
        const std::string name = storage_->itemName(uid);
        storage_->writeItem(target->calendarIdentifier, name, later.text());
        try {
            storage_->writeItem(source.calendar.calendarIdentifier, source.name, item.text());
        } catch (const EventStoreError&) {
            storage_->removeItem(target->calendarIdentifier, name);
            throw;
        }
        return readBack({*target, name, std::nullopt}, event.startDate);
    }
    Date savedOccurrence = event.startDate;
    if (series.isRecurring() && span == Span::thisEvent) {
        editor.detach(*occurrence, event);
        savedOccurrence = occurrence->occurrenceDate;
    } else {
        editor.updateMaster(*occurrence, event);
    }
    if (target->calendarIdentifier == source.calendar.calendarIdentifier) {
        storage_->writeItem(target->calendarIdentifier, source.name, item.text());
        return readBack({*target, source.name, source.uid}, savedOccurrence);
    }
    // Another calendar takes the whole event, in an item of its own.
    const std::string name = storage_->itemName(makeUuidString());
    storage_->writeItem(target->calendarIdentifier, name, item.document().text());
    if (source.uid) {
        item.file.replaceEventsOf(*source.uid, ICalendarDocument::makeEmpty());
        storage_->writeItem(source.calendar.calendarIdentifier, source.name, item.file.text());
    } else {
        storage_->removeItem(source.calendar.calendarIdentifier, source.name);
    }
    return readBack({*target, name, std::nullopt}, savedOccurrence);
}

void ICalendarEventStore::removeEvent(const Event& event, Span span) {
    requireAccess();
    TimeZoneResolver zones(options_.timeZone);
    EditItem item = readForEdit(event.eventIdentifier, zones);
    const EventSeries& series = *item.series;
    const Location& location = item.location;
    const auto occurrence = series.occurrence(event.occurrenceDate.value_or(series.master().start));
    if (!occurrence)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, event.eventIdentifier);
    const bool wholeEvent =
        !series.isRecurring() ||
        (span == Span::futureEvents && isSameSecond(occurrence->occurrenceDate, series.master().start));
    if (wholeEvent && !location.uid) {
        storage_->removeItem(location.calendar.calendarIdentifier, location.name);
        return;
    }
    if (wholeEvent) {
        item.own = ICalendarDocument::makeEmpty();
    } else {
        EventWriter writer(zones, options_.clock->now());
        SeriesEditor editor(item.document(), series, zones, writer);
        if (span == Span::thisEvent)
            editor.exclude(*occurrence);
        else
            editor.endBefore(occurrence->occurrenceDate);
    }
    storage_->writeItem(location.calendar.calendarIdentifier, location.name, item.text());
}

std::string ICalendarEventStore::EditItem::text() {
    if (!own)
        return file.text();
    file.replaceEventsOf(*location.uid, *own);
    return file.text();
}

std::string ICalendarEventStore::identifierOf(const Location& location) {
    return location.calendar.calendarIdentifier + "/" + location.name +
           (location.uid ? "/" + *location.uid : "");
}

std::optional<ICalendarEventStore::Location>
ICalendarEventStore::locate(const std::string& eventIdentifier) const {
    // Names hold no "/", so the UID, when there is one, is all after the second.
    const auto slash = eventIdentifier.find('/');
    if (slash == std::string::npos || slash + 1 == eventIdentifier.size())
        return std::nullopt;
    auto calendar = calendarWithIdentifier(eventIdentifier.substr(0, slash));
    if (!calendar)
        return std::nullopt;
    const std::string rest = eventIdentifier.substr(slash + 1);
    const auto uidSlash = rest.find('/');
    if (uidSlash == std::string::npos)
        return Location{std::move(*calendar), rest, std::nullopt};
    return Location{std::move(*calendar), rest.substr(0, uidSlash), rest.substr(uidSlash + 1)};
}

ICalendarEventStore::ReadFile* ICalendarEventStore::readFile(const std::string& calendarIdentifier,
                                                             const std::string& name) const {
    ReadFiles& kept = files_[calendarIdentifier];
    const auto at =
        std::lower_bound(kept.begin(), kept.end(), name,
                         [](const auto& file, const std::string& wanted) { return file->name < wanted; });
    const bool isKept = at != kept.end() && (*at)->name == name;
    std::unique_ptr<ReadFile> added;
    std::unique_ptr<ReadFile>& slot = isKept ? *at : added;
    if (!refresh(slot, calendarIdentifier, name)) {
        if (isKept)
            kept.erase(at);
        return nullptr;
    }
    return isKept ? slot.get() : kept.insert(at, std::move(added))->get();
}

std::vector<ICalendarEventStore::ReadFile*>
ICalendarEventStore::readListed(const std::string& calendarIdentifier,
                                const CalendarStorage::Listing& listing) const {
    const auto& entries = listing.entries;
    const auto byName = [&](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; };
    // Storages list in their own order, most by name already.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!std::is_sorted(order.begin(), order.end(), byName))
        std::sort(order.begin(), order.end(), byName);
    // Both in name order: one walk through each. The kept items are moved
    // into a list of their own only from the first one added or gone on.
    ReadFiles& kept = files_[calendarIdentifier];
    ReadFiles patched;
    bool isPatched = false;
    std::size_t next = 0;
    const auto patch = [&] {
        if (isPatched)
            return;
        isPatched = true;
        patched.reserve(entries.size());
        for (std::size_t i = 0; i < next; ++i)
            patched.push_back(std::move(kept[i]));
    };
    std::vector<ReadFile*> read(entries.size(), nullptr);
    for (const std::size_t position : order) {
        const CalendarStorage::Entry& entry = entries[position];
        for (; next < kept.size() && kept[next]->name < entry.name; ++next)
            patch();
        const bool isKept = next < kept.size() && kept[next]->name == entry.name;
        std::unique_ptr<ReadFile> added;
        std::unique_ptr<ReadFile>& slot = isKept ? kept[next] : added;
        const bool isRead =
            (isKept && slot->version == entry.version) || refresh(slot, calendarIdentifier, entry.name);
        if (isKept != isRead)
            patch();
        if (isKept)
            ++next;
        if (!isRead)
            continue;
        read[position] = slot.get();
        if (isPatched)
            patched.push_back(std::move(slot));
    }
    if (next < kept.size())
        patch();
    if (isPatched)
        kept = std::move(patched);
    return read;
}

bool ICalendarEventStore::refresh(std::unique_ptr<ReadFile>& slot, const std::string& calendarIdentifier,
                                  const std::string& name) const {
    const auto stored = storage_->item(calendarIdentifier, name);
    if (!stored)
        return false;
    if (!slot || slot->version != stored->version) {
        slot = std::make_unique<ReadFile>(parseFile(*stored));
        slot->name = name;
    }
    return true;
}

ICalendarEventStore::ReadFile ICalendarEventStore::parseFile(const CalendarStorage::Item& item) const {
    ReadFile file;
    file.version = item.version;
    file.origin = item.origin;
    std::string refusal;
    auto document = ICalendarDocument::parse(item.text, &refusal);
    if (!document) {
        file.isComplete = false;
        file.problems = {"skipped: " + refusal};
        return file;
    }
    file.problems = unreadableLineProblems(*document);
    // Most items hold one event, read from the whole document: no UIDs to tell apart.
    const std::vector<std::string> uids =
        document->holdsSeveralEvents() ? document->uids() : std::vector<std::string>{};
    // A downloaded calendar may hold many events in one file; each is an event of its own.
    const bool holdsSeveral = uids.size() > 1;
    if (holdsSeveral)
        file.problems.push_back("holds " + std::to_string(uids.size()) + " events, each read as its own");
    const auto readOne = [&](std::optional<std::string> uid, ICalendarDocument events) {
        ReadEvent read{std::move(uid), std::make_unique<ICalendarDocument>(std::move(events)), std::nullopt};
        read.series = EventSeries::read(*read.document, *zones_, file.problems);
        if (read.series && read.series->canOutliveDocument()) {
            read.series->forgetDocument();
            read.document.reset();
        }
        if (read.series) {
            file.events.push_back(std::move(read));
            return;
        }
        file.isComplete = false;
        file.problems.insert(file.problems.begin(), holdsSeveral ? "skipped an event without a start"
                                                                 : "skipped: holds no event with a start");
    };
    if (!holdsSeveral)
        readOne(std::nullopt, std::move(*document));
    else
        for (const std::string& uid : uids)
            readOne(uid, document->eventsOf(uid));
    return file;
}

const ICalendarEventStore::ReadEvent* ICalendarEventStore::readEvent(const Location& location) const {
    ReadFile* file = readFile(location.calendar.calendarIdentifier, location.name);
    if (!file)
        return nullptr;
    tell(*file, file->problems);
    for (const ReadEvent& read : file->events)
        if (read.uid == location.uid)
            return &read;
    return nullptr;
}

ICalendarEventStore::EditItem ICalendarEventStore::readForEdit(const std::string& eventIdentifier,
                                                               TimeZoneResolver& zones) const {
    const auto location = locate(eventIdentifier);
    // The kept read tells what is wrong with the item; the edit reads a copy of its own.
    const auto stored = location && readEvent(*location)
                            ? storage_->item(location->calendar.calendarIdentifier, location->name)
                            : std::nullopt;
    auto document = stored ? ICalendarDocument::parse(stored->text) : std::nullopt;
    if (!document)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, eventIdentifier);
    if (!location->calendar.allowsContentModifications)
        throw EventStoreError(EventStoreErrorCode::calendarReadOnly);
    EditItem item{*location, std::move(*document), std::nullopt, std::nullopt};
    if (location->uid)
        item.own = item.file.eventsOf(*location->uid);
    std::vector<std::string> problems;
    item.series = EventSeries::read(item.document(), zones, problems);
    if (!item.series)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, eventIdentifier);
    if (!item.series->hasMaster())
        throw EventStoreError(EventStoreErrorCode::calendarReadOnly,
                              "an invitation to occurrences of a series only its organizer changes");
    return item;
}

void ICalendarEventStore::describe(Event& event, const EventCalendar& calendar, const std::string& identifier,
                                   const EventSeries& series, const SeriesOccurrence& occurrence) {
    const EventPart& part = *occurrence.part;
    event.eventIdentifier = identifier;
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
    event.recurrenceRules.reserve(series.ruleValues().size());
    for (const std::string& value : series.ruleValues())
        event.recurrenceRules.push_back({value});
    event.calendar = calendar;
    event.startDate = occurrence.start;
    event.endDate = occurrence.end;
    event.occurrenceDate = occurrence.occurrenceDate;
    event.isDetached = occurrence.isDetached;
}

Event ICalendarEventStore::makeEvent(const EventCalendar& calendar, const std::string& identifier,
                                     const EventSeries& series, const SeriesOccurrence& occurrence) const {
    Event event;
    describe(event, calendar, identifier, series, occurrence);
    return event;
}

Event ICalendarEventStore::readBack(const Location& location, Date occurrenceDate) const {
    const ReadEvent* read = readEvent(location);
    if (!read)
        throw EventStoreError(EventStoreErrorCode::writeFailed, "the saved event could not be read back");
    const EventSeries& series = *read->series;
    const EventPart& master = series.master();
    const auto occurrence =
        series.occurrence(occurrenceDate)
            .value_or(SeriesOccurrence{master.start, master.start, master.end, &master, false});
    return makeEvent(location.calendar, identifierOf(location), series, occurrence);
}

void ICalendarEventStore::tell(ReadFile& file, std::vector<std::string> problems) const {
    if (problems.empty())
        return;
    std::vector<std::string> distinct;
    for (const std::string& problem : problems)
        if (std::find(distinct.begin(), distinct.end(), problem) == distinct.end())
            distinct.push_back(problem);
    std::string line = file.origin + ": ";
    for (std::size_t i = 0; i < distinct.size(); ++i)
        line += (i ? "; " : "") + distinct[i];
    if (file.told.insert(line).second)
        logger_.info(platform::escapedForLog(line));
}

} // namespace platform::eventkit
