#pragma once

#include "Platform/CloudKit/Postgres/PostgresCluster.h"

#include <string>

namespace cloudtest {

// The one disposable cluster of this test program, in a folder of its own,
// started on first use and removed with its folder when the program ends.
platform::cloudkit::PostgresCluster& postgresTestCluster();

// A fresh schema of the test cluster's database, dropped with everything in it
// afterwards: an empty cloud for one test.
class PostgresTestSchema {
public:
    PostgresTestSchema();
    ~PostgresTestSchema();
    PostgresTestSchema(const PostgresTestSchema&) = delete;
    PostgresTestSchema& operator=(const PostgresTestSchema&) = delete;

    // Connects with the schema as the only one searched.
    std::string connectionString() const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace cloudtest
