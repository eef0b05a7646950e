#pragma once

#include "Tandri/Sync/SyncCloudReads.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncRun.h"

namespace tandri {

// Takes the invitations and merges those of the pair, drops local records
// naming a third member, then sends, one record at a time, the local changes
// the cloud copies just read do not show: answers to history requests,
// answers to the partner's invitations, the user's own invitations waiting
// for upload, and the user's comment deletions, edits and comments that
// never reached the cloud.
void mergeInvitationsAndReupload(SyncRun& run, SyncCloudReads& reads, SyncCloudState& state);

} // namespace tandri
