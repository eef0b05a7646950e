#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/CurrentKeyBook.h"
#include "Tandri/Calendar/KeptRowSelection.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// Which stored shadows and own mirrors the last run's planning found
// vanished (their key no longer current, of a calendar read in full), kept between runs so that a run tests
// again only the rows written since and those whose key the current keys took in or let go. It follows the
// rows a context's saves wrote: changes not saved when a run begins make it, and the next, test every row.
class KeptVanishedRows {
public:
    // What the tests read besides the rows and the current keys: the
    // calendars read in full (the read interval, which moves from run to
    // run, is tested afresh on what they pick).
    struct Inputs {
        std::set<std::string> calendarIDs;

        bool operator==(const Inputs&) const = default;
    };
    // The keys whose rows may test otherwise than at the last run; none when
    // that cannot be told.
    struct Changes {
        std::optional<std::vector<std::string>> shadowKeys, mirrorKeys;
    };

    // A run begins against the context's stored rows as they stand now.
    void beginRun(platform::persistence::ModelContext& context);
    // For the run's planning, once the book has made this run's current keys.
    Changes changesSince(const CurrentKeyBook& currentKeys, Inputs inputs);

    KeptRowSelection<LocalEventShadow> shadows{&LocalEventShadow::id};
    KeptRowSelection<EventMirror> mirrors{&EventMirror::mirrorKey};

private:
    std::optional<platform::persistence::ModelContext::WriteMark> shadowMark_, mirrorMark_;
    std::optional<std::vector<std::string>> writtenShadowIDs_, writtenMirrorKeys_;
    std::optional<Inputs> inputs_;
    std::uint64_t bookCalls_ = 0;
    bool lastBeganSaved_ = false;
    bool planned_ = false;
};

} // namespace tandri
