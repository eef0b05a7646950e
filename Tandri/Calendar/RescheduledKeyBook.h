#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventBatchChanges.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tandri {

// Which keys of live stored shadows and live own mirrors no event carries
// (only those can be handed on to a rescheduled event), which events carry
// a key no live stored one holds, and the events by key and by series, kept
// between runs. A run counts in and out only the events its batch added or
// dropped (told by address) and looks again only at the keys of the rows
// written since, which the context finds by key; it counts everything anew
// when the history cannot tell, the owner is another, or changes were not
// saved. The rescheduled keys are then made from the few events and stored
// rows they can concern instead of from the whole batch and store.
class RescheduledKeyBook {
public:
    using KeySet = std::unordered_set<std::string>;
    struct Stored {
        // Every stored shadow and every stored mirror of the owner, as the context holds them now.
        const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows;
        const std::vector<std::shared_ptr<const EventMirror>>& ownMirrors;
        const std::string& ownerMemberID;
        // Whether the context held shadow or mirror changes not saved when the lists were read.
        bool unsaved = false;
    };

    // EventMirrorKeyPolicy::keysForRescheduledEvents of the events, of the
    // step, and the stored lists less the rows of the set-aside keys; absent
    // when it is to be made from the whole lists.
    std::optional<OccurrenceKeyMap> rescheduledKeys(const CalendarSourceEvents& events,
                                                    const EventBatchChanges::Step& step, const Stored& stored,
                                                    const KeySet& setAside,
                                                    platform::persistence::ModelContext& context);

private:
    using WriteMark = platform::persistence::ModelContext::WriteMark;
    using Events = std::vector<CalendarSourceEvents::Shared>;
    struct StoredRows {
        std::vector<std::shared_ptr<const LocalEventShadow>> shadows;
        std::vector<std::shared_ptr<const EventMirror>> mirrors;
    };

    // Whether the sets could be brought up to date rather than made whole.
    bool update(const CalendarSourceEvents& events, const EventBatchChanges::Step& step, const Stored& stored,
                platform::persistence::ModelContext& context);
    void rebuild(const CalendarSourceEvents& events, const Stored& stored);
    void countEvent(const CalendarSourceEvents::Shared& event, bool in);
    // The shadows and own mirrors holding the keys, as the context has them now.
    static StoredRows rowsOf(const KeySet& keys, const std::string& ownerMemberID,
                             platform::persistence::ModelContext& context);
    void restore(const KeySet& keys, const std::string& ownerMemberID,
                 platform::persistence::ModelContext& context);
    void classify(const std::string& key);
    std::optional<OccurrenceKeyMap> fromPart(const KeySet& vanished, const KeySet& setAside,
                                             const std::string& ownerMemberID,
                                             platform::persistence::ModelContext& context) const;

    std::uint64_t batch_ = 0;
    std::unordered_map<std::string, Events> eventsByKey_;
    std::unordered_map<EventMirrorKeyPolicy::SeriesID, Events> eventsBySeries_;
    KeySet storedKeys_;
    // Of storedKeys_ those no event carries, and the keys events carry that are not among them.
    KeySet vanished_, unstored_;
    std::optional<WriteMark> shadowMark_, mirrorMark_;
    std::string ownerMemberID_;
};

} // namespace tandri
