/*
 * Checks what keeps the processes of different accounts apart: an identity file, a lock on the
 * data folder, a store with private file modes and a Unix socket that passes links to the process
 * already running. The tests work on real files and sockets inside temporary folders, and the
 * socket's texts are collected in a listener guarded by a mutex. Two kinds of state belong to the
 * whole process, the umask and the environment, and the tests that change them put them back.
 */
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/App/AccountLock.h"
#include "Tandri/App/AccountStore.h"
#include "Tandri/App/OpenURLSocket.h"
#include "Tandri/Model/EventMirror.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;

// Reads through stream buffer iterators, which keep white space, so the comparison is byte for
// byte. A file that cannot be opened gives an empty string.
std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream input(file);
    return {std::istreambuf_iterator<char>(input), {}};
}

TEST(AccountProcessTest, TheFirstStartMakesTheAccountsCloudUserAndDeviceAndLaterStartsKeepThem) {
    TemporaryDirectory directory;
    auto cloud = cloudkit::LocalCloud::inMemory();
    // The folders above the file do not exist yet, so the first start has to make them as well.
    const auto file = directory.path() / "config" / "tandri" / "alice" / "cloud-account.json";
    const AccountIdentity first = loadOrCreateAccountIdentity(file, "alice", cloud);
    EXPECT_TRUE(first.userRecordName.starts_with("_"));
    // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(first.deviceID.size(), 36u);
    auto container = cloud.container("iCloud.app.tandri.Tandri", first.session());
    // The cloud must know the same user that the identity names, so the name cannot merely be made
    // up for the file.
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
    // The three texts fail at different depths: no JSON at all, a name of the wrong type, and a
    // name that is a string but lacks the leading underscore which the names made at a first start
    // have.
    for (const std::string text : {"not json", R"({"userRecordName": 7, "deviceID": "d"})",
                                   R"({"userRecordName": "alice", "deviceID": "d"})"}) {
        const auto file = directory.path() / "cloud-account.json";
        // The temporary stream is closed at the end of the statement, so the whole text is on disk
        // before it is loaded.
        std::ofstream(file) << text;
        EXPECT_THROW(loadOrCreateAccountIdentity(file, "alice", cloud), AccountIdentityError) << text;
        EXPECT_EQ(contentsOf(file), text);
    }
}

TEST(AccountProcessTest, OneProcessPerAccountHoldsTheDataFoldersLock) {
    TemporaryDirectory directory;
    auto first = AccountLock::tryAcquire(directory.path() / "alice");
    ASSERT_TRUE(first);
    // The second attempt comes from the same process and must fail too. Classic fcntl record locks
    // would not do, since they do not conflict within one process.
    EXPECT_FALSE(AccountLock::tryAcquire(directory.path() / "alice"));
    EXPECT_TRUE(AccountLock::tryAcquire(directory.path() / "bob"));
    // The lock lives as long as the returned value, so giving that up is what frees the folder.
    first.reset();
    EXPECT_TRUE(AccountLock::tryAcquire(directory.path() / "alice"));
}

TEST(AccountProcessTest, TheStoreAndItsJournalAreTheUsersAloneAlsoWhenAnEarlierBuildMadeItOpen) {
    TemporaryDirectory directory;
    // With this umask a file created in the usual way would be readable by others, so a mode of
    // 0600 cannot come from a strict umask in the environment.
    const mode_t previous = ::umask(022);
    const auto fresh = directory.path() / "fresh" / "store.sqlite";
    const auto earlier = directory.path() / "earlier" / "store.sqlite";
    std::filesystem::create_directories(earlier.parent_path());
    // An empty file is a valid empty database for SQLite, so this one can be opened like a store
    // that was left with open permissions.
    std::ofstream{earlier};
    ::chmod(earlier.c_str(), 0644);
    for (const auto& file : {fresh, earlier}) {
        SCOPED_TRACE(file.string());
        const auto store = openAccountStore(file);
        // The write makes SQLite create the -wal file. The store must stay open while the modes
        // are read, because closing the last connection normally removes that file.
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
    // The lock allows the socket to call this from a thread other than the test's.
    void heard(std::string text) {
        std::lock_guard lock(mutex);
        texts.push_back(std::move(text));
    }
    std::vector<std::string> texts;
    std::mutex mutex;
};

// A peer that sends the bytes as they are and answers the reply.
std::string rawSend(const std::filesystem::path& path, const std::string& bytes) {
    // Goes around OpenURLSocket::send, so a message over the limit reaches the listening side and
    // tests the check made there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is left out of the copy, so the path always ends in a
    // null byte, even when it is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // The sending side is shut by now, which tells the peer that the message is complete while the
    // reply can still come back.
    char reply[64] = {};
    const auto count = ::recv(fd, reply, sizeof reply - 1, 0);
    ::close(fd);
    // A peer that closes without a word and a failed read both give an empty string.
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
        // The folder was left at 0755 on purpose; making the socket must tighten it to 0700.
        OpenURLSocket socket(path, [&listener](std::string text) { listener.heard(std::move(text)); });
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);

        const std::string link = "https://www.icloud.com/share/0abc#Tandri";
        EXPECT_TRUE(OpenURLSocket::send(path, link));
        // The limit is inclusive: a message of exactly maxMessageBytes passes and one byte more
        // does not.
        EXPECT_TRUE(OpenURLSocket::send(path, std::string(OpenURLSocket::maxMessageBytes, 'x')));
        EXPECT_FALSE(OpenURLSocket::send(path, std::string(OpenURLSocket::maxMessageBytes + 1, 'x')));
        EXPECT_EQ(rawSend(path, std::string(OpenURLSocket::maxMessageBytes + 1, 'y')), "refused\n");
        std::lock_guard lock(listener.mutex);
        // There is no wait before this, so a send that returned true must already have been heard.
        // The lock is declared after the socket and is therefore released before the socket is
        // destroyed.
        ASSERT_EQ(listener.texts.size(), 2u);
        EXPECT_EQ(listener.texts[0], link);
    }
    // The end of the socket's life removes its file, and sending to the missing path reports
    // false.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(OpenURLSocket::send(path, "https://www.icloud.com/share/0abc"));
}

// Sets an environment variable for the life of the value.
struct ScopedEnvironment {
    // An empty optional removes the variable. The old value is copied first, because the pointer
    // from getenv may no longer hold after setenv. The name is kept as a bare pointer and must
    // outlive this object, as the string literals used here do.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name(name) {
        if (const char* old = std::getenv(name))
            saved = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // A variable that was not set before is removed again, not left empty. Nested values for one
    // name undo each other in reverse order.
    ~ScopedEnvironment() { saved ? ::setenv(name, saved->c_str(), 1) : ::unsetenv(name); }
    const char* name;
    std::optional<std::string> saved;
};

TEST(AccountProcessTest, TheSocketIsNamedAfterTheDataFoldersCanonicalPathAndFitsASocketAddress) {
    TemporaryDirectory directory;
    const auto alice = directory.path() / "data" / "alice";
    std::filesystem::create_directories(alice);
    std::filesystem::create_directory_symlink(alice, directory.path() / "link");
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", (directory.path() / "run").string());

    const auto path = openURLSocketPath(alice);
    EXPECT_EQ(path.parent_path(), directory.path() / "run" / "tandri");
    // The name has 32 characters before ".sock" however long the data folder's path is, which
    // keeps the socket's path short.
    EXPECT_EQ(path.filename().string().size(), 32u + std::string(".sock").size());
    // A symbolic link, a needless dot and a detour through the parent all lead to the same folder,
    // so two starts that spell it differently still meet at one socket.
    for (const auto& spelling :
         {directory.path() / "link", alice / "." / "", directory.path() / "data" / ".." / "data" / "alice"})
        EXPECT_EQ(openURLSocketPath(spelling), path) << spelling;
    EXPECT_NE(openURLSocketPath(directory.path() / "data" / "bob"), path);
    // The last part is alice here too, so the name has to depend on the whole path.
    EXPECT_NE(openURLSocketPath(directory.path() / "other" / "alice"), path);
    const auto deep = directory.path() / std::string(200, 'd') / std::string(200, 'e');
    std::filesystem::create_directories(deep);
    EXPECT_EQ(openURLSocketPath(deep).parent_path(), path.parent_path());

    // Without the variable the socket moves to a folder in /tmp that carries the user's id, so
    // that users do not share one. The file name stays the same, as it depends on the data folder
    // alone.
    const ScopedEnvironment unset("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(openURLSocketPath(alice).parent_path(),
              std::filesystem::path("/tmp") / ("tandri-" + std::to_string(::getuid())));
    EXPECT_EQ(openURLSocketPath(alice).filename(), path.filename());
}

// Two starts on one data folder are kept apart by its lock; a socket a
// live process answers on is still never taken over, and a process that
// stops leaves a socket another one made since.
TEST(AccountProcessTest, ASocketThatALiveProcessAnswersOnIsNeitherTakenOverNorRemoved) {
    TemporaryDirectory directory;
    const auto path = directory.path() / "run" / "tandri" / "a.sock";
    Listener first, second;
    auto running = std::make_unique<OpenURLSocket>(path, [&first](std::string text) { first.heard(text); });
    // To learn that the path is in use the constructor has to contact the running socket, and that
    // contact must not reach the first listener as a text.
    EXPECT_THROW(OpenURLSocket taken(path, [](std::string) {}), OpenURLSocketInUseError);
    EXPECT_TRUE(OpenURLSocket::send(path, "for the first"));

    // Removing the file by hand lets a second socket take the path while the first is still open
    // under no name.
    std::filesystem::remove(path);
    OpenURLSocket later(path, [&second](std::string text) { second.heard(text); });
    // The first socket's end must notice that the file at its path is no longer its own; removing
    // it blindly would cut off the second.
    running.reset();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(OpenURLSocket::send(path, "for the second"));
    std::lock_guard firstLock(first.mutex);
    std::lock_guard secondLock(second.mutex);
    EXPECT_EQ(first.texts, std::vector<std::string>{"for the first"}) << "the probe of a start is no link";
    EXPECT_EQ(second.texts, std::vector<std::string>{"for the second"});
}

TEST(AccountProcessTest, ASocketLeftByAnEndedProcessIsReplaced) {
    TemporaryDirectory directory;
    const auto path = directory.path() / "run" / "a.sock";
    // The folder is set to 0700 below, so that its permissions play no part in the outcome.
    std::filesystem::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0700);
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // Binding creates the file, and closing the descriptor does not remove it. What remains is a
    // path on which nobody answers, as after a process that ended without cleaning up.
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(std::filesystem::exists(path));

    Listener listener;
    OpenURLSocket socket(path, [&listener](std::string text) { listener.heard(text); });
    EXPECT_TRUE(OpenURLSocket::send(path, "link"));
}

// Another user could answer in the running program's place from a folder
// that is not the user's alone; no socket is made there, and none is looked for.
TEST(AccountProcessTest, NoSocketIsMadeOrSoughtInAFolderThatIsNotTheUsersAlone) {
    TemporaryDirectory directory;
    const auto own = directory.path() / "own";
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0700);
    const auto open = directory.path() / "open";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0777);
    const auto file = directory.path() / "file";
    std::ofstream{file};
    std::filesystem::create_directory_symlink(own, directory.path() / "link");
    // An empty problem means that a socket may be made there, which includes a folder that does
    // not exist yet. The link is refused although it leads to the user's own private folder, so
    // the link itself is judged and not its target. The last name fills 107 characters together
    // with "/a.sock", before the temporary folder's path is added, and a socket address on Linux
    // holds 108 bytes.
    struct Case {
        std::filesystem::path folder;
        std::string problem;
    } cases[] = {
        {directory.path() / "absent", ""},
        {own, ""},
        {open, open.string() + " can be written by other users"},
        {file, file.string() + " is not a folder"},
        {directory.path() / "link", (directory.path() / "link").string() + " is not a folder"},
        {directory.path() / std::string(100, 'x'), "too long for a socket"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Only root can give a folder away, so this case is added when the test runs as root. Its mode
    // is 0700, which leaves the owner as the reason for the refusal.
    if (::getuid() == 0) {
        const auto others = directory.path() / "others";
        std::filesystem::create_directories(others);
        ::chmod(others.c_str(), 0700);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        all.push_back({others, others.string() + " belongs to another user"});
    }
    for (const auto& c : all) {
        SCOPED_TRACE(c.folder.string());
        const auto path = c.folder / "a.sock";
        const std::string problem = OpenURLSocket::folderProblem(path);
        EXPECT_EQ(problem.empty(), c.problem.empty()) << problem;
        // An empty expected text is found in every string, so for the good folders the check above
        // is the one that counts.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        if (c.problem.empty()) {
            EXPECT_NO_THROW(OpenURLSocket made(path, [](std::string) {}));
            continue;
        }
        EXPECT_THROW(OpenURLSocket refused(path, [](std::string) {}), OpenURLSocketFolderError);
        // The refusal must come before the socket's file is created.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

} // namespace
} // namespace tandri::test_support
