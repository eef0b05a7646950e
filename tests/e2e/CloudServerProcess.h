#pragma once

#include "Platform/Foundation/Json.h"
#include "tests/e2e/TandriProgramRig.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandri::test_support {

// The standard output of a command that takes no input and ends by itself.
inline std::string outputOf(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& argument : command)
        line += "'" + argument + "' ";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

inline std::filesystem::path builtCloudServer() {
    return builtTandri().parent_path() / "tandri-cloud";
}

// The server file the process writes once it serves; a first start makes its database cluster first.
inline std::optional<platform::json::Json> serverFile(const std::filesystem::path& state) {
    for (int i = 0; i < 1200; ++i) {
        try {
            return platform::json::parse(contentsOf(state / "server.json"));
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// One tandri-cloud process on loopback over a state folder: its own database
// cluster there, or the given database of another process; on a free port or
// the given address. Started again, it keeps the same: a process that ran its
// own cluster runs it again.
class CloudServerProcess {
public:
    CloudServerProcess(std::filesystem::path state, std::filesystem::path errors,
                       std::optional<std::string> database = std::nullopt,
                       const std::string& listen = "127.0.0.1:0")
        : state_(std::move(state)), errors_(std::move(errors)), givenDatabase_(std::move(database)) {
        // Run as root, the database cluster runs as the postgres account, which must get through to it.
        std::filesystem::permissions(state_.parent_path(),
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        start(listen);
    }
    const std::string& address() const { return address_; }
    // The database the process serves from, as it wrote it.
    const std::string& database() const { return database_; }
    // A user of the server and the link that enrols a device of theirs with this process.
    std::string addUser(const std::string& name) const {
        return outputOf({builtCloudServer().string(), "add-user", name, "--email", name + "@example.org",
                         "--state-dir", state_.string(), "--address", address_, "--database", database_});
    }
    int stop() { return process_->stop(SIGTERM); }
    // Killed at once, as by a crash, and started again on the same address.
    void killAndRestart() {
        process_->stop(SIGKILL);
        restart();
    }
    // Started again on the same address after a stop.
    void restart() { start(address_); }

private:
    // By value: a restart passes the address this clears.
    void start(std::string listen) {
        std::filesystem::remove(state_ / "server.json");
        address_.clear();
        std::vector<std::string> command{builtCloudServer().string(), "--state-dir", state_.string(),
                                         "--listen", listen};
        if (givenDatabase_)
            command.insert(command.end(), {"--database", *givenDatabase_});
        process_ = std::make_unique<ChildProcess>(command, std::map<std::string, std::string>{}, errors_);
        if (const auto written = serverFile(state_)) {
            address_ = written->at("address").get<std::string>();
            database_ = written->at("database").get<std::string>();
        }
    }

    std::filesystem::path state_;
    std::filesystem::path errors_;
    std::optional<std::string> givenDatabase_; // none: the process runs a cluster of its own
    std::string database_;
    std::unique_ptr<ChildProcess> process_;
    std::string address_;
};

} // namespace tandri::test_support
