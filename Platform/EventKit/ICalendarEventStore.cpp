/*
 * Serves events out of items that a storage holds as iCalendar text, and writes edits back to
 * them. A query lists the chosen calendars, parses items whose version changed, expands their
 * series within the bounds and returns the occurrences by start. Three things are kept between
 * calls, also by const methods: the parsed items in files_, an expansion per event, and the last
 * numbered result, which eventsReusing patches where the storage can report changes. An edit reads
 * a copy of the item for itself, changes it and writes the text back; a save then reads the event
 * again for the caller.
 */
#include "Platform/EventKit/ICalendarEventStore.h"

#include "Platform/EventKit/EventSeries.h"
#include "Platform/EventKit/EventWriter.h"
#include "Platform/EventKit/ICalendarDocument.h"
#include "Platform/EventKit/OwnedComponent.h"
#include "Platform/EventKit/SeriesEditor.h"
#include "Platform/EventKit/TimeZoneResolver.h"
#include "Platform/Foundation/AddressMask.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <set>
#include <string_view>

namespace platform::eventkit {

namespace {
// A covered interval that holds nothing.
const CoveredInterval nothingCovered{Date::distantFuture(), Date::distantPast()};

// Names the first line and counts the rest: three unreadable lines give the first one and "(and 2
// more)". A badly broken item thus adds one problem to the log, not hundreds.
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
    // The bounds the occurrences were found for. expansionFor moves them on without a new number
    // when the series occurs alike in the new bounds.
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
    // Absent when the item is read as one event; the event's identifier then has no UID part
    // either.
    std::optional<std::string> uid;
    // Held by pointer so that the document keeps its address when the ReadEvent is moved into the
    // item's list.
    std::unique_ptr<ICalendarDocument> document;
    std::optional<EventSeries> series;
    std::optional<Expansion> expansion;
};
// An item as last read, kept while the storage gives the same version.
struct ICalendarEventStore::ReadFile {
    std::string name;
    // Compared with the version the storage gives; a difference replaces the whole ReadFile
    // instead of changing this one.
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
    // Set exactly when location.uid is set, which text() relies on when it dereferences the UID.
    std::optional<ICalendarDocument> own;
    std::optional<EventSeries> series;

    ICalendarDocument& document() { return own ? *own : file; }
    // The item with the edited event in it.
    std::string text();
};
// One occurrence of a kept result: where it comes from, and its place in
// the result's order, by start, then as a query walks the calendars, their
// items in name order, the items' events and each event's occurrences.
struct ICalendarEventStore::KeptOccurrence {
    Date start;
    // Not owning: something else, such as the result's KeptFile or the dropped list during a
    // patch, must keep the item alive.
    const ReadFile* file;
    // The number of the expansion the occurrence was found in; position counts within that
    // expansion's occurrences.
    std::uint64_t expansion;
    std::uint32_t calendar;
    std::uint32_t event;
    std::size_t position;

    // Items compare by name and not by address, so the order does not depend on where they lie in
    // memory. Of two events starting at 09:00 in one calendar, the one in a.ics comes before the
    // one in b.ics.
    bool operator<(const KeptOccurrence& other) const {
        if (start != other.start)
            return start < other.start;
        if (calendar != other.calendar)
            return calendar < other.calendar;
        if (file != other.file)
            return file->name < other.file->name;
        return event != other.event ? event < other.event : position < other.position;
    }
};
// An item of a kept result, and when it is due a look again.
struct ICalendarEventStore::KeptFile {
    std::shared_ptr<ReadFile> file;
    std::optional<Date> revisitAt;
};
struct ICalendarEventStore::KeptCalendar {
    EventCalendar calendar;
    // Where the storage's change reports go on from; moved forward after each patch.
    CalendarStorage::ListingMark mark;
    // In name order.
    std::vector<KeptFile> files;
    // Listed items that could not be read, in name order: tried again at every query.
    std::vector<std::string> unreadable;
};
// An item due a look again, with its events' expansions as the result holds them.
struct ICalendarEventStore::Revisit {
    std::uint32_t calendar;
    std::shared_ptr<ReadFile> file;
    // One number per event, in the item's event order, so that a later look can tell which events
    // were expanded anew.
    std::vector<std::uint64_t> numbers;
};
struct ICalendarEventStore::KeptResult {
    // Handed out with the result; a caller gives it back to show which state its held events
    // belong to.
    std::uint64_t number = 0;
    Date start;
    Date end;
    Bounds bounds;
    std::vector<KeptCalendar> calendars;
    // Every occurrence of the result, in its order.
    std::vector<KeptOccurrence> occurrences;
    // By the end of a read from which each item is due.
    std::multimap<Date, Revisit> revisits;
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

// The guard of the writing methods. Reads without access give empty answers instead of an error.
void ICalendarEventStore::requireAccess() const {
    if (!hasAccess())
        throw EventStoreError(EventStoreErrorCode::notAuthorized);
}

// Answers at once when no prompt is due. Otherwise the cover callback, when there is one, hears
// true before the storage asks the user and false afterwards, also after an EventStoreError, and
// the completion comes last.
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
    // The user may agree and the storage still fail to record it: granted is then true but failure
    // is set, and the requester hears no, along with the error.
    completion(granted && !failure, failure);
}

std::vector<EventCalendar> ICalendarEventStore::calendars() const {
    if (!hasAccess())
        return {};
    return storage_->calendars();
}

std::optional<EventCalendar>
ICalendarEventStore::calendarWithIdentifier(const std::string& identifier) const {
    // calendars() returns a fresh list, so the match can be moved out of it. Without access the
    // list is empty and nothing is found.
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

// An empty identifier asks for a new calendar, any other for a change to an existing one. Either
// way the change is reported after the storage has taken it, so a storage that throws causes no
// report.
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
        // The storage's own source replaces the one given, and the answer of createCalendar
        // replaces the local copy, so the caller gets what the storage returned.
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
    // Only title and color are taken over; the other fields stay as the storage gave them,
    // whatever the caller's copy says.
    saved->title = calendar.title;
    saved->color = calendar.color;
    storage_->updateCalendar(*saved);
    reportCalendarChange();
    return *saved;
}

EventQueryResult ICalendarEventStore::events(Date start, Date end,
                                             const std::vector<EventCalendar>& calendars) const {
    // Without isHeld the query makes every event, and neither uses nor replaces the kept result.
    return query(start, end, calendars, nullptr, 0);
}

EventQueryResult ICalendarEventStore::eventsReusing(Date start, Date end,
                                                    const std::vector<EventCalendar>& calendars,
                                                    const std::function<bool(std::uint64_t)>& isHeld,
                                                    std::uint64_t heldResult) const {
    return query(start, end, calendars, &isHeld, heldResult);
}

EventQueryResult ICalendarEventStore::query(Date start, Date end, const std::vector<EventCalendar>& calendars,
                                            const std::function<bool(std::uint64_t)>* isHeld,
                                            std::uint64_t heldResult) const {
    // The covered interval runs from the distant future to the distant past, so no date lies in it
    // and the empty result cannot be taken for a range without events.
    if (!hasAccess()) {
        EventQueryResult result;
        result.covered = nothingCovered;
        return result;
    }
    // With an end two years off and a horizon one year off, the read stops at the horizon and
    // endsPastHorizon is true. With an end next week it stops at that end and the flag is false.
    const Date horizon = options_.clock->now().addingSeconds(options_.expansionHorizon);
    // Every item is read up to the same bound: a series too dense to expand
    // shortens what the query covered, but not what the other items show.
    const Bounds bounds{start, std::min(end, horizon), end > horizon, horizon};
    std::set<std::string> wanted;
    for (const EventCalendar& calendar : calendars)
        wanted.insert(calendar.calendarIdentifier);
    std::vector<EventCalendar> chosen;
    // Goes by the storage's list, so the result follows its calendar order, a calendar asked for
    // twice is read once, and one the storage does not list is passed over.
    for (EventCalendar& calendar : storage_->calendars())
        if (wanted.contains(calendar.calendarIdentifier))
            chosen.push_back(std::move(calendar));
    if (!isHeld)
        return readInFull(chosen, bounds, nullptr);
    // Taken out while it is patched: a patch that fails half way leaves none.
    std::unique_ptr<KeptResult> kept = std::move(keptResult_);
    // The read's end moves on with the clock; items cut by it are due a look again.
    const auto sameCalendars = [&] {
        // Dereferences kept, so the condition below calls it last, after testing that there is
        // one. Order counts as well, since kept occurrences refer to their calendars by index.
        return std::equal(chosen.begin(), chosen.end(), kept->calendars.begin(), kept->calendars.end(),
                          [](const EventCalendar& calendar, const KeptCalendar& keptCalendar) {
                              return calendar == keptCalendar.calendar;
                          });
    };
    // A patch needs the caller to hold the very result that is kept, for the same range and
    // calendars. The read's end may have moved forward but not back: the revisits tell what a
    // later end brings, and nothing tells what an earlier one takes away.
    if (kept && heldResult == kept->number && kept->start == start && kept->end == end &&
        kept->bounds.endsPastHorizon == bounds.endsPastHorizon && kept->bounds.until <= bounds.until &&
        sameCalendars())
        if (auto patched = readChanges(*kept, bounds)) {
            keptResult_ = std::move(kept);
            keptResult_->start = start;
            keptResult_->end = end;
            return std::move(*patched);
        }
    // Reached without a fitting kept result, or when a storage could not report its changes. The
    // full read stores a new result unless a listing has no mark, hence the test below.
    kept.reset();
    EventQueryResult result = readInFull(chosen, bounds, isHeld);
    if (keptResult_) {
        keptResult_->start = start;
        keptResult_->end = end;
    }
    return result;
}

// Reads one item into a running query: gets each event's expansion, shortens the coverage where
// one was cut, logs problems and appends occurrences to found. held gives the expansion numbers
// the result already has; an event whose number is unchanged adds nothing, since its old
// occurrences still stand. Returns the current numbers and the earliest read's end at which the
// item is due another look.
ICalendarEventStore::FileRead
ICalendarEventStore::readForQuery(ReadFile& file, std::uint32_t calendarIndex, const EventCalendar& calendar,
                                  const Bounds& bounds, const std::vector<std::uint64_t>* held,
                                  std::vector<KeptOccurrence>& found, EventQueryResult& result) const {
    FileRead read;
    read.numbers.reserve(file.events.size());
    std::vector<std::string> problems = file.problems;
    bool toldNothing = problems.empty() && file.isComplete;
    for (std::size_t event = 0; event < file.events.size(); ++event) {
        ReadEvent& readEvent = file.events[event];
        const Expansion& kept = expansionFor(readEvent, calendar, file.name, bounds.from, bounds.until,
                                             bounds.endsPastHorizon, bounds.horizon);
        if (kept.coveredUntil)
            result.covered.end = std::min(result.covered.end, *kept.coveredUntil);
        problems.insert(problems.end(), kept.problems.begin(), kept.problems.end());
        toldNothing = toldNothing && kept.problems.empty() && !kept.coveredUntil;
        // The earliest date among the item's events decides, as one changed event is reason enough
        // to look at the item.
        if (const auto change = readEvent.series->laterChange(kept.found, bounds.until))
            read.revisitAt = std::min(read.revisitAt.value_or(*change), *change);
        read.numbers.push_back(kept.number);
        if (held && (*held)[event] == kept.number)
            continue;
        const auto& occurrences = kept.found.occurrences;
        for (std::size_t position = 0; position < occurrences.size(); ++position)
            found.push_back({occurrences[position].start, &file, kept.number, calendarIndex,
                             static_cast<std::uint32_t>(event), position});
    }
    // The distant past lies before a read's end, so the item is looked at again in the next patch.
    // That is needed because each patch starts with full coverage and no partly read calendars: an
    // item with problems or a cut has to enter its share again.
    if (!toldNothing)
        read.revisitAt = Date::distantPast();
    tell(file, std::move(problems));
    if (!file.isComplete)
        result.partlyReadCalendarIdentifiers.insert(calendar.calendarIdentifier);
    return read;
}

// Walks calendars, items and events in turn, collecting small occurrence records first and making
// Event values only after sorting. With isHeld it also builds the kept result that later queries
// patch.
EventQueryResult ICalendarEventStore::readInFull(const std::vector<EventCalendar>& calendars,
                                                 const Bounds& bounds,
                                                 const std::function<bool(std::uint64_t)>* isHeld) const {
    EventQueryResult result;
    result.covered = {bounds.from, bounds.until};
    // Each event is made once, where it belongs: the occurrences sorted by
    // start (ties in store order), each made from its part where it lies.
    std::vector<KeptOccurrence> found;
    std::vector<bool> held;
    std::size_t made = 0;
    auto kept = isHeld ? std::make_unique<KeptResult>() : nullptr;
    for (std::uint32_t index = 0; index < calendars.size(); ++index) {
        const EventCalendar& calendar = calendars[index];
        const CalendarStorage::Listing listing = storage_->list(calendar.calendarIdentifier);
        if (!listing.isComplete)
            result.partlyReadCalendarIdentifiers.insert(calendar.calendarIdentifier);
        // A calendar without a mark cannot be asked for changes later, so the whole result is
        // given up, and the calendars that follow go without a KeptCalendar too.
        if (!listing.mark)
            kept.reset();
        // The pointer is good for this round of the loop only, as the next emplace_back may move
        // the list.
        KeptCalendar* keptCalendar =
            kept ? &kept->calendars.emplace_back(KeptCalendar{calendar, *listing.mark, {}, {}}) : nullptr;
        const auto files = readListed(calendar.calendarIdentifier, listing);
        for (std::size_t position = 0; position < files.size(); ++position) {
            const std::shared_ptr<ReadFile>& file = files[position];
            if (!file) {
                result.partlyReadCalendarIdentifiers.insert(calendar.calendarIdentifier);
                if (keptCalendar)
                    keptCalendar->unreadable.push_back(listing.entries[position].name);
                continue;
            }
            const std::size_t first = found.size();
            FileRead read = readForQuery(*file, index, calendar, bounds, nullptr, found, result);
            // Occurrences of one expansion lie next to each other, so isHeld is asked once per
            // expansion and its answer is then repeated from held.back(). held runs parallel to
            // found. Two occurrences of a held expansion and one of another raise made by 1.
            for (std::size_t at = first; at < found.size(); ++at) {
                const bool isFirstOfExpansion = at == first || found[at].expansion != found[at - 1].expansion;
                held.push_back(isHeld && (isFirstOfExpansion ? (*isHeld)(found[at].expansion) : held.back()));
                made += held.back() ? 0 : 1;
            }
            if (!keptCalendar)
                continue;
            keptCalendar->files.push_back({file, read.revisitAt});
            if (read.revisitAt)
                kept->revisits.emplace(*read.revisitAt, Revisit{index, file, std::move(read.numbers)});
        }
    }
    // The walk's order breaks ties, as the kept order does for listings in name order.
    std::vector<std::size_t> order(found.size());
    // Indexes are sorted instead of the records, so that the same index still finds the entry in
    // held.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return found[a].start < found[b].start || (found[a].start == found[b].start && a < b);
    });
    // Room for the events that are made, not for those the caller holds. origins gets an entry for
    // each occurrence, and its last field tells the caller to take the event from its own store.
    result.events.reserve(made);
    if (isHeld)
        result.origins.reserve(found.size());
    for (const std::size_t at : order) {
        const KeptOccurrence& each = found[at];
        if (isHeld)
            result.origins.push_back({each.expansion, each.position, held[at]});
        if (!held[at])
            describe(result.events.emplace_back(), each);
    }
    if (kept) {
        kept->occurrences.reserve(found.size());
        for (const std::size_t at : order)
            kept->occurrences.push_back(found[at]);
        kept->bounds = bounds;
        kept->number = result.number = ++resultNumber_;
        keptResult_ = std::move(kept);
    }
    return result;
}

// Brings the kept result up to date and returns only the difference: the positions removed, the
// positions added, and the events for the latter. The storage's changes are fetched first, then
// items are looked at calendar by calendar, then the occurrence list is patched. Returns nothing
// when a storage has no changes to give. An exception can leave kept half changed, so the caller
// must then drop it.
std::optional<EventQueryResult> ICalendarEventStore::readChanges(KeptResult& kept,
                                                                 const Bounds& bounds) const {
    std::vector<CalendarStorage::ListingChanges> changes;
    changes.reserve(kept.calendars.size());
    for (const KeptCalendar& calendar : kept.calendars) {
        auto listed = storage_->listChanges(calendar.calendar.calendarIdentifier, calendar.mark);
        if (!listed)
            return std::nullopt;
        changes.push_back(std::move(*listed));
    }
    EventQueryResult result;
    result.covered = {bounds.from, bounds.until};
    // The items due a look again, by calendar: the revisits are filed anew as they are looked at.
    std::vector<std::vector<Revisit>> due(kept.calendars.size());
    // upper_bound takes in revisits dated exactly at the read's end. They are moved out before the
    // erase, and those still needed are filed again below.
    const auto firstLater = kept.revisits.upper_bound(bounds.until);
    for (auto at = kept.revisits.begin(); at != firstLater; ++at)
        due[at->second.calendar].push_back(std::move(at->second));
    kept.revisits.erase(kept.revisits.begin(), firstLater);
    // Occurrences of the result gone, by item and event (every event of an item dropped whole).
    constexpr std::uint32_t everyEvent = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::pair<const ReadFile*, std::uint32_t>> going;
    std::vector<KeptOccurrence> added;
    // Items dropped stay alive until the result no longer points to them.
    std::vector<std::shared_ptr<ReadFile>> dropped;
    for (std::uint32_t index = 0; index < kept.calendars.size(); ++index) {
        KeptCalendar& calendar = kept.calendars[index];
        const std::string& identifier = calendar.calendar.calendarIdentifier;
        // What is to be looked at of each name, in name order.
        struct Look {
            const CalendarStorage::Entry* listed = nullptr;
            bool isGone = false;
            Revisit* due = nullptr;
        };
        // Merges four sources by name, so an item that is both reported and due is looked at once.
        // The keys are views into the change lists, the old unreadable names and the items
        // themselves, which have to stay unchanged while the map is used.
        std::map<std::string_view, Look> looks;
        for (const CalendarStorage::Entry& entry : changes[index].listed)
            looks[entry.name].listed = &entry;
        for (const std::string& name : changes[index].gone)
            looks[name].isGone = true;
        // Naming the entry is enough: with no flag set it falls to the last branch below and is
        // read again.
        for (const std::string& name : calendar.unreadable)
            looks[name];
        for (Revisit& revisit : due[index])
            looks[revisit.file->name].due = &revisit;
        std::vector<std::string> unreadable;
        // Items added and gone, by their place among the kept ones; those
        // read again keep their place.
        std::vector<std::pair<std::size_t, KeptFile>> inserted;
        std::vector<std::size_t> erased;
        for (const auto& [name, look] : looks) {
            // The kept list stays as it is until the loop over the names ends, so place counts in
            // the old list for insertions and removals alike.
            const auto at = std::lower_bound(
                calendar.files.begin(), calendar.files.end(), name,
                [](const KeptFile& file, std::string_view wanted) { return file.file->name < wanted; });
            const auto place = static_cast<std::size_t>(at - calendar.files.begin());
            KeptFile* old = at != calendar.files.end() && at->file->name == name ? &*at : nullptr;
            std::shared_ptr<ReadFile> now;
            // A reported entry brings its version, so a kept item of that version is reused. A due
            // item is taken as it stands. One that was unreadable is asked for with an empty
            // version, which makes readEntry go to the storage.
            if (look.listed)
                now = readEntry(identifier, *look.listed);
            else if (look.due)
                now = look.due->file;
            else if (!look.isGone)
                now = readEntry(identifier, {std::string(name), {}});
            // refresh makes a new ReadFile when the version differs and keeps the old one
            // otherwise, so the same pointer means the same content.
            const bool isSame = old && now == old->file;
            // An item the reports passed over and no read's end reached stays as it was.
            if (isSame && !look.due)
                continue;
            // The revisit of an item that is not yet due is still filed under its date. It has to
            // go, or the replaced item would be looked at later. Several items can share a date,
            // hence the search by file within the range.
            if (old && old->revisitAt && !look.due) {
                const auto [first, last] = kept.revisits.equal_range(*old->revisitAt);
                const auto filed = std::find_if(
                    first, last, [&](const auto& revisit) { return revisit.second.file == old->file; });
                if (filed != last)
                    kept.revisits.erase(filed);
            }
            if (old && !isSame) {
                going.emplace_back(old->file.get(), everyEvent);
                // The raw pointers in going and in the old occurrences are compared by address
                // further down. Were the item freed here, a newly read one could be given its
                // address and be taken for it.
                dropped.push_back(old->file);
            }
            if (!now) {
                // An item that cannot be read is remembered for the next query and makes its
                // calendar partly read; one reported gone needs neither.
                if (!look.isGone) {
                    unreadable.emplace_back(name);
                    result.partlyReadCalendarIdentifiers.insert(identifier);
                }
                if (old)
                    erased.push_back(place);
                continue;
            }
            // For the same item, the numbers from its revisit let unchanged events stay put. With
            // {4, 9} before and {4, 12} now, event 1 is marked as going and its new occurrences
            // are in added, while event 0 is left alone. Another item passes null, so all its
            // occurrences are added.
            const std::vector<std::uint64_t>* held = isSame ? &look.due->numbers : nullptr;
            FileRead read = readForQuery(*now, index, calendar.calendar, bounds, held, added, result);
            if (held)
                for (std::uint32_t event = 0; event < held->size(); ++event)
                    if ((*held)[event] != read.numbers[event])
                        going.emplace_back(now.get(), event);
            // Comes after the comparison above, as the numbers are moved out here. The revisit
            // copies now before the KeptFile takes it.
            if (read.revisitAt)
                kept.revisits.emplace(*read.revisitAt, Revisit{index, now, std::move(read.numbers)});
            KeptFile file{std::move(now), read.revisitAt};
            if (old)
                *old = std::move(file);
            else
                inserted.emplace_back(place, std::move(file));
        }
        if (!inserted.empty() || !erased.empty()) {
            std::vector<KeptFile> files;
            files.reserve(calendar.files.size() + inserted.size() - erased.size());
            auto insert = inserted.begin();
            auto erase = erased.begin();
            // One merging pass; both lists rise by place because looks is walked in name order.
            // The loop runs one past the end for items inserted last. With files A, C, D, B to
            // insert at 1 and D to erase at 2, the rounds give A, then B and C, then nothing.
            for (std::size_t at = 0; at <= calendar.files.size(); ++at) {
                for (; insert != inserted.end() && insert->first == at; ++insert)
                    files.push_back(std::move(insert->second));
                if (erase != erased.end() && *erase == at)
                    ++erase;
                else if (at < calendar.files.size())
                    files.push_back(std::move(calendar.files[at]));
            }
            calendar.files = std::move(files);
        }
        calendar.unreadable = std::move(unreadable);
        // Moved on only once the calendar's reported changes have been worked in; the next patch
        // asks from here.
        calendar.mark = changes[index].upTo;
    }
    EventQueryChange change;
    // With nothing going and nothing added, the occurrence list is left alone and the change comes
    // back empty.
    if (!going.empty() || !added.empty()) {
        // Sorted for the binary searches in isGoing, which look for the occurrence's own event and
        // for the mark of a whole item.
        std::sort(going.begin(), going.end());
        // Most occurrences are of items that stayed, passed by the mask without a search.
        AddressMask goingFiles;
        for (const auto& [file, event] : going)
            goingFiles.add(file);
        const auto isGoing = [&](const KeptOccurrence& occurrence) {
            return goingFiles.mayHold(occurrence.file) &&
                   (std::binary_search(going.begin(), going.end(),
                                       std::pair(occurrence.file, occurrence.event)) ||
                    std::binary_search(going.begin(), going.end(), std::pair(occurrence.file, everyEvent)));
        };
        std::sort(added.begin(), added.end());
        std::vector<KeptOccurrence> patched;
        patched.reserve(kept.occurrences.size() + added.size());
        // The occurrences that stay are copied a run at a time, up to each place the patch edits.
        const auto from = kept.occurrences.begin();
        // Index of the first old occurrence neither copied nor dropped yet. copyUpTo copies from
        // there up to, but not including, at, and leaves it to the caller to move the index on.
        std::size_t uncopied = 0;
        const auto copyUpTo = [&](std::size_t at) {
            patched.insert(patched.end(), from + static_cast<std::ptrdiff_t>(uncopied),
                           from + static_cast<std::ptrdiff_t>(at));
        };
        auto next = added.begin();
        // removed counts in the old list, added in the new one. Take old A, B, C with B going and
        // X due before C. At 1, A is copied and 1 is noted as removed; at 2, X lands at new
        // position 1; the last copy brings C. The result is A, X, C, with removed {1} and added
        // {1}.
        for (std::size_t at = 0; at < kept.occurrences.size(); ++at) {
            const KeptOccurrence& occurrence = kept.occurrences[at];
            // Tested before the order is compared, so an added occurrence is placed before one
            // that stays and not before one on its way out.
            if (isGoing(occurrence)) {
                copyUpTo(at);
                uncopied = at + 1;
                change.removed.push_back(at);
                continue;
            }
            if (next == added.end() || !(*next < occurrence))
                continue;
            copyUpTo(at);
            uncopied = at;
            for (; next != added.end() && *next < occurrence; ++next) {
                change.added.push_back(patched.size());
                patched.push_back(*next);
            }
        }
        copyUpTo(kept.occurrences.size());
        // No occurrence that stays comes after these, so they go to the end.
        for (; next != added.end(); ++next) {
            change.added.push_back(patched.size());
            patched.push_back(*next);
        }
        kept.occurrences = std::move(patched);
    }
    // Only the added occurrences are described, in the order of change.added, so the event at
    // index i belongs at the new position change.added[i].
    result.events.reserve(added.size());
    result.origins.reserve(added.size());
    for (const KeptOccurrence& occurrence : added) {
        describe(result.events.emplace_back(), occurrence);
        result.origins.push_back({occurrence.expansion, occurrence.position, false});
    }
    result.change = std::move(change);
    kept.bounds = bounds;
    kept.number = result.number = ++resultNumber_;
    return result;
}

// Returns the event's expansion at the least cost: as it is for equal bounds, with its bounds
// moved when the series occurs alike in the new ones, or found afresh under a new number. A
// different calendar also calls for a fresh one, as the expansion carries the calendar its events
// show. The reference holds until the event is next expanded.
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
    // The number stays, so events a caller made from this expansion remain usable. Coverage and
    // problems do depend on the bounds and are settled again.
    kept->from = from;
    kept->until = until;
    kept->endsPastHorizon = endsPastHorizon;
    settle(*kept, *read.series, horizon);
    return *kept;
}

// Raises the number before using it, so each expansion this makes gets one of its own, even when
// the occurrences come out as before.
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

// Works out what the bounds mean for a found series: how far it is covered and what is to be told.
// Earlier findings are overwritten, so it can run again on a kept expansion. With a bound of 31
// March 00:00 and the occurrence of 30 March 09:00 moved to 5 April, coverage ends at 30 March
// 08:59:59.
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

// Gives the event as a whole and not a chosen occurrence: the master's start serves as both
// occurrence date and start.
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

// Creates, changes or moves an event. An empty identifier means a new one; otherwise the span
// decides between splitting the series, detaching one occurrence and changing the master. Dates
// and target calendar are checked before anything is written. The returned event is read back from
// the storage, so it shows what was stored and not what was asked for.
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
        // release gives the component to the document's tree, which frees it from then on.
        icalcomponent_add_component(document.calendar(), component.release());
        const std::string name = storage_->itemName(uid);
        storage_->writeItem(target->calendarIdentifier, name, document.text());
        // The location has no UID because an item with a single event is read without one; a UID
        // here would match nothing.
        return readBack({*target, name, std::nullopt}, event.startDate);
    }

    EditItem item = readForEdit(event.eventIdentifier, zones);
    const EventSeries& series = *item.series;
    // An event without an occurrence date stands for the series' first start. A date at which the
    // series has no occurrence is an error, for instance when the item has changed since the event
    // was read.
    const auto occurrence = series.occurrence(event.occurrenceDate.value_or(series.master().start));
    if (!occurrence)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, event.eventIdentifier);
    SeriesEditor editor(item.document(), series, zones, writer);
    const Location& source = item.location;
    // From the first occurrence on, the future events are the whole series, so nothing is split
    // off and the master is changed instead.
    if (series.isRecurring() && span == Span::futureEvents &&
        !isSameSecond(occurrence->occurrenceDate, series.master().start)) {
        const std::string uid = makeUuidString();
        const ICalendarDocument later = editor.splitAt(*occurrence, event, uid);
        const std::string name = storage_->itemName(uid);
        // The later part is written first. If the source item then cannot be written, the new item
        // is removed again and the error passed on, so that the later occurrences do not stand in
        // both.
        storage_->writeItem(target->calendarIdentifier, name, later.text());
        try {
            storage_->writeItem(source.calendar.calendarIdentifier, source.name, item.text());
        } catch (const EventStoreError&) {
            storage_->removeItem(target->calendarIdentifier, name);
            throw;
        }
        return readBack({*target, name, std::nullopt}, event.startDate);
    }
    // The date readBack looks for. A detached occurrence is still found by its original date,
    // while a changed master occurs at its new start. Moving the occurrence of 10 March to 12
    // March alone thus looks for 10 March.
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
    // Written before the source is touched, so a failure here leaves the event where it was. When
    // the item holds several events, document() is this event's own, and the others stay behind.
    storage_->writeItem(target->calendarIdentifier, name, item.document().text());
    // A UID means that the item was read as several events, so only this one is taken out of it.
    // Without a UID the whole item was this event, and it goes.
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
    // A series removed from its first occurrence on has nothing left, so it counts as the whole
    // event. The same span from a later occurrence ends the series before that occurrence.
    const bool wholeEvent =
        !series.isRecurring() ||
        (span == Span::futureEvents && isSameSecond(occurrence->occurrenceDate, series.master().start));
    // Without a UID the item is this event alone and is deleted, instead of staying behind as a
    // calendar without events.
    if (wholeEvent && !location.uid) {
        storage_->removeItem(location.calendar.calendarIdentifier, location.name);
        return;
    }
    if (wholeEvent) {
        // With an empty document of its own, text() replaces the UID's events with nothing and
        // leaves the item's other events in place.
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

// An event's own document is a copy, so edits to it reach the item only here, where the UID's old
// events are swapped for the edited ones. Call it after the last edit.
std::string ICalendarEventStore::EditItem::text() {
    if (!own)
        return file.text();
    file.replaceEventsOf(*location.uid, *own);
    return file.text();
}

// The form is calendar/item, with /UID added when the item holds several events: home/a.ics or
// home/a.ics/42. locate takes the same form apart, so the two have to change together.
std::string ICalendarEventStore::identifierOf(const Location& location) {
    return location.calendar.calendarIdentifier + "/" + location.name +
           (location.uid ? "/" + *location.uid : "");
}

// Takes an identifier apart: home/a.ics/x/y gives calendar home, item a.ics and UID x/y. "home/"
// names no item and is refused, while "home/a.ics/" has an empty UID, which stands for events
// without one. The calendar must exist; whether the item does is left to the read that follows.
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

// The empty version makes readEntry ask the storage, as no listing has told the current one. The
// item belongs to files_, so the pointer may not outlive its next read.
ICalendarEventStore::ReadFile* ICalendarEventStore::readFile(const std::string& calendarIdentifier,
                                                             const std::string& name) const {
    return readEntry(calendarIdentifier, {name, {}}).get();
}

// Looks the item up in the name-sorted list. A matching, non-empty version spares the storage a
// read; otherwise refresh decides. An item the storage does not give is dropped from the list.
std::shared_ptr<ICalendarEventStore::ReadFile>
ICalendarEventStore::readEntry(const std::string& calendarIdentifier,
                               const CalendarStorage::Entry& entry) const {
    ReadFiles& kept = files_[calendarIdentifier];
    const auto at =
        std::lower_bound(kept.begin(), kept.end(), entry.name,
                         [](const auto& file, const std::string& wanted) { return file->name < wanted; });
    const bool isKept = at != kept.end() && (*at)->name == entry.name;
    if (isKept && !entry.version.empty() && (*at)->version == entry.version)
        return *at;
    std::shared_ptr<ReadFile> added;
    // Refers to the kept pointer or to an empty one, so refresh serves both cases: it replaces the
    // old read in place, or fills added, which is then inserted at the position already found.
    std::shared_ptr<ReadFile>& slot = isKept ? *at : added;
    if (!refresh(slot, calendarIdentifier, entry.name)) {
        if (isKept)
            kept.erase(at);
        return nullptr;
    }
    return isKept ? slot : *kept.insert(at, std::move(added));
}

// Returns the reads in the listing's order, with null where an item could not be read, and brings
// the kept list in line with the listing on the way.
std::vector<std::shared_ptr<ICalendarEventStore::ReadFile>>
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
    // Moves the items before next into the new list, once; from then on each item that stays is
    // pushed there. With a and c kept and a, b, c listed, a is checked in place, b causes the move
    // of a and is pushed, and c follows.
    const auto patch = [&] {
        if (isPatched)
            return;
        isPatched = true;
        patched.reserve(entries.size());
        for (std::size_t i = 0; i < next; ++i)
            patched.push_back(std::move(kept[i]));
    };
    std::vector<std::shared_ptr<ReadFile>> read(entries.size());
    for (const std::size_t position : order) {
        const CalendarStorage::Entry& entry = entries[position];
        // Kept items that sort before the entry are missing from the listing. patch saves those
        // ahead of them, and stepping past leaves them out.
        for (; next < kept.size() && kept[next]->name < entry.name; ++next)
            patch();
        const bool isKept = next < kept.size() && kept[next]->name == entry.name;
        std::shared_ptr<ReadFile> added;
        std::shared_ptr<ReadFile>& slot = isKept ? kept[next] : added;
        const bool isRead =
            (isKept && slot->version == entry.version) || refresh(slot, calendarIdentifier, entry.name);
        // The two differ when a new item was read or a kept one could not be; either way the kept
        // list no longer fits.
        if (isKept != isRead)
            patch();
        if (isKept)
            ++next;
        if (!isRead)
            continue;
        // The result gets its copy first, as slot may be moved from in the next step.
        read[position] = slot;
        if (isPatched)
            patched.push_back(std::move(slot));
    }
    // Kept items after the last entry are gone too: patch saves what comes before them, and they
    // go with the old list.
    if (next < kept.size())
        patch();
    if (isPatched)
        kept = std::move(patched);
    return read;
}

// Makes slot hold the stored item, or returns false and leaves slot alone when the storage gives
// none. A changed item gets a new ReadFile and is not altered in place: a kept result may still
// point to the old one, and readChanges tells a change by the pointer.
bool ICalendarEventStore::refresh(std::shared_ptr<ReadFile>& slot, const std::string& calendarIdentifier,
                                  const std::string& name) const {
    const auto stored = storage_->item(calendarIdentifier, name);
    if (!stored)
        return false;
    if (!slot || slot->version != stored->version) {
        slot = std::make_shared<ReadFile>(parseFile(*stored));
        slot->name = name;
    }
    return true;
}

// Turns an item's text into events. Refused text still gives a ReadFile, without events and marked
// incomplete, so that its version is remembered and a listing with the same version does not lead
// to another parse.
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
    // Distinct UIDs decide, not VEVENTs: a series with one changed occurrence has two VEVENTs but
    // one UID, and is read as a single event from the whole document.
    if (holdsSeveral)
        file.problems.push_back("holds " + std::to_string(uids.size()) + " events, each read as its own");
    const auto readOne = [&](std::optional<std::string> uid, ICalendarDocument events) {
        ReadEvent read{std::move(uid), std::make_unique<ICalendarDocument>(std::move(events)), std::nullopt};
        read.series = EventSeries::read(*read.document, *zones_, file.problems);
        // The series lets go of the document before the document is freed; the other way round it
        // would be left pointing into a freed tree.
        if (read.series && read.series->canOutliveDocument()) {
            read.series->forgetDocument();
            read.document.reset();
        }
        if (read.series) {
            file.events.push_back(std::move(read));
            return;
        }
        file.isComplete = false;
        // Put ahead of the problems noted so far, so that the log line opens with the event that
        // was lost.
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

// UIDs are compared as optionals, so a location without one matches only an event read without
// one. An identifier from before the item came to hold several events therefore finds nothing. The
// event belongs to files_, and the pointer holds until the item is read anew or dropped.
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

// Changes to a stored event and removals both start here. The order of the checks decides the
// error: an item that is missing or cannot be parsed gives eventNotFound, and only then does a
// calendar closed to changes give calendarReadOnly.
ICalendarEventStore::EditItem ICalendarEventStore::readForEdit(const std::string& eventIdentifier,
                                                               TimeZoneResolver& zones) const {
    const auto location = locate(eventIdentifier);
    // The kept read tells what is wrong with the item; the edit reads a copy of its own.
    const auto stored = location && readEvent(*location)
                            ? storage_->item(location->calendar.calendarIdentifier, location->name)
                            : std::nullopt;
    // Parsed again from the stored text because the edit changes the tree; one that fails half way
    // leaves the kept read as it was.
    auto document = stored ? ICalendarDocument::parse(stored->text) : std::nullopt;
    if (!document)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, eventIdentifier);
    if (!location->calendar.allowsContentModifications)
        throw EventStoreError(EventStoreErrorCode::calendarReadOnly);
    EditItem item{*location, std::move(*document), std::nullopt, std::nullopt};
    if (location->uid)
        item.own = item.file.eventsOf(*location->uid);
    // Collected but not told, as readEvent has already logged what the kept read found.
    std::vector<std::string> problems;
    item.series = EventSeries::read(item.document(), zones, problems);
    if (!item.series)
        throw EventStoreError(EventStoreErrorCode::eventNotFound, eventIdentifier);
    if (!item.series->hasMaster())
        throw EventStoreError(EventStoreErrorCode::calendarReadOnly,
                              "an invitation to occurrences of a series only its organizer changes");
    return item;
}

// Expects a newly made event: the recurrence rules are appended, and what is not set, such as the
// time zone of an all-day event, keeps its default. It fills by reference so that a query can make
// events where they lie in its result.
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

// Follows the record back to the item's data, so it has to run before the event is expanded again:
// position counts in the expansion the record came from.
void ICalendarEventStore::describe(Event& event, const KeptOccurrence& occurrence) {
    const ReadEvent& read = occurrence.file->events[occurrence.event];
    const Expansion& expansion = *read.expansion;
    describe(event, expansion.calendar, expansion.identifier, *read.series,
             expansion.found.occurrences[occurrence.position]);
}

Event ICalendarEventStore::makeEvent(const EventCalendar& calendar, const std::string& identifier,
                                     const EventSeries& series, const SeriesOccurrence& occurrence) const {
    Event event;
    describe(event, calendar, identifier, series, occurrence);
    return event;
}

// Runs after a write and reads the item through the storage again. When the series has no
// occurrence at the date, the master stands in for it, so a save that succeeded still returns an
// event.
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

// Logs one line for the item: its origin, then the distinct problems in the order first met, as in
// "a.ics: A; B". told keeps the same line from being logged at each query. A new version is a new
// ReadFile with an empty set, so its problems are told again.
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
    // The line can hold text taken from calendar items, so it is escaped before it goes to the
    // log.
    if (file.told.insert(line).second)
        logger_.info(platform::escapedForLog(line));
}

} // namespace platform::eventkit
