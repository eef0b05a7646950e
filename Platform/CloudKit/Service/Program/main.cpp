/*
 * Runs the cloud server or carries out one operator command against the same database. The two
 * sides meet in server.json in the state folder: serving writes the address, key pin and database
 * there, and the commands read them back to reach the store and build enrolment links. A command
 * therefore needs a server to have started once with that state folder, unless its options supply
 * all it needs. Failures travel as exceptions up to main, which prints them and sets the exit
 * code.
 */
#include "Platform/CloudKit/Network/EnrolmentLink.h"
#include "Platform/CloudKit/Postgres/PostgresCloudStore.h"
#include "Platform/CloudKit/Postgres/PostgresCluster.h"
#include "Platform/CloudKit/Server/CloudServer.h"
#include "Platform/CloudKit/Service/CloudAccounts.h"
#include "Platform/CloudKit/Service/CloudHttpServer.h"
#include "Platform/CloudKit/Service/CloudServiceOptions.h"
#include "Platform/CloudKit/Service/CloudStateDirectory.h"
#include "Platform/CloudKit/Service/TlsIdentity.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Json.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <unistd.h>

using namespace platform;
using namespace platform::cloudkit;

namespace {

// The server's log lines, on standard error.
class StandardErrorSink final : public LogSink {
public:
    // Category and message are passed as arguments, not as the format, so a percent sign in them
    // is printed as it is.
    void write(const LogEntry& entry) override {
        std::fprintf(stderr, "tandri-cloud [%s] %s\n", entry.category.c_str(),
                     escapedForLog(entry.message).c_str());
    }
};

// Where the running server can be reached, the pin its links carry and its
// database, for the operator's commands; readable by the operator alone.
const char* serverFileName = "server.json";

// Opening a missing file throws nothing here; the text just stays empty. Any exception from
// parsing, for a missing or a damaged file alike, is turned into the hint to start the server
// first.
json::Json readServerFile(const CloudServiceOptions& options) {
    std::ifstream input(options.stateDirectory / serverFileName);
    std::stringstream text;
    text << input.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const std::exception&) {
        throw std::runtime_error("start the server once first (no " +
                                 (options.stateDirectory / serverFileName).string() + ")");
    }
}

void writeServerFile(const CloudServiceOptions& options, const TlsIdentity& identity, int port,
                     const std::string& database) {
    std::string host = options.listenHost;
    if (host == "0.0.0.0" || host == "::") {
        char name[256] = {};
        host = ::gethostname(name, sizeof name - 1) == 0 ? name : "localhost";
    }
    const json::Json server{{"address", host + ":" + std::to_string(port)},
                            {"pin", identity.publicKeyPin},
                            {"database", database}};
    AtomicFile::replace(options.stateDirectory, serverFileName, json::serialize(server) + "\n");
    std::filesystem::permissions(options.stateDirectory / serverFileName,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
}

// Joins a code with the address and pin of the server. The server file is read even when --address
// is given, because the pin comes only from there.
EnrolmentLink linkFor(const CloudServiceOptions& options, const std::string& code) {
    const auto server = readServerFile(options);
    // An address from the command line goes before the recorded one. If neither splits into host
    // and port, no link is made.
    const auto address = splitHostPort(options.linkAddress.value_or(server.value("address", "")));
    if (!address)
        throw std::runtime_error("the server's address is unknown; give --address HOST:PORT");
    EnrolmentLink link{address->first, address->second, code, std::nullopt};
    if (const auto pin = server.value("pin", std::string()); !pin.empty())
        link.publicKeyPin = pin;
    return link;
}

// Sets up the state folder, database, identity and server in the order they depend on each other,
// then waits for a signal. Objects are destroyed in reverse, so the server goes before the cluster
// declared ahead of it.
int serve(const CloudServiceOptions& options) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server starts its threads, which inherit the mask. SIGINT and SIGTERM
    // thus stay pending until sigwait below takes them, instead of ending the process on some
    // thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the other side has closed then returns an error instead of killing
    // the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    makeCloudStateDirectory(options.stateDirectory);
    // Stays null when --database is given; otherwise it must outlive the store that uses its
    // connection string.
    std::unique_ptr<PostgresCluster> cluster;
    if (!options.database)
        cluster = std::make_unique<PostgresCluster>(options.stateDirectory / "postgres");
    const std::string database = options.database ? *options.database : cluster->connectionString();
    auto store = std::make_shared<PostgresCloudStore>(database);
    const auto identity = options.tlsCertificate ? TlsIdentity::load(*options.tlsCertificate, *options.tlsKey)
                                                 : TlsIdentity::loadOrCreate(options.stateDirectory);
    // Processes behind one address share its key, and so the start of their share tokens.
    CloudConfiguration configuration;
    configuration.shareTokenPrefix = identity.publicKeyPin.substr(0, 8);
    auto cloud = std::make_shared<CloudServer>(store, configuration);
    auto accounts = std::make_shared<CloudAccounts>(store, Clock::system());
    CloudHttpServer server(cloud, cloud->pushSignal(), accounts, identity);
    // Binding comes before the server file is written, so a failed start leaves the recorded
    // address alone, and with --listen HOST:0 the port actually taken is the one recorded.
    if (!server.bind(options.listenHost, options.listenPort)) {
        std::cerr << "tandri-cloud: cannot listen on " << options.listenHost << ":" << options.listenPort
                  << "\n";
        return 1;
    }
    writeServerFile(options, identity, server.port(), database);
    server.start();
    std::cerr << "tandri-cloud: serving on " << options.listenHost << ":" << server.port() << "\n";
    int signal = 0;
    // The main thread rests here while the server works on its own threads; either signal leads to
    // an orderly stop and exit code 0.
    sigwait(&signals, &signal);
    server.stop();
    return 0;
}

// Works on the database directly, without going through the running server. No cluster is created
// here: the connection string comes from --database or from what the server recorded.
int runCommand(const CloudServiceOptions& options) {
    const std::string database =
        options.database ? *options.database : readServerFile(options).value("database", std::string());
    auto store = std::make_shared<PostgresCloudStore>(database);
    CloudAccounts accounts(store, Clock::system());
    switch (options.command) {
    case CloudServiceOptions::Command::addUser:
        // The account call is an argument of linkFor, so it finishes first and its code goes into
        // the printed link. Only the link goes to standard output, where a script can pick it up.
        std::cout << linkFor(options, accounts.addUser(options.argument, options.emailAddress)).text()
                  << "\n";
        return 0;
    case CloudServiceOptions::Command::newLink:
        std::cout << linkFor(options, accounts.newCode(options.argument)).text() << "\n";
        return 0;
    case CloudServiceOptions::Command::removeDevice:
        if (!accounts.removeDevice(options.argument)) {
            std::cerr << "tandri-cloud: no device " << options.argument << "\n";
            return 1;
        }
        std::cout << "removed device " << options.argument << "\n";
        return 0;
    case CloudServiceOptions::Command::listUsers:
        for (const auto& user : accounts.users()) {
            // One line per user with tab-separated fields, a dash standing for a missing e-mail
            // address, and the devices appended at the end.
            std::cout << user.name << "\t" << user.account.userRecordName << "\t"
                      << user.account.emailAddress.value_or("-") << "\t" << user.devices.size()
                      << " device(s)";
            for (const auto& device : user.devices)
                std::cout << "\t" << device;
            std::cout << "\n";
        }
        return 0;
    // Reached by no command in practice, since main handles serve and help itself.
    default:
        return 2;
    }
}

} // namespace

// Exit codes are 2 for a bad command line, 1 for a failure while running and 0 for success or
// --help.
int main(int argc, char** argv) {
    const auto parsed = parseCloudServiceOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<CloudServiceOptionsError>(&parsed)) {
        std::cerr << "tandri-cloud: " << error->message << "\n" << cloudServiceUsage();
        return 2;
    }
    const auto& options = std::get<CloudServiceOptions>(parsed);
    if (options.command == CloudServiceOptions::Command::help) {
        std::cout << cloudServiceUsage();
        return 0;
    }
    // Attached before any work and held until main returns, so log lines from startup and shutdown
    // reach standard error too.
    LogSinkAttachment logs(std::make_shared<StandardErrorSink>());
    try {
        if (options.command == CloudServiceOptions::Command::serve)
            return serve(options);
        return runCommand(options);
    } catch (const std::exception& error) {
        std::cerr << "tandri-cloud: " << error.what() << "\n";
        return 1;
    }
}
