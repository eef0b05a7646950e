#include "Tandri/Sync/SyncRunStart.h"

#include "Tandri/Calendar/CalendarStoreValues.h"
#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Model/SharingWindows.h"
#include "Tandri/Sync/SyncLocalStore.h"

namespace tandri {

namespace {

using platform::persistence::FetchDescriptor;

constexpr const char* placeholderMemberID = "local-user";

bool decideEligibility(const SettingsStore& settings, bool eligibilityFlag) {
    return isCloudSyncEligible(settings.iCloudSharingEnabled().get(), settings.hasStartedPairing().get(),
                               settings.partnerShareOwnerID().get(),
                               settings.outgoingShareParticipantIDs().get(),
                               settings.pendingShareAccessRequestURL().get().has_value(), eligibilityFlag);
}

// The member ID, fetched while it is still the placeholder, and the zone-change
// cache bound to it. False when the fetch failed, a cancellation the run did
// not ask for included: the run then goes on without the cloud, the failure's
// message kept for the screens. A run cancelled by its caller ends instead.
bool establishIdentity(SyncRun& run, CloudKitCoupleSpaceService& cloud) {
    SettingsStore& settings = run.settings;
    if (settings.currentMemberID().get() == placeholderMemberID) {
        try {
            settings.setCurrentMemberID(cloud.fetchCurrentUserRecordID(run.cancellation));
        } catch (const std::exception& error) {
            run.throwIfCancelled();
            settings.setLastSyncError(run.userMessage(error));
            run.mark("memberIDFetchFailed");
            return false;
        }
        run.mark("memberIDFetched");
        if (settings.currentMemberID().get() == placeholderMemberID)
            return true;
    }
    cloud.setZoneChangeAccountID(settings.currentMemberID().get());
    return true;
}

std::optional<RelayedOwnSettings> relayIfSignedIn(SyncRun& run) {
    const auto& cloud = run.services.cloudKit;
    if (!cloud || !run.settings.iCloudSharingEnabled().get() ||
        run.settings.currentMemberID().get() == placeholderMemberID)
        return std::nullopt;
    auto relayed =
        relayOwnSettings(*cloud, run.settings, calendarsWithFullAccess(run.services.calendarAccess),
                         run.services.device.calendar, run.services.device.process);
    run.mark(std::string("ownSettingsRelayed ok=") + (relayed ? "true" : "false"));
    run.throwIfCancelled();
    return relayed;
}

void ensureCalendarSelection(SyncRun& run) {
    std::set<std::string> selected = run.settings.selectedCalendarIDs().get();
    if (selected.empty()) {
        const auto appCalendar = run.services.calendarAccess.ensureAppCalendar();
        selected.insert(makeCalendarDescriptor(appCalendar).id);
        run.settings.setSelectedCalendarIDs(selected);
    }
    run.mark("calendarSelectionReady selected=" +
             std::to_string(run.settings.selectedCalendarIDs().get().size()));
}

// Unlike the eligibility rule, blank values count as pairing state here.
bool hasAnyPairingState(const SettingsStore& settings) {
    return settings.hasStartedPairing().get() || settings.partnerShareOwnerID().get().has_value() ||
           !settings.outgoingShareParticipantIDs().get().empty();
}

// Only what the user was asked opens a window: the partner can write an
// approval into the user's zone, and it must widen nothing.
std::vector<std::shared_ptr<CalendarAccessRequest>>
requestsAskedOf(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                const std::string& memberID) {
    std::vector<std::shared_ptr<CalendarAccessRequest>> asked;
    for (const auto& request : requests)
        if (request->ownerMemberID == memberID)
            asked.push_back(request);
    return asked;
}

} // namespace

std::optional<std::vector<CalendarDescriptor>> calendarsWithFullAccess(const CalendarAccessService& access) {
    if (!hasFullAccess(access.authorizationState()))
        return std::nullopt;
    return access.eventCalendars();
}

SyncRunStart startSyncRun(SyncRun& run, bool eligibilityFlag) {
    SettingsStore& settings = run.settings;
    SyncRunStart start;
    start.cloudEligible = decideEligibility(settings, eligibilityFlag);
    if (start.cloudEligible && run.services.cloudKit)
        start.cloudEligible = establishIdentity(run, *run.services.cloudKit);
    run.throwIfCancelled();
    start.relayedSettings = relayIfSignedIn(run);

    ensureCalendarSelection(run);
    start.storedAccessRequests = run.context.fetch(FetchDescriptor<CalendarAccessRequest>());
    if (hasAnyPairingState(settings))
        settings.recordPairingDateIfMissing(run.runStart(), run.services.device.calendar);
    start.pairingDay =
        settings.pairingDate().get().value_or(run.services.device.calendar.startOfDay(run.runStart()));
    start.sharingWindows = sharingWindows(
        start.pairingDay, requestsAskedOf(start.storedAccessRequests, settings.currentMemberID().get()));
    start.fetchRange = spanningDateInterval(start.sharingWindows);

    start.localEvents = run.services.calendarAccess.sourceEventsForCalendarIDs(
        start.fetchRange.start, start.fetchRange.end, settings.selectedCalendarIDs().get());
    run.mark("localEventsFetched count=" + std::to_string(start.localEvents.events.size()));
    // Asked before the lists are handed out, while the context has few shadows to compare.
    start.unsavedShadowChangesAtRead = run.context.hasChanges<LocalEventShadow>();
    start.storedShadows = run.context.borrowToRead(FetchDescriptor<LocalEventShadow>());
    start.storedOwnMirrors =
        SyncLocalStore::readMirrorsOfOwner(settings.currentMemberID().get(), run.context);
    run.mark("localStateLoaded accessRequests=" + std::to_string(start.storedAccessRequests.size()) +
             " shadows=" + std::to_string(start.storedShadows->size()) +
             " mirrors=" + std::to_string(start.storedOwnMirrors->size()));
    return start;
}

} // namespace tandri
