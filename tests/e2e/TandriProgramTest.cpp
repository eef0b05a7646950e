#include "tests/e2e/TandriProgramRig.h"

#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <string>
#include <thread>

namespace tandri::test_support {
namespace {

TEST(TandriProgramTest, ServesBehindItsTokenHandsALinkToTheRunningProcessAndStopsOnSigterm) {
    ProgramRig rig;
    ChildProcess first(rig.command({"--account", "alice"}), rig.environment(), rig.errors("first"));
    const auto url = first.pageURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(fetchPageAndFirstTree(*url), 200);
    httplib::Client client("127.0.0.1", std::stoi(url->substr(17)));
    EXPECT_EQ(client.Get("/")->status, 403);

    const std::string link = "https://www.icloud.com/share/0abcSECRET#Tandri";
    ChildProcess second(rig.command({"--account", "alice", "--open-url", link}), rig.environment(),
                        rig.errors("second"));
    EXPECT_EQ(second.exitCode(), 0);
    ChildProcess third(rig.command({"--account", "alice"}), rig.environment(), rig.errors("third"));
    EXPECT_EQ(third.exitCode(), 1);
    EXPECT_NE(contentsOf(rig.errors("third")).find("already running"), std::string::npos);

    EXPECT_TRUE(appears(rig.errors("first"), "Kovalt opening share link https://www.icloud.com/share/"));
    EXPECT_EQ(first.stop(SIGTERM), 0);
    EXPECT_EQ(contentsOf(rig.errors("first")).find("SECRET"), std::string::npos);
    EXPECT_NE(contentsOf(rig.directory.path() / "config" / "tandri" / "alice" / "cloud-account.json")
                  .find("userRecordName"),
              std::string::npos);
}

// Polls a file the program writes until it holds the text; false after about 30 s.
bool eventuallyHolds(const std::filesystem::path& file, const std::string& text) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (contentsOf(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TandriProgramTest, AStoreThatCannotOpenEndsTheStartWithItsDescription) {
    ProgramRig rig;
    std::filesystem::create_directories(rig.directory.path() / "data" / "tandri" / "alice" / "store.sqlite");
    ChildProcess program(rig.command({"--account", "alice"}), rig.environment(), rig.errors("program"));
    EXPECT_EQ(program.exitCode(), 1);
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
    EXPECT_EQ(program.stop(SIGINT), 0);
}

} // namespace
} // namespace tandri::test_support
