#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/CalendarEventsRead.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Settings/OwnSettingsRelay.h"
#include "Tandri/Sync/SyncRun.h"

#include <memory>
#include <optional>
#include <vector>

namespace tandri {

// What the opening of a run settles and loads for every later step.
struct SyncRunStart {
    bool cloudEligible = false;
    // What the relay of the own settings returned; absent when it did not run or failed.
    std::optional<RelayedOwnSettings> relayedSettings;
    platform::Date pairingDay;
    std::vector<platform::DateInterval> sharingWindows;
    // From the earliest window start to the latest window end.
    platform::DateInterval fetchRange;
    // The selected calendars' occurrences inside the fetch range, with what the read could see.
    CalendarEventsRead localEvents;
    std::vector<std::shared_ptr<CalendarAccessRequest>> storedAccessRequests;
    // Whether the context held shadow changes not saved when the stored lists were read.
    bool unsavedShadowChangesAtRead = false;
    // Borrowed from the context, which keeps them: handed out to read, so no save compares them.
    platform::persistence::ModelContext::ReadList<LocalEventShadow> storedShadows =
        std::make_shared<const std::vector<std::shared_ptr<const LocalEventShadow>>>();
    // Owned by currentMemberID as it stood after the identity step.
    platform::persistence::ModelContext::ReadList<EventMirror> storedOwnMirrors =
        std::make_shared<const std::vector<std::shared_ptr<const EventMirror>>>();
};

// From "foregroundSync begin" to "localStateLoaded": eligibility, the user's
// member ID and the zone-change account, the own-settings relay, the calendar
// selection, the pairing day and the local reads. Settings are read again
// after every call to the cloud, since screens may change them meanwhile.
SyncRunStart startSyncRun(SyncRun& run, bool eligibilityFlag);

// What the own-settings relay is given of the calendars: their list, only with full access.
std::optional<std::vector<CalendarDescriptor>> calendarsWithFullAccess(const CalendarAccessService& access);

} // namespace tandri
