/*
 * Keeps the cloud's users, zones, records, shares, subscriptions, pushes and device credentials in
 * one SQLite file. A caller passes its work to read or write; run takes the mutex, opens a
 * transaction and hands the work a SqliteTransaction, whose methods run prepared statements on the
 * shared connection. That object caches the sequence counter, zone ids and indexed keys for the
 * length of the transaction. finish must write the counter back before the commit, and devices
 * with new pushes are woken only after it.
 */
#include "Platform/CloudKit/Server/SqliteCloudStore.h"

#include "Platform/CloudKit/Server/RecordTexts.h"
#include "Platform/CloudKit/Server/StoreArchive.h"
#include "Platform/Sqlite/Transaction.h"

#include <algorithm>
#include <set>

namespace platform::cloudkit {

namespace {
// Reads the one row a statement answers, if any, and leaves it ready for reuse.
template <class Read>
auto firstRow(sqlite::Statement& statement, Read read) -> std::optional<decltype(read(statement))> {
    // Without a row the statement has already run to its end; only one stopped at a row needs the
    // reset. The value is read out first because a reset makes the row's columns unreadable.
    if (!statement.step())
        return std::nullopt;
    auto value = read(statement);
    statement.reset();
    return value;
}

// Expects the columns name, type, sequence, deleted, hierarchy, archive in that order from first
// on; each SELECT that feeds it has to list them so.
StoredRecord recordAt(const sqlite::Statement& row, int first) {
    StoredRecord record;
    record.recordName = row.bytes(first);
    record.recordType = row.bytes(first + 1);
    record.sequence = row.integer(first + 2);
    record.deleted = row.integer(first + 3) != 0;
    record.hierarchyName = row.bytes(first + 4);
    record.archive = row.data(first + 5);
    return record;
}

ZoneKey zoneAt(const sqlite::Statement& row, int first) {
    return ZoneKey{row.bytes(first), row.bytes(first + 1), row.bytes(first + 2)};
}

// Lives for one transaction and must not outlast it: its caches are right only while no other
// connection's writes can be seen, which the open transaction ensures.
class SqliteTransaction final : public CloudStoreTransaction {
public:
    explicit SqliteTransaction(sqlite::Connection& file) : file_(file) {}

    // The devices this transaction queued pushes for.
    const std::set<std::string>& pushedDevices() const { return pushedDevices_; }

    // Writes what the transaction kept in memory; before COMMIT.
    void finish() {
        // One UPDATE covers all numbers handed out: with 41 stored and three taken, 44 is written
        // once. A transaction that took none writes nothing, so reads stay reads.
        if (sequenceChanged_)
            file_.prepared("UPDATE meta SET value = ? WHERE key = 'sequence'")
                .bindInteger(1, *sequence_)
                .step();
    }

    // One counter serves every zone and every acceptance, as in the files made
    // before zones counted their own: a whole-file lock serialises writes anyway.
    std::int64_t zoneSequence(const ZoneKey&) override { return loadedSequence(); }
    // Zones interleave in the one counter: a record in one zone may get 42 and the next in another
    // 43. The gaps this leaves within a zone do no harm, as listings ask for numbers above a mark
    // rather than for the next one.
    std::int64_t nextZoneSequence(const ZoneKey&) override { return nextSequence(); }

    std::optional<UserAccount> user(const std::string& name) override {
        auto& query = file_.prepared("SELECT account FROM users WHERE name = ?");
        return firstRow(query.bindBlob(1, name), [](const sqlite::Statement& row) {
            return StoreArchive::unarchiveAccount(row.data(0));
        });
    }
    std::vector<UserAccount> users() override {
        auto& query = file_.prepared("SELECT account FROM users ORDER BY name");
        std::vector<UserAccount> all;
        while (query.step())
            all.push_back(StoreArchive::unarchiveAccount(query.data(0)));
        return all;
    }
    void putUser(const UserAccount& account) override {
        file_
            .prepared("INSERT INTO users(name, account) VALUES (?, ?) "
                      "ON CONFLICT(name) DO UPDATE SET account = excluded.account")
            .bindBlob(1, account.userRecordName)
            .bindBlob(2, StoreArchive::archiveAccount(account))
            .step();
    }
    void addDevice(const std::string& user, const std::string& deviceID) override {
        // A known device moves to the new user and to the end of the order: with positions 1, 2
        // and 3 taken, adding the device at 1 again puts it at 4.
        file_
            .prepared("INSERT INTO devices(device, user, position) "
                      "VALUES (?1, ?2, (SELECT coalesce(max(position), 0) + 1 FROM devices)) "
                      "ON CONFLICT(device) DO UPDATE SET user = excluded.user, position = excluded.position")
            .bindBlob(1, deviceID)
            .bindBlob(2, user)
            .step();
    }
    std::vector<std::string> devices(const std::string& user) override {
        auto& query = file_.prepared("SELECT device FROM devices WHERE user = ? ORDER BY position");
        query.bindBlob(1, user);
        std::vector<std::string> found;
        while (query.step())
            found.push_back(query.bytes(0));
        return found;
    }
    std::optional<std::string> deviceOwner(const std::string& deviceID) override {
        auto& query = file_.prepared("SELECT user FROM devices WHERE device = ?");
        return firstRow(query.bindBlob(1, deviceID),
                        [](const sqlite::Statement& row) { return row.bytes(0); });
    }

    std::optional<std::int64_t> zoneEpoch(const ZoneKey& zone) override {
        auto& query =
            file_.prepared("SELECT epoch FROM zones WHERE container = ? AND owner = ? AND name = ?");
        return firstRow(query.bindBlob(1, zone.container).bindBlob(2, zone.owner).bindBlob(3, zone.zoneName),
                        [](const sqlite::Statement& row) { return row.integer(0); });
    }
    // New ids are above the highest in use, so ordering by id lists zones in order of creation.
    std::vector<std::string> zoneNames(const std::string& container, const std::string& owner) override {
        auto& query = file_.prepared("SELECT name FROM zones WHERE container = ? AND owner = ? ORDER BY id");
        query.bindBlob(1, container).bindBlob(2, owner);
        std::vector<std::string> names;
        while (query.step())
            names.push_back(query.bytes(0));
        return names;
    }
    void createZone(const ZoneKey& zone, std::int64_t epoch) override {
        file_.prepared("INSERT INTO zones(container, owner, name, epoch) VALUES (?, ?, ?, ?)")
            .bindBlob(1, zone.container)
            .bindBlob(2, zone.owner)
            .bindBlob(3, zone.zoneName)
            .bindInteger(4, epoch)
            .step();
        zoneIDs_.erase(zone);
    }
    void deleteZone(const ZoneKey& zone) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        // The schema has no foreign keys, so each table is cleared by hand. SQLite may give the id
        // of a deleted zone to a later one, and rows left behind would then turn up in that new
        // zone.
        for (const char* sql :
             {"DELETE FROM records WHERE zone = ?", "DELETE FROM record_texts WHERE zone = ?",
              "DELETE FROM indexed_texts WHERE zone = ?", "DELETE FROM share_tokens WHERE zone = ?",
              "DELETE FROM memberships WHERE zone = ?", "DELETE FROM zones WHERE id = ?"})
            file_.prepared(sql).bindInteger(1, *id).step();
        // A zone of the same name created later in this transaction must not find the old id or
        // its indexed keys.
        zoneIDs_.erase(zone);
        indexedKeys_.erase(*id);
    }

    std::optional<StoredRecord> record(const ZoneKey& zone, const std::string& name) override {
        const auto id = zoneID(zone);
        if (!id)
            return std::nullopt;
        auto& query = file_.prepared("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                                     "WHERE zone = ? AND name = ?");
        return firstRow(query.bindInteger(1, *id).bindBlob(2, name),
                        [](const sqlite::Statement& row) { return recordAt(row, 0); });
    }
    // Nothing means the record is missing or deleted; a live record gives its stored hierarchy
    // name, even an empty one.
    std::optional<std::string> parentName(const ZoneKey& zone, const std::string& name) override {
        const auto id = zoneID(zone);
        if (!id)
            return std::nullopt;
        auto& query =
            file_.prepared("SELECT hierarchy FROM records WHERE zone = ? AND name = ? AND deleted = 0");
        return firstRow(query.bindInteger(1, *id).bindBlob(2, name),
                        [](const sqlite::Statement& row) { return row.bytes(0); });
    }
    // Stores the row with the sequence the caller set, taking no number itself, then brings the
    // record's indexed texts up to date.
    void putRecord(const ZoneKey& zone, const StoredRecord& record) override {
        if (!zoneID(zone))
            createZone(zone, 0); // the default zone has no row until its first record
        const std::int64_t id = storedZoneID(zone);
        auto& upsert = file_.prepared(
            "INSERT INTO records(zone, name, type, sequence, deleted, hierarchy, archive) VALUES (?, ?, ?, "
            "?, ?, ?, ?) "
            "ON CONFLICT(zone, name) DO UPDATE SET type = excluded.type, sequence = excluded.sequence, "
            "deleted = excluded.deleted, hierarchy = excluded.hierarchy, archive = excluded.archive");
        upsert.bindInteger(1, id)
            .bindBlob(2, record.recordName)
            .bindBlob(3, record.recordType)
            .bindInteger(4, record.sequence)
            .bindInteger(5, std::int64_t{record.deleted ? 1 : 0})
            .bindBlob(6, record.hierarchyName);
        // A tombstone keeps its name, type and sequence so that change listings can report it, but
        // gives up its content.
        if (record.deleted)
            upsert.bindNull(7);
        else
            upsert.bindBlob(7, record.archive);
        upsert.step();
        const auto& indexed = indexedKeys(id);
        if (indexed.empty())
            return;
        // Old texts go by name alone, not by type, as the record may have had another type before.
        // Left in place, they would match values the record no longer has, or collide with the new
        // rows on the primary key.
        file_.prepared("DELETE FROM record_texts WHERE zone = ? AND name = ?")
            .bindInteger(1, id)
            .bindBlob(2, record.recordName)
            .step();
        if (const auto keys = indexed.find(record.recordType); keys != indexed.end())
            putTexts(id, record, keys->second);
    }
    // The mark itself is left out: after 42, the first row visited is 43 or later. A record
    // changed several times shows up once, at its latest sequence, because putRecord overwrites
    // its row.
    void forEachChange(const ZoneKey& zone, std::int64_t afterSequence, bool includeTombstones,
                       const std::function<void(StoredRecord)>& visit) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        auto& query =
            includeTombstones
                ? file_.prepared("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                                 "WHERE zone = ? AND sequence > ? ORDER BY sequence")
                : file_.prepared("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                                 "WHERE zone = ? AND sequence > ? AND deleted = 0 ORDER BY sequence");
        query.bindInteger(1, *id).bindInteger(2, afterSequence);
        while (query.step())
            visit(recordAt(query, 0));
    }
    void forEachRecordOfType(const ZoneKey& zone, const std::string& recordType, const std::string& afterName,
                             const std::function<bool(const StoredRecord&)>& visit) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        // Names sort as bytes, and the start name is excluded, so a caller can go on from the last
        // name it saw: after b comes c, not b again.
        auto& query =
            file_.prepared("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                           "WHERE zone = ? AND type = ? AND name > ? AND deleted = 0 ORDER BY name");
        query.bindInteger(1, *id).bindBlob(2, recordType).bindBlob(3, afterName);
        while (query.step())
            if (!visit(recordAt(query, 0))) {
                // An unfinished SELECT would stay open on the shared connection and hold its read
                // lock.
                query.reset();
                return;
            }
    }

    bool indexesText(const ZoneKey& zone, const std::string& recordType, const std::string& key) override {
        const auto id = zoneID(zone);
        if (!id)
            return false;
        const auto& indexed = indexedKeys(*id);
        const auto keys = indexed.find(recordType);
        return keys != indexed.end() && std::ranges::find(keys->second, key) != keys->second.end();
    }
    // Starts an index on one field: notes the key, then fills in the texts of live records already
    // there. Later saves are covered by putRecord. Calling it again for an indexed field, or for a
    // zone with no row, does nothing.
    void indexText(const ZoneKey& zone, const std::string& recordType, const std::string& key) override {
        const auto id = zoneID(zone);
        if (!id || indexesText(zone, recordType, key))
            return;
        file_.prepared("INSERT INTO indexed_texts(zone, type, key) VALUES (?, ?, ?)")
            .bindInteger(1, *id)
            .bindBlob(2, recordType)
            .bindBlob(3, key)
            .step();
        // indexesText above has already loaded this zone's keys, so this adds to a complete list.
        // Without that load, the new entry would look like the whole list and the zone's other
        // keys would go unnoticed until the next transaction.
        indexedKeys_[*id][recordType].push_back(key);
        const std::vector<std::string> keys{key};
        forEachRecordOfType(zone, recordType, {}, [&](const StoredRecord& row) {
            putTexts(*id, row, keys);
            return true;
        });
    }
    std::vector<std::string> namesWithText(const ZoneKey& zone, const std::string& recordType,
                                           const std::string& key, const std::vector<std::string>& values,
                                           const std::string& afterName, std::size_t limit) override {
        const auto id = zoneID(zone);
        if (!id)
            return {};
        auto& query = file_.prepared("SELECT name FROM record_texts WHERE zone = ? AND type = ? AND key = ? "
                                     "AND value = ? AND name > ? ORDER BY name LIMIT ?");
        // Each value is asked for up to limit names, which is enough: a name beyond the first
        // limit for its own value cannot be among the first limit overall. With limit 2, the names
        // a, d and b, c together start with a, b.
        return firstNamesOfValues(values, limit, [&](const std::string& value) {
            query.bindInteger(1, *id)
                .bindBlob(2, recordType)
                .bindBlob(3, key)
                .bindBlob(4, value)
                .bindBlob(5, afterName)
                .bindInteger(6, static_cast<std::int64_t>(limit));
            std::vector<std::string> names;
            while (query.step())
                names.push_back(query.bytes(0));
            return names;
        });
    }

    // A token put again points at the newer share. The zone must have a row, or storedZoneID
    // throws before anything is written.
    void putShareToken(const std::string& token, const ShareLocation& share) override {
        file_.prepared("INSERT OR REPLACE INTO share_tokens(token, zone, share) VALUES (?, ?, ?)")
            .bindBlob(1, token)
            .bindInteger(2, storedZoneID(share.zone))
            .bindBlob(3, share.shareRecordName)
            .step();
    }
    std::optional<ShareLocation> shareForToken(const std::string& token) override {
        auto& query = file_.prepared("SELECT z.container, z.owner, z.name, t.share FROM share_tokens t "
                                     "JOIN zones z ON z.id = t.zone WHERE t.token = ?");
        return firstRow(query.bindBlob(1, token), [](const sqlite::Statement& row) {
            return ShareLocation{zoneAt(row, 0), row.bytes(3)};
        });
    }
    void removeShareToken(const std::string& token) override {
        file_.prepared("DELETE FROM share_tokens WHERE token = ?").bindBlob(1, token).step();
    }

    std::vector<Membership> memberships(const std::string& user, const std::string& container) override {
        auto& query =
            file_.prepared("SELECT z.container, z.owner, z.name, m.share, m.sequence FROM memberships m "
                           "JOIN zones z ON z.id = m.zone WHERE m.user = ? AND z.container = ? "
                           "ORDER BY m.sequence");
        query.bindBlob(1, user).bindBlob(2, container);
        std::vector<Membership> found;
        while (query.step())
            found.push_back(Membership{user, zoneAt(query, 0), query.bytes(3), query.integer(4)});
        return found;
    }
    std::vector<Membership> zoneMembers(const ZoneKey& zone) override {
        const auto id = zoneID(zone);
        if (!id)
            return {};
        auto& query =
            file_.prepared("SELECT user, share, sequence FROM memberships WHERE zone = ? ORDER BY sequence");
        query.bindInteger(1, *id);
        std::vector<Membership> found;
        while (query.step())
            found.push_back(Membership{query.bytes(0), zone, query.bytes(1), query.integer(2)});
        return found;
    }
    // Accepting again replaces the row under a fresh sequence, so the membership moves to the end
    // of the lists and counts as new to anyone holding an older mark.
    void addMembership(const std::string& user, const ZoneKey& zone, const std::string& share) override {
        file_.prepared("INSERT OR REPLACE INTO memberships(user, zone, share, sequence) VALUES (?, ?, ?, ?)")
            .bindBlob(1, user)
            .bindInteger(2, storedZoneID(zone))
            .bindBlob(3, share)
            .bindInteger(4, nextSequence())
            .step();
    }
    // This may be above any membership's own number, since record saves raise the same counter. It
    // still works as a mark, because each later acceptance gets a higher one.
    std::int64_t latestAcceptance() override { return loadedSequence(); }
    void removeMembership(const std::string& user, const ZoneKey& zone, const std::string& share) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        file_.prepared("DELETE FROM memberships WHERE user = ? AND zone = ? AND share = ?")
            .bindBlob(1, user)
            .bindInteger(2, *id)
            .bindBlob(3, share)
            .step();
    }

    std::vector<CloudSubscription> subscriptions(const std::string& container, const std::string& user,
                                                 DatabaseScope scope) override {
        auto& query =
            file_.prepared("SELECT subscription FROM subscriptions WHERE container = ? AND user = ? "
                           "AND scope = ? ORDER BY position");
        // The scope is stored as the enum's number, so renumbering DatabaseScope would cut
        // existing files off from their subscriptions.
        query.bindBlob(1, container).bindBlob(2, user).bindInteger(3, std::int64_t{static_cast<int>(scope)});
        std::vector<CloudSubscription> found;
        while (query.step())
            found.push_back(StoreArchive::unarchiveSubscription(query.data(0)));
        return found;
    }
    void putSubscription(const std::string& container, const std::string& user, DatabaseScope scope,
                         const CloudSubscription& subscription) override {
        // An update in place keeps the row's position, so a changed subscription holds its place
        // in the list. INSERT OR REPLACE would delete the row and add it at the end.
        file_
            .prepared(
                "INSERT INTO subscriptions(container, user, scope, id, subscription) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT(container, user, scope, id) DO UPDATE SET subscription = excluded.subscription")
            .bindBlob(1, container)
            .bindBlob(2, user)
            .bindInteger(3, std::int64_t{static_cast<int>(scope)})
            .bindBlob(4, subscription.subscriptionID)
            .bindBlob(5, StoreArchive::archiveSubscription(subscription))
            .step();
    }
    void removeSubscription(const std::string& container, const std::string& user, DatabaseScope scope,
                            const std::string& subscriptionID) override {
        file_.prepared("DELETE FROM subscriptions WHERE container = ? AND user = ? AND scope = ? AND id = ?")
            .bindBlob(1, container)
            .bindBlob(2, user)
            .bindInteger(3, std::int64_t{static_cast<int>(scope)})
            .bindBlob(4, subscriptionID)
            .step();
    }

    void enqueuePush(const std::string& deviceID, const std::string& container,
                     const std::string& payload) override {
        file_.prepared("INSERT INTO pushes(device, container, payload) VALUES (?, ?, ?)")
            .bindBlob(1, deviceID)
            .bindBlob(2, container)
            .bindBlob(3, payload)
            .step();
        // Noted here, woken by run after the commit; a push that is rolled back wakes nobody.
        pushedDevices_.insert(deviceID);
    }
    void putEnrolmentCode(const std::string& codeHash, const EnrolmentCode& code) override {
        file_.prepared("INSERT OR REPLACE INTO enrolment_codes(code, user, expires) VALUES (?, ?, ?)")
            .bindBlob(1, codeHash)
            .bindBlob(2, code.userRecordName)
            .bindReal(3, code.expires.secondsSinceReferenceDate)
            .step();
    }
    // Makes a code good for one use: the row is deleted in the transaction that reads it. Expiry
    // is not checked here, so the caller has to compare expires with the present time. It changes
    // the file, and so belongs in write, not read.
    std::optional<EnrolmentCode> takeEnrolmentCode(const std::string& codeHash) override {
        auto& query = file_.prepared("SELECT user, expires FROM enrolment_codes WHERE code = ?");
        query.bindBlob(1, codeHash);
        std::optional<EnrolmentCode> code;
        if (query.step())
            code = EnrolmentCode{query.bytes(0), Date{query.real(1)}};
        query.reset();
        if (code)
            file_.prepared("DELETE FROM enrolment_codes WHERE code = ?").bindBlob(1, codeHash).step();
        return code;
    }
    void removeEnrolmentCodes(const std::string& userRecordName) override {
        file_.prepared("DELETE FROM enrolment_codes WHERE user = ?").bindBlob(1, userRecordName).step();
    }
    void putDeviceToken(const std::string& tokenHash, const DeviceCredential& device) override {
        file_.prepared("INSERT OR REPLACE INTO device_tokens(token, user, device) VALUES (?, ?, ?)")
            .bindBlob(1, tokenHash)
            .bindBlob(2, device.userRecordName)
            .bindBlob(3, device.deviceID)
            .step();
    }
    std::optional<DeviceCredential> deviceForToken(const std::string& tokenHash) override {
        auto& query = file_.prepared("SELECT user, device FROM device_tokens WHERE token = ?");
        query.bindBlob(1, tokenHash);
        std::optional<DeviceCredential> device;
        if (query.step())
            device = DeviceCredential{query.bytes(0), query.bytes(1)};
        query.reset();
        return device;
    }
    void removeDeviceTokens(const std::string& deviceID) override {
        file_.prepared("DELETE FROM device_tokens WHERE device = ?").bindBlob(1, deviceID).step();
    }
    // Hands over the queue oldest first and empties it. Under the write lock no push can arrive
    // between the SELECT and the DELETE, so none is deleted unread. If the transaction rolls back,
    // the pushes stay queued.
    std::vector<std::string> takePushes(const std::string& deviceID, const std::string& container) override {
        auto& query =
            file_.prepared("SELECT payload FROM pushes WHERE device = ? AND container = ? ORDER BY id");
        query.bindBlob(1, deviceID).bindBlob(2, container);
        std::vector<std::string> taken;
        while (query.step())
            taken.push_back(query.bytes(0));
        file_.prepared("DELETE FROM pushes WHERE device = ? AND container = ?")
            .bindBlob(1, deviceID)
            .bindBlob(2, container)
            .step();
        return taken;
    }

private:
    // Counts in memory; finish stores the result. Numbers from a transaction that fails are handed
    // out again later, which is fine as the rows that used them are gone too.
    std::int64_t nextSequence() {
        const auto next = loadedSequence() + 1;
        sequence_ = next;
        sequenceChanged_ = true;
        return next;
    }
    std::int64_t loadedSequence() {
        if (!sequence_)
            sequence_ = firstRow(file_.prepared("SELECT value FROM meta WHERE key = 'sequence'"),
                                 [](const sqlite::Statement& row) { return row.integer(0); })
                            .value_or(0);
        return *sequence_;
    }
    // Misses are not cached, so a zone that putRecord creates after a failed look-up is found by
    // the next one.
    std::optional<std::int64_t> zoneID(const ZoneKey& zone) {
        if (const auto found = zoneIDs_.find(zone); found != zoneIDs_.end())
            return found->second;
        auto& query = file_.prepared("SELECT id FROM zones WHERE container = ? AND owner = ? AND name = ?");
        const auto id =
            firstRow(query.bindBlob(1, zone.container).bindBlob(2, zone.owner).bindBlob(3, zone.zoneName),
                     [](const sqlite::Statement& row) { return row.integer(0); });
        if (id)
            zoneIDs_[zone] = *id;
        return id;
    }
    // The zone's indexed text fields by record type, read once a transaction.
    const std::map<std::string, std::vector<std::string>>& indexedKeys(std::int64_t zone) {
        // The entry is made before the query and stays even when nothing is indexed, so a zone
        // without indexes is asked about once, not on each putRecord.
        const auto [found, added] = indexedKeys_.try_emplace(zone);
        if (added) {
            auto& query = file_.prepared("SELECT type, key FROM indexed_texts WHERE zone = ?");
            query.bindInteger(1, zone);
            while (query.step())
                found->second[query.bytes(0)].push_back(query.bytes(1));
        }
        return found->second;
    }
    // Inserts without a conflict clause, so the caller must make sure the record has no rows for
    // these keys yet: putRecord deletes them first, and indexText passes a key new to the zone.
    void putTexts(std::int64_t zone, const StoredRecord& row, const std::vector<std::string>& keys) {
        auto& insert =
            file_.prepared("INSERT INTO record_texts(zone, type, key, value, name) VALUES (?, ?, ?, ?, ?)");
        for (const auto& text : indexedTextsOf(row, keys))
            insert.bindInteger(1, zone)
                .bindBlob(2, row.recordType)
                .bindBlob(3, text.key)
                .bindBlob(4, text.value)
                .bindBlob(5, row.recordName)
                .step();
    }
    // For rows that must hang off a zone: a zone without a row is the caller's error to hear.
    std::int64_t storedZoneID(const ZoneKey& zone) {
        const auto id = zoneID(zone);
        if (!id)
            throw CloudError(CloudErrorCode::zoneNotFound, "The zone " + zone.zoneName + " of " + zone.owner +
                                                               " is not in the cloud file.");
        return *id;
    }

    sqlite::Connection& file_; // the cloud file's connection
    std::optional<std::int64_t> sequence_;
    bool sequenceChanged_ = false;
    std::map<ZoneKey, std::int64_t> zoneIDs_;
    // Held by zone id. An entry that exists is taken as fully loaded, so entries should come from
    // indexedKeys.
    std::map<std::int64_t, std::map<std::string, std::vector<std::string>>> indexedKeys_;
    // A set, so a device with several queued pushes is woken once per transaction.
    std::set<std::string> pushedDevices_;
};
} // namespace

SqliteCloudStore::SqliteCloudStore(const std::filesystem::path& path) : file_(path) {}

void SqliteCloudStore::read(const std::function<void(CloudStoreTransaction&)>& work) {
    run(false, work);
}
void SqliteCloudStore::write(const std::function<void(CloudStoreTransaction&)>& work) {
    run(true, work);
}

// Holds the mutex for all of work, so threads sharing the store take turns on the one connection.
// Anything thrown before the commit skips it, and the wake-ups with it.
void SqliteCloudStore::run(bool writes, const std::function<void(CloudStoreTransaction&)>& work) {
    std::set<std::string> pushed;
    {
        std::lock_guard lock(mutex_);
        auto& connection = file_.connection();
        try {
            // A write takes SQLite's write lock at the start. Were it to begin as a read and write
            // later, another process could commit in between and the first write would fail as
            // busy. A deferred read leaves other processes free to write.
            sqlite::Transaction transaction(connection, writes ? sqlite::Transaction::Lock::immediate
                                                               : sqlite::Transaction::Lock::deferred);
            SqliteTransaction store(connection);
            work(store);
            // Must come after the work and before the commit, so the counter is saved together
            // with the rows that use its numbers.
            store.finish();
            transaction.commit();
            pushed = store.pushedDevices();
        } catch (const sqlite::SqliteError& failure) {
            // SQLite's errors become the cloud's own; a CloudError from work, such as
            // zoneNotFound, passes through untouched.
            throw cloudError(failure);
        }
    }
    // Waking waits until the commit is done and the mutex free, so a woken device finds its pushes
    // in the file and need not queue behind this call.
    for (const auto& device : pushed)
        pushSignal_.wake(device);
}

} // namespace platform::cloudkit
