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

// Runs of tandri that quit after their probes, for accounts that share one
// cloud file: each account has a data folder and a calendars folder with full
// access granted; TZ=UTC.
struct ProbeExecutableRig {
    // The standard error lines of one run of the account with these switches;
    // the run must end with 0. The data folder is the account's own unless another is named.
    std::vector<std::string> run(const std::vector<std::string>& switches, const std::string& account = "ana",
                                 const std::string& dataFolder = "data") {
        const auto root = program.directory.path();
        const auto calendars = root / account / "calendars";
        if (!std::filesystem::exists(calendars)) {
            std::filesystem::create_directories(calendars);
            std::ofstream(calendars / ".calendar-access") << "3";
        }
        std::vector<std::string> arguments{"--quit-after-probes",
                                           "--account",
                                           account,
                                           "--data-dir",
                                           (root / account / dataFolder).string(),
                                           "--calendars-dir",
                                           calendars.string(),
                                           "--cloud-file",
                                           (root / "cloud.sqlite").string()};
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
// "<uuid>" for a UUID, "<epoch>" for a number of seconds or milliseconds,
// "<token>" for lower-case hex (share tokens, user record names), "<date>"
// for an internet date-time; the rest is literal.
inline std::regex linePattern(const std::string& expected) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern = std::regex_replace(expected, special, R"(\$&)");
    const std::string uuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
    for (const auto& [placeholder, replacement] :
         {std::pair<std::string, std::string>{"<id>", uuid + "/" + uuid + "\\.ics"},
          {"<uuid>", uuid},
          {"<epoch>", "-?[0-9]+"},
          {"<token>", "[0-9a-f]+"},
          {"<date>", "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"}})
        for (std::size_t at; (at = pattern.find(placeholder)) != std::string::npos;)
            pattern.replace(at, placeholder.size(), replacement);
    return std::regex(pattern);
}

inline void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    ASSERT_EQ(lines.size(), expected.size()) << (lines.empty() ? "(none)" : lines.front());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], linePattern(expected[i]))) << lines[i] << "\n" << expected[i];
}

// Ana and Ben paired through their links, each step one launch: Ana prints
// her link, Ben opens it and prints his, Ana opens his.
inline void pairAnaAndBen(ProbeExecutableRig& rig) {
    const auto linkOf = [](const std::vector<std::string>& lines) {
        const std::string prefix = "KovaltPairingShareURL: ";
        for (const auto& line : lines)
            if (line.starts_with(prefix))
                return line.substr(prefix.size());
        return std::string();
    };
    const std::string anasLink = linkOf(rig.run({"-KovaltPreparePairingShare"}, "ana"));
    ASSERT_FALSE(anasLink.empty());
    expectLines(rig.run({"-KovaltAcceptShareURL", anasLink}, "ben"),
                {"Kovalt accept share probe handled metadata owner=_<token>"});
    const std::string bensLink = linkOf(rig.run({"-KovaltPreparePairingShare"}, "ben"));
    ASSERT_FALSE(bensLink.empty());
    expectLines(rig.run({"-KovaltAcceptShareURL", bensLink}, "ana"),
                {"Kovalt accept share probe handled metadata owner=_<token>"});
}

} // namespace tandri::test_support
