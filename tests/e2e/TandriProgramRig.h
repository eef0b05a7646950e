/*
 * Gives each test a root folder of its own, the environment and command line to start tandri
 * within it, and helpers to read and wait for what the program writes there.
 */
#pragma once

#include "Platform/Foundation/TemporaryDirectory.h"
#include "tests/e2e/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tandri::test_support {

// A file that does not exist yet reads as empty, so callers can poll before the program has made
// it.
inline std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream input(file);
    return {std::istreambuf_iterator<char>(input), {}};
}

// The running process writes the line in a main-actor job of its own.
inline bool appears(const std::filesystem::path& file, const std::string& text) {
    // 500 tries 20 ms apart give up after about 10 seconds, plus reading time.
    for (int i = 0; i < 500; ++i) {
        if (contentsOf(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// tandri for one account with XDG folders of its own and no session bus.
struct ProgramRig {
    ProgramRig() {
        // The runtime folder is for its user alone, as the XDG rules require, whatever the umask.
        std::filesystem::create_directories(directory.path() / "run");
        ::chmod((directory.path() / "run").c_str(), 0700);
    }
    std::map<std::string, std::string> environment() const {
        const auto root = directory.path();
        return {{"XDG_DATA_HOME", (root / "data").string()},
                {"XDG_CACHE_HOME", (root / "cache").string()},
                {"XDG_CONFIG_HOME", (root / "config").string()},
                {"XDG_RUNTIME_DIR", (root / "run").string()},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    }
    // The program's path goes in front, where argv[0] belongs.
    std::vector<std::string> command(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), builtTandri().string());
        return arguments;
    }
    std::filesystem::path errors(const std::string& name) const { return directory.path() / (name + ".err"); }

    TemporaryDirectory directory;
};

} // namespace tandri::test_support
