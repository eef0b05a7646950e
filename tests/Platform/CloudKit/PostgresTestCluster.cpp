/*
 * Gives tests a Postgres schema of their own inside one shared cluster. The cluster is made by the
 * first call that asks for it and is held by a googletest environment, whose teardown runs after
 * the last test. A schema object keeps only its name: it opens a short admin connection to create
 * the schema, another to drop it, and hands tests a connection string that leads into it.
 */
#include "PostgresTestCluster.h"

#include "Platform/Foundation/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <memory>
#include <pqxx/pqxx>

namespace cloudtest {

namespace {
using platform::cloudkit::PostgresCluster;

class PostgresTestEnvironment final : public ::testing::Environment {
public:
    PostgresCluster& cluster() {
        if (!cluster_) {
            folder_ = std::make_unique<TemporaryDirectory>();
            cluster_ =
                std::make_unique<PostgresCluster>(folder_->path(), PostgresCluster::Durability::disposable);
        }
        return *cluster_;
    }
    void TearDown() override {
        // The cluster goes before the folder it was started in.
        cluster_.reset();
        folder_.reset();
    }

private:
    std::unique_ptr<TemporaryDirectory> folder_;
    std::unique_ptr<PostgresCluster> cluster_;
};

// Registered during static initialisation, before main runs the tests; googletest owns and deletes
// the environment.
PostgresTestEnvironment* const environment =
    static_cast<PostgresTestEnvironment*>(::testing::AddGlobalTestEnvironment(new PostgresTestEnvironment));

int schemasMade = 0;
} // namespace

PostgresCluster& postgresTestCluster() {
    return environment->cluster();
}

PostgresTestSchema::PostgresTestSchema() : name_("cloud_test_" + std::to_string(++schemasMade)) {
    pqxx::connection admin(postgresTestCluster().connectionString());
    pqxx::work work(admin);
    work.exec0("CREATE SCHEMA " + name_);
    work.commit();
}

PostgresTestSchema::~PostgresTestSchema() {
    // An exception leaving a destructor would end the program, so a failed drop becomes a test
    // failure.
    try {
        pqxx::connection admin(postgresTestCluster().connectionString());
        pqxx::work work(admin);
        work.exec0("DROP SCHEMA " + name_ + " CASCADE");
        work.commit();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the test schema " << name_ << " stays: " << error.what();
    }
}

std::string PostgresTestSchema::connectionString() const {
    return postgresTestCluster().connectionString() + " options='-c search_path=" + name_ + "'";
}

} // namespace cloudtest
