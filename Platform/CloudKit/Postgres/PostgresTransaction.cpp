/*
 * Carries out one database transaction of the cloud's store through prepared statements, turning
 * names and archives to bytea and back. Work on a zone starts at zoneRow, which locks the zone
 * when the transaction writes and caches its number, counter, epoch and indexed fields for the
 * other methods. Records and counters wait in memory until flush sends them; exec flushes before
 * each statement it sends, so that statement sees them. prepare has to run on a connection before
 * a transaction uses it, and the schema must be at its last step, because lockZone reads columns
 * that lock_zone returns only from there on.
 */
#include "Platform/CloudKit/Postgres/PostgresTransaction.h"

#include "Platform/CloudKit/Postgres/PostgresBinaryArray.h"
#include "Platform/CloudKit/Postgres/PostgresByteaText.h"
#include "Platform/CloudKit/Server/RecordTexts.h"
#include "Platform/CloudKit/Server/StoreArchive.h"
#include "Platform/CloudKit/ZoneID.h"

#include <algorithm>
#include <map>
#include <utility>

namespace platform::cloudkit {

namespace {
// recordAt reads these by position, so a column added or moved here has to be added or moved there
// too.
constexpr const char* recordColumns = "name, type, sequence, deleted, hierarchy, archive";
// Pages of a query's scan, so a query that stops early reads little more than it uses.
constexpr int recordsPerPage = 200;

// Statements about a zone's rows name it by its owner, $1, and its number, $2.
const std::pair<const char*, std::string> statements[] = {
    // A zone's row comes with its indexed fields, one row for each (or one without).
    {"lockZone", "SELECT numbered, counted, made, indexed_type, indexed_key FROM lock_zone($1, $2, $3, $4)"},
    {"zoneRow", "SELECT s.id, s.last, z.epoch, i.type, i.key FROM zone_sequences s "
                "LEFT JOIN zones z ON z.owner = s.owner AND z.id = s.id "
                "LEFT JOIN indexed_texts i ON i.owner = s.owner AND i.zone = s.id "
                "WHERE s.owner = $1 AND s.container = $2 AND s.zone = $3"},
    {"setZoneSequence", "UPDATE zone_sequences SET last = $3 WHERE owner = $1 AND id = $2"},

    {"user", "SELECT account FROM users WHERE name = $1"},
    {"users", "SELECT account FROM users ORDER BY name"},
    {"putUser", "INSERT INTO users(name, account) VALUES ($1, $2) "
                "ON CONFLICT (name) DO UPDATE SET account = excluded.account"},
    {"addDevice", "INSERT INTO devices(device, owner) VALUES ($1, $2) ON CONFLICT (device) "
                  "DO UPDATE SET owner = excluded.owner, position = nextval('device_positions')"},
    {"devices", "SELECT device FROM devices WHERE owner = $1 ORDER BY position"},
    {"deviceOwner", "SELECT owner FROM devices WHERE device = $1"},

    {"zoneNames", "SELECT s.zone FROM zone_sequences s JOIN zones z ON z.owner = s.owner AND z.id = s.id "
                  "WHERE s.owner = $1 AND s.container = $2 ORDER BY z.position"},
    {"createZone", "INSERT INTO zones(owner, id, epoch) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"},
    // Share tokens and memberships go by their foreign keys.
    {"deleteZone", "WITH gone AS (DELETE FROM records WHERE owner = $1 AND zone = $2), "
                   "texts AS (DELETE FROM record_texts WHERE owner = $1 AND zone = $2), "
                   "fields AS (DELETE FROM indexed_texts WHERE owner = $1 AND zone = $2) "
                   "DELETE FROM zones WHERE owner = $1 AND id = $2"},

    {"record",
     std::string("SELECT ") + recordColumns + " FROM records WHERE owner = $1 AND zone = $2 AND name = $3"},
    // A call's records travel as arrays, one element per record. Each name is looked up by the primary
    // key on its own: as one join or one list the planner, before it has statistics, scans the whole zone.
    {"records",
     std::string("SELECT found.* FROM unnest($3::bytea[]) AS wanted(name), LATERAL (SELECT ") +
         recordColumns +
         " FROM records WHERE owner = $1 AND zone = $2 AND records.name = wanted.name LIMIT 1) AS found"},
    // Tombstones are passed over here, not in the statement: saying NOT deleted would let the planner take
    // the partial index of types and scan the zone for one name.
    {"parentName", "SELECT hierarchy, deleted FROM records WHERE owner = $1 AND zone = $2 AND name = $3"},
    // The zone's counter goes back with its rows: the rows' latest value, written unless already there.
    {"putRecords",
     "WITH counter AS (UPDATE zone_sequences SET last = $9 WHERE owner = $1 AND id = $2 AND last < $9) "
     "INSERT INTO records(owner, zone, name, type, sequence, deleted, hierarchy, archive) "
     "SELECT $1, $2, n, t, s, d, h, a "
     "FROM unnest($3::bytea[], $4::bytea[], $5::bigint[], $6::boolean[], $7::bytea[], $8::bytea[]) "
     "AS rows(n, t, s, d, h, a) ON CONFLICT (owner, zone, name) "
     "DO UPDATE SET type = excluded.type, sequence = excluded.sequence, deleted = excluded.deleted, "
     "hierarchy = excluded.hierarchy, archive = excluded.archive"},
    {"changes",
     std::string("SELECT ") + recordColumns +
         " FROM records WHERE owner = $1 AND zone = $2 AND sequence > $3 AND sequence > 0 ORDER BY sequence"},
    {"liveChanges",
     std::string("SELECT ") + recordColumns +
         " FROM records WHERE owner = $1 AND zone = $2 AND sequence > $3 AND sequence > 0 AND NOT deleted "
         "ORDER BY sequence"},
    {"recordsOfType",
     std::string("SELECT ") + recordColumns +
         " FROM records WHERE owner = $1 AND zone = $2 AND type = $3 AND name > $4 AND NOT deleted "
         "ORDER BY name LIMIT " +
         std::to_string(recordsPerPage)},

    {"indexText", "INSERT INTO indexed_texts(owner, zone, type, key) VALUES ($1, $2, $3, $4) "
                  "ON CONFLICT DO NOTHING"},
    {"forgetTexts", "DELETE FROM record_texts WHERE owner = $1 AND zone = $2 AND name = ANY($3::bytea[])"},
    {"putTexts", "INSERT INTO record_texts(owner, zone, type, key, value, name) SELECT $1, $2, t, k, v, n "
                 "FROM unnest($3::bytea[], $4::bytea[], $5::bytea[], $6::bytea[]) AS texts(t, k, v, n) "
                 "ON CONFLICT DO NOTHING"},
    {"namesWithText", "SELECT DISTINCT name FROM record_texts WHERE owner = $1 AND zone = $2 AND type = $3 "
                      "AND key = $4 AND value = ANY($5::bytea[]) AND name > $6 ORDER BY name LIMIT $7"},

    {"putShareToken", "INSERT INTO share_tokens(owner, zone, token, share) VALUES ($1, $2, $3, $4)"},
    {"shareForToken", "SELECT s.owner, s.container, s.zone, t.share FROM share_tokens t "
                      "JOIN zone_sequences s ON s.owner = t.owner AND s.id = t.zone WHERE t.token = $1"},
    {"removeShareToken", "DELETE FROM share_tokens WHERE token = $1"},

    {"memberships",
     "SELECT s.owner, s.zone, m.share, m.acceptance FROM memberships m "
     "JOIN zone_sequences s ON s.owner = m.owner AND s.id = m.zone WHERE m.member = $1 AND s.container = $2 "
     "ORDER BY m.acceptance"},
    {"zoneMembers",
     "SELECT member, share, acceptance FROM memberships WHERE owner = $1 AND zone = $2 ORDER BY acceptance"},
    {"addMembership",
     "INSERT INTO memberships(owner, zone, share, member, acceptance) "
     "VALUES ($1, $2, $3, $4, nextval('acceptances')) ON CONFLICT (owner, zone, share, member) "
     "DO UPDATE SET acceptance = nextval('acceptances')"},
    {"latestAcceptance", "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM acceptances"},
    {"removeMembership",
     "DELETE FROM memberships WHERE owner = $1 AND zone = $2 AND share = $3 AND member = $4"},

    {"subscriptions",
     "SELECT subscription FROM subscriptions WHERE owner = $1 AND container = $2 AND scope = $3 "
     "ORDER BY position"},
    {"putSubscription", "INSERT INTO subscriptions(owner, container, scope, id, subscription) "
                        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (owner, container, scope, id) "
                        "DO UPDATE SET subscription = excluded.subscription"},
    {"removeSubscription",
     "DELETE FROM subscriptions WHERE owner = $1 AND container = $2 AND scope = $3 AND id = $4"},

    {"putEnrolmentCode",
     "INSERT INTO enrolment_codes(code, owner, expires) VALUES ($1, $2, $3) "
     "ON CONFLICT (code) DO UPDATE SET owner = excluded.owner, expires = excluded.expires"},
    {"takeEnrolmentCode", "DELETE FROM enrolment_codes WHERE code = $1 RETURNING owner, expires"},
    {"removeEnrolmentCodes", "DELETE FROM enrolment_codes WHERE owner = $1"},
    {"putDeviceToken", "INSERT INTO device_tokens(token, owner, device) VALUES ($1, $2, $3) "
                       "ON CONFLICT (token) DO UPDATE SET owner = excluded.owner, device = excluded.device"},
    {"deviceForToken", "SELECT owner, device FROM device_tokens WHERE token = $1"},
    {"tokenHolder",
     "SELECT t.owner, t.device, u.account FROM device_tokens t LEFT JOIN users u ON u.name = t.owner "
     "WHERE t.token = $1"},
    {"removeDeviceTokens", "DELETE FROM device_tokens WHERE device = $1"},

    {"enqueuePush", "INSERT INTO pushes(device, container, payload) VALUES ($1, $2, $3)"},
    // Heard at commit by every listening server process; hex, as a notification carries text.
    {"notifyPush", "SELECT pg_notify('cloud_pushes', encode($1, 'hex'))"},
    {"takePushes", "DELETE FROM pushes WHERE device = $1 AND container = $2 RETURNING id, payload"},
};

// The length is passed along, so a name holding a zero byte reaches its bytea column whole.
pqxx::binarystring bytes(const std::string& text) {
    return pqxx::binarystring(text.data(), text.size());
}
pqxx::binarystring bytes(const Data& data) {
    return pqxx::binarystring(data.data(), data.size());
}
using PostgresByteaText::data;
using PostgresByteaText::text;

// One parameter for a whole list, so a statement keeps the same text and stays prepared however
// many names it is given.
pqxx::binarystring byteaArray(const std::vector<std::string>& elements) {
    PostgresBinaryArray array(PostgresBinaryArray::Element::bytea, elements.size());
    for (const auto& element : elements)
        array.add(element);
    return array.parameter();
}

// A zone's held rows as the arrays putRecords takes, one element per row.
struct RowArrays {
    // putRecords unnests the arrays side by side, and element n of each one makes up row n. Every
    // row must therefore add exactly one element to every array.
    explicit RowArrays(const std::vector<StoredRecord>& rows)
        : names(PostgresBinaryArray::Element::bytea, rows.size()),
          types(PostgresBinaryArray::Element::bytea, rows.size()),
          sequences(PostgresBinaryArray::Element::bigint, rows.size()),
          deletions(PostgresBinaryArray::Element::boolean, rows.size()),
          hierarchies(PostgresBinaryArray::Element::bytea, rows.size()),
          archives(PostgresBinaryArray::Element::bytea, rows.size()) {
        for (const auto& row : rows) {
            names.add(row.recordName);
            types.add(row.recordType);
            sequences.add(row.sequence);
            deletions.add(row.deleted);
            hierarchies.add(row.hierarchyName);
            // A tombstone still takes its place in the array, as a null. Leaving it out would
            // shift the archives of all the rows after it onto the wrong records.
            if (row.deleted)
                archives.addNull();
            else
                archives.add(row.archive);
        }
    }

    PostgresBinaryArray names, types, sequences, deletions, hierarchies, archives;
};

// Rows' indexed texts as the arrays putTexts takes, one element per text.
struct TextArrays {
    struct Text {
        // Points into the caller's rows, which have to outlive the arrays' construction and must
        // not be moved meanwhile.
        const StoredRecord* row;
        RecordText text;
    };
    // One row may appear several times, once for each of its texts. A record with two indexed
    // texts adds its type and name twice, beside two different keys and values.
    explicit TextArrays(const std::vector<Text>& texts)
        : types(PostgresBinaryArray::Element::bytea, texts.size()),
          keys(PostgresBinaryArray::Element::bytea, texts.size()),
          values(PostgresBinaryArray::Element::bytea, texts.size()),
          names(PostgresBinaryArray::Element::bytea, texts.size()) {
        for (const auto& [row, text] : texts) {
            types.add(row->recordType);
            keys.add(text.key);
            values.add(text.value);
            names.add(row->recordName);
        }
    }

    PostgresBinaryArray types, keys, values, names;
};

// Reads a row of the columns in recordColumns, in that order. A null archive, as tombstones have,
// leaves the record's archive as it was constructed.
StoredRecord recordAt(const pqxx::row& row) {
    StoredRecord record;
    record.recordName = text(row[0]);
    record.recordType = text(row[1]);
    record.sequence = row[2].as<std::int64_t>();
    record.deleted = row[3].as<bool>();
    record.hierarchyName = text(row[4]);
    if (!row[5].is_null())
        record.archive = data(row[5]);
    return record;
}

// Keeps null apart from zero: a zone may be made with epoch 0, while a null epoch means there is
// no such zone now.
std::optional<std::int64_t> optionalNumber(const pqxx::field& field) {
    return field.is_null() ? std::nullopt : std::optional(field.as<std::int64_t>());
}

// Thrown before a share token or membership is inserted for a zone that isn't there. Their foreign
// keys would refuse the row anyway, but a failed statement makes PostgreSQL reject the rest of the
// transaction.
CloudError missingZone(const ZoneKey& zone) {
    return CloudError(CloudErrorCode::zoneNotFound,
                      "The zone " + zone.zoneName + " of " + zone.owner + " is not in the cloud's database.");
}
} // namespace

// Prepared statements belong to one connection, so each new connection needs this once, before
// exec can call them by name.
void PostgresTransaction::prepare(pqxx::connection_base& connection) {
    for (const auto& [name, sql] : statements)
        connection.prepare(name, sql);
}

// The way to the database for everything but flush and putTexts. The result arrives whole, so a
// caller may run further statements while it is still walking through the rows.
template <class... Arguments>
pqxx::result PostgresTransaction::exec(const char* statement, Arguments&&... arguments) {
    flush();
    return transaction_.exec_prepared(statement, std::forward<Arguments>(arguments)...);
}

// Sends the held records, one putRecords for each zone, and then the counters that are still
// unsaved. It uses transaction_ directly, as exec would call it again. What is held exists only in
// memory until then, so this has to run before the commit as well.
void PostgresTransaction::flush() {
    // Every zone in here has a row in zones_, since putRecord looks the zone up before it holds
    // anything; the at() below relies on that.
    const auto records = std::exchange(heldRecords_, {});
    for (const auto& [zone, held] : records) {
        const RowArrays arrays(held.rows);
        // The counter as this transaction took it, else as far as the rows went.
        const auto& row = *zones_.at(zone);
        // With the counter cached at 7 and rows at 6 and 9 this comes to 9; with rows at 5 and 6
        // it stays 7. putRecords stores it only over a smaller value, so the statement can't turn
        // the counter back.
        std::int64_t latest = row.sequence;
        for (const auto& record : held.rows)
            latest = std::max(latest, record.sequence);
        // putRecords saves this zone's counter along with the rows, so the loop at the end need
        // not write it a second time.
        unsavedSequences_.erase(zone);
        transaction_.exec_prepared("putRecords", bytes(zone.owner), row.id, arrays.names.parameter(),
                                   arrays.types.parameter(), arrays.sequences.parameter(),
                                   arrays.deletions.parameter(), arrays.hierarchies.parameter(),
                                   arrays.archives.parameter(), latest);
        if (!row.indexed.empty()) {
            // The old texts go first, because the value is part of a text's key. If a field
            // changed from "red" to "blue" and the old row stayed, the record would be found under
            // both.
            transaction_.exec_prepared("forgetTexts", bytes(zone.owner), row.id, arrays.names.parameter());
            putTexts(zone, row, held.rows);
        }
    }
    // What remains are counters that moved with no record held for their zone, as when another
    // statement runs between taking a number and putting the record.
    for (const auto& zone : std::exchange(unsavedSequences_, {})) {
        const auto& row = *zones_.at(zone);
        transaction_.exec_prepared("setZoneSequence", bytes(zone.owner), row.id, row.sequence);
    }
}

// Answers from the cache, else from the database, and gives null when the zone has no counter row.
// A row without an epoch belongs to a zone that was deleted or not yet made, so callers that need
// an existing zone test the epoch too. The pointer leads into zones_: what is changed through it
// is what later calls see.
PostgresTransaction::ZoneRow* PostgresTransaction::zoneRow(const ZoneKey& zone, bool makesCounter) {
    if (const auto known = zones_.find(zone); known != zones_.end())
        return known->second ? &*known->second : nullptr;
    // A writer locks the counter row, so a second writer of the same zone waits here until the
    // first one's transaction ends. That lock is what lets the cached values stand for the rest of
    // the transaction. The default zone gets its counter row at a writer's first look, other zones
    // only when makesCounter asks for it.
    const auto found = writes_
                           ? exec("lockZone", bytes(zone.owner), bytes(zone.container), bytes(zone.zoneName),
                                  makesCounter || zone.zoneName == defaultZoneName)
                           : exec("zoneRow", bytes(zone.owner), bytes(zone.container), bytes(zone.zoneName));
    if (found.empty()) {
        // One look per zone for a read: the snapshot holds still.
        if (!writes_)
            zones_.emplace(zone, std::nullopt);
        // A writer doesn't remember the absence: nothing was locked, and a later call with
        // makesCounter still has to be able to make the row.
        return nullptr;
    }
    // Number, counter and epoch repeat in every row of the answer, so the first row is enough for
    // them. Only the last two columns differ: rows ending in (Note, title) and (Note, tag) become
    // the one entry Note with both keys.
    ZoneRow row{
        found[0][0].as<std::int64_t>(), found[0][1].as<std::int64_t>(), optionalNumber(found[0][2]), {}};
    for (const auto& field : found)
        if (!field[3].is_null())
            row.indexed[text(field[3])].push_back(text(field[4]));
    return &*(zones_[zone] = std::move(row));
}

// Includes numbers this transaction has taken but not yet written. A zone without a counter row
// counts as 0. In a writing transaction even this look takes the zone's lock.
std::int64_t PostgresTransaction::zoneSequence(const ZoneKey& zone) {
    const auto* row = zoneRow(zone);
    return row ? row->sequence : 0;
}

// Needs a writing transaction, since only there is a missing counter row made and the pointer sure
// not to be null.
std::int64_t PostgresTransaction::nextZoneSequence(const ZoneKey& zone) {
    // Under the lock the values are counted here and written back once.
    auto& row = *zoneRow(zone, true);
    unsavedSequences_.insert(zone);
    // From a counter at 41 three calls give 42, 43 and 44, and if no other statement comes between
    // them only 44 is written. Changing the cached row is what makes the next call go on from
    // there.
    return ++row.sequence;
}

std::optional<UserAccount> PostgresTransaction::user(const std::string& userRecordName) {
    const auto found = exec("user", bytes(userRecordName));
    if (found.empty())
        return std::nullopt;
    return StoreArchive::unarchiveAccount(data(found[0][0]));
}

// Ordered by name, and read whole into memory.
std::vector<UserAccount> PostgresTransaction::users() {
    std::vector<UserAccount> all;
    for (const auto& row : exec("users"))
        all.push_back(StoreArchive::unarchiveAccount(data(row[0])));
    return all;
}

void PostgresTransaction::putUser(const UserAccount& account) {
    exec("putUser", bytes(account.userRecordName), bytes(StoreArchive::archiveAccount(account)));
}

// A device has one owner. Adding it again moves it to the given user and to the end of the order:
// with A and B listed, adding A once more makes devices answer B, A.
void PostgresTransaction::addDevice(const std::string& userRecordName, const std::string& deviceID) {
    exec("addDevice", bytes(deviceID), bytes(userRecordName));
}

std::vector<std::string> PostgresTransaction::devices(const std::string& userRecordName) {
    std::vector<std::string> found;
    for (const auto& row : exec("devices", bytes(userRecordName)))
        found.push_back(text(row[0]));
    return found;
}

std::optional<std::string> PostgresTransaction::deviceOwner(const std::string& deviceID) {
    const auto found = exec("deviceOwner", bytes(deviceID));
    if (found.empty())
        return std::nullopt;
    return text(found[0][0]);
}

// None means the zone doesn't exist, whether or not a counter was kept for it. Test for presence,
// not for the value, as 0 is a valid epoch.
std::optional<std::int64_t> PostgresTransaction::zoneEpoch(const ZoneKey& zone) {
    // Under the zone's lock the epoch changes only by this transaction's own hand.
    const auto* row = zoneRow(zone);
    return row ? row->epoch : std::nullopt;
}

// Only zones that exist now, in the order they were made; a deleted zone's counter row alone
// doesn't list it. A zone made again after deletion gets a new position and comes last.
std::vector<std::string> PostgresTransaction::zoneNames(const std::string& container,
                                                        const std::string& owner) {
    std::vector<std::string> names;
    for (const auto& row : exec("zoneNames", bytes(owner), bytes(container)))
        names.push_back(text(row[0]));
    return names;
}

void PostgresTransaction::createZone(const ZoneKey& zone, std::int64_t epoch) {
    // The counter row has to come first: it gives the zone its number, and the zone's row refers
    // to it by foreign key.
    auto& row = *zoneRow(zone, true);
    exec("createZone", bytes(zone.owner), row.id, epoch);
    // A zone already made keeps its epoch.
    if (!row.epoch)
        row.epoch = epoch;
}

// A zone without a counter row is left alone. Held records are sent by exec before the deletion
// and so are deleted with the rest. Sent afterwards they would stay behind, as records have no
// foreign key to stop them.
void PostgresTransaction::deleteZone(const ZoneKey& zone) {
    auto* row = zoneRow(zone);
    if (!row)
        return;
    // Records, share tokens and memberships go with it; its counter and number stay.
    exec("deleteZone", bytes(zone.owner), row->id);
    // The cached row has to follow the database, or later calls in this transaction would take the
    // zone for an existing one. Its sequence stays as it is, so a zone made again goes on counting
    // from there.
    row->epoch = std::nullopt;
    // Otherwise records put into the zone after it is made again would still write texts for
    // fields that are no longer indexed.
    row->indexed.clear();
}

// Tombstones are answered too, with deleted set, so a caller that wants live records has to check.
std::optional<StoredRecord> PostgresTransaction::record(const ZoneKey& zone, const std::string& recordName) {
    const auto* row = zoneRow(zone);
    if (!row)
        return std::nullopt;
    const auto found = exec("record", bytes(zone.owner), row->id, bytes(recordName));
    if (found.empty())
        return std::nullopt;
    return recordAt(found[0]);
}

// The answer has one element for each name asked, in the same order, and none where there is no
// record. The statement leaves missing names out and promises no order, hence the map: asking for
// B, X, B where X is missing gives B, none, B.
std::vector<std::optional<StoredRecord>>
PostgresTransaction::records(const ZoneKey& zone, const std::vector<std::string>& recordNames) {
    std::map<std::string, StoredRecord> byName;
    if (const auto* row = zoneRow(zone))
        for (const auto& found : exec("records", bytes(zone.owner), row->id, byteaArray(recordNames))) {
            auto record = recordAt(found);
            byName.emplace(record.recordName, std::move(record));
        }
    std::vector<std::optional<StoredRecord>> found;
    found.reserve(recordNames.size());
    for (const auto& name : recordNames) {
        const auto row = byName.find(name);
        // Copied rather than moved, because the same name may be asked for again further on.
        found.push_back(row == byName.end() ? std::nullopt : std::optional(row->second));
    }
    return found;
}

// None means there is no live record of that name: a tombstone answers like a missing record. Only
// two columns are read, so the archive isn't fetched.
std::optional<std::string> PostgresTransaction::parentName(const ZoneKey& zone,
                                                           const std::string& recordName) {
    const auto* row = zoneRow(zone);
    if (!row)
        return std::nullopt;
    const auto found = exec("parentName", bytes(zone.owner), row->id, bytes(recordName));
    if (found.empty() || found[0][1].as<bool>())
        return std::nullopt;
    return text(found[0][0]);
}

// The record comes with its sequence already set, normally from nextZoneSequence. Once the zone is
// cached and made, this sends nothing, so a run of puts into one zone collects into a single
// batch.
void PostgresTransaction::putRecord(const ZoneKey& zone, const StoredRecord& record) {
    // Rows that hang off a zone need its row: the default zone gets one on its first record.
    if (!zoneEpoch(zone))
        createZone(zone, 0);
    // Held back until the next statement or the commit, so a call's records go in one statement.
    auto& held = heldRecords_[zone];
    // A name put twice before a flush keeps its place and takes the later content: A, B, then A
    // again leaves two rows, the new A and B. Two rows of one name would make putRecords fail, as
    // PostgreSQL won't update a row twice in one ON CONFLICT statement.
    const auto [position, added] = held.positions.try_emplace(record.recordName, held.rows.size());
    if (added)
        held.rows.push_back(record);
    else
        held.rows[position->second] = record;
}

// Visits records by rising sequence, starting above afterSequence. A record has one row, so it
// appears once, at its latest change: with A at 5, B at 6 and A again at 7, asking after 4 gives
// B, then A. All rows are fetched before the first visit, and visit can't end the walk.
void PostgresTransaction::forEachChange(const ZoneKey& zone, std::int64_t afterSequence,
                                        bool includeTombstones,
                                        const std::function<void(StoredRecord)>& visit) {
    const auto* row = zoneRow(zone);
    if (!row)
        return;
    for (const auto& found :
         exec(includeTombstones ? "changes" : "liveChanges", bytes(zone.owner), row->id, afterSequence))
        visit(recordAt(found));
}

// Visits live records by name, starting after afterName, until visit returns false. Unlike
// forEachChange it fetches page by page, so stopping early saves the later pages.
void PostgresTransaction::forEachRecordOfType(const ZoneKey& zone, const std::string& recordType,
                                              const std::string& afterName,
                                              const std::function<bool(const StoredRecord&)>& visit) {
    const auto* row = zoneRow(zone);
    if (!row)
        return;
    // Copied, so the loop doesn't go back to the cached row while visit runs.
    const auto id = row->id;
    std::string after = afterName;
    while (true) {
        const auto page = exec("recordsOfType", bytes(zone.owner), id, bytes(recordType), bytes(after));
        for (const auto& found : page) {
            const StoredRecord record = recordAt(found);
            if (!visit(record))
                return;
            // The next page starts after the last name visited, not at an offset, so each page is
            // found directly in the index.
            after = record.recordName;
        }
        // A short page is the last one. 450 records take pages of 200, 200 and 50; 400 records
        // take a third, empty page to find the end.
        if (page.size() < static_cast<std::size_t>(recordsPerPage))
            return;
    }
}

// Answers from the cached row, which indexText keeps up to date. Without an existing zone nothing
// counts as indexed.
bool PostgresTransaction::indexesText(const ZoneKey& zone, const std::string& recordType,
                                      const std::string& key) {
    const auto* row = zoneRow(zone);
    if (!row || !row->epoch)
        return false;
    const auto& indexed = row->indexed;
    const auto keys = indexed.find(recordType);
    return keys != indexed.end() && std::ranges::find(keys->second, key) != keys->second.end();
}

// Starts indexing a field and fills in the texts of the records already there. Does nothing if the
// zone doesn't exist or the field is indexed already.
void PostgresTransaction::indexText(const ZoneKey& zone, const std::string& recordType,
                                    const std::string& key) {
    auto* row = zoneRow(zone);
    if (!row || !row->epoch || indexesText(zone, recordType, key))
        return;
    // exec first sends any held records, without this field's texts, since the cached list doesn't
    // have it yet. The scan below then reads them back with the others, so none is missed.
    exec("indexText", bytes(zone.owner), row->id, bytes(recordType), bytes(key));
    // From here on flush writes this field's texts along with each record it sends.
    row->indexed[recordType].push_back(key);
    std::vector<StoredRecord> rows;
    forEachRecordOfType(zone, recordType, {}, [&](const StoredRecord& found) {
        rows.push_back(found);
        return true;
    });
    // Only the new key: the type's other indexed fields already have their texts.
    putTexts(zone, *row, rows, std::vector<std::string>{key});
}

// Names in order after afterName, at most limit of them; the last name passed in again gives the
// next page. A record matching several of the values is named once. An empty answer means "no
// match" only if indexesText holds for the field, as other fields have no texts stored.
std::vector<std::string> PostgresTransaction::namesWithText(const ZoneKey& zone,
                                                            const std::string& recordType,
                                                            const std::string& key,
                                                            const std::vector<std::string>& values,
                                                            const std::string& afterName, std::size_t limit) {
    const auto* row = zoneRow(zone);
    if (!row)
        return {};
    std::vector<std::string> names;
    for (const auto& found : exec("namesWithText", bytes(zone.owner), row->id, bytes(recordType), bytes(key),
                                  byteaArray(values), bytes(afterName), static_cast<std::int64_t>(limit)))
        names.push_back(text(found[0]));
    return names;
}

// Writes the indexed texts of the rows, for the given keys or else for all that are indexed for
// each row's type. It doesn't remove older texts; flush does that beforehand.
void PostgresTransaction::putTexts(const ZoneKey& zone, const ZoneRow& stored,
                                   const std::vector<StoredRecord>& rows,
                                   const std::optional<std::vector<std::string>>& onlyKeys) {
    std::vector<TextArrays::Text> texts;
    for (const auto& row : rows) {
        const auto keys = stored.indexed.find(row.recordType);
        if (keys == stored.indexed.end())
            continue;
        for (auto& text : indexedTextsOf(row, onlyKeys ? *onlyKeys : keys->second))
            texts.push_back({&row, std::move(text)});
    }
    // Spares a round trip when none of the rows has a text to index.
    if (texts.empty())
        return;
    const TextArrays arrays(texts);
    // Sent directly, not through exec, as flush itself calls this.
    transaction_.exec_prepared("putTexts", bytes(zone.owner), stored.id, arrays.types.parameter(),
                               arrays.keys.parameter(), arrays.values.parameter(), arrays.names.parameter());
}

// The zone is checked before the old token is removed, so a throw from here leaves the token where
// it was.
void PostgresTransaction::putShareToken(const std::string& token, const ShareLocation& share) {
    const auto* row = zoneRow(share.zone);
    if (!row || !row->epoch)
        throw missingZone(share.zone);
    const auto id = row->id;
    // Removes the token under whichever owner and zone it stands. The primary key includes both,
    // so the insert alone wouldn't notice the same token in another zone.
    exec("removeShareToken", bytes(token));
    exec("putShareToken", bytes(share.zone.owner), id, bytes(token), bytes(share.shareRecordName));
}

std::optional<ShareLocation> PostgresTransaction::shareForToken(const std::string& token) {
    const auto found = exec("shareForToken", bytes(token));
    if (found.empty())
        return std::nullopt;
    const auto& row = found[0];
    // ZoneKey takes the container first, while the statement answers the owner first, hence the
    // crossed indexes.
    return ShareLocation{ZoneKey{text(row[1]), text(row[0]), text(row[2])}, text(row[3])};
}

void PostgresTransaction::removeShareToken(const std::string& token) {
    exec("removeShareToken", bytes(token));
}

// Oldest acceptance first. The container is stored only with the zone's counter row, which the
// statement joins to filter by it.
std::vector<Membership> PostgresTransaction::memberships(const std::string& userRecordName,
                                                         const std::string& container) {
    std::vector<Membership> found;
    for (const auto& row : exec("memberships", bytes(userRecordName), bytes(container)))
        found.push_back(Membership{userRecordName, ZoneKey{container, text(row[0]), text(row[1])},
                                   text(row[2]), row[3].as<std::int64_t>()});
    return found;
}

std::vector<Membership> PostgresTransaction::zoneMembers(const ZoneKey& zone) {
    std::vector<Membership> found;
    if (const auto* row = zoneRow(zone))
        for (const auto& member : exec("zoneMembers", bytes(zone.owner), row->id))
            found.push_back(Membership{text(member[0]), zone, text(member[1]), member[2].as<std::int64_t>()});
    return found;
}

// Accepting the same share again keeps one membership but gives it a new acceptance number, so it
// moves to the end of the order.
void PostgresTransaction::addMembership(const std::string& userRecordName, const ZoneKey& zone,
                                        const std::string& shareRecordName) {
    const auto* row = zoneRow(zone);
    if (!row || !row->epoch)
        throw missingZone(zone);
    exec("addMembership", bytes(zone.owner), row->id, bytes(shareRecordName), bytes(userRecordName));
}

// The last number handed out, or 0 before the first. PostgreSQL sequences stand outside
// transactions, so this may be higher than the acceptance of any membership visible here, for
// instance after a rollback.
std::int64_t PostgresTransaction::latestAcceptance() {
    return exec("latestAcceptance")[0][0].as<std::int64_t>();
}

void PostgresTransaction::removeMembership(const std::string& userRecordName, const ZoneKey& zone,
                                           const std::string& shareRecordName) {
    if (const auto* row = zoneRow(zone))
        exec("removeMembership", bytes(zone.owner), row->id, bytes(shareRecordName), bytes(userRecordName));
}

// The scope is stored as its enum number, so renumbering DatabaseScope would detach the
// subscriptions already stored.
std::vector<CloudSubscription> PostgresTransaction::subscriptions(const std::string& container,
                                                                  const std::string& userRecordName,
                                                                  DatabaseScope scope) {
    std::vector<CloudSubscription> found;
    for (const auto& row :
         exec("subscriptions", bytes(userRecordName), bytes(container), static_cast<int>(scope)))
        found.push_back(StoreArchive::unarchiveSubscription(data(row[0])));
    return found;
}

// Replacing a subscription with the same ID keeps its position, unlike a device added again, which
// moves to the end.
void PostgresTransaction::putSubscription(const std::string& container, const std::string& userRecordName,
                                          DatabaseScope scope, const CloudSubscription& subscription) {
    exec("putSubscription", bytes(userRecordName), bytes(container), static_cast<int>(scope),
         bytes(subscription.subscriptionID), bytes(StoreArchive::archiveSubscription(subscription)));
}

void PostgresTransaction::removeSubscription(const std::string& container, const std::string& userRecordName,
                                             DatabaseScope scope, const std::string& subscriptionID) {
    exec("removeSubscription", bytes(userRecordName), bytes(container), static_cast<int>(scope),
         bytes(subscriptionID));
}

// The expiry is stored as a plain number of seconds since the reference date, and
// takeEnrolmentCode builds the Date back from it.
void PostgresTransaction::putEnrolmentCode(const std::string& codeHash, const EnrolmentCode& code) {
    exec("putEnrolmentCode", bytes(codeHash), bytes(code.userRecordName),
         code.expires.secondsSinceReferenceDate);
}

// The expiry is handed back and not compared here, and a code past it is used up just the same. If
// the transaction rolls back, the code is there again.
std::optional<EnrolmentCode> PostgresTransaction::takeEnrolmentCode(const std::string& codeHash) {
    // Deleting is the taking: of two enrolments with one code, only one gets the row.
    const auto taken = exec("takeEnrolmentCode", bytes(codeHash));
    if (taken.empty())
        return std::nullopt;
    return EnrolmentCode{text(taken[0][0]), Date{taken[0][1].as<double>()}};
}

void PostgresTransaction::removeEnrolmentCodes(const std::string& userRecordName) {
    exec("removeEnrolmentCodes", bytes(userRecordName));
}

void PostgresTransaction::putDeviceToken(const std::string& tokenHash, const DeviceCredential& device) {
    exec("putDeviceToken", bytes(tokenHash), bytes(device.userRecordName), bytes(device.deviceID));
}

// Fetches device and account in one round trip. A token whose user has no row still answers its
// device, with no account.
std::optional<TokenHolder> PostgresTransaction::tokenHolder(const std::string& tokenHash) {
    const auto found = exec("tokenHolder", bytes(tokenHash));
    if (found.empty())
        return std::nullopt;
    const auto& row = found[0];
    return TokenHolder{DeviceCredential{text(row[0]), text(row[1])},
                       row[2].is_null() ? std::nullopt
                                        : std::optional(StoreArchive::unarchiveAccount(data(row[2])))};
}

std::optional<DeviceCredential> PostgresTransaction::deviceForToken(const std::string& tokenHash) {
    const auto found = exec("deviceForToken", bytes(tokenHash));
    if (found.empty())
        return std::nullopt;
    return DeviceCredential{text(found[0][0]), text(found[0][1])};
}

void PostgresTransaction::removeDeviceTokens(const std::string& deviceID) {
    exec("removeDeviceTokens", bytes(deviceID));
}

void PostgresTransaction::enqueuePush(const std::string& deviceID, const std::string& container,
                                      const std::string& payload) {
    exec("enqueuePush", bytes(deviceID), bytes(container), payload);
    // PostgreSQL delivers the notification only when the transaction commits, so a woken listener
    // finds the push already there, and a rollback sends neither. Equal notifications within one
    // transaction are merged: three pushes to one device may wake it once, so whoever wakes should
    // take all that are waiting.
    exec("notifyPush", bytes(deviceID));
}

// Deletes the pushes as it reads them, so they are gone once the transaction commits and back if
// it rolls back.
std::vector<std::string> PostgresTransaction::takePushes(const std::string& deviceID,
                                                         const std::string& container) {
    std::vector<std::pair<std::int64_t, std::string>> taken;
    for (const auto& row : exec("takePushes", bytes(deviceID), bytes(container)))
        taken.emplace_back(row[0].as<std::int64_t>(), row[1].as<std::string>());
    // DELETE gives its rows back in no promised order. Sorting by id restores the order they were
    // queued in, and as ids are unique the payloads never decide it.
    std::sort(taken.begin(), taken.end());
    std::vector<std::string> payloads;
    for (auto& [id, payload] : taken)
        payloads.push_back(std::move(payload));
    return payloads;
}

} // namespace platform::cloudkit
