#pragma once

#include "Platform/Persistence/ModelContext.h"

#include <optional>
#include <string>
#include <unordered_set>

namespace tandri {

// Deletes everything of the given members: their mirrors, every comment on
// those mirrors' threads, their comments, and the invitations and requests
// they made or were asked. Shadows and member profiles stay. IDs match
// exactly (no trimming). An empty set does nothing; otherwise saves.
// Throws the context's fetch or save error; deletions made before a failed
// fetch stay pending.
void purgeLocalMemberData(const std::unordered_set<std::string>& memberIDs,
                          platform::persistence::ModelContext& context);

// Deletes comments, invitations and requests that involve an outsider
// (isThirdPartyMemberID); saves only when it deleted something.
void pruneForeignMemberRecords(const std::string& ownMemberID,
                               const std::optional<std::string>& partnerMemberID,
                               platform::persistence::ModelContext& context);

} // namespace tandri
