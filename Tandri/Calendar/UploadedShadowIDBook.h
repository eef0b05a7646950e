#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// The IDs of the stored shadows the cloud received, kept between runs so that
// a run reads again only the IDs of the shadow rows written since the last.
// When the context cannot tell what was written, they are made whole again.
class UploadedShadowIDBook {
public:
    using KeySet = std::unordered_set<std::string>;
    struct IDs {
        std::shared_ptr<const KeySet> uploaded;
        // Those of uploaded only uploaded tombstones hold.
        std::shared_ptr<const KeySet> tombstones;
    };

    // The IDs of the shadows, which must be every stored shadow as the context
    // holds it now. The sets are shared: a later call changes them in place
    // only when no caller holds them still.
    IDs ids(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
            platform::persistence::ModelContext& context);

private:
    // Adds what the shadows whose IDs pass the filter give; the filter is null for all of them.
    void collect(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows, const KeySet* filter);
    static void unshare(std::shared_ptr<KeySet>& set);

    std::shared_ptr<KeySet> uploaded_;
    std::shared_ptr<KeySet> tombstones_;
    std::optional<platform::persistence::ModelContext::WriteMark> mark_;
};

} // namespace tandri
