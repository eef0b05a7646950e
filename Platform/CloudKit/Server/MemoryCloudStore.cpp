/*
 * Keeps the whole cloud store in memory, with one lock around each transaction. A transaction
 * works directly on the live state, so a write prepares its own way back: it copies the small
 * tables up front and journals zones and record rows just before they change. If the work throws,
 * the journal is undone from newest to oldest, the tables are put back and the exception goes on
 * to the caller. If it succeeds, the copies are dropped and the devices that got pushes are woken
 * after the lock is released. Each zone's sequence and text indexes are derived from its records
 * and change together with them.
 */
#include "Platform/CloudKit/Server/MemoryCloudStore.h"

#include "Platform/CloudKit/Server/RecordTexts.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::cloudkit {

namespace {
struct ZoneState {
    std::int64_t epoch = 0;
    // Holds live rows and tombstones alike, one per record name.
    std::map<std::string, StoredRecord> records;
    // One entry per row, at the row's current sequence. Each name here must exist in records,
    // because forEachChange looks it up with at(), which throws on a missing name.
    std::map<std::int64_t, std::string> namesBySequence;
    std::map<std::string, std::vector<std::string>> indexedKeys;                    // by record type
    // The sort order does the work: names that share a type, key and value lie next to each other
    // in ascending order, so a query reads one contiguous run.
    std::set<std::tuple<std::string, std::string, std::string, std::string>> texts; // type, key, value, name
};

// Adding and removing both derive their entries here, so the same row under the same indexed keys
// gives the same tuples and removal finds what was added. A type without indexed keys yields
// nothing.
void forEachText(
    const ZoneState& zone, const StoredRecord& row,
    const std::function<void(std::tuple<std::string, std::string, std::string, std::string>)>& use) {
    const auto keys = zone.indexedKeys.find(row.recordType);
    if (keys == zone.indexedKeys.end())
        return;
    for (auto& text : indexedTextsOf(row, keys->second))
        use({row.recordType, std::move(text.key), std::move(text.value), row.recordName});
}
void addTexts(ZoneState& zone, const StoredRecord& row) {
    forEachText(zone, row, [&](auto text) { zone.texts.insert(std::move(text)); });
}
// Needs the row as it was indexed, so call it before the stored row is overwritten or erased.
void removeTexts(ZoneState& zone, const StoredRecord& row) {
    forEachText(zone, row, [&](const auto& text) { zone.texts.erase(text); });
}
struct StoredSubscription {
    std::string container;
    std::string userRecordName;
    DatabaseScope scope;
    CloudSubscription subscription;
};
struct Push {
    std::string deviceID;
    std::string container;
    std::string payload;
};
// Everything but the zones' records, copied before each write.
struct Tables {
    // Outliving the zone lets a zone made again carry on counting: deleted at 12, its next change
    // takes 13.
    std::map<ZoneKey, std::int64_t> zoneSequences; // kept when a zone is deleted
    // Only counts up; removing a membership does not give its number back.
    std::int64_t acceptances = 0;
    std::map<std::string, UserAccount> users;
    std::vector<std::pair<std::string, std::string>> devices; // user, device
    // Creation order, which the zones map, sorted by key, cannot tell.
    std::vector<ZoneKey> zoneOrder;
    std::map<std::string, ShareLocation> shareTokens;
    std::vector<Membership> memberships;
    std::vector<StoredSubscription> subscriptions;
    std::deque<Push> pushes;
    std::map<std::string, EnrolmentCode> enrolmentCodes;
    std::map<std::string, DeviceCredential> deviceTokens;
};
// The zones' state before the changes of the running write, oldest first.
struct ZoneUndo {
    ZoneKey zone;
    std::optional<std::string> recordName; // a record's row; the whole zone without one
    // Empty when the record had no row before the change, so undoing it just removes the new one.
    std::optional<StoredRecord> previousRecord;
    // Empty when the zone did not exist, so undoing the change erases it.
    std::optional<ZoneState> previousZone;
};
} // namespace

struct MemoryCloudState {
    Tables tables;
    std::map<ZoneKey, ZoneState> zones;
    // Points at a local of MemoryCloudStore::write and must be null again before that function
    // leaves its locked block. While it is null, changes are not journaled.
    std::vector<ZoneUndo>* journal = nullptr; // only during a write
    // Kept outside Tables, so restoring the tables does not clear it; a failed write has to do
    // that itself.
    std::set<std::string> pushedDevices;      // by the running write
};

namespace {
class MemoryTransaction final : public CloudStoreTransaction {
public:
    explicit MemoryTransaction(MemoryCloudState& state) : state_(state) {}

    std::int64_t zoneSequence(const ZoneKey& zone) override {
        const auto found = state_.tables.zoneSequences.find(zone);
        return found == state_.tables.zoneSequences.end() ? 0 : found->second;
    }
    std::int64_t nextZoneSequence(const ZoneKey& zone) override {
        // A zone not counted yet starts at 0 through operator[], so its first change gets 1. That
        // is why a fetch after sequence 0 returns every row.
        return ++state_.tables.zoneSequences[zone];
    }

    std::optional<UserAccount> user(const std::string& name) override {
        const auto found = state_.tables.users.find(name);
        if (found == state_.tables.users.end())
            return std::nullopt;
        return found->second;
    }
    std::vector<UserAccount> users() override {
        std::vector<UserAccount> all;
        for (const auto& [name, account] : state_.tables.users)
            all.push_back(account);
        return all;
    }
    void putUser(const UserAccount& account) override {
        state_.tables.users.insert_or_assign(account.userRecordName, account);
    }
    void addDevice(const std::string& user, const std::string& deviceID) override {
        auto& devices = state_.tables.devices;
        // Dropping any earlier entry first keeps a device with one user at a time: registering it
        // for a second user takes it from the first. deviceOwner relies on this when it returns
        // the first match.
        std::erase_if(devices, [&](const auto& entry) { return entry.second == deviceID; });
        devices.emplace_back(user, deviceID);
    }
    std::vector<std::string> devices(const std::string& user) override {
        std::vector<std::string> found;
        for (const auto& [owner, device] : state_.tables.devices)
            if (owner == user)
                found.push_back(device);
        return found;
    }
    std::optional<std::string> deviceOwner(const std::string& deviceID) override {
        for (const auto& [owner, device] : state_.tables.devices)
            if (device == deviceID)
                return owner;
        return std::nullopt;
    }

    std::optional<std::int64_t> zoneEpoch(const ZoneKey& zone) override {
        const auto found = state_.zones.find(zone);
        if (found == state_.zones.end())
            return std::nullopt;
        return found->second.epoch;
    }
    std::vector<std::string> zoneNames(const std::string& container, const std::string& owner) override {
        std::vector<std::string> names;
        for (const auto& zone : state_.tables.zoneOrder)
            if (zone.container == container && zone.owner == owner)
                names.push_back(zone.zoneName);
        return names;
    }
    void createZone(const ZoneKey& zone, std::int64_t epoch) override {
        // Journaled before the line below makes the zone, so that undoing it finds no previous
        // zone and erases the new one.
        rememberZone(zone);
        state_.zones[zone].epoch = epoch;
        state_.tables.zoneOrder.push_back(zone);
    }
    void deleteZone(const ZoneKey& zone) override {
        // The journal gets a full copy of the zone with its records and indexes. Share tokens and
        // memberships need no entry of their own, because the tables copy brings them back.
        rememberZone(zone);
        state_.zones.erase(zone);
        // The zone's count in zoneSequences is deliberately not erased here.
        std::erase(state_.tables.zoneOrder, zone);
        std::erase_if(state_.tables.shareTokens,
                      [&](const auto& entry) { return entry.second.zone == zone; });
        std::erase_if(state_.tables.memberships,
                      [&](const Membership& membership) { return membership.zone == zone; });
    }

    std::optional<StoredRecord> record(const ZoneKey& zone, const std::string& name) override {
        const auto* state = zoneState(zone);
        if (!state)
            return std::nullopt;
        const auto found = state->records.find(name);
        if (found == state->records.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<std::string> parentName(const ZoneKey& zone, const std::string& name) override {
        const auto* state = zoneState(zone);
        if (!state)
            return std::nullopt;
        const auto found = state->records.find(name);
        if (found == state->records.end() || found->second.deleted)
            return std::nullopt;
        // An empty string means a live record without a parent, while no value means there is no
        // live record; callers must keep the two apart.
        return found->second.hierarchyName;
    }
    void putRecord(const ZoneKey& zone, const StoredRecord& record) override {
        // In a zone not there yet, the journal notes the missing zone, and undo erases it whole.
        // Otherwise it keeps only this record's old row, which spares a copy of the zone for each
        // record written.
        if (!state_.zones.contains(zone))
            rememberZone(zone);
        else if (state_.journal)
            state_.journal->push_back(
                {zone, record.recordName, this->record(zone, record.recordName), std::nullopt});
        auto& state = state_.zones[zone];
        // The old row's index entries go first, while the old row is still there to derive them
        // from. If "a" moves from sequence 3 to 7, entry 3 must go, or a fetch from 0 would report
        // "a" twice.
        if (const auto found = state.records.find(record.recordName); found != state.records.end()) {
            state.namesBySequence.erase(found->second.sequence);
            removeTexts(state, found->second);
        }
        addTexts(state, record);
        state.records.insert_or_assign(record.recordName, record);
        state.namesBySequence[record.sequence] = record.recordName;
    }
    void forEachChange(const ZoneKey& zone, std::int64_t afterSequence, bool includeTombstones,
                       const std::function<void(StoredRecord)>& visit) override {
        const auto* state = zoneState(zone);
        if (!state)
            return;
        // upper_bound starts strictly after the given sequence: with rows at 3, 5 and 7, asking
        // after 5 visits only 7.
        for (auto it = state->namesBySequence.upper_bound(afterSequence); it != state->namesBySequence.end();
             ++it) {
            const auto& record = state->records.at(it->second);
            // The visitor gets its own copy but must not write to this zone during the walk:
            // putRecord on the visited record would erase the entry the iterator stands on.
            if (includeTombstones || !record.deleted)
                visit(record);
        }
    }
    void forEachRecordOfType(const ZoneKey& zone, const std::string& recordType, const std::string& afterName,
                             const std::function<bool(const StoredRecord&)>& visit) override {
        const auto* state = zoneState(zone);
        if (!state)
            return;
        // Walks every later name in the zone and filters by type, so the cost grows with the zone,
        // not with the matches. The visitor is called last in the condition, so only a matching
        // live row can end the walk.
        for (auto it = state->records.upper_bound(afterName); it != state->records.end(); ++it)
            if (!it->second.deleted && it->second.recordType == recordType && !visit(it->second))
                return;
    }

    bool indexesText(const ZoneKey& zone, const std::string& recordType, const std::string& key) override {
        const auto* state = zoneState(zone);
        if (!state)
            return false;
        const auto keys = state->indexedKeys.find(recordType);
        return keys != state->indexedKeys.end() && std::ranges::find(keys->second, key) != keys->second.end();
    }
    void indexText(const ZoneKey& zone, const std::string& recordType, const std::string& key) override {
        // Naming a field again changes nothing, which also avoids another copy of the zone in the
        // journal.
        if (!zoneState(zone) || indexesText(zone, recordType, key))
            return;
        // A whole-zone entry is needed because the change touches the list of keys and the texts,
        // which a single record's undo does not cover.
        rememberZone(zone);
        auto& state = state_.zones.at(zone);
        // The key must be listed before the loop, since addTexts only produces entries for listed
        // keys.
        state.indexedKeys[recordType].push_back(key);
        for (const auto& [name, row] : state.records)
            if (row.recordType == recordType)
                addTexts(state, row); // the other keys' texts are there already
    }
    std::vector<std::string> namesWithText(const ZoneKey& zone, const std::string& recordType,
                                           const std::string& key, const std::vector<std::string>& values,
                                           const std::string& afterName, std::size_t limit) override {
        const auto* state = zoneState(zone);
        if (!state)
            return {};
        // Each value may offer up to limit names, because the whole answer can come from a single
        // value.
        return firstNamesOfValues(values, limit, [&](const std::string& value) {
            std::vector<std::string> names;
            // Starting just past afterName resumes a listing without repeating its last name. If
            // "red" is held by a, b, c and d, asking after b with limit 1 gives c. The loop also
            // stops where the type, key or value changes, as the set runs on into other entries.
            for (auto text = state->texts.upper_bound({recordType, key, value, afterName});
                 text != state->texts.end() && names.size() < limit && std::get<0>(*text) == recordType &&
                 std::get<1>(*text) == key && std::get<2>(*text) == value;
                 ++text)
                names.push_back(std::get<3>(*text));
            return names;
        });
    }

    void putShareToken(const std::string& token, const ShareLocation& share) override {
        state_.tables.shareTokens.insert_or_assign(token, share);
    }
    std::optional<ShareLocation> shareForToken(const std::string& token) override {
        const auto found = state_.tables.shareTokens.find(token);
        if (found == state_.tables.shareTokens.end())
            return std::nullopt;
        return found->second;
    }
    void removeShareToken(const std::string& token) override { state_.tables.shareTokens.erase(token); }

    std::vector<Membership> memberships(const std::string& user, const std::string& container) override {
        std::vector<Membership> found;
        for (const auto& membership : state_.tables.memberships)
            if (membership.userRecordName == user && membership.zone.container == container)
                found.push_back(membership);
        return found;
    }
    std::vector<Membership> zoneMembers(const ZoneKey& zone) override {
        std::vector<Membership> found;
        for (const auto& membership : state_.tables.memberships)
            if (membership.zone == zone)
                found.push_back(membership);
        return found;
    }
    void addMembership(const std::string& user, const ZoneKey& zone, const std::string& share) override {
        // Removing before appending makes a renewal the newest entry, so the list stays in order
        // of acceptance without sorting. If A accepts as 1 and B as 2, A's renewal gets 3 and
        // moves behind B.
        removeMembership(user, zone, share);
        state_.tables.memberships.push_back(Membership{user, zone, share, ++state_.tables.acceptances});
    }
    std::int64_t latestAcceptance() override { return state_.tables.acceptances; }
    void removeMembership(const std::string& user, const ZoneKey& zone, const std::string& share) override {
        std::erase_if(state_.tables.memberships, [&](const Membership& membership) {
            return membership.userRecordName == user && membership.zone == zone &&
                   membership.shareRecordName == share;
        });
    }

    std::vector<CloudSubscription> subscriptions(const std::string& container, const std::string& user,
                                                 DatabaseScope scope) override {
        std::vector<CloudSubscription> found;
        for (const auto& stored : state_.tables.subscriptions)
            if (stored.container == container && stored.userRecordName == user && stored.scope == scope)
                found.push_back(stored.subscription);
        return found;
    }
    void putSubscription(const std::string& container, const std::string& user, DatabaseScope scope,
                         const CloudSubscription& subscription) override {
        for (auto& stored : state_.tables.subscriptions)
            if (stored.container == container && stored.userRecordName == user && stored.scope == scope &&
                stored.subscription.subscriptionID == subscription.subscriptionID) {
                // Overwritten where it stands, so the subscription keeps its place in the listing;
                // only a new identifier is appended.
                stored.subscription = subscription;
                return;
            }
        state_.tables.subscriptions.push_back({container, user, scope, subscription});
    }
    void removeSubscription(const std::string& container, const std::string& user, DatabaseScope scope,
                            const std::string& subscriptionID) override {
        std::erase_if(state_.tables.subscriptions, [&](const auto& stored) {
            return stored.container == container && stored.userRecordName == user && stored.scope == scope &&
                   stored.subscription.subscriptionID == subscriptionID;
        });
    }

    void enqueuePush(const std::string& deviceID, const std::string& container,
                     const std::string& payload) override {
        state_.tables.pushes.push_back({deviceID, container, payload});
        // A set, so a device that gets several pushes in one write is woken once.
        state_.pushedDevices.insert(deviceID);
    }
    void putEnrolmentCode(const std::string& codeHash, const EnrolmentCode& code) override {
        state_.tables.enrolmentCodes[codeHash] = code;
    }
    std::optional<EnrolmentCode> takeEnrolmentCode(const std::string& codeHash) override {
        const auto found = state_.tables.enrolmentCodes.find(codeHash);
        if (found == state_.tables.enrolmentCodes.end())
            return std::nullopt;
        // Moved out before the erase, which destroys the entry. If the write fails later, the code
        // is back with the tables copy and can still be used.
        auto code = std::move(found->second);
        state_.tables.enrolmentCodes.erase(found);
        return code;
    }
    void removeEnrolmentCodes(const std::string& userRecordName) override {
        std::erase_if(state_.tables.enrolmentCodes,
                      [&](const auto& entry) { return entry.second.userRecordName == userRecordName; });
    }
    void putDeviceToken(const std::string& tokenHash, const DeviceCredential& device) override {
        state_.tables.deviceTokens[tokenHash] = device;
    }
    std::optional<DeviceCredential> deviceForToken(const std::string& tokenHash) override {
        const auto found = state_.tables.deviceTokens.find(tokenHash);
        if (found == state_.tables.deviceTokens.end())
            return std::nullopt;
        return found->second;
    }
    void removeDeviceTokens(const std::string& deviceID) override {
        std::erase_if(state_.tables.deviceTokens,
                      [&](const auto& entry) { return entry.second.deviceID == deviceID; });
    }
    std::vector<std::string> takePushes(const std::string& deviceID, const std::string& container) override {
        std::vector<std::string> taken;
        // The predicate collects and removes in one pass from the front, so payloads come out in
        // the order they were queued. The device's pushes for other containers stay.
        std::erase_if(state_.tables.pushes, [&](const Push& push) {
            if (push.deviceID != deviceID || push.container != container)
                return false;
            taken.push_back(push.payload);
            return true;
        });
        return taken;
    }

private:
    // Must run before the zone changes, since it copies the zone as it stands. Prefer a record
    // entry where one row changes: this copy takes in every record and index of the zone.
    void rememberZone(const ZoneKey& zone) {
        if (!state_.journal)
            return;
        const auto found = state_.zones.find(zone);
        state_.journal->push_back(
            {zone, std::nullopt, std::nullopt,
             found == state_.zones.end() ? std::nullopt : std::optional(found->second)});
    }

    const ZoneState* zoneState(const ZoneKey& zone) const {
        const auto found = state_.zones.find(zone);
        return found == state_.zones.end() ? nullptr : &found->second;
    }

    // Refers to the store's own state, so a transaction is only good inside the work it was handed
    // to, while the lock is held.
    MemoryCloudState& state_;
};

// Correct only when entries are undone newest first. Each step then meets the zone exactly as its
// change left it, including the indexed keys that removeTexts needs to find the right entries.
void restore(MemoryCloudState& state, ZoneUndo& undo) {
    if (!undo.recordName) {
        if (undo.previousZone)
            state.zones.insert_or_assign(undo.zone, std::move(*undo.previousZone));
        else
            state.zones.erase(undo.zone);
        return;
    }
    auto& zone = state.zones[undo.zone];
    // Takes out what the write put there, along with its index entries, before the old row
    // returns. For a record written at 7 and then 8 over an original 3, the two undos go from 8 to
    // 7 and from 7 to 3.
    if (const auto current = zone.records.find(*undo.recordName); current != zone.records.end()) {
        zone.namesBySequence.erase(current->second.sequence);
        removeTexts(zone, current->second);
        zone.records.erase(current);
    }
    if (undo.previousRecord) {
        // The sequence and texts are read from the previous row before it is moved into records;
        // afterwards it would be empty.
        zone.namesBySequence[undo.previousRecord->sequence] = *undo.recordName;
        addTexts(zone, *undo.previousRecord);
        zone.records.emplace(*undo.recordName, std::move(*undo.previousRecord));
    }
}
} // namespace

MemoryCloudStore::MemoryCloudStore() : state_(std::make_unique<MemoryCloudState>()) {}

// Defaulted here, where MemoryCloudState is a complete type, as a unique_ptr needs to delete it.
MemoryCloudStore::~MemoryCloudStore() = default;

void MemoryCloudStore::read(const std::function<void(CloudStoreTransaction&)>& work) {
    // Reads take the same lock as writes, so they run one at a time and see no half-done write.
    std::lock_guard lock(mutex_);
    MemoryTransaction transaction(*state_);
    work(transaction);
}

void MemoryCloudStore::write(const std::function<void(CloudStoreTransaction&)>& work) {
    std::set<std::string> pushed;
    {
        std::lock_guard lock(mutex_);
        // Copied on every write, whether it fails or not, so the cost grows with users,
        // memberships and queued pushes, but not with records.
        const Tables tables = state_->tables;
        std::vector<ZoneUndo> journal;
        state_->journal = &journal;
        try {
            MemoryTransaction transaction(*state_);
            work(transaction);
            state_->journal = nullptr;
        } catch (...) {
            // Cleared before the undo, so the journal is not appended to while it is being walked.
            state_->journal = nullptr;
            state_->pushedDevices.clear();
            // Zones are rolled back from the journal and everything else from the copy; both are
            // needed for a failed write to leave no trace.
            for (auto undo = journal.rbegin(); undo != journal.rend(); ++undo)
                restore(*state_, *undo);
            state_->tables = tables;
            throw;
        }
        // Leaves the state's set empty for the next write and carries the devices out of the
        // locked block.
        pushed.swap(state_->pushedDevices);
    }
    // Reached only after a successful write and with the lock released, so a woken waiter finds
    // its pushes stored and does not have to wait for this write to let go.
    for (const auto& device : pushed)
        pushSignal_.wake(device);
}

} // namespace platform::cloudkit
