#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/KeptShadowStamps.h"
#include "Tandri/Calendar/KeptUploadMatches.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// The run's writes of its own mirrors and shadows to the local store. Each
// throws the store's error unchanged; a failure before the save leaves the
// changes made so far unsaved. Mirrors meet only stored mirrors of their own
// owner: the partner's copies may share a key, and an own write must not land
// on them.
namespace tandri::SyncLocalStore {

using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;
// The store's objects, handed out to read.
using StoredMirrors = std::vector<std::shared_ptr<const EventMirror>>;
using StoredShadows = std::vector<std::shared_ptr<const LocalEventShadow>>;

// In store order.
Mirrors fetchMirrorsOfOwner(const std::string& memberID, platform::persistence::ModelContext& context);
// Borrowed from the context, which keeps the list while nothing changed it.
platform::persistence::ModelContext::ReadList<EventMirror>
readMirrorsOfOwner(const std::string& memberID, platform::persistence::ModelContext& context);
// Each mirror onto the first stored mirror of its owner and key, else inserted; then saves.
void upsertMirrors(const Mirrors& mirrors, platform::persistence::ModelContext& context);
// The mirrors whose upsert would change the store, in order: the others meet,
// as the first stored mirror of their key, one that holds all they write.
// Given the stored mirrors of the mirrors' owner, in store order.
Mirrors mirrorsChangingStore(const Mirrors& mirrors, const StoredMirrors& storedOfOwner);
// The same, after this run's upload selection through the kept matches: a
// mirror the selection gave a place takes the decision kept there, the
// others the stored mirror kept for their key, if any.
Mirrors mirrorsChangingStore(const Mirrors& mirrors, const StoredMirrors& storedOfOwner,
                             KeptUploadMatches& kept);

enum class UploadedShadows {
    // The shadow's upload state is written as given: the writes after an upload.
    overwrite,
    // A stored shadow that was uploaded keeps the fingerprint, record name and
    // tombstone flag of its upload, so a change that has not reached the cloud
    // yet still reads as one: the writes before any upload.
    keepUntilUploaded,
};
// Each shadow onto the stored one of its id, else inserted; a shadow without
// an upload time keeps the stored one. Then saves. Given an upload time, each
// is written with it instead of its own, the shadows themselves left as they
// are (a shadow inserted then is a copy); and overwriting, given what the
// last such upsert met, it looks up only the shadows that did not meet their
// stored ones then or whose rows were written since, and keeps what it met
// for the next.
void upsertShadows(const Shadows& shadows, platform::persistence::ModelContext& context,
                   UploadedShadows uploaded, const std::optional<platform::Date>& uploadedAt = std::nullopt,
                   KeptShadowStamps* kept = nullptr);
// The shadows whose upsert would change the store, in order, as for the mirrors; given all stored shadows.
Shadows shadowsChangingStore(const Shadows& shadows, const StoredShadows& stored, UploadedShadows uploaded);
// The same for keepUntilUploaded, through the kept matches as for the mirrors.
Shadows shadowsChangingStore(const Shadows& shadows, const StoredShadows& stored, KeptUploadMatches& kept);

// Deletes the stored mirrors of each given mirror's owner and key, then
// saves; an empty list touches nothing.
void deleteMirrorsByKey(const StoredMirrors& mirrors, platform::persistence::ModelContext& context);
// Deletes the stored shadows of the ids, then saves; an empty set touches nothing.
void deleteShadowsByID(const std::unordered_set<std::string>& ids,
                       platform::persistence::ModelContext& context);

// The removal of hard deletes: the mirrors, then the shadows of their keys.
void removeHardDeletes(const StoredMirrors& mirrors, platform::persistence::ModelContext& context);

} // namespace tandri::SyncLocalStore
