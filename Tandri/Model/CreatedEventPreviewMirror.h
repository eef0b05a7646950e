#pragma once

#include "Tandri/Calendar/CreatedCalendarEvent.h"
#include "Tandri/Calendar/LocalCalendarEventDraft.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <string>

namespace tandri {

// The unsaved mirror that shows an event just written to the user's calendar at
// once, before the next sync. Its id, mirror key and record name are the occurrence
// key "<calendar>:<event identifier, or the fallback text when that is empty>:<start
// epoch>"; it shares full details.
std::shared_ptr<EventMirror> makeCreatedEventPreviewMirror(const LocalCalendarEventDraft& event,
                                                           const CreatedCalendarEvent& created,
                                                           const std::string& fallbackIdentifierText,
                                                           const std::string& ownerMemberID,
                                                           const std::string& timeZoneIdentifier);

} // namespace tandri
