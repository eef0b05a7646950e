#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarAuthorizationState.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Settings/CalendarMode.h"

#include <cstddef>
#include <initializer_list>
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

// The objects of one fetch, shared by every snapshot taken of it rather than
// copied into each drawing's.
template <class T> class SharedObjects {
public:
    using List = std::vector<std::shared_ptr<T>>;

    SharedObjects() = default;
    SharedObjects(std::initializer_list<std::shared_ptr<T>> objects)
        : list_(std::make_shared<const List>(objects)) {}
    SharedObjects(List objects) : list_(std::make_shared<const List>(std::move(objects))) {}
    SharedObjects(std::shared_ptr<const List> list)
        : list_(list ? std::move(list) : std::make_shared<const List>()) {}

    operator const List&() const { return *list_; }
    auto begin() const { return list_->begin(); }
    auto end() const { return list_->end(); }
    std::size_t size() const { return list_->size(); }

private:
    std::shared_ptr<const List> list_ = std::make_shared<const List>();
};

// Everything the calendar tab's derived values are computed from, but the calendar.
struct CalendarTabSnapshot {
    SharedObjects<EventMirror> mirrors; // every stored mirror, startDate ascending
    SharedObjects<EventInvitation> invitations;
    SharedObjects<EventComment> comments;
    CalendarTabSettings settings;
    platform::Date selectedDate;
    CalendarMode mode = CalendarMode::day;
    std::vector<std::shared_ptr<EventMirror>> localDisplayMirrors;
    CalendarAuthorizationState authorizationState = CalendarAuthorizationState::unknown;
    platform::Date now;
};

} // namespace tandri
