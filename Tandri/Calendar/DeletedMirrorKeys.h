#pragma once

#include "Platform/Persistence/ModelContext.h"

#include <optional>
#include <set>
#include <string>

namespace tandri {

// The keys of one member's stored mirror tombstones, kept between runs and
// brought up to date from the mirror rows the context's saves wrote since,
// so that finding them costs the rows written rather than a pass over every
// stored mirror.
class DeletedMirrorKeys {
public:
    // The keys of memberID's stored mirrors that carry a deletion time, as a
    // fetch now finds them. With mirror changes not saved yet they are read
    // whole and not kept, for no history follows those.
    const std::set<std::string>& keysOf(const std::string& memberID,
                                        platform::persistence::ModelContext& context);

private:
    struct Kept {
        std::string memberID;
        platform::persistence::ModelContext::WriteMark mark;
        std::set<std::string> keys;
    };
    bool patch(Kept& kept, platform::persistence::ModelContext& context);

    std::optional<Kept> kept_;
    std::set<std::string> unkept_;
};

} // namespace tandri
