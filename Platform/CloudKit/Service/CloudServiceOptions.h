#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::cloudkit {

// What `tandri-cloud` was asked to do: serve, or one of the operator's commands.
struct CloudServiceOptions {
    enum class Command { serve, addUser, newLink, removeDevice, listUsers, help };

    Command command = Command::serve;
    std::string argument; // the user's name, or the device's identifier
    std::optional<std::string> emailAddress;
    std::string listenHost = "127.0.0.1";
    int listenPort = 8443;
    std::optional<std::string> database;
    std::filesystem::path stateDirectory;
    std::optional<std::filesystem::path> tlsCertificate;
    std::optional<std::filesystem::path> tlsKey;
    // The address links name; by default the one the server last listened on.
    std::optional<std::string> linkAddress;
};

struct CloudServiceOptionsError {
    std::string message;
};

std::variant<CloudServiceOptions, CloudServiceOptionsError>
parseCloudServiceOptions(const std::vector<std::string>& arguments);
std::string cloudServiceUsage();
// "HOST:PORT" split; none for anything else.
std::optional<std::pair<std::string, int>> splitHostPort(const std::string& text);

} // namespace platform::cloudkit
