#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tandri {

// The stored shadow each planned shadow met at the last stamp of an upload
// time, kept between runs, so that a stamp looks up only the planned shadows
// that are new since, or whose stored rows were written since: the planning
// hands an unchanged occurrence the same shadow as last run, and a planned
// shadow is never edited once planned. A move of the upload time alone,
// from one time to another, leaves a stored shadow met.
class KeptShadowStamps {
public:
    // One planned shadow and the stored one it met, which differs from it in
    // the upload time alone; none when it is to be looked up.
    struct Met {
        const LocalEventShadow* planned = nullptr;
        std::weak_ptr<const LocalEventShadow> plannedAlive;
        const LocalEventShadow* stored = nullptr;
        std::weak_ptr<const LocalEventShadow> storedAlive;

        void meet(const std::shared_ptr<const LocalEventShadow>& object) {
            stored = object.get();
            storedAlive = object;
        }
    };
    using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;

    // A stamp begins: one Met for each planned shadow, in order, what the
    // last stamp met for the same object while it stands. Nothing stands
    // when the context holds unsaved shadows or cannot tell what its saves
    // wrote since. Forgets what the last stamp met.
    std::vector<Met> begin(const Shadows& planned, platform::persistence::ModelContext& context);
    // After the stamp's save, what it met: each Met that names a stored shadow.
    void keep(const Shadows& planned, std::vector<Met> met, platform::persistence::ModelContext& context);

    std::size_t size() const { return kept_.size(); }

private:
    std::optional<std::size_t> placeOf(const LocalEventShadow* planned, std::size_t from);

    std::vector<Met> kept_;
    // The room of a list kept before, so that the next begin() fills it
    // rather than a fresh block as long as the planned shadows.
    std::vector<Met> spare_;
    // By planned address, made only once the kept order no longer lines up.
    std::unordered_map<const LocalEventShadow*, std::size_t> byPlanned_;
    bool byAddress_ = false;
    std::size_t missedInARow_ = 0;
    std::optional<platform::persistence::ModelContext::WriteMark> mark_;
    // Taken as the last stamp began: every stored shadow it met was tracked then or later.
    platform::persistence::ModelContext::WriteMark seenTracked_;
};

} // namespace tandri
