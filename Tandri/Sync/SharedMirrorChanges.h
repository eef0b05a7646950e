#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Cloud/MergedSharedMirrors.h"
#include "Tandri/Cloud/SharedEventMirrors.h"

#include <optional>
#include <string>

// The partner's mirrors merged by what changed in the zone since the last
// merge, where that ends exactly as the whole merge would: a record the feed
// still holds unchanged left its mirror as the whole merge would leave it.
namespace tandri::SharedMirrorChanges {

// Writes only the changed records' mirrors and moves the memory on. False,
// with nothing written but the changes pending before, where that could end
// otherwise: the read is not one readable zone of the owner, the store is
// not the one remembered, something besides the merge wrote a mirror of the
// owner or one sharing a key or id with the zone's, a changed record shares
// its key, another owner holds a changed record's key or id, or so much
// changed that the whole merge costs less.
bool apply(MergedSharedMirrors& merged, const SharedEventMirrors& fetched, const std::string& ownerMemberID,
           platform::persistence::ModelContext& context);

// What the whole merge of the read just saved, when the next merge can build on it.
std::optional<MergedSharedMirrors> remember(const SharedEventMirrors& fetched,
                                            const std::string& ownerMemberID, std::size_t skipped,
                                            platform::persistence::ModelContext& context);

} // namespace tandri::SharedMirrorChanges
