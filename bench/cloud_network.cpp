// First, sync_couple's couple (5,000 occurrences a partner) syncs A, B, A for
// the first time through tandri-cloud and, as the baseline, through the cloud
// file, each pair reading the same calendars: the network should cost little
// more than the file.
//
// Then 200 couples' devices (400) against tandri-cloud on one PostgreSQL: each
// device saves 20 records into its zone, one call each, and fetches the
// zone's changes, all devices at once; first against one server process,
// then with the devices split over two processes on the same database. The
// baseline is the one process: two should serve the same calls faster. Each
// process runs on a core of its own and the database and the devices on the
// others, so what two processes add is a second server's capacity, and what
// they share (the database, its locks, the devices' side) shows as a ratio
// below two.
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/Network/EnrolmentLink.h"
#include "Platform/CloudKit/Network/HttpsCloudTransport.h"
#include "Platform/CloudKit/Postgres/PostgresCloudStore.h"
#include "Platform/CloudKit/Postgres/PostgresCluster.h"
#include "Platform/CloudKit/Service/CloudAccounts.h"
#include "Platform/Foundation/Json.h"
#include "SecondsTaken.h"
#include "SyncCouple.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace cloudkit = platform::cloudkit;

namespace {

constexpr int couples = 200;
constexpr int recordsPerDevice = 20;
const char* const containerID = tandri::bench::couple::containerID;

fs::path builtCloudServer() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tandri-cloud";
}

// Each server process has cores of its own, as a server machine would: on
// cores it shares with the first, a second process adds nothing to measure.
constexpr int coresPerServer = 1;

std::vector<int> availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    return cores;
}

void runOn(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores)
        CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// A tandri-cloud process on loopback over the database, on the given cores; its address once it serves.
struct ServerProcess {
    ServerProcess(const fs::path& state, const std::string& database, const std::vector<int>& cores) {
        fs::create_directories(state);
        pid = ::fork();
        if (pid == 0) {
            runOn(cores);
            ::freopen("/dev/null", "w", stderr);
            ::execl(builtCloudServer().c_str(), "tandri-cloud", "--state-dir", state.c_str(), "--listen",
                    "127.0.0.1:0", "--database", database.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 600 && address.empty(); ++i) {
            std::ifstream input(state / "server.json");
            std::stringstream text;
            text << input.rdbuf();
            try {
                const auto json = platform::json::parse(text.str());
                address = json.at("address").get<std::string>();
                pin = json.at("pin").get<std::string>();
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ~ServerProcess() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid = -1;
    std::string address;
    std::string pin;
};

struct Outcome {
    double callsPerSecond = 0;
    double p99Milliseconds = 0;
};

// A new user's device, enrolled with the server by the user's link.
struct EnrolledDevice {
    EnrolledDevice(cloudkit::CloudAccounts& accounts, const ServerProcess& server, const std::string& name) {
        const auto colon = server.address.rfind(':');
        const cloudkit::EnrolmentLink link{server.address.substr(0, colon),
                                           std::stoi(server.address.substr(colon + 1)),
                                           accounts.addUser(name, std::nullopt), server.pin};
        enrolment = cloudkit::HttpsCloudTransport::enrol(link);
        connection =
            cloudkit::HttpsCloudTransport::connection({link.origin(), link.publicKeyPin}, enrolment.token);
    }
    std::shared_ptr<cloudkit::Container> container() const {
        return std::make_shared<cloudkit::Container>(
            connection, containerID, cloudkit::DeviceSession{enrolment.userRecordName, enrolment.deviceID});
    }

    cloudkit::DeviceEnrolment enrolment;
    std::shared_ptr<cloudkit::CloudConnection> connection;
};

// Every device enrolled with one of the servers, in turn, then all at work at once.
Outcome run(cloudkit::CloudAccounts& accounts, const std::vector<const ServerProcess*>& servers, int round) {
    std::vector<EnrolledDevice> enrolled;
    for (int device = 0; device < 2 * couples; ++device)
        enrolled.emplace_back(accounts, *servers[std::size_t(device) % servers.size()],
                              "r" + std::to_string(round) + "d" + std::to_string(device));
    std::vector<std::vector<double>> latencies(enrolled.size());
    const double seconds = secondsTaken([&] {
        std::vector<std::thread> devices;
        for (std::size_t device = 0; device < enrolled.size(); ++device)
            devices.emplace_back([&, device] {
                const auto container = enrolled[device].container();
                auto& database = container->privateCloudDatabase();
                const cloudkit::ZoneID zone{"CoupleSpace", cloudkit::currentUserDefaultName};
                const auto timed = [&](auto&& call) { latencies[device].push_back(secondsTaken(call)); };
                timed([&] { database.modifyRecordZones({cloudkit::RecordZone{zone}}, {}); });
                for (int record = 0; record < recordsPerDevice; ++record)
                    timed([&] {
                        cloudkit::Record event("EventMirror",
                                               cloudkit::RecordID{"event-" + std::to_string(record), zone});
                        event.set("title", std::string("Dinner ") + std::to_string(record));
                        database.modifyRecords({std::move(event)}, {}, cloudkit::SavePolicy::allKeys, false);
                    });
                timed([&] { database.fetchZoneChanges(zone, std::nullopt); });
            });
        for (auto& device : devices)
            device.join();
    });
    std::vector<double> all;
    for (const auto& some : latencies)
        all.insert(all.end(), some.begin(), some.end());
    std::sort(all.begin(), all.end());
    return {double(all.size()) / seconds, all[all.size() * 99 / 100] * 1000};
}

struct FirstSyncs {
    double network = 0;
    double file = 0;
};

// The sync benchmark's couple, one pair of devices on tandri-cloud and one on
// a cloud file, reading the same calendars: each pair's first sync A, B, A.
FirstSyncs measureFirstSyncs(cloudkit::CloudAccounts& accounts, const ServerProcess& server,
                             const fs::path& directory) {
    using namespace tandri::bench;
    const CoupleSize size{4500, 50};
    const fs::path annaCalendars = directory / "anna-calendars", benCalendars = directory / "ben-calendars";
    writeCalendar(annaCalendars, "anna", size);
    writeCalendar(benCalendars, "ben", size);

    const EnrolledDevice annaOnline(accounts, server, "anna"), benOnline(accounts, server, "ben");
    const std::string anna = annaOnline.enrolment.userRecordName, ben = benOnline.enrolment.userRecordName;
    AppDevice annaNetwork(directory / "anna-network", annaCalendars, anna, ben, annaOnline.container());
    AppDevice benNetwork(directory / "ben-network", benCalendars, ben, anna, benOnline.container());
    pairShares(annaNetwork, benNetwork);

    auto cloud = cloudkit::LocalCloud::overFile(directory / "cloud.sqlite");
    for (const auto& user : {anna, ben})
        cloud.putUser({.userRecordName = user});
    AppDevice annaFile(directory / "anna-file", annaCalendars, anna, ben, containerOnFile(cloud, anna));
    AppDevice benFile(directory / "ben-file", benCalendars, ben, anna, containerOnFile(cloud, ben));
    pairShares(annaFile, benFile);

    FirstSyncs times;
    inTurn(
        1, [&] { times.network = syncRound(annaNetwork, benNetwork); },
        [&] { times.file = syncRound(annaFile, benFile); });
    expectBothHold(annaNetwork, benNetwork, size);
    expectBothHold(annaFile, benFile, size);
    std::printf(
        "%d occurrences a partner, first sync A, B, A: through tandri-cloud %.3f s, through the cloud "
        "file %.3f s\n",
        size.occurrences(), times.network, times.file);
    return times;
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::string pattern = (fs::temp_directory_path() / "cloud-network-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path directory = pattern;
    // The first cores serve, the others carry the database and the devices.
    const std::vector<int> cores = availableCores();
    if (cores.size() < 2 * coresPerServer + 2) {
        std::fprintf(stderr, "%zu cores are too few\n", cores.size());
        return 1;
    }
    const std::vector<int> firstCores(cores.begin(), cores.begin() + coresPerServer);
    const std::vector<int> secondCores(cores.begin() + coresPerServer, cores.begin() + 2 * coresPerServer);
    const std::vector<int> otherCores(cores.begin() + 2 * coresPerServer, cores.end());
    runOn(otherCores);
    fs::permissions(directory, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    int status = 0;
    {
        cloudkit::PostgresCluster cluster(directory / "postgres",
                                          cloudkit::PostgresCluster::Durability::disposable);
        const std::string database = cluster.connectionString();
        cloudkit::CloudAccounts accounts(std::make_shared<cloudkit::PostgresCloudStore>(database),
                                         platform::Clock::system());
        ServerProcess first(directory / "first", database, firstCores);
        ServerProcess second(directory / "second", database, secondCores);
        ServerProcess third(directory / "third", database, otherCores);
        if (first.address.empty() || second.address.empty() || third.address.empty()) {
            std::fprintf(stderr, "tandri-cloud did not start\n");
            status = 1;
        } else {
            const FirstSyncs firstSyncs = measureFirstSyncs(accounts, third, directory / "couple");
            const Outcome one = run(accounts, {&first}, 1);
            const Outcome two = run(accounts, {&first, &second}, 2);
            std::printf(
                "%d devices, %d saves and a change fetch each: one process %.0f calls/s, p99 %.1f ms; "
                "two processes %.0f calls/s, p99 %.1f ms\n",
                2 * couples, recordsPerDevice, one.callsPerSecond, one.p99Milliseconds, two.callsPerSecond,
                two.p99Milliseconds);
            std::printf("ratio network_sync_first %.2f goal <=1.5\n", firstSyncs.network / firstSyncs.file);
            std::printf("ratio network_scale_out %.2f goal >=1.6\n", two.callsPerSecond / one.callsPerSecond);
        }
    }
    fs::remove_all(directory);
    return status;
}
