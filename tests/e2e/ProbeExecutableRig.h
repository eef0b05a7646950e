#pragma once

#include "Platform/Foundation/InternetDateTime.h"
#include "tests/e2e/TandriProgramRig.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tandri::test_support {

// One account's folders for runs of tandri that quit after their probes: a
// data folder, a calendars folder with full access granted, one cloud file,
// TZ=UTC.
struct ProbeExecutableRig {
    ProbeExecutableRig() {
        std::filesystem::create_directories(program.directory.path() / "calendars");
        std::ofstream(program.directory.path() / "calendars" / ".calendar-access") << "3";
    }

    // The standard error lines of one run with these switches; the run must end with 0.
    std::vector<std::string> run(const std::vector<std::string>& switches) {
        const auto root = program.directory.path();
        std::vector<std::string> arguments{
            "--quit-after-probes",         "--data-dir",   (root / "data-dir").string(),    "--calendars-dir",
            (root / "calendars").string(), "--cloud-file", (root / "cloud.sqlite").string()};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        auto environment = program.environment();
        environment["TZ"] = "UTC";
        const auto errors = program.errors("run" + std::to_string(++runs));
        ChildProcess child(program.command(arguments), environment, errors);
        EXPECT_EQ(child.exitCode(), 0) << contentsOf(errors);
        std::vector<std::string> lines;
        std::istringstream text(contentsOf(errors));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    ProgramRig program;
    int runs = 0;
};

// The expected line as a pattern: "<id>" stands for an event identifier,
// "<uuid>" for a UUID, "<epoch>" for seconds since 1970; the rest is literal.
inline std::regex linePattern(const std::string& expected) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern = std::regex_replace(expected, special, R"(\$&)");
    const std::string uuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
    for (const auto& [placeholder, replacement] :
         {std::pair<std::string, std::string>{"<id>", uuid + "/" + uuid + "\\.ics"},
          {"<uuid>", uuid},
          {"<epoch>", "-?[0-9]+"}})
        for (std::size_t at; (at = pattern.find(placeholder)) != std::string::npos;)
            pattern.replace(at, placeholder.size(), replacement);
    return std::regex(pattern);
}

inline void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    ASSERT_EQ(lines.size(), expected.size()) << (lines.empty() ? "(none)" : lines.front());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], linePattern(expected[i]))) << lines[i] << "\n" << expected[i];
}

} // namespace tandri::test_support
