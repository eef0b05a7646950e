#include "Platform/CloudKit/Postgres/PostgresCluster.h"

#include "Platform/Foundation/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <pqxx/pqxx>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::cloudkit::PostgresCluster;

TEST(PostgresClusterTest, AClusterStartedAgainInItsFolderKeepsItsDataAndIsReachedOnlyThere) {
    TemporaryDirectory directory;
    // As a server's state folder may be: the postgres account passes through, reading nothing.
    std::filesystem::permissions(directory.path(), std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_exec |
                                                       std::filesystem::perms::others_exec);
    const auto folder = directory.path() / "state" / "database";
    {
        PostgresCluster cluster(folder, PostgresCluster::Durability::disposable);
        pqxx::connection connection(cluster.connectionString());
        pqxx::work work(connection);
        EXPECT_EQ(work.exec1("SHOW listen_addresses")[0].as<std::string>(), "");
        work.exec0("CREATE TABLE kept(note text)");
        work.exec0("INSERT INTO kept VALUES ('before the restart')");
        work.commit();
    }
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    if (geteuid() == 0) {
        EXPECT_EQ(status.st_uid, getpwnam("postgres")->pw_uid)
            << "the folder is handed to the postgres account";
    }

    PostgresCluster again(folder, PostgresCluster::Durability::disposable);
    pqxx::connection connection(again.connectionString());
    pqxx::nontransaction look(connection);
    EXPECT_EQ(look.exec1("SELECT note FROM kept")[0].as<std::string>(), "before the restart");
}

TEST(PostgresClusterTest, AFolderTooDeepForTheSocketIsRefusedWithTheReason) {
    TemporaryDirectory directory;
    try {
        PostgresCluster cluster(directory.path() / std::string(120, 'd'));
        ADD_FAILURE() << "started";
    } catch (const platform::cloudkit::PostgresClusterError& error) {
        EXPECT_NE(std::string(error.what()).find("too deep"), std::string::npos) << error.what();
    }
}
