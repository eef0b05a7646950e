#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// The IDs of the stored shadows the cloud received, kept between runs so that
// a run reads again only the shadows of the rows written since the last,
// which the context finds by ID, and walks no other.
// When the context cannot tell what was written, they are made whole again.
class UploadedShadowIDBook {
public:
    using KeySet = std::unordered_set<std::string>;
    struct IDs {
        std::shared_ptr<const KeySet> uploaded;
        // Those of uploaded only uploaded tombstones hold.
        std::shared_ptr<const KeySet> tombstones;
        // Which call of the book answered, and the IDs whose place in the sets
        // may differ from the call before; null when the sets were made whole.
        std::uint64_t call = 0;
        std::shared_ptr<const KeySet> changed;
    };

    // The IDs of the shadows, which must be every stored shadow as the context
    // holds it now; unsaved tells whether the context held shadow changes not
    // saved (asked before the shadows were handed out, where it compares few).
    // The sets are shared: a later call changes them in place only when no
    // caller holds them still.
    IDs ids(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
            platform::persistence::ModelContext& context, bool unsaved);

private:
    // Adds what the shadows give.
    void collect(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows);
    static void unshare(std::shared_ptr<KeySet>& set);

    std::shared_ptr<KeySet> uploaded_;
    std::shared_ptr<KeySet> tombstones_;
    std::optional<platform::persistence::ModelContext::WriteMark> mark_;
    std::uint64_t calls_ = 0;
};

} // namespace tandri
