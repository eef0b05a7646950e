#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/ActivityFeed.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Settings/SettingsStore.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// The activity tab: one row per event with live comments, newest first under
// day headers, what the partner wrote since the last visit marked unread; a
// tap opens the event's sheet.
struct ActivityTabView {
    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // "Today", "Yesterday", else the abbreviated date in the app language.
    static std::string dayTitle(platform::Date dayStart, platform::Date now, AppLanguage language,
                                const platform::Calendar& calendar);
    // Whose event, its start when known, and the comment count.
    static std::string contextText(const ActivityFeedItem& item, const EventMirror* mirror,
                                   const EventInvitation* invitation, const SettingsStore& settings,
                                   const platform::Calendar& calendar);
};

} // namespace tandri
