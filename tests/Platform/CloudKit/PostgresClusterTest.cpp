#include "Platform/CloudKit/Postgres/PostgresCluster.h"

#include "Platform/Foundation/TemporaryDirectory.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pqxx/pqxx>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

namespace {
// The server's process, as its pid file in the cluster's data folder names it.
pid_t serverProcess(const std::filesystem::path& folder) {
    std::ifstream file(folder / "data" / "postmaster.pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
}

// A cluster's folder in the directory, which the postgres account may pass through.
std::filesystem::path clusterFolder(const TemporaryDirectory& directory) {
    std::filesystem::permissions(directory.path(), std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_exec |
                                                       std::filesystem::perms::others_exec);
    return directory.path() / "database";
}

// A process of the account the server runs as, which does nothing until it is ended.
class Bystander {
public:
    Bystander() {
        pid_ = fork();
        if (pid_ == 0) {
            if (geteuid() == 0) {
                const passwd* account = getpwnam("postgres");
                if (!account || setgid(account->pw_gid) != 0 || setuid(account->pw_uid) != 0)
                    _exit(1);
            }
            pause();
            _exit(0);
        }
    }
    ~Bystander() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};
} // namespace

// A server asked to stop ends once its last session does; a start meanwhile
// waits for that and starts it anew instead of taking it for a running one.
TEST(PostgresClusterTest, AStartWhileTheServerIsStillShuttingDownWaitsItOutAndStartsItAgain) {
    TemporaryDirectory directory;
    const auto folder = clusterFolder(directory);
    for (int round = 0; round < 2; ++round) {
        PostgresCluster running(folder, PostgresCluster::Durability::disposable);
        pqxx::connection lingering(running.connectionString());
        pqxx::nontransaction(lingering).exec0("SET idle_session_timeout = '1s'");
        // A smart shutdown: no new sessions, and the lingering one ends when the server drops it.
        const pid_t server = serverProcess(folder);
        ASSERT_GT(server, 0);
        ASSERT_EQ(kill(server, SIGTERM), 0);
        PostgresCluster again(folder, PostgresCluster::Durability::disposable);
        pqxx::connection connection(again.connectionString());
        EXPECT_EQ(pqxx::nontransaction(connection).exec1("SELECT 1")[0].as<int>(), 1);
        EXPECT_NE(serverProcess(folder), server);
    }
}

// After a crash the pid file stays, and its number may belong to another
// process by the next start.
TEST(PostgresClusterTest, APidFileLeftBehindWhoseNumberWentToAnotherProcessDoesNotStopTheStart) {
    TemporaryDirectory directory;
    const auto folder = clusterFolder(directory);
    std::string lockFile;
    {
        PostgresCluster cluster(folder, PostgresCluster::Durability::disposable);
        std::ifstream file(folder / "data" / "postmaster.pid");
        lockFile.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const Bystander bystander;
    std::ofstream(folder / "data" / "postmaster.pid")
        << std::to_string(bystander.pid()) << lockFile.substr(lockFile.find('\n'));
    PostgresCluster again(folder, PostgresCluster::Durability::disposable);
    pqxx::connection connection(again.connectionString());
    EXPECT_EQ(pqxx::nontransaction(connection).exec1("SELECT 1")[0].as<int>(), 1);
    EXPECT_EQ(kill(bystander.pid(), 0), 0) << "the other process is left alone";
}
