#pragma once

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::notifications::test_support {

// A session bus of the test's own: a dbus-daemon started for it and ended
// with it, so no test reaches the desktop's bus.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("no pipe for dbus-daemon");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* printed = fdopen(out[0], "r");
        char line[1024] = {};
        const bool read = printed && fgets(line, sizeof line, printed);
        if (printed)
            fclose(printed);
        address_ = line;
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
        if (!read || address_.empty()) {
            stop();
            throw std::runtime_error("dbus-daemon printed no address");
        }
    }
    ~PrivateSessionBus() { stop(); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string address_;
};

} // namespace platform::notifications::test_support
