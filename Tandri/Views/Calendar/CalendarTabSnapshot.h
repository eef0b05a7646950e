#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarAuthorizationState.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Settings/CalendarMode.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tandri {

class SettingsStore;

// The settings the calendar tab derives from, read once per drawing.
struct CalendarTabSettings {
    std::string currentMemberID;
    std::optional<std::string> partnerShareOwnerID;
    std::set<std::string> selectedCalendarIDs;
    bool hasStartedPairing = false;
    std::vector<std::string> outgoingShareParticipantIDs;
    std::optional<platform::Date> pairingDate;
    bool hasCompletedInitialProfilePrompt = false;
    std::string currentDisplayName;
    std::optional<std::string> sentInviteBackToOwnerID;
    std::optional<platform::Date> lastSyncAt;
    AppLanguage appLanguage = AppLanguage::english;

    static CalendarTabSettings from(const SettingsStore& settings);
};

// Everything the calendar tab's derived values are computed from, but the calendar.
struct CalendarTabSnapshot {
    std::vector<std::shared_ptr<EventMirror>> mirrors; // every stored mirror, startDate ascending
    std::vector<std::shared_ptr<EventInvitation>> invitations;
    std::vector<std::shared_ptr<EventComment>> comments;
    CalendarTabSettings settings;
    platform::Date selectedDate;
    CalendarMode mode = CalendarMode::day;
    std::vector<std::shared_ptr<EventMirror>> localDisplayMirrors;
    CalendarAuthorizationState authorizationState = CalendarAuthorizationState::unknown;
    platform::Date now;
};

} // namespace tandri
