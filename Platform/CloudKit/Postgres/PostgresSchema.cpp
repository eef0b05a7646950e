#include "Platform/CloudKit/Postgres/PostgresSchema.h"

#include <algorithm>
#include <array>
#include <string>

namespace platform::cloudkit::PostgresSchema {

namespace {
// Step n brings version n to n + 1; steps are only ever appended.
constexpr std::array steps{
    R"sql(
CREATE TABLE users(name bytea PRIMARY KEY, account bytea NOT NULL);
CREATE SEQUENCE device_positions;
CREATE TABLE devices(device bytea PRIMARY KEY, owner bytea NOT NULL,
                     position bigint NOT NULL DEFAULT nextval('device_positions'));
CREATE INDEX devices_by_owner ON devices(owner, position);
-- A zone's change counter, its lock, and what outlives the zone's deletion.
CREATE TABLE zone_sequences(owner bytea, container bytea, zone bytea, last bigint NOT NULL,
                            PRIMARY KEY(owner, container, zone));
CREATE SEQUENCE zone_positions;
CREATE TABLE zones(owner bytea, container bytea, zone bytea, epoch bigint NOT NULL,
                   position bigint NOT NULL DEFAULT nextval('zone_positions'),
                   PRIMARY KEY(owner, container, zone));
CREATE INDEX zones_in_order ON zones(owner, container, position);
CREATE TABLE records(owner bytea, container bytea, zone bytea, name bytea, type bytea NOT NULL,
                     sequence bigint NOT NULL, deleted boolean NOT NULL, hierarchy bytea NOT NULL, archive bytea,
                     PRIMARY KEY(owner, container, zone, name),
                     FOREIGN KEY(owner, container, zone) REFERENCES zones ON DELETE CASCADE);
CREATE INDEX records_by_sequence ON records(owner, container, zone, sequence);
CREATE INDEX records_by_type ON records(owner, container, zone, type, name) WHERE NOT deleted;
CREATE TABLE share_tokens(owner bytea, container bytea, zone bytea, token bytea, share bytea NOT NULL,
                          PRIMARY KEY(owner, token),
                          FOREIGN KEY(owner, container, zone) REFERENCES zones ON DELETE CASCADE);
CREATE INDEX share_tokens_by_token ON share_tokens(token);
CREATE SEQUENCE acceptances;
CREATE TABLE memberships(owner bytea, container bytea, zone bytea, share bytea, member bytea,
                         acceptance bigint NOT NULL,
                         PRIMARY KEY(owner, container, zone, share, member),
                         FOREIGN KEY(owner, container, zone) REFERENCES zones ON DELETE CASCADE);
CREATE INDEX memberships_by_member ON memberships(member, container, acceptance);
CREATE SEQUENCE subscription_positions;
CREATE TABLE subscriptions(owner bytea, container bytea, scope smallint, id bytea, subscription bytea NOT NULL,
                           position bigint NOT NULL DEFAULT nextval('subscription_positions'),
                           PRIMARY KEY(owner, container, scope, id));
CREATE TABLE pushes(id bigserial PRIMARY KEY, device bytea NOT NULL, container bytea NOT NULL,
                    payload text NOT NULL);
CREATE INDEX pushes_by_device ON pushes(device, container, id);
CREATE TABLE enrolment_codes(code bytea PRIMARY KEY, owner bytea NOT NULL, expires double precision NOT NULL);
CREATE INDEX enrolment_codes_by_owner ON enrolment_codes(owner);
CREATE TABLE device_tokens(token bytea PRIMARY KEY, owner bytea NOT NULL, device bytea NOT NULL);
CREATE INDEX device_tokens_by_device ON device_tokens(device);
)sql",
    // A record looked up by name must not take the changes' index: until the
    // database has statistics the planner finds it as good as the primary key
    // and scans the whole zone for one name. Partial, it serves only the
    // statements that say sequence > 0, as every change has one.
    R"sql(
DROP INDEX records_by_sequence;
CREATE INDEX records_by_sequence ON records(owner, container, zone, sequence) WHERE sequence > 0;
)sql",
    // A write's first look at a zone in one round trip: it waits for the
    // zone's counter row and answers the counter and the zone's epoch as they
    // stand under that lock. Each statement of a function sees what committed
    // before it began, so the epoch is read after the lock is held, never
    // from before a writer it waited for. The default zone is everyone's
    // without being made, so its counter row is made on first need; no row,
    // no answer, and nothing locked.
    R"sql(
CREATE FUNCTION lock_zone(wanted_owner bytea, wanted_container bytea, wanted_zone bytea, makes_counter boolean)
RETURNS TABLE(counted bigint, made bigint) LANGUAGE plpgsql AS $$
BEGIN
    IF makes_counter THEN
        INSERT INTO zone_sequences(owner, container, zone, last)
        VALUES (wanted_owner, wanted_container, wanted_zone, 0) ON CONFLICT DO NOTHING;
    END IF;
    SELECT s.last INTO counted FROM zone_sequences s
    WHERE s.owner = wanted_owner AND s.container = wanted_container AND s.zone = wanted_zone FOR UPDATE;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    SELECT z.epoch INTO made FROM zones z
    WHERE z.owner = wanted_owner AND z.container = wanted_container AND z.zone = wanted_zone;
    RETURN NEXT;
END
$$;
)sql",
    // Each zone gets a number of its own, given with its counter row and kept
    // with it, so a zone made again keeps its number as it keeps its count.
    // Zones, records, share tokens and memberships are keyed by the zone's
    // owner and that number: a bigint in place of the container and zone
    // byte strings makes their rows and indexes smaller, while the owner
    // leading every key keeps a couple's rows together, so a distributed
    // PostgreSQL can spread them by zone owner. Records go without a foreign
    // key, whose check cost a third of each record's insert: they are written
    // and their zone deleted under the zone's lock, and the deletion takes
    // them along.
    R"sql(
INSERT INTO zone_sequences(owner, container, zone, last)
SELECT z.owner, z.container, z.zone,
       greatest(z.epoch, (SELECT coalesce(max(r.sequence), 0) FROM records r
                          WHERE r.owner = z.owner AND r.container = z.container AND r.zone = z.zone))
FROM zones z ON CONFLICT DO NOTHING;
ALTER TABLE zone_sequences ADD COLUMN id bigint GENERATED ALWAYS AS IDENTITY;
ALTER TABLE zone_sequences ADD UNIQUE(owner, id);

CREATE TABLE numbered_zones(owner bytea, id bigint, epoch bigint NOT NULL,
                            position bigint NOT NULL DEFAULT nextval('zone_positions'),
                            PRIMARY KEY(owner, id), FOREIGN KEY(owner, id) REFERENCES zone_sequences(owner, id));
INSERT INTO numbered_zones(owner, id, epoch, position)
SELECT s.owner, s.id, z.epoch, z.position FROM zones z JOIN zone_sequences s USING (owner, container, zone);

CREATE TABLE numbered_records(owner bytea, zone bigint, name bytea,
                              type bytea NOT NULL, sequence bigint NOT NULL, deleted boolean NOT NULL,
                              hierarchy bytea NOT NULL, archive bytea, PRIMARY KEY(owner, zone, name));
INSERT INTO numbered_records(owner, zone, name, type, sequence, deleted, hierarchy, archive)
SELECT s.owner, s.id, r.name, r.type, r.sequence, r.deleted, r.hierarchy, r.archive
FROM records r JOIN zone_sequences s USING (owner, container, zone);

CREATE TABLE numbered_share_tokens(owner bytea, zone bigint, token bytea, share bytea NOT NULL,
                                   PRIMARY KEY(owner, zone, token),
                                   FOREIGN KEY(owner, zone) REFERENCES numbered_zones ON DELETE CASCADE);
INSERT INTO numbered_share_tokens(owner, zone, token, share)
SELECT s.owner, s.id, t.token, t.share FROM share_tokens t JOIN zone_sequences s USING (owner, container, zone);

CREATE TABLE numbered_memberships(owner bytea, zone bigint, share bytea, member bytea, acceptance bigint NOT NULL,
                                  PRIMARY KEY(owner, zone, share, member),
                                  FOREIGN KEY(owner, zone) REFERENCES numbered_zones ON DELETE CASCADE);
INSERT INTO numbered_memberships(owner, zone, share, member, acceptance)
SELECT s.owner, s.id, m.share, m.member, m.acceptance
FROM memberships m JOIN zone_sequences s USING (owner, container, zone);

DROP TABLE records, share_tokens, memberships, zones;
ALTER TABLE numbered_zones RENAME TO zones;
ALTER INDEX numbered_zones_pkey RENAME TO zones_pkey;
ALTER TABLE numbered_records RENAME TO records;
ALTER INDEX numbered_records_pkey RENAME TO records_pkey;
ALTER TABLE numbered_share_tokens RENAME TO share_tokens;
ALTER INDEX numbered_share_tokens_pkey RENAME TO share_tokens_pkey;
ALTER TABLE numbered_memberships RENAME TO memberships;
ALTER INDEX numbered_memberships_pkey RENAME TO memberships_pkey;
ALTER TABLE zones RENAME CONSTRAINT numbered_zones_owner_id_fkey TO zones_owner_id_fkey;
ALTER TABLE share_tokens RENAME CONSTRAINT numbered_share_tokens_owner_zone_fkey TO share_tokens_owner_zone_fkey;
ALTER TABLE memberships RENAME CONSTRAINT numbered_memberships_owner_zone_fkey TO memberships_owner_zone_fkey;
CREATE INDEX records_by_sequence ON records(owner, zone, sequence) WHERE sequence > 0;
CREATE INDEX records_by_type ON records(owner, zone, type, name) WHERE NOT deleted;
CREATE INDEX share_tokens_by_token ON share_tokens(token);
CREATE INDEX memberships_by_member ON memberships(member, acceptance);

-- As before, with the zone's number.
DROP FUNCTION lock_zone;
CREATE FUNCTION lock_zone(wanted_owner bytea, wanted_container bytea, wanted_zone bytea, makes_counter boolean)
RETURNS TABLE(numbered bigint, counted bigint, made bigint) LANGUAGE plpgsql AS $$
BEGIN
    IF makes_counter THEN
        INSERT INTO zone_sequences(owner, container, zone, last)
        VALUES (wanted_owner, wanted_container, wanted_zone, 0) ON CONFLICT DO NOTHING;
    END IF;
    SELECT s.id, s.last INTO numbered, counted FROM zone_sequences s
    WHERE s.owner = wanted_owner AND s.container = wanted_container AND s.zone = wanted_zone FOR UPDATE;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    SELECT z.epoch INTO made FROM zones z WHERE z.owner = wanted_owner AND z.id = numbered;
    RETURN NEXT;
END
$$;
)sql",
    // The values of the text fields a zone's queries test for equality, by
    // record type, written with the records, and the fields so indexed.
    R"sql(
CREATE TABLE indexed_texts(owner bytea, zone bigint, type bytea, key bytea, PRIMARY KEY(owner, zone, type, key));
CREATE TABLE record_texts(owner bytea, zone bigint, type bytea, key bytea, value bytea, name bytea,
                          PRIMARY KEY(owner, zone, type, key, value, name));
CREATE INDEX record_texts_by_name ON record_texts(owner, zone, name);
)sql",
    // A write's first look at a zone brings the zone's indexed fields along,
    // one row for each (one row without when there are none), read after the
    // lock as the epoch is: a field indexed by the writer it waited for is
    // written with its records.
    R"sql(
DROP FUNCTION lock_zone;
CREATE FUNCTION lock_zone(wanted_owner bytea, wanted_container bytea, wanted_zone bytea, makes_counter boolean)
RETURNS TABLE(numbered bigint, counted bigint, made bigint, indexed_type bytea, indexed_key bytea)
LANGUAGE plpgsql AS $$
BEGIN
    IF makes_counter THEN
        INSERT INTO zone_sequences(owner, container, zone, last)
        VALUES (wanted_owner, wanted_container, wanted_zone, 0) ON CONFLICT DO NOTHING;
    END IF;
    SELECT s.id, s.last INTO numbered, counted FROM zone_sequences s
    WHERE s.owner = wanted_owner AND s.container = wanted_container AND s.zone = wanted_zone FOR UPDATE;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    SELECT z.epoch INTO made FROM zones z WHERE z.owner = wanted_owner AND z.id = numbered;
    RETURN QUERY SELECT numbered, counted, made, i.type, i.key FROM (VALUES (1)) AS zone_row
        LEFT JOIN indexed_texts i ON i.owner = wanted_owner AND i.zone = numbered;
END
$$;
)sql",
};

// Any number, the same in every process, so they take one lock.
constexpr long long migrationLock = 0x54434c44;

int storedVersion(pqxx::work& transaction) {
    if (transaction.exec1("SELECT to_regclass('cloud_schema') IS NOT NULL")[0].as<bool>())
        return transaction.exec1("SELECT version FROM cloud_schema")[0].as<int>();
    const auto others =
        transaction.exec1("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()");
    if (others[0].as<long long>() != 0)
        throw PostgresSchemaError(std::string("The database ") + transaction.conn().dbname() +
                                  " is not a cloud database: it holds other tables.");
    transaction.exec0("CREATE TABLE cloud_schema(version integer NOT NULL)");
    transaction.exec0("INSERT INTO cloud_schema(version) VALUES (0)");
    return 0;
}
} // namespace

int currentVersion() {
    return static_cast<int>(steps.size());
}

void migrate(pqxx::connection_base& connection, int version) {
    pqxx::work transaction(connection);
    transaction.exec_params("SELECT pg_advisory_xact_lock($1)", migrationLock);
    const int stored = storedVersion(transaction);
    if (stored > currentVersion())
        throw PostgresSchemaError(std::string("The database ") + connection.dbname() +
                                  " was made by a newer version (schema " + std::to_string(stored) + ").");
    for (int step = stored; step < version; ++step)
        transaction.exec0(steps[static_cast<std::size_t>(step)]);
    transaction.exec_params0("UPDATE cloud_schema SET version = $1", std::max(stored, version));
    transaction.commit();
}

} // namespace platform::cloudkit::PostgresSchema
