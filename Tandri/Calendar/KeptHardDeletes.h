#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/KeptRowSelection.h"
#include "Tandri/Model/EventMirror.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// Which own mirrors the last run found live and outside every sharing
// window, kept between runs so that a run tests again only the rows the
// context's saves wrote since and the rows new to the list. Other windows,
// or changes not saved when this run or the last one began, test every row:
// a change unsaved then may have been rolled back since, which no history shows.
class KeptHardDeletes {
public:
    using Windows = std::vector<platform::DateInterval>;

    // A run begins against the context's stored mirrors as they stand now:
    // the keys whose rows may test otherwise than at the last run, none when
    // that cannot be told.
    std::optional<std::vector<std::string>> changedKeys(platform::persistence::ModelContext& context,
                                                        const Windows& windows);

    KeptRowSelection<EventMirror> selection{&EventMirror::mirrorKey};

private:
    std::optional<platform::persistence::ModelContext::WriteMark> mark_;
    std::optional<Windows> windows_;
    bool lastBeganSaved_ = false;
};

} // namespace tandri
