#include "Tandri/Calendar/KeptShadowStamps.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tandri {

using platform::persistence::ModelContext;

namespace {

// How many planned shadows still held past the place after the last one
// found are sought: the planning keeps its order, a new occurrence is found
// nowhere, and one gone since shifts the rest. Once as many in a row are not
// found there, the order no longer lines up and the rest are found by address.
constexpr std::size_t lookAhead = 16;

// The live objects of the rows written since, each the first of its id, and
// the objects untracked since, by address, sorted: a row deleted since leaves
// its object untracked or deleted. They are few, and each kept shadow is
// sought among them: a search of a short sorted list costs no hashing.
std::vector<const void*> objectsPassedOver(std::vector<LocalEventShadow> rows,
                                           std::vector<const void*> untracked, ModelContext& context) {
    std::vector<const void*> objects = std::move(untracked);
    if (!rows.empty()) {
        KeptShadowStamps::Shadows keys;
        keys.reserve(rows.size());
        for (auto& row : rows)
            keys.push_back(std::make_shared<LocalEventShadow>(std::move(row)));
        context.readEach(&LocalEventShadow::id, keys, [&](std::size_t, const LocalEventShadow* stored) {
            if (stored)
                objects.push_back(stored);
        });
    }
    std::sort(objects.begin(), objects.end(), std::less<>());
    return objects;
}

// Owners, not addresses, tell the planned object: while the weak pointer
// lives, no other object takes its owner's place, and comparing the two
// reaches neither the object nor its count.
bool isOwnerOf(const std::weak_ptr<const LocalEventShadow>& owner,
               const std::shared_ptr<LocalEventShadow>& object) {
    return !owner.owner_before(object) && !object.owner_before(owner);
}

// Where the context tells every object it stopped tracking since the stored
// one was last seen tracked, one not among them is still tracked, alive at
// its address and not deleted (the stamp begins with no delete pending);
// otherwise the stored one itself tells.
bool stillStands(const KeptShadowStamps::Met& met, const std::shared_ptr<LocalEventShadow>& planned,
                 bool untrackedTold, const std::vector<const void*>& passedOver) {
    return met.stored && isOwnerOf(met.plannedAlive, planned) &&
           (untrackedTold || (!met.storedAlive.expired() && met.stored->modelState.hasContext() &&
                              !met.stored->modelState.isDeleted())) &&
           (passedOver.empty() || !std::binary_search(passedOver.begin(), passedOver.end(),
                                                      static_cast<const void*>(met.stored), std::less<>()));
}

} // namespace

std::vector<KeptShadowStamps::Met> KeptShadowStamps::begin(const Shadows& planned, ModelContext& context) {
    std::vector<Met> met = std::exchange(spare_, {});
    met.clear(); // none of what it held stands unchecked
    met.resize(planned.size());
    const auto mark = std::exchange(mark_, std::nullopt);
    const auto seenTracked = std::exchange(seenTracked_, context.writeMark<LocalEventShadow>());
    byPlanned_.clear();
    byAddress_ = false;
    missedInARow_ = 0;
    if (kept_.empty() || !mark || context.hasChanges<LocalEventShadow>()) {
        kept_.clear();
        return met;
    }
    auto rows = context.rowsWrittenSince<LocalEventShadow>(*mark, &LocalEventShadow::lastUploadedAt);
    if (!rows) {
        kept_.clear();
        return met;
    }
    auto untracked = context.objectsUntrackedSince<LocalEventShadow>(seenTracked);
    const bool untrackedTold = untracked.has_value();
    const auto passedOver = objectsPassedOver(
        std::move(*rows), untracked ? std::move(*untracked) : std::vector<const void*>(), context);
    std::size_t next = 0;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const auto at = placeOf(planned[i].get(), next);
        if (!at)
            continue;
        next = *at + 1;
        Met& one = kept_[*at];
        if (stillStands(one, planned[i], untrackedTold, passedOver))
            met[i] = std::move(one);
        one = {}; // found once
    }
    kept_.clear();
    return met;
}

void KeptShadowStamps::keep(const Shadows& planned, std::vector<Met> met, ModelContext& context) {
    // Those to look up keep their place, so that the next run's order lines up.
    for (std::size_t i = 0; i < planned.size(); ++i)
        if (met[i].planned != planned[i].get()) {
            met[i].planned = planned[i].get();
            met[i].plannedAlive = planned[i];
        }
    spare_ = std::exchange(kept_, std::move(met));
    mark_ = context.writeMark<LocalEventShadow>();
}

std::optional<std::size_t> KeptShadowStamps::placeOf(const LocalEventShadow* planned, std::size_t from) {
    if (!byAddress_) {
        // A planned shadow no one holds any more stands for an occurrence gone since.
        std::size_t sought = 0;
        for (std::size_t at = from; at < kept_.size() && sought < lookAhead; ++at) {
            if (kept_[at].planned == planned) {
                missedInARow_ = 0;
                return at;
            }
            if (kept_[at].planned && !kept_[at].plannedAlive.expired())
                ++sought;
        }
        if (++missedInARow_ < lookAhead)
            return std::nullopt;
        byAddress_ = true;
        byPlanned_.reserve(kept_.size());
        for (std::size_t at = 0; at < kept_.size(); ++at)
            if (kept_[at].planned)
                byPlanned_.emplace(kept_[at].planned, at);
    }
    const auto found = byPlanned_.find(planned);
    if (found == byPlanned_.end() || kept_[found->second].planned != planned)
        return std::nullopt;
    return found->second;
}

} // namespace tandri
