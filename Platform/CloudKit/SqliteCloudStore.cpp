/*
 * Runs the cloud store's work as SQLite transactions over one cloud file. read and write both go
 * through run, which holds the store's mutex, begins, hands the work a SqliteTransaction, and then
 * commits, or rolls back and rethrows. The transaction turns each store operation into a cached
 * statement and keeps two things in memory: the change sequence, written back once by finish, and
 * the ids of zones already looked up. Both go away with it, so a rollback leaves no stale state
 * behind.
 */
#include "Platform/CloudKit/SqliteCloudStore.h"

#include "Platform/CloudKit/StoreArchive.h"

namespace platform::cloudkit {

namespace {
// Reads the one row a statement answers, if any, and leaves it ready for reuse.
template <class Read>
auto firstRow(SqliteStatement& statement, Read read) -> std::optional<decltype(read(statement))> {
    // When there is no row, step has already reset the statement.
    if (!statement.step())
        return std::nullopt;
    // The reader must copy what it needs, since column bytes are gone after the reset; text and
    // data both return copies.
    auto value = read(statement);
    statement.reset();
    return value;
}

// Expects six columns from first on, in the order name, type, sequence, deleted, hierarchy,
// archive; the SELECTs that use it must keep that order. A tombstone's NULL archive becomes empty
// data.
StoredRecord recordAt(const SqliteStatement& row, int first) {
    StoredRecord record;
    record.recordName = row.text(first);
    record.recordType = row.text(first + 1);
    record.sequence = row.integer(first + 2);
    record.deleted = row.integer(first + 3) != 0;
    record.hierarchyName = row.text(first + 4);
    record.archive = row.data(first + 5);
    return record;
}

// Expects container, owner and zone name in three neighbouring columns.
ZoneKey zoneAt(const SqliteStatement& row, int first) {
    return ZoneKey{row.text(first), row.text(first + 1), row.text(first + 2)};
}

// Lives for one run of the store and borrows its file. Its queries share the file's cached
// statements, so a callback must not start the query that is calling it.
class SqliteTransaction final : public CloudStoreTransaction {
public:
    explicit SqliteTransaction(SqliteCloudFile& file) : file_(file) {}

    // Writes what the transaction kept in memory; before COMMIT.
    void finish() {
        // Without this write the next transaction would hand out the same numbers again. A
        // transaction that took no number writes nothing.
        if (sequenceChanged_)
            file_.statement("UPDATE meta SET value = ? WHERE key = 'sequence'").bind(1, *sequence_).step();
    }

    std::int64_t currentSequence() override { return loadedSequence(); }
    // Counts in memory: with 41 stored, two calls answer 42 and 43, and finish writes 43 once.
    std::int64_t nextSequence() override {
        const auto next = loadedSequence() + 1;
        sequence_ = next;
        sequenceChanged_ = true;
        return next;
    }

    std::optional<UserAccount> user(const std::string& name) override {
        auto& query = file_.statement("SELECT account FROM users WHERE name = ?");
        return firstRow(query.bind(1, name), [](const SqliteStatement& row) {
            return StoreArchive::unarchiveAccount(row.data(0));
        });
    }
    std::vector<UserAccount> users() override {
        // Names are blobs, so the order is by bytes.
        auto& query = file_.statement("SELECT account FROM users ORDER BY name");
        std::vector<UserAccount> all;
        while (query.step())
            all.push_back(StoreArchive::unarchiveAccount(query.data(0)));
        return all;
    }
    void putUser(const UserAccount& account) override {
        // The archive is a temporary whose bytes are bound without a copy; it lives to the end of
        // the whole expression, and so past step. Splitting the chain would leave a dangling
        // pointer.
        file_.statement("INSERT INTO users(name, account) VALUES (?, ?) "
                        "ON CONFLICT(name) DO UPDATE SET account = excluded.account")
            .bind(1, account.userRecordName)
            .bind(2, StoreArchive::archiveAccount(account))
            .step();
    }
    void addDevice(const std::string& user, const std::string& deviceID) override {
        // The position is one past the highest of all devices, so adding a known device again
        // moves it to the end, and to the given user if that differs. With positions 1, 2 and 3,
        // adding the first again gives it 4.
        file_.statement("INSERT INTO devices(device, user, position) "
                        "VALUES (?1, ?2, (SELECT coalesce(max(position), 0) + 1 FROM devices)) "
                        "ON CONFLICT(device) DO UPDATE SET user = excluded.user, position = excluded.position")
            .bind(1, deviceID)
            .bind(2, user)
            .step();
    }
    std::vector<std::string> devices(const std::string& user) override {
        auto& query = file_.statement("SELECT device FROM devices WHERE user = ? ORDER BY position");
        query.bind(1, user);
        std::vector<std::string> found;
        while (query.step())
            found.push_back(query.text(0));
        return found;
    }

    std::optional<std::int64_t> zoneEpoch(const ZoneKey& zone) override {
        auto& query = file_.statement("SELECT epoch FROM zones WHERE container = ? AND owner = ? AND name = ?");
        return firstRow(query.bind(1, zone.container).bind(2, zone.owner).bind(3, zone.zoneName),
                        [](const SqliteStatement& row) { return row.integer(0); });
    }
    std::vector<std::string> zoneNames(const std::string& container, const std::string& owner) override {
        // Ids grow as zones are added, so this lists them in order of creation.
        auto& query = file_.statement("SELECT name FROM zones WHERE container = ? AND owner = ? ORDER BY id");
        query.bind(1, container).bind(2, owner);
        std::vector<std::string> names;
        while (query.step())
            names.push_back(query.text(0));
        return names;
    }
    void createZone(const ZoneKey& zone, std::int64_t epoch) override {
        // A plain INSERT: a zone that already exists breaks the UNIQUE rule and throws rather than
        // changing its epoch.
        file_.statement("INSERT INTO zones(container, owner, name, epoch) VALUES (?, ?, ?, ?)")
            .bind(1, zone.container)
            .bind(2, zone.owner)
            .bind(3, zone.zoneName)
            .bind(4, epoch)
            .step();
        zoneIDs_.erase(zone);
    }
    void deleteZone(const ZoneKey& zone) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        // SQLite may give a deleted zone's id to a later one, so rows left in the other tables
        // would turn up in a new zone. The cached id goes too, or later calls would write under a
        // zone without a row.
        for (const char* sql : {"DELETE FROM records WHERE zone = ?", "DELETE FROM share_tokens WHERE zone = ?",
                                "DELETE FROM memberships WHERE zone = ?", "DELETE FROM zones WHERE id = ?"})
            file_.statement(sql).bind(1, *id).step();
        zoneIDs_.erase(zone);
    }

    std::optional<StoredRecord> record(const ZoneKey& zone, const std::string& name) override {
        // A zone without a row reads as one without records, not as an error.
        const auto id = zoneID(zone);
        if (!id)
            return std::nullopt;
        auto& query = file_.statement("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                                      "WHERE zone = ? AND name = ?");
        return firstRow(query.bind(1, *id).bind(2, name), [](const SqliteStatement& row) { return recordAt(row, 0); });
    }
    std::optional<std::string> parentName(const ZoneKey& zone, const std::string& name) override {
        const auto id = zoneID(zone);
        if (!id)
            return std::nullopt;
        // Tombstones answer none, while a live record with an empty hierarchy name answers an
        // empty string.
        auto& query = file_.statement("SELECT hierarchy FROM records WHERE zone = ? AND name = ? AND deleted = 0");
        return firstRow(query.bind(1, *id).bind(2, name), [](const SqliteStatement& row) { return row.text(0); });
    }
    void putRecord(const ZoneKey& zone, const StoredRecord& record) override {
        auto id = zoneID(zone);
        if (!id) {
            // The default zone has no row until its first record.
            createZone(zone, 0);
            // createZone does not return the id, so it is looked up again, which also caches it.
            id = zoneID(zone);
        }
        auto& upsert = file_.statement(
            "INSERT INTO records(zone, name, type, sequence, deleted, hierarchy, archive) VALUES (?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(zone, name) DO UPDATE SET type = excluded.type, sequence = excluded.sequence, "
            "deleted = excluded.deleted, hierarchy = excluded.hierarchy, archive = excluded.archive");
        // The upsert replaces every column but the key, so saving over a tombstone brings the
        // record back and a deletion keeps its row. The bound strings belong to the caller's
        // record, which outlives the step below.
        upsert.bind(1, *id)
            .bind(2, record.recordName)
            .bind(3, record.recordType)
            .bind(4, record.sequence)
            .bind(5, std::int64_t{record.deleted ? 1 : 0})
            .bind(6, record.hierarchyName);
        // The null view binds NULL, so a tombstone drops the old archive and keeps only what a
        // change feed needs.
        if (record.deleted)
            upsert.bind(7, std::string_view());
        else
            upsert.bind(7, record.archive);
        upsert.step();
    }
    void forEachChange(const ZoneKey& zone, std::int64_t afterSequence, bool includeTombstones,
                       const std::function<void(const StoredRecord&)>& visit) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        // The lower bound is exclusive: after sequence 5 the first candidate is 6, so a caller can
        // pass the last sequence it has seen. Tombstones are included on request, for callers that
        // must learn of deletions.
        auto& query = includeTombstones
                          ? file_.statement("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                                            "WHERE zone = ? AND sequence > ? ORDER BY sequence")
                          : file_.statement("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                                            "WHERE zone = ? AND sequence > ? AND deleted = 0 ORDER BY sequence");
        query.bind(1, *id).bind(2, afterSequence);
        // The query is still open while visit runs. If visit throws, run resets the statement.
        while (query.step())
            visit(recordAt(query, 0));
    }
    void forEachRecordOfType(const ZoneKey& zone, const std::string& recordType, const std::string& afterName,
                             const std::function<bool(const StoredRecord&)>& visit) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        // Ordering by name with an exclusive bound allows paging: pass the last name visited to go
        // on after it. An empty afterName starts at the beginning.
        auto& query = file_.statement("SELECT name, type, sequence, deleted, hierarchy, archive FROM records "
                                      "WHERE zone = ? AND type = ? AND name > ? AND deleted = 0 ORDER BY name");
        query.bind(1, *id).bind(2, recordType).bind(3, afterName);
        while (query.step())
            if (!visit(recordAt(query, 0))) {
                // step resets only after the last row, so stopping early has to end the query
                // here.
                query.reset();
                return;
            }
    }

    // The zone must already have a row, since its id is dereferenced; putRecord makes one with a
    // zone's first record. A token stored twice points to the later share.
    void putShareToken(const std::string& token, const ShareLocation& share) override {
        file_.statement("INSERT OR REPLACE INTO share_tokens(token, zone, share) VALUES (?, ?, ?)")
            .bind(1, token)
            .bind(2, *zoneID(share.zone))
            .bind(3, share.shareRecordName)
            .step();
    }
    std::optional<ShareLocation> shareForToken(const std::string& token) override {
        // The join turns the zone id back into its three names, and finds nothing for an unknown
        // token.
        auto& query = file_.statement("SELECT z.container, z.owner, z.name, t.share FROM share_tokens t "
                                      "JOIN zones z ON z.id = t.zone WHERE t.token = ?");
        return firstRow(query.bind(1, token), [](const SqliteStatement& row) {
            return ShareLocation{zoneAt(row, 0), row.text(3)};
        });
    }
    void removeShareToken(const std::string& token) override {
        file_.statement("DELETE FROM share_tokens WHERE token = ?").bind(1, token).step();
    }

    std::vector<Membership> memberships(const std::string& user, const std::string& container) override {
        // Memberships hold only the zone id, so the container is matched through the zones table.
        auto& query = file_.statement("SELECT z.container, z.owner, z.name, m.share, m.sequence FROM memberships m "
                                      "JOIN zones z ON z.id = m.zone WHERE m.user = ? AND z.container = ? "
                                      "ORDER BY m.sequence");
        query.bind(1, user).bind(2, container);
        std::vector<Membership> found;
        while (query.step())
            found.push_back(Membership{user, zoneAt(query, 0), query.text(3), query.integer(4)});
        return found;
    }
    std::vector<Membership> zoneMembers(const ZoneKey& zone) override {
        const auto id = zoneID(zone);
        if (!id)
            return {};
        auto& query = file_.statement("SELECT user, share, sequence FROM memberships WHERE zone = ? ORDER BY sequence");
        query.bind(1, *id);
        std::vector<Membership> found;
        while (query.step())
            found.push_back(Membership{query.text(0), zone, query.text(1), query.integer(2)});
        return found;
    }
    void addMembership(const Membership& membership) override {
        // User, zone and share form the key, so adding a membership again replaces its sequence
        // and moves it later in the order. As with share tokens, the zone needs a row first.
        file_.statement("INSERT OR REPLACE INTO memberships(user, zone, share, sequence) VALUES (?, ?, ?, ?)")
            .bind(1, membership.userRecordName)
            .bind(2, *zoneID(membership.zone))
            .bind(3, membership.shareRecordName)
            .bind(4, membership.sequence)
            .step();
    }
    void removeMembership(const std::string& user, const ZoneKey& zone, const std::string& share) override {
        const auto id = zoneID(zone);
        if (!id)
            return;
        file_.statement("DELETE FROM memberships WHERE user = ? AND zone = ? AND share = ?")
            .bind(1, user)
            .bind(2, *id)
            .bind(3, share)
            .step();
    }

    std::vector<CloudSubscription> subscriptions(const std::string& container, const std::string& user,
                                                 DatabaseScope scope) override {
        auto& query = file_.statement("SELECT subscription FROM subscriptions WHERE container = ? AND user = ? "
                                      "AND scope = ? ORDER BY position");
        query.bind(1, container).bind(2, user).bind(3, std::int64_t{static_cast<int>(scope)});
        std::vector<CloudSubscription> found;
        while (query.step())
            found.push_back(StoreArchive::unarchiveSubscription(query.data(0)));
        return found;
    }
    void putSubscription(const std::string& container, const std::string& user, DatabaseScope scope,
                         const CloudSubscription& subscription) override {
        // An update leaves position alone, so an edited subscription keeps its place in the list,
        // unlike a device added again. The same id under another scope is a separate row.
        file_.statement("INSERT INTO subscriptions(container, user, scope, id, subscription) VALUES (?, ?, ?, ?, ?) "
                        "ON CONFLICT(container, user, scope, id) DO UPDATE SET subscription = excluded.subscription")
            .bind(1, container)
            .bind(2, user)
            .bind(3, std::int64_t{static_cast<int>(scope)})
            .bind(4, subscription.subscriptionID)
            .bind(5, StoreArchive::archiveSubscription(subscription))
            .step();
    }
    void removeSubscription(const std::string& container, const std::string& user, DatabaseScope scope,
                            const std::string& subscriptionID) override {
        file_.statement("DELETE FROM subscriptions WHERE container = ? AND user = ? AND scope = ? AND id = ?")
            .bind(1, container)
            .bind(2, user)
            .bind(3, std::int64_t{static_cast<int>(scope)})
            .bind(4, subscriptionID)
            .step();
    }

    void enqueuePush(const std::string& deviceID, const std::string& container, const std::string& payload) override {
        file_.statement("INSERT INTO pushes(device, container, payload) VALUES (?, ?, ?)")
            .bind(1, deviceID)
            .bind(2, container)
            .bind(3, payload)
            .step();
    }
    std::vector<std::string> takePushes(const std::string& deviceID, const std::string& container) override {
        // Ids grow with each push, so payloads come out in the order they were queued.
        auto& query = file_.statement("SELECT payload FROM pushes WHERE device = ? AND container = ? ORDER BY id");
        query.bind(1, deviceID).bind(2, container);
        std::vector<std::string> taken;
        while (query.step())
            taken.push_back(query.text(0));
        // Reading and deleting share one transaction, so a push from another connection cannot
        // slip in between and be deleted unread. If the transaction rolls back, the pushes stay
        // queued.
        file_.statement("DELETE FROM pushes WHERE device = ? AND container = ?").bind(1, deviceID).bind(2, container).step();
        return taken;
    }

private:
    std::int64_t loadedSequence() {
        // The table is read at most once per transaction; later calls use the number in memory,
        // which nextSequence may have moved on. A missing row counts as 0.
        if (!sequence_)
            sequence_ = firstRow(file_.statement("SELECT value FROM meta WHERE key = 'sequence'"),
                                 [](const SqliteStatement& row) { return row.integer(0); })
                            .value_or(0);
        return *sequence_;
    }
    std::optional<std::int64_t> zoneID(const ZoneKey& zone) {
        if (const auto found = zoneIDs_.find(zone); found != zoneIDs_.end())
            return found->second;
        auto& query = file_.statement("SELECT id FROM zones WHERE container = ? AND owner = ? AND name = ?");
        const auto id = firstRow(query.bind(1, zone.container).bind(2, zone.owner).bind(3, zone.zoneName),
                                 [](const SqliteStatement& row) { return row.integer(0); });
        // Only hits are remembered. A zone not found may be created later in the same transaction,
        // so a miss is looked up each time.
        if (id)
            zoneIDs_[zone] = *id;
        return id;
    }

    SqliteCloudFile& file_;
    std::optional<std::int64_t> sequence_;
    bool sequenceChanged_ = false;
    std::map<ZoneKey, std::int64_t> zoneIDs_;
};
} // namespace

SqliteCloudStore::SqliteCloudStore(const std::filesystem::path& path) : file_(path) {}

// The two differ only in how the transaction begins; run commits both the same way.
void SqliteCloudStore::read(const std::function<void(CloudStoreTransaction&)>& work) { run(false, work); }
void SqliteCloudStore::write(const std::function<void(CloudStoreTransaction&)>& work) { run(true, work); }

void SqliteCloudStore::run(bool writes, const std::function<void(CloudStoreTransaction&)>& work) {
    // Held for the whole transaction, since all callers share one connection and its statements.
    // The mutex is not recursive, so work must not call read or write on the same store.
    std::lock_guard lock(mutex_);
    // A writer takes the write lock now and waits for it here, rather than failing halfway when a
    // read turns into a write. A failed BEGIN throws from outside the try, as there is nothing to
    // roll back.
    file_.execute(writes ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        SqliteTransaction transaction(file_);
        work(transaction);
        // Has to precede COMMIT so that the records and the sequence that numbered them are saved
        // together.
        transaction.finish();
        file_.execute("COMMIT");
    } catch (...) {
        // A callback that threw can leave its query in the middle of its rows; this ends it and
        // drops its bound pointers before the rollback. A failed COMMIT comes this way too.
        file_.resetStatements();
        try {
            file_.execute("ROLLBACK");
        } catch (...) {
            // The failure that got here is the one worth reporting.
        }
        throw;
    }
}

} // namespace platform::cloudkit
