/*
 * Turns the command line into a CloudServiceOptions value, or into an error whose message the
 * caller can print. An optional command word comes first, then options that take one value each,
 * apart from --help. The command is settled before the options are read, because --email is
 * accepted for one command only. Parsing stops at the first error, so the caller gets either a
 * complete set of options or a single message.
 */
#include "Platform/CloudKit/Service/CloudServiceOptions.h"

#include "Platform/CloudKit/Service/CloudStateDirectory.h"

#include <charconv>

namespace platform::cloudkit {

// Splits at the last colon, so the host may hold colons itself: "::1:8443" gives "::1" and 8443.
// The host is only checked for not being empty.
std::optional<std::pair<std::string, int>> splitHostPort(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    int port = 0;
    const char* begin = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    // The number must reach the end of the text: "host:80x" stops early and "host:" has no digits,
    // so both give none. A minus sign is read too, hence the test below zero. Port 0 passes, for a
    // server that takes any free port.
    const auto [stop, error] = std::from_chars(begin, end, port);
    if (error != std::errc() || stop != end || port < 0 || port > 65535)
        return std::nullopt;
    return std::pair{text.substr(0, colon), port};
}

std::string cloudServiceUsage() {
    return "usage: tandri-cloud [--listen HOST:PORT] [--database CONNINFO] [--state-dir DIR]\n"
           "                    [--tls-cert FILE --tls-key FILE]\n"
           "       tandri-cloud add-user NAME [--email ADDR] [--address HOST:PORT] [--state-dir DIR] "
           "[--database CONNINFO]\n"
           "       tandri-cloud new-link NAME [--address HOST:PORT] [--state-dir DIR] [--database CONNINFO]\n"
           "       tandri-cloud remove-device DEVICE-ID [--state-dir DIR] [--database CONNINFO]\n"
           "       tandri-cloud list-users [--state-dir DIR] [--database CONNINFO]\n";
}

std::variant<CloudServiceOptions, CloudServiceOptionsError>
parseCloudServiceOptions(const std::vector<std::string>& arguments) {
    CloudServiceOptions options;
    // Set before the options are read, so that --state-dir can replace it.
    options.stateDirectory = defaultCloudStateDirectory();
    std::size_t index = 0;
    const struct {
        const char* name;
        CloudServiceOptions::Command command;
        bool takesArgument;
    } commands[] = {
        {"add-user", CloudServiceOptions::Command::addUser, true},
        {"new-link", CloudServiceOptions::Command::newLink, true},
        {"remove-device", CloudServiceOptions::Command::removeDevice, true},
        {"list-users", CloudServiceOptions::Command::listUsers, false},
    };
    // Without a command word the default, serve, stands and the options start at index 0. An
    // unknown word is not caught here; the option loop below refuses it.
    if (!arguments.empty())
        for (const auto& command : commands)
            if (arguments[0] == command.name) {
                options.command = command.command;
                index = 1;
                if (command.takesArgument) {
                    // A word starting with "--" is taken for an option, so "add-user --email ADDR"
                    // reports the missing name.
                    if (arguments.size() < 2 || arguments[1].starts_with("--"))
                        return CloudServiceOptionsError{std::string(command.name) + " needs a name"};
                    options.argument = arguments[1];
                    index = 2;
                }
            }
    for (; index < arguments.size(); ++index) {
        const std::string& option = arguments[index];
        // Tested before a value is demanded, since --help has none. It returns at once, so later
        // arguments and the certificate check are skipped.
        if (option == "--help") {
            options.command = CloudServiceOptions::Command::help;
            return options;
        }
        if (index + 1 >= arguments.size())
            return CloudServiceOptionsError{"unknown option or missing value: " + option};
        // Steps onto the value; the loop's own increment then moves to the next option.
        const std::string& value = arguments[++index];
        if (option == "--listen") {
            const auto address = splitHostPort(value);
            if (!address)
                return CloudServiceOptionsError{"--listen takes HOST:PORT"};
            options.listenHost = address->first;
            options.listenPort = address->second;
        } else if (option == "--database") {
            options.database = value;
        } else if (option == "--state-dir") {
            options.stateDirectory = std::filesystem::absolute(value);
        } else if (option == "--tls-cert") {
            options.tlsCertificate = value;
        } else if (option == "--tls-key") {
            options.tlsKey = value;
        } else if (option == "--email" && options.command == CloudServiceOptions::Command::addUser) {
            options.emailAddress = value;
        } else if (option == "--address") {
            // Only the form is checked here. The text is kept whole and split again when a link is
            // made.
            if (!splitHostPort(value))
                return CloudServiceOptionsError{"--address takes HOST:PORT"};
            options.linkAddress = value;
        } else {
            return CloudServiceOptionsError{"unknown option: " + option};
        }
    }
    // The server reads the key without testing for it whenever a certificate is given, and relies
    // on this check.
    if (options.tlsCertificate.has_value() != options.tlsKey.has_value())
        return CloudServiceOptionsError{"--tls-cert and --tls-key go together"};
    return options;
}

} // namespace platform::cloudkit
