#pragma once

#include <pqxx/pqxx>
#include <stdexcept>

namespace platform::cloudkit {

// The database cannot hold the cloud: made by a newer version, or holding
// tables of something else. It is left exactly as it was found.
class PostgresSchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cloud's tables, versioned: a new database gets them all, an older one
// the steps since its version, each server process waiting for the one that
// migrates first. Everything of a zone is keyed by its owner first, so a
// couple's zones, records, memberships and share tokens sit together and a
// distributed PostgreSQL can spread the cloud by zone owner.
namespace PostgresSchema {

int currentVersion();
// Brings the database to the version, the current one unless told; throws PostgresSchemaError.
void migrate(pqxx::connection_base& connection, int version = currentVersion());

} // namespace PostgresSchema

} // namespace platform::cloudkit
