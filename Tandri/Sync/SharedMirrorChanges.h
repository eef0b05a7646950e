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

// What a read changed against the kept records: the mirrors of those it no
// longer holds as they were, and of those new to it, a changed one in both.
struct Delta {
    SharedEventMirrors::Mirrors removed, added;
};

// Moves the kept records on to the read's and tells what changed. A read of
// changes, which is asked from the kept records, always follows them; a
// whole read only where it is one readable zone, the kept one, and none
// tells nothing and leaves the kept records as they were.
std::optional<Delta> follow(MergedSharedMirrors& merged, const SharedEventMirrors& fetched);

// Writes only the changed records' mirrors and moves the memory on. False,
// with nothing written but the changes pending before, where that could end
// otherwise: the owner is not the one remembered, something besides the
// merge wrote a mirror of the owner or one sharing a key or id with the
// zone's, a changed record shares its key, another owner holds a changed
// record's key or id, or so much changed that the whole merge costs less.
bool apply(MergedSharedMirrors& merged, const Delta& delta, const std::string& ownerMemberID,
           platform::persistence::ModelContext& context);

// The kept records' mirrors ascending by record name: what a whole read would have given.
SharedEventMirrors::Mirrors mirrorsOf(const MergedSharedMirrors& merged);

// What the whole merge just saved, when the next merge can build on it:
// of the whole read, or of the kept records a read of changes moved on.
std::optional<MergedSharedMirrors> remember(const SharedEventMirrors& fetched,
                                            const std::string& ownerMemberID, std::size_t skipped,
                                            platform::persistence::ModelContext& context);
std::optional<MergedSharedMirrors> remember(MergedSharedMirrors followed, const std::string& ownerMemberID,
                                            std::size_t skipped,
                                            platform::persistence::ModelContext& context);

} // namespace tandri::SharedMirrorChanges
