/*
 * Turns one snapshot of the calendar tab into the values it draws. CalendarStoreLists::of does the
 * part that does not depend on the selected date: visible mirrors, the partner's share of them,
 * joint events and the comment index. derive then narrows those lists to the visible day or week,
 * drops mirrors that repeat a joint event, and fills the lanes, agenda, week strip, titles and
 * guidance step. Lists handed to derive must match the snapshot's stored data and settings, as
 * derive does not compare them.
 */
#include "Tandri/Views/Calendar/CalendarTabData.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Model/HistoryRangeRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Views/Calendar/CalendarDayBounds.h"
#include "Tandri/Views/Calendar/CompactDateTitle.h"
#include "Tandri/Views/Calendar/JointEventsFromInvitations.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace tandri {
namespace {

platform::DateInterval dayInterval(platform::Date date, const platform::Calendar& calendar) {
    const platform::Date start = calendar.startOfDay(date);
    const platform::Date end = calendar.addingDays(1, start);
    return {start, isFormedDate(end) ? end : date};
}

// An end before the start becomes an empty interval at the start: start 1000 and end 400 give 1000
// to 1000.
platform::DateInterval eventInterval(const EventMirror& mirror) {
    return {mirror.startDate, std::max(mirror.startDate, mirror.endDate)};
}

std::vector<platform::DateInterval> intervalsOf(const MirrorList& mirrors) {
    std::vector<platform::DateInterval> intervals;
    for (const auto& mirror : mirrors)
        intervals.push_back(eventInterval(*mirror));
    return intervals;
}

// Seconds since 1970 with the fraction cut off, held to the 64-bit range.
std::string wholeUnixSecondsText(platform::Date date) {
    const double seconds = date.unixSeconds();
    if (!std::isfinite(seconds))
        return "0";
    // Just below 2^63, about 9.22e18, so the cast cannot overflow. Cutting the fraction goes
    // towards zero: 1700000000.9 gives "1700000000" and -1.5 gives "-1".
    constexpr double limit = 9.2e18;
    return std::to_string(static_cast<long long>(std::trunc(std::clamp(seconds, -limit, limit))));
}

// A NaN date equals nothing and would break the ordered map's key order.
bool hasFormedDates(platform::Date start, platform::Date end) {
    return isFormedDate(start) && isFormedDate(end);
}

// Keeps the order of the input. Without an owner the result is empty, so an absent partner gets no
// mirrors.
MirrorList mirrorsOwnedBy(const MirrorList& mirrors, const std::optional<std::string>& owner) {
    MirrorList owned;
    if (!owner)
        return owned;
    for (const auto& mirror : mirrors)
        if (mirror->ownerMemberID == *owner)
            owned.push_back(mirror);
    return owned;
}

// Checks run from the most specific case to the general one, and the first match decides; nullopt
// means that no card is needed.
std::optional<CalendarSetupGuidanceStep> guidanceStep(const CalendarTabSettings& settings,
                                                      PairingStatus status,
                                                      CalendarAuthorizationState authorization) {
    // No guidance until the first profile prompt is done and the display name holds more than
    // blanks.
    if (!settings.hasCompletedInitialProfilePrompt ||
        platform::text::trimmed(settings.currentDisplayName).empty())
        return std::nullopt;
    // Comes before the calendar check, so a user who owes the partner an invite is asked for that
    // first, even without calendar access. Once an invite has gone back to that same owner, no
    // card is shown.
    if (status == PairingStatus::waitingForYouToShare) {
        if (PairingRules::trimmedIDsMatch(settings.partnerShareOwnerID, settings.sentInviteBackToOwnerID))
            return std::nullopt;
        return CalendarSetupGuidanceStep::shareBack;
    }
    // With full access and at least one calendar chosen, only pairing can be left to do. Lacking
    // either one leads to the calendar step below, also for a user who is already paired.
    if (hasFullAccess(authorization) && !settings.selectedCalendarIDs.empty()) {
        if (status == PairingStatus::notPaired)
            return CalendarSetupGuidanceStep::pairing;
        return std::nullopt;
    }
    return CalendarSetupGuidanceStep::calendarAccess;
}

} // namespace

// A mirror repeats a joint event when start, end and all-day flag are equal and the titles match
// after NFC normalization, so an "é" stored as one character equals an "e" with a combining
// accent. Times are compared exactly: half a second apart is no repeat. The order of the kept
// mirrors is unchanged.
MirrorList removeMirrorsDuplicatingJointEvents(const MirrorList& mirrors,
                                               const std::vector<JointScheduleEvent>& jointEvents) {
    // Joint titles by their times, so each mirror looks up only its candidates.
    std::map<std::tuple<double, double, bool>, std::vector<std::string>> titlesByTimes;
    for (const auto& event : jointEvents)
        if (hasFormedDates(event.startDate, event.endDate))
            titlesByTimes[{event.startDate.secondsSinceReferenceDate, event.endDate.secondsSinceReferenceDate,
                           event.isAllDay}]
                .push_back(platform::text::nfc(event.title));
    MirrorList kept;
    for (const auto& mirror : mirrors) {
        bool repeats = false;
        // Deleted mirrors and those with an unformed date skip the lookup and are kept.
        if (!mirror->deletedAt && hasFormedDates(mirror->startDate, mirror->endDate)) {
            const auto found =
                titlesByTimes.find({mirror->startDate.secondsSinceReferenceDate,
                                    mirror->endDate.secondsSinceReferenceDate, mirror->isAllDay});
            if (found != titlesByTimes.end()) {
                const std::string title = platform::text::nfc(mirror->title);
                repeats = std::find(found->second.begin(), found->second.end(), title) != found->second.end();
            }
        }
        if (!repeats)
            kept.push_back(mirror);
    }
    return kept;
}

CalendarStoreLists CalendarStoreLists::of(const CalendarTabSnapshot& snapshot) {
    const CalendarTabSettings& settings = snapshot.settings;
    CalendarStoreLists lists;
    // The user's own mirrors count only while their source calendar is selected; mirrors of other
    // members pass whatever the selection is.
    for (const auto& mirror : snapshot.mirrors)
        if (mirror && !mirror->deletedAt &&
            (mirror->ownerMemberID != settings.currentMemberID ||
             settings.selectedCalendarIDs.contains(mirror->sourceCalendarID)))
            lists.visibleMirrors.push_back(mirror);
    lists.partnerMirrors = mirrorsOwnedBy(lists.visibleMirrors, settings.partnerShareOwnerID);
    lists.partnerIntervals = intervalsOf(lists.partnerMirrors);
    lists.jointEvents = fromAcceptedInvitations(snapshot.invitations);
    for (const auto& event : lists.jointEvents)
        lists.jointIntervals.push_back({event.startDate, std::max(event.startDate, event.endDate)});
    // Built from the full mirror list, not from visibleMirrors, so mirrors of unselected calendars
    // can be found through it too.
    lists.commentIndex = CalendarCommentIndex::of(snapshot.mirrors, snapshot.comments);
    return lists;
}

// Builds the store lists anew for this one call; a caller that already holds them uses the
// overload below.
CalendarTabData CalendarTabData::derive(const CalendarTabSnapshot& snapshot,
                                        const platform::Calendar& calendar) {
    return derive(snapshot, calendar,
                  std::make_shared<const CalendarStoreLists>(CalendarStoreLists::of(snapshot)));
}

CalendarTabData CalendarTabData::derive(const CalendarTabSnapshot& snapshot,
                                        const platform::Calendar& calendar,
                                        std::shared_ptr<const CalendarStoreLists> storeLists) {
    const CalendarTabSettings& settings = snapshot.settings;
    const std::string& me = settings.currentMemberID;
    const std::optional<std::string>& partner = settings.partnerShareOwnerID;
    CalendarTabData data;
    data.storeLists = std::move(storeLists);
    // Read through data.storeLists because the parameter is empty after the move. The pointer
    // passed in must not be null.
    const CalendarStoreLists& lists = *data.storeLists;

    // The selected date also serves as the fallback start, so without a week from the calendar the
    // interval runs 604800 seconds from that date.
    data.selectedWeekInterval = weekIntervalOr(snapshot.selectedDate, snapshot.selectedDate, calendar);
    data.visibleInterval = snapshot.mode == CalendarMode::week ? data.selectedWeekInterval
                                                               : dayInterval(snapshot.selectedDate, calendar);

    // Joint events and the partner's mirrors are picked by their start alone, while the user's own
    // are tested with their whole interval. A partner event that began at 23:00 the day before is
    // therefore not in today's list.
    for (const auto& event : lists.jointEvents)
        if (data.visibleInterval.contains(event.startDate))
            data.jointEventsInRange.push_back(event);

    for (const auto& mirror : snapshot.localDisplayMirrors)
        if (mirror && eventIntersectsVisibleInterval(eventInterval(*mirror), data.visibleInterval))
            data.myDisplayMirrorsInRange.push_back(mirror);

    for (const auto& mirror : lists.partnerMirrors)
        if (data.visibleInterval.contains(mirror->startDate))
            data.partnerMirrorsInRange.push_back(mirror);

    // The user's own mirrors go first, and the mirrorByID step below depends on that order.
    MirrorList laneCandidates = data.myDisplayMirrorsInRange;
    laneCandidates.insert(laneCandidates.end(), data.partnerMirrorsInRange.begin(),
                          data.partnerMirrorsInRange.end());
    data.laneMirrors = removeMirrorsDuplicatingJointEvents(laneCandidates, data.jointEventsInRange);
    data.myTimelineEvents = mirrorsOwnedBy(data.laneMirrors, me);
    data.partnerTimelineEvents = mirrorsOwnedBy(data.laneMirrors, partner);
    data.weekAgendaDays = WeekAgendaDay::makeWeek(snapshot.selectedDate, data.laneMirrors,
                                                  data.jointEventsInRange, me, calendar);
    data.mirrorByID.reserve(data.laneMirrors.size());
    // try_emplace keeps the first entry for a repeated id, so the user's own mirror wins over a
    // partner's with the same id.
    for (const auto& mirror : data.laneMirrors)
        data.mirrorByID.try_emplace(mirror->id, mirror);

    // Points at the index inside the store lists and shares ownership of the whole lists, so the
    // index is not copied and lives as long as this pointer.
    data.commentIndex = std::shared_ptr<const CalendarCommentIndex>(data.storeLists, &lists.commentIndex);
    // Gets the lists before they are narrowed to the visible interval, because in day mode that
    // interval covers one day while the strip shows a week.
    data.weekStripDays =
        WeekStripDay::makeWeek(snapshot.selectedDate, intervalsOf(snapshot.localDisplayMirrors),
                               lists.partnerIntervals, lists.jointIntervals, calendar);

    const PairingStatus status = PairingRules::derivePairingStatus(
        settings.hasStartedPairing, settings.outgoingShareParticipantIDs, settings.partnerShareOwnerID);
    // The day of pairing counts as day 1: zero whole days since pairing give 1, and ten give 11.
    // It stays unset unless the status is paired and a pairing date is known.
    if (status == PairingStatus::paired && settings.pairingDate)
        data.pairedDayNumber = wholeDaysBetween(*settings.pairingDate, snapshot.now, calendar) + 1;

    const std::string locale = appLanguageLocale(settings.appLanguage);
    data.title = compactDateTitle(snapshot.selectedDate, snapshot.mode, calendar, locale);
    // "EEEE" is the pattern for the full weekday name; the paired day count follows it after a dot
    // when there is one.
    data.subtitle = lookUpFormatDateFormatter("EEEE", locale, calendar).string(snapshot.selectedDate);
    if (data.pairedDayNumber)
        data.subtitle += " · " + KovaltStrings{settings.appLanguage}.pairedDayCount(*data.pairedDayNumber);

    data.setupGuidanceStep = guidanceStep(settings, status, snapshot.authorizationState);
    // Looks at the lists from before duplicates were removed. The answer is the same either way,
    // since a mirror is dropped only when a joint event in range takes its place.
    data.isRangeEmpty = data.myDisplayMirrorsInRange.empty() && data.partnerMirrorsInRange.empty() &&
                        data.jointEventsInRange.empty();
    // Changes when the week, the member or the second of the last sync changes, and stays the same
    // when another day of the same week is picked. A week starting at 1700000000 with no sync yet
    // gives "1700000000:1700604800:", the member id and ":0".
    data.displayMirrorReloadKey = wholeUnixSecondsText(data.selectedWeekInterval.start) + ":" +
                                  wholeUnixSecondsText(data.selectedWeekInterval.end) + ":" + me + ":" +
                                  (settings.lastSyncAt ? wholeUnixSecondsText(*settings.lastSyncAt) : "0");
    return data;
}

} // namespace tandri
