#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tandri::test_support {

// A program started with extra environment variables, its standard output
// read until it names the page it serves, its standard error kept in a file.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& command,
                 const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& errorFile) {
        int output[2];
        if (::pipe(output) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(error, STDERR_FILENO);
            ::close(output[0]);
            ::close(output[1]);
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> arguments;
            for (const auto& argument : command)
                arguments.push_back(const_cast<char*>(argument.c_str()));
            arguments.push_back(nullptr);
            ::execv(arguments[0], arguments.data());
            ::_exit(127);
        }
        ::close(output[1]);
        output_ = output[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exitStatus_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first "http://127.0.0.1:" address on standard output, token included;
    // none when the program ended first.
    std::optional<std::string> pageURL() {
        std::string text;
        char buffer[512];
        while (true) {
            const auto at = text.find("http://127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                return text.substr(at, text.find('\n', at) - at);
            const auto count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0)
                return std::nullopt;
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    // Sends the signal, then waits; the exit code, or 128 and the signal.
    pid_t pid() const { return pid_; }
    int stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        return exitCode();
    }
    int exitCode() {
        if (!exitStatus_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *exitStatus_;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::optional<int> exitStatus_;
};

// The page at the address and the first tree over Server-Sent Events; the
// page's status, 0 when either did not come.
inline int fetchPageAndFirstTree(const std::string& url) {
    const int port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
    const std::string token = url.substr(url.find("token=") + 6);
    httplib::Client client("127.0.0.1", port);
    const auto page = client.Get(("/?token=" + token).c_str());
    bool gotTree = false;
    client.Get(("/events?token=" + token).c_str(), [&gotTree](const char* data, size_t length) {
        gotTree = std::string(data, length).find("data:") != std::string::npos;
        return !gotTree;
    });
    return page && gotTree ? page->status : 0;
}

// The build's tandri, beside the folder of the running test or benchmark.
inline std::filesystem::path builtTandri() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tandri";
}

} // namespace tandri::test_support
