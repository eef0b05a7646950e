/*
 * Reads a zone's records by asking the cloud for what changed since a stored token and applying it
 * to the cached zone, or by downloading the zone whole when there is no usable cache. A read first
 * joins a download already running for its key; otherwise it loads the zone from memory or file,
 * fetches, edits the records, publishes a list and stores the zone with its new token. The token
 * moves on only together with the records it stands for. One mutex guards the account, the cached
 * zones and the running downloads, and it is released during cloud and file work.
 */
#include "Tandri/Cloud/ZoneChangeFeed.h"

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/RecordArchiving.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unicode/utf8.h>
#include <utility>
#include <variant>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::Record;

namespace {

constexpr const char* environment = "Production";

struct RecordFormat {
    const char* recordType;
    std::vector<std::string> keys;
};

// The keys here end up in the feed's signature, so adding or removing one that no other type names
// makes the stored snapshots unusable and leads to whole downloads.
const std::vector<RecordFormat>& recordFormats() {
    static const std::vector<RecordFormat> formats{
        {"EventMirror",
         {"ownerMemberID", "mirrorKey", "sourceCalendarID", "sourceCalendarTitle", "occurrenceStartDate",
          "startDate", "endDate", "isAllDay", "timeZoneIdentifier", "title", "location", "notes", "urlString",
          "calendarColorHex", "visibilityRawValue", "deletedAt", "stableKey"}},
        {"EventInvitation",
         {"creatorMemberID", "inviteeMemberID", "title", "startDate", "endDate", "isAllDay", "location",
          "notes", "statusRawValue", "createdAt", "updatedAt", "createdLocalEventID"}},
        {"EventComment",
         {"eventMirrorID", "authorMemberID", "body", "createdAt", "editedAt", "deletedAt", "isRead"}},
        {"MemberProfile",
         {"ownerMemberID", "displayName", "updatedAt", "avatarImage", "avatarText", "avatarBackground"}},
    };
    return formats;
}

std::string recordNameOf(const cloudkit::ItemID& item) {
    if (const auto* recordID = std::get_if<cloudkit::RecordID>(&item))
        return recordID->recordName;
    return cloudkit::description(item);
}

// One change download, on no caller's token: the cloud lists each changed
// record once, in its latest state, and the deletions apart.
cloudkit::ZoneChanges fetchChanges(const cloudkit::ZoneID& zoneID, cloudkit::Database& database,
                                   const std::optional<cloudkit::ServerChangeToken>& since,
                                   const std::vector<std::string>& desiredKeys) {
    auto changes = database.fetchZoneChanges(zoneID, since, desiredKeys);
    // A failed record does not fail the download. It is logged here and stays in the result, where
    // the caller counts it to decide whether the token may move on.
    for (const auto& failed : changes.failedRecords)
        logCloudKitSharingError("fetchZoneChanges record failed record=" + recordNameOf(failed.item) +
                                " error=" + diagnosticTextForCloudKitError(failed.error));
    return changes;
}

// A token from before the zone was deleted, or one the cloud does not take
// at all (damaged, another zone's): either way only a whole download helps.
bool isUnusableToken(const CloudError& error) {
    return isChangeTokenExpiredError(error) || error.code() == cloudkit::CloudErrorCode::invalidArguments;
}

std::string zoneText(const cloudkit::ZoneID& zoneID) {
    return "zone=" + zoneID.zoneName + " owner=" + zoneID.ownerName;
}

std::string summaryLine(const cloudkit::ZoneID& zoneID, const cloudkit::Database& database, bool full,
                        int changed, int deleted, int failed, std::size_t total, double elapsedSeconds) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f", elapsedSeconds);
    return "fetchZoneChanges zone=" + zoneID.zoneName + " owner=" + zoneID.ownerName +
           " scope=" + std::string(cloudkit::name(database.databaseScope())) +
           " mode=" + (full ? "full" : "delta") + " changed=" + std::to_string(changed) +
           " deleted=" + std::to_string(deleted) + " failed=" + std::to_string(failed) +
           " total=" + std::to_string(total) + " elapsed=" + elapsed + "s";
}

} // namespace

std::optional<std::vector<std::string>> desiredKeysForRecordType(const std::string& recordType) {
    for (const auto& format : recordFormats())
        if (recordType == format.recordType)
            return format.keys;
    return std::nullopt;
}

// One key list serves the whole zone request, whatever the record type. A type without a format
// adds no keys.
std::vector<std::string> allDesiredKeys() {
    std::vector<std::string> keys;
    for (const auto& type : ZoneChangeFeed::recordTypes())
        for (auto& key : desiredKeysForRecordType(type).value_or(std::vector<std::string>{}))
            keys.push_back(std::move(key));
    // Sorting comes first because unique drops only neighbouring repeats, such as the "title" that
    // both EventMirror and EventInvitation name.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// U8_NEXT moves the offset past a whole scalar and gives a negative value for malformed bytes,
// which then also becomes "-". For example "a.é_1" gives "a--_1": the two bytes of "é" make one
// character.
std::string sanitizedFileNameComponent(const std::string& text) {
    std::string sanitized;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        const bool kept = scalar == '_' || (scalar >= 'a' && scalar <= 'z') ||
                          (scalar >= 'A' && scalar <= 'Z') || (scalar >= '0' && scalar <= '9');
        sanitized += kept ? static_cast<char>(scalar) : '-';
    }
    return sanitized;
}

// Members are initialized in the order the class declares them, so desiredKeys_ has to stay
// declared before signature_, which is made from it.
ZoneChangeFeed::ZoneChangeFeed(ZoneChangeSnapshotStore store, std::shared_ptr<platform::Clock> clock)
    : store_(std::move(store)), clock_(std::move(clock)),
      recordTypeSet_(recordTypes().begin(), recordTypes().end()), desiredKeys_(allDesiredKeys()),
      signature_(makeSignature(recordTypes(), desiredKeys_)) {}

const std::vector<std::string>& ZoneChangeFeed::recordTypes() {
    static const std::vector<std::string> types{"EventMirror", "EventInvitation", "EventComment",
                                                "MemberProfile", "PartnerNudge"};
    return types;
}

// Both lists are sorted copies, so their order does not matter: types B, A with keys y, x give
// "types=A,B|keys=x,y". Only a real change of types or keys gives another signature.
std::string ZoneChangeFeed::makeSignature(std::vector<std::string> recordTypes,
                                          std::vector<std::string> desiredKeys) {
    const auto joined = [](std::vector<std::string> parts) {
        std::sort(parts.begin(), parts.end());
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i > 0 ? "," : "") + parts[i];
        return text;
    };
    return "types=" + joined(std::move(recordTypes)) + "|keys=" + joined(std::move(desiredKeys));
}

ZoneChangeFeed::ZoneKey ZoneChangeFeed::snapshotFileName(const cloudkit::ZoneID& zoneID,
                                                         const cloudkit::Database& database) const {
    std::lock_guard lock(mutex_);
    return snapshotFileNameLocked(zoneID, database);
}

// The caller holds mutex_, which guards accountID_. Without an account the key still lets
// concurrent reads share a download, but there is no file name, so nothing is loaded from or
// stored in memory or on disk.
ZoneChangeFeed::ZoneKey ZoneChangeFeed::snapshotFileNameLocked(const cloudkit::ZoneID& zoneID,
                                                               const cloudkit::Database& database) const {
    const std::string scope(cloudkit::name(database.databaseScope()));
    if (!accountID_)
        return {"unremembered." + scope + "." + zoneID.ownerName + "." + zoneID.zoneName, std::nullopt};
    std::string name;
    // Sanitizing turns a "." inside a part into "-", so the dots in the name are only the
    // separators between parts and the one before the extension.
    for (const auto& part : {*accountID_, std::string(environment), scope, zoneID.ownerName, zoneID.zoneName})
        name += (name.empty() ? "" : ".") + sanitizedFileNameComponent(part);
    name += ".plist";
    return {name, name};
}

void ZoneChangeFeed::waitForSharedReaders(const cloudkit::ZoneID& zoneID, const cloudkit::Database& database,
                                          int count) const {
    std::unique_lock lock(mutex_);
    const std::string key = snapshotFileNameLocked(zoneID, database).key;
    // The download is looked up anew at each wake, as it may not have started yet or may have
    // ended while the lock was released.
    readersChanged_.wait(lock, [&] {
        const auto running = inFlight_.find(key);
        return running != inFlight_.end() && running->second.sharedReaders >= count;
    });
}

void ZoneChangeFeed::setAccountID(const std::string& accountID) {
    std::lock_guard lock(mutex_);
    // The same account again keeps the cached zones. A download already running keeps the file
    // name it began with, so its result is stored under the account it was started for.
    if (accountID_ == accountID)
        return;
    accountID_ = accountID;
    zonesByFileName_.clear();
}

void ZoneChangeFeed::forgetZone(const cloudkit::ZoneID& zoneID, const cloudkit::Database& database) {
    const auto fileName = snapshotFileName(zoneID, database).fileName;
    if (fileName)
        dropZone(*fileName);
}

// The memory entry goes under the lock and the file after it is released. Removing only one would
// not be enough: a file left behind would be loaded by the next read, and an entry left behind
// would be used without looking at the file.
void ZoneChangeFeed::dropZone(const std::string& fileName) {
    {
        std::lock_guard lock(mutex_);
        zonesByFileName_.erase(fileName);
    }
    store_.remove(fileName);
}

// Finding no running download and registering one happen under the same lock, so two readers of a
// key cannot both start one. The lock is released before either waiting or downloading.
std::shared_ptr<const PublishedZoneRecords>
ZoneChangeFeed::fetchPublishedZoneRecords(const cloudkit::ZoneID& zoneID, cloudkit::Database& database) {
    std::unique_lock lock(mutex_);
    const ZoneKey zoneKey = snapshotFileNameLocked(zoneID, database);
    if (const auto running = inFlight_.find(zoneKey.key); running != inFlight_.end()) {
        // The future is copied out because the map entry may be erased before this reader gets to
        // wait on it.
        const auto shared = running->second.result;
        ++running->second.sharedReaders;
        readersChanged_.notify_all();
        lock.unlock();
        return shared.get();
    }
    std::promise<std::shared_ptr<const PublishedZoneRecords>> promise;
    inFlight_.emplace(zoneKey.key, Download{promise.get_future().share()});
    lock.unlock();

    // The entry is erased before the promise is fulfilled. A reader woken by the result that asks
    // again at once then starts a new download instead of joining the finished one.
    const auto finish = [&] {
        std::lock_guard finished(mutex_);
        inFlight_.erase(zoneKey.key);
    };
    try {
        auto records = fetchZoneChanges(zoneID, database, zoneKey.fileName);
        finish();
        promise.set_value(records);
        return records;
    } catch (...) {
        // Waiting readers get the same exception as the one that ran the download. Without it,
        // they would see a broken promise instead of the cloud's error.
        finish();
        promise.set_exception(std::current_exception());
        throw;
    }
}

std::shared_ptr<const PublishedZoneRecords>
ZoneChangeFeed::fetchZoneChanges(const cloudkit::ZoneID& zoneID, cloudkit::Database& database,
                                 const std::optional<std::string>& fileName) {
    // This one time judges the snapshot's age, becomes the full fetch time of a whole download and
    // starts the elapsed time in the log.
    const platform::Date start = clock_->now();
    std::shared_ptr<Zone> cached = fileName ? loadZone(*fileName, start) : nullptr;

    cloudkit::ZoneChanges changes;
    try {
        changes = fetchChanges(zoneID, database, cached ? std::optional(cached->token) : std::nullopt,
                               desiredKeys_);
    } catch (const CloudError& error) {
        // Starting over helps only when a token was sent and the cloud refused it. Any other error
        // goes to the caller with the cache kept, except that a missing zone also loses its entry
        // and file.
        if (!cached || !isUnusableToken(error)) {
            if (fileName && isZoneMissingError(error))
                dropZone(*fileName);
            logCloudKitSharingError("fetchZoneChanges failed " + zoneText(zoneID) +
                                    " error=" + diagnosticTextForCloudKitError(error));
            throw;
        }
        logCloudKitSharingInfo("fetchZoneChanges token no longer usable; downloading whole " +
                               zoneText(zoneID));
        if (fileName)
            dropZone(*fileName);
        // Clearing the cached zone makes the rest of the method treat the result as a whole
        // download instead of a delta.
        cached.reset();
        changes = fetchChanges(zoneID, database, std::nullopt, desiredKeys_);
    }

    const bool delta = cached != nullptr;
    const int failed = static_cast<int>(changes.failedRecords.size());
    // With every change in hand the cache moves on, so the delta edits the
    // cached zone itself; after a failed record the cache stays as it was.
    Zone zone = !delta   ? Zone{ZoneChangeSnapshot{1, signature_, std::nullopt, start, {}}, {}, {}, nullptr}
                : failed ? Zone(*cached)
                         : takeZone(*fileName, std::move(cached));
    bool recordsEdited = false;
    // What the delta changed in the snapshot, so the file need not be written whole for it.
    std::vector<ZoneChangeEvent> snapshotEvents;
    int changed = 0, deleted = 0;
    // What the delta changed in the records, for readers that follow the published list.
    PublishedZoneRecords::Changes recordChanges;
    std::map<std::string, PublishedZoneRecords::Changes> changesByType;
    // Records of types outside the feed are passed over before they are counted, archived or
    // listed.
    for (auto& record : changes.changedRecords) {
        if (!recordTypeSet_.contains(record.recordType()))
            continue;
        ++changed;
        const std::string name = record.recordID().recordName;
        // An archive equal to the kept one needs no write.
        auto archive = cloudkit::archiveRecord(record);
        auto& archives = zone.snapshot.recordDataByName;
        // Events are gathered only for a delta, because a whole download writes the complete
        // snapshot anyway. The archive is copied into the event before it is moved into the map.
        if (const auto kept = archives.find(name); kept == archives.end() || kept->second != archive) {
            if (delta)
                snapshotEvents.push_back(ZoneChangeEvent{ZoneChangeEvent::Kind::saved, name, archive});
            archives.insert_or_assign(name, std::move(archive));
        }
        auto shared = std::make_shared<const Record>(std::move(record));
        recordChanges.insert_or_assign(name, shared);
        changesByType[shared->recordType()].insert_or_assign(name, shared);
        if (const auto [kept, added] = zone.recordsByName.try_emplace(name, shared); !added) {
            // A name that comes back with another type has to leave its old type's list too, which
            // the null entry says. Without it, the name would be listed under both types.
            if (kept->second->recordType() != shared->recordType())
                changesByType[kept->second->recordType()].insert_or_assign(name, nullptr);
            kept->second = std::move(shared);
        }
        recordsEdited = true;
    }
    // A name leaves the snapshot even when the feed never held its record.
    for (const auto& removed : changes.deletedRecords) {
        const std::string& name = removed.recordID.recordName;
        // Only a name the feed held counts as deleted and edits the published records. Deletions
        // run after the changes, so a name in both ends up gone.
        if (const auto kept = zone.recordsByName.find(name); kept != zone.recordsByName.end()) {
            changesByType[kept->second->recordType()].insert_or_assign(name, nullptr);
            zone.recordsByName.erase(kept);
            recordChanges.insert_or_assign(name, nullptr);
            ++deleted;
            recordsEdited = true;
        }
        if (zone.snapshot.recordDataByName.erase(name) > 0 && delta)
            snapshotEvents.push_back(ZoneChangeEvent{ZoneChangeEvent::Kind::deleted, name, {}});
    }

    // A whole download has no published list yet and makes a full one. A delta that touched no
    // record keeps the earlier list object and its generation, so readers see that nothing moved.
    if (!zone.published || recordsEdited) {
        auto next = !zone.published ? PublishedZoneRecords::listing(zone.recordsByName, ++generations_)
                                    : PublishedZoneRecords::after(*zone.published, std::move(changesByType),
                                                                  ++generations_);
        if (zone.published)
            next->steps = zone.published->stepsAfter(std::move(recordChanges));
        zone.published = std::move(next);
    }
    // The result and the total are taken now because the zone is moved into the cache further
    // down.
    const std::shared_ptr<const PublishedZoneRecords> result = zone.published;
    const std::size_t total = zone.recordsByName.size();

    if (fileName) {
        // After a failed record the new token must not be kept, since the next delta would start
        // past that record and not bring it again. The caller still gets the list made from the
        // records that did arrive.
        if (failed == 0) {
            const auto fromToken = zone.snapshot.tokenData;
            zone.snapshot.tokenData = changes.changeToken.bytes;
            // A delta with no events and an unchanged token writes nothing. A new token alone is
            // written, so that the next read after a restart starts from it.
            if (!delta || !snapshotEvents.empty() || fromToken != zone.snapshot.tokenData) {
                try {
                    // A delta is first offered to the store as a journal entry, and the snapshot
                    // is written whole only when appendChanges returns true. The full fetch time
                    // is not touched by a delta, so the snapshot's age keeps counting from the
                    // last whole download.
                    if (!delta ||
                        store_.appendChanges(ZoneChangeJournalEntry{fromToken, std::move(snapshotEvents),
                                                                    changes.changeToken.bytes},
                                             *fileName))
                        store_.save(zone.snapshot, *fileName);
                } catch (const std::exception& error) {
                    // A failed write is only logged: the records are complete, so memory still
                    // takes the zone and the caller still gets its list.
                    logCloudKitSharingError(std::string("fetchZoneChanges could not save snapshot error=") +
                                            error.what());
                }
            }
            zone.token = std::move(changes.changeToken);
            auto kept = std::make_shared<Zone>(std::move(zone));
            std::lock_guard lock(mutex_);
            zonesByFileName_.insert_or_assign(*fileName, std::move(kept));
        } else if (!delta) {
            dropZone(*fileName);
        }
    }

    logCloudKitSharingInfo(summaryLine(zoneID, database, !delta, changed, deleted, failed, total,
                                       clock_->now().timeIntervalSince(start)));
    return result;
}

// The caller must move its pointer in, or the use count would be 2 and the zone would be copied.
// The entry is erased only if it is still this very zone, as forgetting the zone or changing the
// account may have removed it meanwhile.
ZoneChangeFeed::Zone ZoneChangeFeed::takeZone(const std::string& fileName, std::shared_ptr<Zone> zone) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = zonesByFileName_.find(fileName);
            found != zonesByFileName_.end() && found->second == zone)
            zonesByFileName_.erase(found);
    }
    // Out of the cache, only this download holds the zone, as each zone has one download at a time.
    return zone.use_count() == 1 ? std::move(*zone) : *zone;
}

std::shared_ptr<ZoneChangeFeed::Zone> ZoneChangeFeed::loadZone(const std::string& fileName,
                                                               platform::Date now) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = zonesByFileName_.find(fileName); found != zonesByFileName_.end()) {
            if (isUsable(found->second->snapshot, now))
                return found->second;
            // An entry that is too old or otherwise unusable is dropped without trying the file,
            // and the null result leads to a whole download.
            zonesByFileName_.erase(found);
            return nullptr;
        }
    }
    auto snapshot = store_.load(fileName);
    if (!snapshot || !isUsable(*snapshot, now))
        return nullptr;
    auto zone = zoneFromSnapshot(std::move(*snapshot));
    if (zone) {
        std::lock_guard lock(mutex_);
        zonesByFileName_.insert_or_assign(fileName, zone);
    }
    return zone;
}

// One archive that cannot be read refuses the whole snapshot. A delta from its token would bring
// that record only if it changed again, so the record would stay missing from the list.
std::shared_ptr<ZoneChangeFeed::Zone> ZoneChangeFeed::zoneFromSnapshot(ZoneChangeSnapshot snapshot) const {
    if (!snapshot.tokenData)
        return nullptr;
    RecordsByName recordsByName;
    for (const auto& [name, data] : snapshot.recordDataByName) {
        auto record = cloudkit::recordFromArchive(data);
        if (!record)
            return nullptr;
        recordsByName.emplace(name, std::make_shared<const Record>(std::move(*record)));
    }
    auto published = PublishedZoneRecords::listing(recordsByName, ++generations_);
    // The list and the token are made first because the next statement moves the records and the
    // snapshot they are read from.
    cloudkit::ServerChangeToken token{*snapshot.tokenData};
    return std::make_shared<Zone>(
        Zone{std::move(snapshot), std::move(token), std::move(recordsByName), std::move(published)});
}

// The age has to be from 0 up to, but not including, the lifetime: 604799 seconds passes and
// 604800 does not. A negative age, as after the clock was set back, is refused, since the true age
// is then unknown.
bool ZoneChangeFeed::isUsable(const ZoneChangeSnapshot& snapshot, platform::Date now) const {
    const double age = now.timeIntervalSince(snapshot.lastFullFetchAt);
    return snapshot.format == 1 && snapshot.signature == signature_ && snapshot.tokenData && age >= 0 &&
           age < snapshotLifetimeSeconds;
}

} // namespace tandri
