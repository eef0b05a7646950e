/*
 * Runs a PostgreSQL server by starting its command-line programs as child processes. The
 * constructor readies the folder, makes the cluster if there is none, then takes over a server
 * already running there or starts one; once it returns, the server accepts connections. Every
 * program goes through run, whose exit status decides success and whose output supplies the words
 * of most errors. The destructor stops the server, whether this object started it or found it
 * running.
 */
#include "Platform/CloudKit/Postgres/PostgresCluster.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. run passes it on, so each child sees this
// process's environment.
extern char** environ;

namespace platform::cloudkit {

namespace {
constexpr const char* superuser = "tandri";
constexpr const char* port = "5432";
constexpr const char* serviceAccount = "postgres";
constexpr const char* runuser = "/usr/sbin/runuser";
constexpr std::size_t socketPathLimit = 107; // sockaddr_un's path, less its terminator

// The newest PostgreSQL whose programs Debian installed.
std::filesystem::path programFolder() {
    const std::filesystem::path root = "/usr/lib/postgresql";
    std::filesystem::path best;
    // Versions are compared as numbers, so 16 beats 9, which it would not as text.
    int bestVersion = -1;
    std::error_code missing;
    // With the error code a missing root gives no entries instead of an exception, and the message
    // below tells what to install.
    for (const auto& entry : std::filesystem::directory_iterator(root, missing)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit) ||
            !std::filesystem::exists(entry.path() / "bin" / "initdb"))
            continue;
        if (const int version = std::stoi(name); version > bestVersion) {
            bestVersion = version;
            best = entry.path() / "bin";
        }
    }
    if (bestVersion < 0)
        throw PostgresClusterError("PostgreSQL is not installed: no " + root.string() +
                                   "/<version>/bin/initdb (Debian package postgresql).");
    return best;
}

struct Outcome {
    int status = -1; // the exit status; -1 when it did not exit normally
    std::string output;
};

// Runs the program with the arguments, its standard output and error read together.
Outcome run(const std::vector<std::string>& arguments) {
    // The pointers lead into the caller's strings, which outlive the call, and the list must end
    // with a null. posix_spawn takes non-const pointers, hence the cast.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2];
    // O_CLOEXEC closes both pipe ends in the child when the program starts; the copies made as its
    // standard output and error stay open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw PostgresClusterError(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = -1;
    // argv[0] must be a path, as posix_spawn does not search PATH. It returns its error number and
    // does not set errno.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go first: while it is open, read never reports the end.
    close(pipeEnds[1]);
    Outcome outcome;
    if (spawned != 0) {
        close(pipeEnds[0]);
        throw PostgresClusterError(arguments[0] + " cannot be run: " + std::strerror(spawned));
    }
    char buffer[4096];
    // Read to the end before waiting for the child: a program that fills the pipe stops until
    // someone reads, and waitpid would then never return.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Quoted for the shell pg_ctl starts the server through.
std::string shellQuoted(const std::string& text) {
    // Single quotes make the shell take everything literally except a quote, which is written by
    // closing, escaping and reopening: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Quoted as a value of a libpq connection string.
std::string conninfoQuoted(const std::string& text) {
    // Unlike in the shell, a backslash escapes inside these quotes: a'b becomes 'a\'b'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The last lines of a program's words, which say why it failed.
std::string lastLines(const std::string& text, std::size_t count) {
    // Blank lines are dropped and the rest joined by spaces into one line. Of 8 lines with a count
    // of 5, indexes 3 to 7 are kept; with fewer lines than the count, all are.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::string last;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        last += (last.empty() ? "" : " ") + lines[i];
    return last;
}

// A file that cannot be opened reads as empty, so a missing log does not get in the way of the
// error being reported.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the data folder's pid file says of its server.
enum class RecordedServer { none, gone, present };

// The pid file outlives a server that was killed, and its number may have gone
// to another process since: only a process whose working folder is the data
// folder, as a server's is, counts as its server. A process we may not look
// into is taken for the server, so it is never started twice.
RecordedServer recordedServer(const std::filesystem::path& data, pid_t& pid) {
    // The pid is the file's first word. A file that is missing, empty or holds no positive number
    // counts as no server, and pid is then left as it was.
    std::ifstream file(data / "postmaster.pid");
    long number = 0;
    if (!file || !(file >> number) || number <= 0)
        return RecordedServer::none;
    pid = static_cast<pid_t>(number);
    std::error_code failure;
    // The link is missing once the process has ended, which gives gone.
    const auto folder = std::filesystem::read_symlink("/proc/" + std::to_string(number) + "/cwd", failure);
    if (failure)
        return failure == std::errc::permission_denied ? RecordedServer::present : RecordedServer::gone;
    std::error_code unlike;
    // equivalent compares the folders themselves, not their spelling, so a symbolic link in either
    // path does no harm.
    return std::filesystem::equivalent(folder, data, unlike) ? RecordedServer::present : RecordedServer::gone;
}

// pg_isready's answer for a server that takes connections; one starting or shutting down turns them away.
constexpr int acceptsConnections = 0;
constexpr auto settleTime = std::chrono::seconds(60);
constexpr auto settleStep = std::chrono::milliseconds(50);
} // namespace

// The path is made absolute because libpq takes a host as a socket folder only when it starts with
// a slash. folder_ is declared before data_, which is built from it. Run as root, the programs
// need another account, since PostgreSQL refuses to run as root.
PostgresCluster::PostgresCluster(std::filesystem::path folder, Durability durability)
    : folder_(std::filesystem::absolute(folder)), data_(folder_ / "data"),
      asPostgresAccount_(geteuid() == 0) {
    const auto bin = programFolder();
    const auto command = [&](const std::string& program, std::vector<std::string> arguments) {
        std::vector<std::string> full;
        if (asPostgresAccount_)
            full = {runuser, "-u", serviceAccount, "--"};
        full.push_back((bin / program).string());
        full.insert(full.end(), arguments.begin(), arguments.end());
        return run(full);
    };

    // The socket's name adds 14 characters, "/.s.PGSQL.5432", so a folder path of up to 93 fits
    // the limit of 107. Checked before anything is created.
    if ((folder_ / (std::string(".s.PGSQL.") + port)).string().size() > socketPathLimit)
        throw PostgresClusterError("The folder " + folder_.string() +
                                   " is too deep for the database's socket: choose a shorter path.");
    std::filesystem::create_directories(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    if (asPostgresAccount_) {
        const passwd* account = getpwnam(serviceAccount);
        if (!account)
            throw PostgresClusterError("There is no postgres account to run the database as "
                                       "(Debian package postgresql).");
        if (chown(folder_.c_str(), account->pw_uid, account->pw_gid) != 0)
            throw PostgresClusterError("The folder " + folder_.string() +
                                       " cannot be handed to the postgres account: " + std::strerror(errno));
        // Owning the folder is not enough if one above it bars the way, and a test made as root
        // would not show that. So the account itself tries.
        if (run({runuser, "-u", serviceAccount, "--", "/usr/bin/test", "-w", folder_.string()}).status != 0)
            throw PostgresClusterError("The postgres account cannot reach " + folder_.string() +
                                       ": let it through the folders above, or choose another folder.");
    }

    const bool disposable = durability == Durability::disposable;
    // initdb writes PG_VERSION, so a folder that has it keeps its data and skips this step.
    // Connections need no password (trust); the folder's and the socket's permissions decide who
    // gets in.
    if (!std::filesystem::exists(data_ / "PG_VERSION")) {
        std::vector<std::string> arguments{"--pgdata=" + data_.string(),
                                           std::string("--username=") + superuser, "--auth=trust",
                                           "--encoding=UTF8", "--no-locale"};
        if (disposable)
            arguments.push_back("--no-sync");
        if (const auto made = command("initdb", arguments); made.status != 0)
            throw PostgresClusterError("The database cluster cannot be made in " + data_.string() + ": " +
                                       lastLines(made.output, 5));
    }

    // A server may still run after this folder's last user ended without stopping it, or still be
    // starting or shutting down: it is used once it accepts connections, and started once it is gone.
    const auto settled = std::chrono::steady_clock::now() + settleTime;
    // Three ways out: no server is left and one is started below, the server accepts connections
    // and is used, or the time is up. The pid file is read anew each turn, as a server shutting
    // down removes it.
    for (pid_t pid = 0;;) {
        const auto recorded = recordedServer(data_, pid);
        // A leftover pid file can keep a new server from starting when its number now belongs to
        // another process.
        if (recorded == RecordedServer::gone)
            std::filesystem::remove(data_ / "postmaster.pid");
        if (recorded != RecordedServer::present)
            break;
        // A server found running keeps the options it was started with; those built below reach
        // only a new one.
        if (command("pg_isready", {"--quiet", "--host=" + folder_.string(), std::string("--port=") + port,
                                   std::string("--username=") + superuser, "--dbname=postgres"})
                .status == acceptsConnections)
            return;
        // Checked after asking, so even a late turn asks once more before giving up.
        if (std::chrono::steady_clock::now() > settled)
            throw PostgresClusterError("The database in " + data_.string() +
                                       " neither accepts connections nor stops: its server is process " +
                                       std::to_string(pid) + ".");
        std::this_thread::sleep_for(settleStep);
    }
    // pg_ctl passes these on as one string through a shell, which is why the folder is quoted. The
    // empty listen_addresses turns off TCP.
    std::string options = "-c listen_addresses='' -c unix_socket_permissions=0700 -p " + std::string(port) +
                          " -k " + shellQuoted(folder_.string());
    // Without these flushes a crash of the machine can ruin the data, a price only a disposable
    // cluster can pay.
    if (disposable)
        options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    const auto log = folder_ / "postgres.log";
    // With --log the server writes to that file and does not hold on to run's pipe, which would
    // otherwise stay open as long as the server lives. --wait returns once the server is ready or
    // has failed.
    const auto started =
        command("pg_ctl", {"start", "--wait", "--timeout=60", "--silent", "--pgdata=" + data_.string(),
                           "--log=" + log.string(), "--options=" + options});
    if (started.status != 0) {
        // The log comes last, so its closing lines, where the server gives its reason, fill the
        // five kept.
        throw PostgresClusterError("The database in " + data_.string() +
                                   " does not start: " + lastLines(started.output + "\n" + fileText(log), 5));
    }
}

// Not run when the constructor throws. Fast mode ends open sessions instead of waiting for clients
// to leave, and --wait holds on until the server is down. The exit status is ignored, as a
// destructor has no one to tell.
PostgresCluster::~PostgresCluster() {
    std::vector<std::string> stop;
    if (asPostgresAccount_)
        stop = {runuser, "-u", serviceAccount, "--"};
    try {
        stop.push_back((programFolder() / "pg_ctl").string());
        stop.insert(stop.end(), {"stop", "--wait", "--silent", "--mode=fast", "--pgdata=" + data_.string()});
        run(stop);
    } catch (const PostgresClusterError&) {
        // Nothing to stop with; the server, if any, ends with the machine.
    }
}

std::string PostgresCluster::connectionString(const std::string& database) const {
    // Both values are quoted, so spaces, quotes and backslashes in the folder or database name
    // stay part of them.
    return "host=" + conninfoQuoted(folder_.string()) + " port=" + port + " user=" + superuser +
           " dbname=" + conninfoQuoted(database);
}

} // namespace platform::cloudkit
