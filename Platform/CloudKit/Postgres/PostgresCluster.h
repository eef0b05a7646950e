#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform::cloudkit {

class PostgresClusterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A PostgreSQL cluster of our own in one folder, with Debian's initdb and
// pg_ctl: made there the first time, started, and stopped when this ends. It
// listens on a Unix socket in that folder only, no network port, and the
// folder is its owner's alone (0700), so only that account and root reach it.
// Run as root, the programs run as the postgres account through runuser,
// which is handed the folder.
class PostgresCluster {
public:
    // Disposable clusters skip every flush to disk: for tests, which start one
    // per program and throw it away after.
    enum class Durability { durable, disposable };

    // Throws PostgresClusterError with the programs' own words when the
    // cluster cannot be made or started.
    explicit PostgresCluster(std::filesystem::path folder, Durability durability = Durability::durable);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A libpq connection string for one of the cluster's databases.
    std::string connectionString(const std::string& database = "postgres") const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path data_;
    bool asPostgresAccount_ = false;
};

} // namespace platform::cloudkit
