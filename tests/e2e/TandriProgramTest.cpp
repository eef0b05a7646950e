/*
 * Starts the tandri program as a separate process and checks what can be seen from outside: exit
 * codes, log text, HTTP answers and files. Most of it concerns a later start for an account that
 * is already running, which either hands its link over and ends with 0 or is refused with 1. A
 * test waits for pageURL() before it starts a second process, so that the first is already
 * serving. Log lines that follow a hand-over are polled for, because they are written after the
 * sender's request.
 */
#include "tests/e2e/TandriProgramRig.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tandri::test_support {
namespace {

TEST(TandriProgramTest, ServesBehindItsTokenHandsALinkToTheRunningProcessAndStopsOnSigterm) {
    ProgramRig rig;
    ChildProcess first(rig.command({"--account", "alice"}), rig.environment(), rig.errors("first"));
    const auto url = first.pageURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(fetchPageAndFirstTree(*url), 200);
    httplib::Client client("127.0.0.1", std::stoi(url->substr(17)));
    // The same server refuses a request that carries no token.
    EXPECT_EQ(client.Get("/")->status, 403);

    const std::string link = "https://www.icloud.com/share/0abcSECRET#Tandri";
    ChildProcess second(rig.command({"--account", "alice", "--open-url", link}), rig.environment(),
                        rig.errors("second"));
    EXPECT_EQ(second.exitCode(), 0);
    // With no link to hand over, a start for a running account has nothing to do and fails.
    ChildProcess third(rig.command({"--account", "alice"}), rig.environment(), rig.errors("third"));
    EXPECT_EQ(third.exitCode(), 1);
    EXPECT_NE(contentsOf(rig.errors("third")).find("already running"), std::string::npos);

    EXPECT_TRUE(appears(rig.errors("first"), "Kovalt opening share link https://www.icloud.com/share/"));
    EXPECT_EQ(first.stop(SIGTERM), 0);
    // Checked after the stop, when the log is complete: the link's secret part must not appear
    // anywhere in it.
    EXPECT_EQ(contentsOf(rig.errors("first")).find("SECRET"), std::string::npos);
    EXPECT_NE(contentsOf(rig.directory.path() / "config" / "tandri" / "alice" / "cloud-account.json")
                  .find("userRecordName"),
              std::string::npos);
}

// Polls a file the program writes until it holds the text; false after about 30 s.
bool eventuallyHolds(const std::filesystem::path& file, const std::string& text) {
    // Waits about three times as long as appears(), which gives up after some 10 seconds.
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (contentsOf(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TandriProgramTest, AStoreThatCannotOpenEndsTheStartWithItsDescription) {
    ProgramRig rig;
    // A folder where the store file belongs cannot be opened as a database, even by root, whom
    // file permissions would not stop.
    std::filesystem::create_directories(rig.directory.path() / "data" / "tandri" / "alice" / "store.sqlite");
    ChildProcess program(rig.command({"--account", "alice"}), rig.environment(), rig.errors("program"));
    EXPECT_EQ(program.exitCode(), 1);
    // rfind with position 0 matches only at the very start, so the description has to be the first
    // thing in the log.
    EXPECT_EQ(contentsOf(rig.errors("program")).rfind("Unable to create Persistence container: ", 0), 0u);
}

TEST(TandriProgramTest, OpenedTextWithoutAShareLinkIsOnlyLoggedAndSigintEndsTheProgram) {
    ProgramRig rig;
    // No process runs for the account, so this start serves the link itself.
    ChildProcess program(rig.command({"--account", "bob", "--open-url", "no link here"}), rig.environment(),
                         rig.errors("program"));
    ASSERT_TRUE(program.pageURL());
    // The link is handled on the main actor after the page is served.
    EXPECT_TRUE(eventuallyHolds(rig.errors("program"), "Kovalt opened text holds no share link"));
    // An interrupt has to end the program as cleanly as SIGTERM does, with 0.
    EXPECT_EQ(program.stop(SIGINT), 0);
}

// One user may run one account on two data folders (another HOME, another
// --data-dir): each program takes the links of its own folder, before and
// after the other one stops.
TEST(TandriProgramTest, EachDataFoldersProgramTakesItsOwnLinks) {
    // Both programs share this rig and thus one runtime folder and one account name; the data
    // folder alone tells them apart.
    ProgramRig rig;
    const auto folder = [&](const std::string& name) { return (rig.directory.path() / name).string(); };
    // Nothing makes the default cloud file's folder for a data folder elsewhere.
    std::filesystem::create_directories(rig.directory.path() / "data" / "tandri");
    ChildProcess first(rig.command({"--account", "alice", "--data-dir", folder("first")}), rig.environment(),
                       rig.errors("first"));
    ASSERT_TRUE(first.pageURL());
    ChildProcess second(rig.command({"--account", "alice", "--data-dir", folder("second")}),
                        rig.environment(), rig.errors("second"));
    ASSERT_TRUE(second.pageURL());

    // Runs a sender to its end and returns its exit code: 0 when the link was taken.
    const auto handOver = [&](const std::string& name, const std::string& text) {
        ChildProcess sender(
            rig.command({"--account", "alice", "--data-dir", folder(name), "--open-url", text}),
            rig.environment(), rig.errors("sender"));
        return sender.exitCode();
    };
    EXPECT_EQ(handOver("first", "no link for the first"), 0);
    EXPECT_TRUE(appears(rig.errors("first"), "Kovalt opened text holds no share link"));
    // Looked at once the first program has logged its line, to show that the text did not go to
    // the second.
    EXPECT_EQ(contentsOf(rig.errors("second")).find("holds no share link"), std::string::npos);

    EXPECT_EQ(second.stop(SIGTERM), 0);
    // The first program must still be reachable after the other has stopped. The exit code is what
    // counts, as its log already holds the same line from before.
    EXPECT_EQ(handOver("first", "no link either"), 0);
    ChildProcess again(rig.command({"--account", "alice", "--data-dir", folder("first")}), rig.environment(),
                       rig.errors("again"));
    EXPECT_EQ(again.exitCode(), 1);
    // The message names the folder, which shows that the refusal is about this data folder and not
    // just the account.
    EXPECT_NE(contentsOf(rig.errors("again")).find("already running on " + folder("first")),
              std::string::npos);
}

// Without a folder of the user's alone for the socket the program runs on,
// without taking links; a later start with a link says so and fails.
TEST(TandriProgramTest, ASocketFolderOfAnotherUserOrOpenToOthersLeavesTheProgramWithoutLinks) {
    std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> cases{
        {"open to others", [](const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0777); }}};
    // Giving a folder to another owner takes root rights, so this case is added only when the
    // tests run as root. Mode 0700 leaves the owner as the one thing wrong.
    if (::getuid() == 0)
        cases.push_back({"another user's", [](const std::filesystem::path& folder) {
                             ::chmod(folder.c_str(), 0700);
                             ::chown(folder.c_str(), 65534, 65534);
                         }});
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        ProgramRig rig;
        // This is the program's folder below the rig's XDG_RUNTIME_DIR. It is made and spoiled
        // before the start, so the program finds it already there.
        const auto folder = rig.directory.path() / "run" / "tandri";
        std::filesystem::create_directories(folder);
        spoil(folder);
        ChildProcess program(rig.command({"--account", "alice"}), rig.environment(), rig.errors("program"));
        ASSERT_TRUE(program.pageURL());
        // Read once without polling, so the program has to log this before it gives out its page
        // URL.
        EXPECT_NE(contentsOf(rig.errors("program"))
                      .find("tandri: starting without taking links from later starts: "),
                  std::string::npos);
        ChildProcess sender(
            rig.command({"--account", "alice", "--open-url", "https://www.icloud.com/share/0abc"}),
            rig.environment(), rig.errors("sender"));
        // The sender must neither report success nor start a second program: the account is
        // running but cannot receive the link.
        EXPECT_EQ(sender.exitCode(), 1);
        EXPECT_NE(contentsOf(rig.errors("sender")).find("takes no links"), std::string::npos);
        // Apart from taking links the program works as usual, down to a normal end.
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
}

} // namespace
} // namespace tandri::test_support
