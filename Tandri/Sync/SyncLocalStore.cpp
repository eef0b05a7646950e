#include "Tandri/Sync/SyncLocalStore.h"

#include "Tandri/Calendar/MirrorUploadPlanning.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tandri::SyncLocalStore {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;

Mirrors fetchMirrorsOfOwner(const std::string& memberID, ModelContext& context) {
    return context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::ownerMemberID, memberID));
}

namespace {

// Up to this many mirrors, each is found by its key: fetching every stored
// mirror of an owner hands them all out, and the save then compares them all.
constexpr std::size_t mirrorsFoundByKey = 64;

std::shared_ptr<EventMirror> firstStored(const EventMirror& mirror, ModelContext& context) {
    auto stored = context.fetch(FetchDescriptor<EventMirror>()
                                    .whereEqual(&EventMirror::mirrorKey, mirror.mirrorKey)
                                    .whereEqual(&EventMirror::ownerMemberID, mirror.ownerMemberID));
    return stored.empty() ? nullptr : std::move(stored.front());
}

void upsertMirrorsByKey(const Mirrors& mirrors, ModelContext& context) {
    for (const auto& mirror : mirrors) {
        if (const auto stored = firstStored(*mirror, context))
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

void upsertMirrors(const Mirrors& mirrors, ModelContext& context) {
    // Either way, what the save compares is let go before it, so it compares
    // them once and forgets them rather than at every later save.
    if (mirrors.size() <= mirrorsFoundByKey)
        upsertMirrorsByKey(mirrors, context);
    else
        upsertMirrorsOfOwners(mirrors, context);
    context.save();
}

Mirrors mirrorsChangingStore(const Mirrors& mirrors, const Mirrors& storedOfOwner) {
    StoredMirrorsByKey storedByKey;
    storedByKey.reserve(storedOfOwner.size());
    for (const auto& stored : storedOfOwner)
        storedByKey.emplace(stored->mirrorKey, stored.get());
    // A key kept once stays kept: a later mirror of it writes over the earlier one.
    std::unordered_set<std::string_view> keptKeys;
    Mirrors changing;
    for (const auto& mirror : mirrors) {
        const auto stored = storedByKey.find(mirror->mirrorKey);
        if (stored != storedByKey.end() && !keptKeys.contains(mirror->mirrorKey) &&
            mirrorMatchesStoredMirror(*mirror, *stored->second))
            continue;
        keptKeys.insert(mirror->mirrorKey);
        changing.push_back(mirror);
    }
    return changing;
}

void upsertShadows(const Shadows& shadows, ModelContext& context, UploadedShadows uploaded) {
    Shadows stored = context.fetch(FetchDescriptor<LocalEventShadow>());
    // Views into the ids of the shadows the map holds.
    std::unordered_map<std::string_view, std::shared_ptr<LocalEventShadow>> storedByID;
    storedByID.reserve(stored.size() + shadows.size());
    for (auto& one : stored)
        storedByID.emplace(one->id, std::move(one));
    for (const auto& shadow : shadows) {
        const auto [found, absent] = storedByID.emplace(shadow->id, shadow);
        if (absent) {
            context.insert(shadow);
            continue;
        }
        LocalEventShadow& target = *found->second;
        const bool keepUploadState =
            uploaded == UploadedShadows::keepUntilUploaded && target.lastUploadedAt.has_value();
        target.localEventIdentifier = shadow->localEventIdentifier;
        target.calendarIdentifier = shadow->calendarIdentifier;
        target.occurrenceStartDate = shadow->occurrenceStartDate;
        if (!keepUploadState) {
            target.fingerprint = shadow->fingerprint;
            target.cloudKitRecordName = shadow->cloudKitRecordName;
        }
        if (shadow->lastUploadedAt)
            target.lastUploadedAt = shadow->lastUploadedAt;
        if (!keepUploadState)
            target.isTombstone = shadow->isTombstone;
    }
    storedByID.clear(); // as for the mirrors
    context.save();
}

void deleteMirrorsByKey(const Mirrors& mirrors, ModelContext& context) {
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

void removeHardDeletes(const Mirrors& mirrors, ModelContext& context) {
    deleteMirrorsByKey(mirrors, context);
    std::unordered_set<std::string> keys;
    for (const auto& mirror : mirrors)
        keys.insert(mirror->mirrorKey);
    deleteShadowsByID(keys, context);
}

} // namespace tandri::SyncLocalStore
