#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Calendar/CreatedCalendarEvent.h"
#include "Tandri/Model/CreateInviteDraft.h"
#include "Tandri/Model/CurrentCalendar.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <string>

namespace tandri {

// What the create-invite form builds from a draft. Each validates first (see
// validateInviteDraft) and throws its CreateInviteValidationError before building
// anything; nothing is inserted anywhere.

// A new pending invitation with a new UUID, created and updated at the clock's time
// (read when built, not the given now).
std::shared_ptr<EventInvitation>
makeInvitationFromDraft(const CreateInviteDraft& draft, const std::string& creatorMemberID,
                        const std::string& inviteeMemberID, platform::Date now,
                        const platform::Clock& clock = *platform::Clock::system(),
                        const platform::Calendar& calendar = currentCalendar());

// The mirror of the event just written to the calendar. Without an event identifier
// the key's middle part is "<event identifier>|<start epoch>|<end epoch>|<title>".
std::shared_ptr<EventMirror> makeDraftPreviewMirror(const CreateInviteDraft& draft,
                                                    const CreatedCalendarEvent& created,
                                                    const std::string& ownerMemberID,
                                                    const std::string& timeZoneIdentifier,
                                                    bool requireNotEnded, platform::Date now,
                                                    const platform::Calendar& calendar = currentCalendar());

// A mirror for a draft not created anywhere yet, to look for overlaps: the preview
// mirror of an event "new-invite-candidate" in the app's own calendar "Kovalt", in
// the given (by default the device's) time zone, with the ended check at the clock's time.
std::shared_ptr<EventMirror>
makeNewInviteCandidateMirror(const CreateInviteDraft& draft, const std::string& ownerMemberID,
                             const platform::Clock& clock = *platform::Clock::system(),
                             const platform::TimeZone& timeZone = platform::TimeZone::current());

} // namespace tandri
