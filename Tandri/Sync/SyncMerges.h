#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Cloud/SharedEventMirrors.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Sync/SyncCloudState.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// How the run folds what it read of the cloud into the store. Each merge
// matches by its record's id (a mirror by its owner and key), changes only
// what the rule gives to the cloud copy, and saves once at its end.
namespace tandri::SyncMerges {

using Requests = std::vector<std::shared_ptr<CalendarAccessRequest>>;
// As the partner read hands them over, shared: what the store takes is a copy.
using ReadMirrors = SharedEventMirrors::Mirrors;
using Comments = std::vector<std::shared_ptr<EventComment>>;
using Invitations = std::vector<std::shared_ptr<EventInvitation>>;

// A decided copy beats an undecided one; otherwise the later update wins, a tie going to the cloud.
void mergeCloudAccessRequests(const Requests& requests, platform::persistence::ModelContext& context);

// The owner's stored mirrors whose key is not among the list's go, but for
// the copies of records the read could not make out; other owners' stay.
void pruneOwnerMirrors(const ReadMirrors& mirrors, const std::set<std::string>& unreadableRecordNames,
                       const std::string& ownerMemberID, platform::persistence::ModelContext& context);

// The partner's mirrors onto the stored ones of the same owner and key, else
// inserted as a copy. One whose key or id a stored mirror of another owner
// holds is skipped: it must not take that mirror's place. Returns how many
// were skipped.
std::size_t upsertSharedMirrors(const ReadMirrors& mirrors, platform::persistence::ModelContext& context);

// The own zone's comments first, then each shared zone's, in read order.
Comments flattenZoneComments(const ZoneComments& zoneComments);

// Field by field: a local edit more than a second after the cloud's keeps
// its body, a local deletion is never undone; the rest comes from the cloud.
void mergeCloudComments(const Comments& comments, platform::persistence::ModelContext& context);

// An answer beats an unanswered copy; otherwise the later update wins, a tie
// going to the cloud. archivedAt and the upload flag stay local, and so does
// the created event when the cloud's names one this device does not hold:
// it is another device's.
void mergeCloudInvitations(const Invitations& invitations, platform::persistence::ModelContext& context,
                           const std::function<bool(const std::string&)>& isEventOnThisDevice);

} // namespace tandri::SyncMerges
