#pragma once

// Drives the system's Chromium through the node scripts of web/ for the
// browser tests and benchmarks.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace browsertools {

inline bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / name))
            return true;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

// Why the browser cannot be driven here, if it cannot.
inline std::optional<std::string> missingBrowserTools(const std::filesystem::path& root) {
    if (!onPath("chromium") && !onPath("chromium-browser"))
        return "chromium is not on PATH";
    if (!onPath("node"))
        return "node is not on PATH";
    if (!std::filesystem::exists(root / "node_modules/playwright-core"))
        return "playwright-core is not installed (npm ci)";
    return std::nullopt;
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a node script of web/ with the arguments; its exit status and output.
inline std::pair<int, std::string> runNode(const std::filesystem::path& root, const std::string& script,
                                           const std::vector<std::string>& arguments) {
    std::string command = "node " + quoted((root / script).string());
    for (const auto& argument : arguments)
        command += " " + quoted(argument);
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "could not start node"};
    std::array<char, 4096> buffer;
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The source tree, where web/ and node_modules/ are.
inline std::filesystem::path sourceRoot() {
    const char* root = std::getenv("TANDRI_TEST_SOURCE_DIR");
    return root ? root : std::filesystem::current_path();
}

// Where browser tests leave their screenshots: beside the test binaries
// (build/tests/screenshots), whatever folder the binary was started from.
inline std::filesystem::path screenshotsFolder() {
    auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace browsertools
