#include "Platform/Foundation/TemporaryDirectory.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/App/AccountLock.h"
#include "Tandri/App/AccountStore.h"
#include "Tandri/App/OpenURLSocket.h"
#include "Tandri/Model/EventMirror.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream input(file);
    return {std::istreambuf_iterator<char>(input), {}};
}

TEST(AccountProcessTest, TheFirstStartMakesTheAccountsCloudUserAndDeviceAndLaterStartsKeepThem) {
    TemporaryDirectory directory;
    auto cloud = cloudkit::LocalCloud::inMemory();
    const auto file = directory.path() / "config" / "tandri" / "alice" / "cloud-account.json";
    const AccountIdentity first = loadOrCreateAccountIdentity(file, "alice", cloud);
    EXPECT_TRUE(first.userRecordName.starts_with("_"));
    EXPECT_EQ(first.deviceID.size(), 36u);
    auto container = cloud.container("iCloud.app.tandri.Tandri", first.session());
    EXPECT_EQ(container.fetchUserRecordID()->recordName, first.userRecordName);

    const AccountIdentity again = loadOrCreateAccountIdentity(file, "alice", cloud);
    EXPECT_EQ(again.userRecordName, first.userRecordName);
    EXPECT_EQ(again.deviceID, first.deviceID);
    const AccountIdentity bob = loadOrCreateAccountIdentity(directory.path() / "bob.json", "bob", cloud);
    EXPECT_NE(bob.userRecordName, first.userRecordName);
    EXPECT_NE(bob.deviceID, first.deviceID);
}

// A damaged identity is never replaced: a new one would be another person.
TEST(AccountProcessTest, ADamagedIdentityIsRefusedAndLeftInPlace) {
    TemporaryDirectory directory;
    auto cloud = cloudkit::LocalCloud::inMemory();
    for (const std::string text : {"not json", R"({"userRecordName": 7, "deviceID": "d"})",
                                   R"({"userRecordName": "alice", "deviceID": "d"})"}) {
        const auto file = directory.path() / "cloud-account.json";
        std::ofstream(file) << text;
        EXPECT_THROW(loadOrCreateAccountIdentity(file, "alice", cloud), AccountIdentityError) << text;
        EXPECT_EQ(contentsOf(file), text);
    }
}

TEST(AccountProcessTest, OneProcessPerAccountHoldsTheDataFoldersLock) {
    TemporaryDirectory directory;
    auto first = AccountLock::tryAcquire(directory.path() / "alice");
    ASSERT_TRUE(first);
    EXPECT_FALSE(AccountLock::tryAcquire(directory.path() / "alice"));
    EXPECT_TRUE(AccountLock::tryAcquire(directory.path() / "bob"));
    first.reset();
    EXPECT_TRUE(AccountLock::tryAcquire(directory.path() / "alice"));
}

TEST(AccountProcessTest, TheStoreAndItsJournalAreTheUsersAloneAlsoWhenAnEarlierBuildMadeItOpen) {
    TemporaryDirectory directory;
    const mode_t previous = ::umask(022);
    const auto fresh = directory.path() / "fresh" / "store.sqlite";
    const auto earlier = directory.path() / "earlier" / "store.sqlite";
    std::filesystem::create_directories(earlier.parent_path());
    std::ofstream{earlier};
    ::chmod(earlier.c_str(), 0644);
    for (const auto& file : {fresh, earlier}) {
        SCOPED_TRACE(file.string());
        const auto store = openAccountStore(file);
        store->mainContext().insert(std::make_shared<EventMirror>(EventMirror{.id = "m-1"}));
        store->mainContext().save();
        for (const auto& written : {file, std::filesystem::path(file.string() + "-wal")}) {
            struct stat status {};
            ASSERT_EQ(::stat(written.c_str(), &status), 0) << written;
            EXPECT_EQ(status.st_mode & 0777, 0600u) << written;
        }
    }
    ::umask(previous);
}

// What the running process heard over its socket.
struct Listener {
    void heard(std::string text) {
        std::lock_guard lock(mutex);
        texts.push_back(std::move(text));
    }
    std::vector<std::string> texts;
    std::mutex mutex;
};

// A peer that sends the bytes as they are and answers the reply.
std::string rawSend(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char reply[64] = {};
    const auto count = ::recv(fd, reply, sizeof reply - 1, 0);
    ::close(fd);
    return count > 0 ? std::string(reply, static_cast<std::size_t>(count)) : std::string();
}

TEST(AccountProcessTest, TheSocketTakesALinkUpTo8KBInAFolderOfTheUsersAlone) {
    TemporaryDirectory directory;
    const auto folder = directory.path() / "run" / "tandri";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const auto path = folder / "alice.sock";
    Listener listener;
    {
        OpenURLSocket socket(path, [&listener](std::string text) { listener.heard(std::move(text)); });
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);

        const std::string link = "https://www.icloud.com/share/0abc#Tandri";
        EXPECT_TRUE(OpenURLSocket::send(path, link));
        EXPECT_TRUE(OpenURLSocket::send(path, std::string(OpenURLSocket::maxMessageBytes, 'x')));
        EXPECT_FALSE(OpenURLSocket::send(path, std::string(OpenURLSocket::maxMessageBytes + 1, 'x')));
        EXPECT_EQ(rawSend(path, std::string(OpenURLSocket::maxMessageBytes + 1, 'y')), "refused\n");
        std::lock_guard lock(listener.mutex);
        ASSERT_EQ(listener.texts.size(), 2u);
        EXPECT_EQ(listener.texts[0], link);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(OpenURLSocket::send(path, "https://www.icloud.com/share/0abc"));
}

} // namespace
} // namespace tandri::test_support
