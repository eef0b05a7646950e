#include "Tandri/Sync/SyncLocalStore.h"

#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Sync/UpsertByID.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tandri::SyncLocalStore {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;

namespace {

FetchDescriptor<EventMirror> ofOwner(const std::string& memberID) {
    return FetchDescriptor<EventMirror>().whereEqual(&EventMirror::ownerMemberID, memberID);
}

// Up to this many objects, each is found by its key: fetching every stored
// one hands them all out, and the save then compares them all.
constexpr std::size_t foundByKey = 32;

template <class T> std::shared_ptr<T> frontOrNone(std::vector<std::shared_ptr<T>> found) {
    return found.empty() ? nullptr : std::move(found.front());
}

// The first stored object of each key, through a map made at the first look-up.
template <class T, class KeyOf> class StoredByKey {
public:
    StoredByKey(const std::vector<std::shared_ptr<const T>>& stored, KeyOf keyOf)
        : stored_(stored), keyOf_(keyOf) {}

    const T* operator()(std::string_view key) {
        if (!made_) {
            byKey_.reserve(stored_.size());
            for (const auto& one : stored_)
                byKey_.emplace(keyOf_(*one), one.get());
            made_ = true;
        }
        const auto found = byKey_.find(key);
        return found == byKey_.end() ? nullptr : found->second;
    }

private:
    const std::vector<std::shared_ptr<const T>>& stored_;
    KeyOf keyOf_;
    std::unordered_map<std::string_view, const T*> byKey_;
    bool made_ = false;
};

// The objects whose upsert would change the store, in order: the others
// meet, as the first stored object of their key (storedOf), one the write
// leaves as it is. A key kept once stays kept: a later object of it writes
// over the earlier one. keptChange answers first, where it can, for an
// object whose key no other object has.
template <class T, class KeyOf, class StoredOf, class WritesNothing, class KeptChange>
std::vector<std::shared_ptr<T>> changingStore(const std::vector<std::shared_ptr<T>>& objects, KeyOf keyOf,
                                              StoredOf storedOf, WritesNothing writesNothing,
                                              KeptChange keptChange) {
    std::unordered_set<std::string_view> keptKeys;
    std::vector<std::shared_ptr<T>> changing;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const T& object = *objects[i];
        if (const std::optional<bool> changes = keptChange(i, object)) {
            if (*changes)
                changing.push_back(objects[i]);
            continue;
        }
        const std::string_view key = keyOf(object);
        const T* stored = storedOf(object);
        if (stored && !keptKeys.contains(key) && writesNothing(*stored, object))
            continue;
        keptKeys.insert(key);
        changing.push_back(objects[i]);
    }
    return changing;
}

// What a kept place holds of one type: its planned object and the decision
// whether that changes the store, and its match's stored object.
template <class T> struct KeptOf;
template <> struct KeptOf<EventMirror> {
    static constexpr auto stored = &KeptUploadMatches::Match::storedMirror;
    static constexpr auto planned = &KeptUploadMatches::Place::mirror;
    static constexpr auto changes = &KeptUploadMatches::Place::mirrorChangesStore;
};
template <> struct KeptOf<LocalEventShadow> {
    static constexpr auto stored = &KeptUploadMatches::Match::storedShadow;
    static constexpr auto planned = &KeptUploadMatches::Place::shadow;
    static constexpr auto changes = &KeptUploadMatches::Place::shadowChangesStore;
};

// changingStore against the stored list, or after a paired upload selection
// through its kept places: placeAt(i, found) names the place the i-th
// object may have; an object that has none meets the stored object kept
// for its key, else the stored list's.
template <class T, class KeyOf, class WritesNothing, class PlaceAt>
std::vector<std::shared_ptr<T>> changingStoreOf(const std::vector<std::shared_ptr<T>>& objects,
                                                const std::vector<std::shared_ptr<const T>>& stored,
                                                KeyOf keyOf, WritesNothing writesNothing,
                                                KeptUploadMatches* kept, PlaceAt placeAt) {
    StoredByKey storedByKey(stored, keyOf);
    const KeptUploadMatches::Found* found = kept ? kept->found() : nullptr;
    if (!found || !found->paired)
        kept = nullptr;
    return changingStore(
        objects, keyOf,
        [&](const T& object) {
            const KeptUploadMatches::Match* match = kept ? kept->find(keyOf(object)) : nullptr;
            return match ? match->*KeptOf<T>::stored : storedByKey(keyOf(object));
        },
        writesNothing,
        [&](std::size_t i, const T& object) -> std::optional<bool> {
            KeptUploadMatches::Place* place = kept ? placeAt(i, *kept, *found) : nullptr;
            // Held by the place, the address tells the object.
            if (!place || place->*KeptOf<T>::planned != &object)
                return std::nullopt;
            std::optional<bool>& changes = place->*KeptOf<T>::changes;
            if (!changes) {
                const T* storedOne = place->match->*KeptOf<T>::stored;
                changes = !storedOne || !writesNothing(*storedOne, object);
            }
            return changes;
        });
}

// How an upsert writes shadows: the upload state, and the upload time that
// stands in for each shadow's own when given; or, to tell what else it
// writes, without the upload time.
struct ShadowWrite {
    UploadedShadows uploaded;
    const std::optional<platform::Date>& uploadedAt;
    bool writesUploadTime = true;

    const std::optional<platform::Date>& uploadTimeOf(const LocalEventShadow& shadow) const {
        return uploadedAt ? uploadedAt : shadow.lastUploadedAt;
    }
    // The shadow as it is inserted.
    std::shared_ptr<LocalEventShadow> inserted(const std::shared_ptr<LocalEventShadow>& shadow) const {
        if (uploadTimeOf(*shadow) == shadow->lastUploadedAt)
            return shadow;
        auto copy = std::make_shared<LocalEventShadow>(*shadow);
        copy->lastUploadedAt = uploadedAt;
        return copy;
    }
};

// Hands each field an upsert of the shadow writes to visit, as the stored
// shadow's field and the shadow's.
template <class Target, class Visit>
void forWrittenFields(Target& target, const LocalEventShadow& shadow, const ShadowWrite& how, Visit visit) {
    const bool keepUploadState =
        how.uploaded == UploadedShadows::keepUntilUploaded && target.lastUploadedAt.has_value();
    visit(target.localEventIdentifier, shadow.localEventIdentifier);
    visit(target.calendarIdentifier, shadow.calendarIdentifier);
    visit(target.occurrenceStartDate, shadow.occurrenceStartDate);
    if (!keepUploadState) {
        visit(target.fingerprint, shadow.fingerprint);
        visit(target.cloudKitRecordName, shadow.cloudKitRecordName);
    }
    if (const auto& uploadedAt = how.uploadTimeOf(shadow); uploadedAt && how.writesUploadTime)
        visit(target.lastUploadedAt, uploadedAt);
    if (!keepUploadState)
        visit(target.isTombstone, shadow.isTombstone);
}

void writeShadow(LocalEventShadow& target, const LocalEventShadow& shadow, const ShadowWrite& how) {
    forWrittenFields(target, shadow, how, [](auto& field, const auto& value) { field = value; });
}

bool shadowWritesNothing(const LocalEventShadow& target, const LocalEventShadow& shadow,
                         const ShadowWrite& how) {
    bool same = true;
    forWrittenFields(target, shadow, how,
                     [&](const auto& field, const auto& value) { same = same && field == value; });
    return same;
}

void upsertShadowsByID(const Shadows& shadows, ModelContext& context, const ShadowWrite& how) {
    for (const auto& shadow : shadows) {
        if (const auto stored = frontOrNone(context.fetch(
                FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, shadow->id))))
            writeShadow(*stored, *shadow, how);
        else
            context.insert(how.inserted(shadow));
    }
}

// Through one fetch of every stored shadow, or of those of the shadows' ids alone.
void upsertShadowsThroughFetch(bool ofEveryShadow, const Shadows& shadows, ModelContext& context,
                               const ShadowWrite& how) {
    const auto write = [&how](LocalEventShadow& stored, const LocalEventShadow& shadow) {
        writeShadow(stored, shadow, how);
    };
    const auto inserted = [&how](const std::shared_ptr<LocalEventShadow>& shadow) {
        return how.inserted(shadow);
    };
    if (ofEveryShadow)
        upsertByID(shadows, context, write, inserted);
    else
        upsertEachByID(shadows, context, write, inserted);
}

// After an upload nearly every shadow differs from its stored one in the
// upload time alone: those get it through one setting of the field for all,
// with no comparison or whole row written for each. The others, and with
// them every shadow of their id, are written one by one first, in order, in
// the same save; only their stored shadows are handed out, for the save
// compares what was. Given what the last stamp met, only the shadows it did
// not meet as they are now are looked up.
void upsertShadowsGivingUploadTime(const Shadows& shadows, ModelContext& context, const ShadowWrite& how,
                                   KeptShadowStamps* kept) {
    const ShadowWrite apartFromTime{how.uploaded, how.uploadedAt, false};
    std::vector<KeptShadowStamps::Met> met =
        kept ? kept->begin(shadows, context) : std::vector<KeptShadowStamps::Met>(shadows.size());
    Shadows unmet;
    std::vector<std::size_t> placeOfUnmet;
    for (std::size_t i = 0; i < shadows.size(); ++i)
        if (!met[i].stored) {
            unmet.push_back(shadows[i]);
            placeOfUnmet.push_back(i);
        }
    // Of a shadow written whole, the stored shadow of its id, which every
    // other shadow of the id meets. They are few, sorted, and each met shadow
    // is sought among them: a search of a short sorted list costs no hashing.
    std::vector<const LocalEventShadow*> writtenWhole;
    if (!unmet.empty())
        context.readEach(&LocalEventShadow::id, unmet,
                         [&](std::size_t j, const std::shared_ptr<const LocalEventShadow>& stored) {
                             const std::size_t i = placeOfUnmet[j];
                             if (stored && shadowWritesNothing(*stored, *shadows[i], apartFromTime))
                                 met[i].meet(stored);
                             else if (stored)
                                 writtenWhole.push_back(stored.get());
                         });
    std::sort(writtenWhole.begin(), writtenWhole.end(), std::less<>());
    Shadows whole;
    std::vector<const LocalEventShadow*> stamped;
    stamped.reserve(shadows.size());
    for (std::size_t i = 0; i < shadows.size(); ++i) {
        if (met[i].stored &&
            (writtenWhole.empty() ||
             !std::binary_search(writtenWhole.begin(), writtenWhole.end(), met[i].stored, std::less<>()))) {
            stamped.push_back(met[i].stored);
        } else {
            met[i] = {};
            whole.push_back(shadows[i]);
        }
    }
    upsertShadowsThroughFetch(false, whole, context, how);
    context.saveSetting(&LocalEventShadow::lastUploadedAt, how.uploadedAt, stamped);
    if (kept)
        kept->keep(shadows, std::move(met), context);
}

void upsertMirrorsByKey(const Mirrors& mirrors, ModelContext& context) {
    for (const auto& mirror : mirrors) {
        if (const auto stored = frontOrNone(
                context.fetch(FetchDescriptor<EventMirror>()
                                  .whereEqual(&EventMirror::mirrorKey, mirror->mirrorKey)
                                  .whereEqual(&EventMirror::ownerMemberID, mirror->ownerMemberID))))
            stored->assignFieldsExceptKeys(*mirror);
        else
            context.insert(mirror);
    }
}

void upsertMirrorsOfOwners(const Mirrors& mirrors, ModelContext& context) {
    // One fetch per owner into a map by key rather than one per mirror: every
    // equality fetch refiles all the mirrors the run still holds. Keys are
    // views into the mirrors the maps hold, which no write here rekeys.
    std::map<std::string, std::unordered_map<std::string_view, std::shared_ptr<EventMirror>>> storedByOwner;
    for (const auto& mirror : mirrors) {
        auto [owner, isNew] = storedByOwner.try_emplace(mirror->ownerMemberID);
        if (isNew) {
            Mirrors stored = fetchMirrorsOfOwner(mirror->ownerMemberID, context);
            owner->second.reserve(stored.size() + mirrors.size());
            for (auto& one : stored)
                owner->second.emplace(one->mirrorKey, std::move(one));
        }
        const auto [stored, absent] = owner->second.emplace(mirror->mirrorKey, mirror);
        if (absent)
            context.insert(mirror);
        else
            stored->second->assignFieldsExceptKeys(*mirror);
    }
}

} // namespace

Mirrors fetchMirrorsOfOwner(const std::string& memberID, ModelContext& context) {
    return context.fetch(ofOwner(memberID));
}

ModelContext::ReadList<EventMirror> readMirrorsOfOwner(const std::string& memberID, ModelContext& context) {
    return context.borrowToRead(ofOwner(memberID));
}

void upsertMirrors(const Mirrors& mirrors, ModelContext& context) {
    // Either way, what the save compares is let go before it, so it compares
    // them once and forgets them rather than at every later save.
    if (mirrors.size() <= foundByKey)
        upsertMirrorsByKey(mirrors, context);
    else
        upsertMirrorsOfOwners(mirrors, context);
    context.save();
}

namespace {

const std::string& mirrorKeyOf(const EventMirror& mirror) {
    return mirror.mirrorKey;
}

const std::string& shadowIDOf(const LocalEventShadow& shadow) {
    return shadow.id;
}

bool mirrorWritesNothing(const EventMirror& stored, const EventMirror& mirror) {
    return mirrorMatchesStoredMirror(mirror, stored);
}

Mirrors mirrorsChangingStoreOf(const Mirrors& mirrors, const StoredMirrors& storedOfOwner,
                               KeptUploadMatches* kept) {
    // The selection placed the live candidates in order, the deleted ones at none.
    std::size_t live = 0, deleted = 0;
    return changingStoreOf(mirrors, storedOfOwner, mirrorKeyOf, mirrorWritesNothing, kept,
                           [&](std::size_t i, KeptUploadMatches& matches,
                               const KeptUploadMatches::Found& found) -> KeptUploadMatches::Place* {
                               if (deleted < found.deleted.size() && found.deleted[deleted] == i) {
                                   ++deleted;
                                   return nullptr;
                               }
                               return live < matches.places().size() ? &matches.place(live++) : nullptr;
                           });
}

Shadows shadowsChangingStoreOf(const Shadows& shadows, const StoredShadows& stored, UploadedShadows uploaded,
                               KeptUploadMatches* kept) {
    const std::optional<platform::Date> ownUploadTimes;
    const ShadowWrite how{uploaded, ownUploadTimes};
    // Paired, the planned shadows come first, one for each place in order.
    return changingStoreOf(
        shadows, stored, shadowIDOf,
        [&](const LocalEventShadow& target, const LocalEventShadow& shadow) {
            return shadowWritesNothing(target, shadow, how);
        },
        kept,
        [](std::size_t i, KeptUploadMatches& matches,
           const KeptUploadMatches::Found&) -> KeptUploadMatches::Place* {
            return i < matches.places().size() ? &matches.place(i) : nullptr;
        });
}

} // namespace

Mirrors mirrorsChangingStore(const Mirrors& mirrors, const StoredMirrors& storedOfOwner) {
    return mirrorsChangingStoreOf(mirrors, storedOfOwner, nullptr);
}

Mirrors mirrorsChangingStore(const Mirrors& mirrors, const StoredMirrors& storedOfOwner,
                             KeptUploadMatches& kept) {
    return mirrorsChangingStoreOf(mirrors, storedOfOwner, &kept);
}

void upsertShadows(const Shadows& shadows, ModelContext& context, UploadedShadows uploaded,
                   const std::optional<platform::Date>& uploadedAt, KeptShadowStamps* kept) {
    const ShadowWrite how{uploaded, uploadedAt};
    // As for the mirrors, what the save compares is let go before it.
    if (uploadedAt) {
        upsertShadowsGivingUploadTime(shadows, context, how,
                                      uploaded == UploadedShadows::overwrite ? kept : nullptr);
        return;
    }
    if (shadows.size() <= foundByKey)
        upsertShadowsByID(shadows, context, how);
    else
        upsertShadowsThroughFetch(true, shadows, context, how);
    context.save();
}

Shadows shadowsChangingStore(const Shadows& shadows, const StoredShadows& stored, UploadedShadows uploaded) {
    return shadowsChangingStoreOf(shadows, stored, uploaded, nullptr);
}

Shadows shadowsChangingStore(const Shadows& shadows, const StoredShadows& stored, KeptUploadMatches& kept) {
    return shadowsChangingStoreOf(shadows, stored, UploadedShadows::keepUntilUploaded, &kept);
}

void deleteMirrorsByKey(const StoredMirrors& mirrors, ModelContext& context) {
    if (mirrors.empty())
        return;
    std::set<std::pair<std::string, std::string>> ownedKeys;
    for (const auto& mirror : mirrors)
        ownedKeys.emplace(mirror->ownerMemberID, mirror->mirrorKey);
    for (const auto& stored : context.fetch(FetchDescriptor<EventMirror>()))
        if (ownedKeys.contains({stored->ownerMemberID, stored->mirrorKey}))
            context.remove(stored);
    context.save();
}

void deleteShadowsByID(const std::unordered_set<std::string>& ids, ModelContext& context) {
    if (ids.empty())
        return;
    for (const auto& stored : context.fetch(FetchDescriptor<LocalEventShadow>()))
        if (ids.contains(stored->id))
            context.remove(stored);
    context.save();
}

void removeHardDeletes(const StoredMirrors& mirrors, ModelContext& context) {
    deleteMirrorsByKey(mirrors, context);
    std::unordered_set<std::string> keys;
    for (const auto& mirror : mirrors)
        keys.insert(mirror->mirrorKey);
    deleteShadowsByID(keys, context);
}

} // namespace tandri::SyncLocalStore
