#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// A line-based channel between a test and the process it forked.
class PeerChannel {
public:
    PeerChannel() {
        if (pipe(toChild_) != 0 || pipe(toParent_) != 0)
            throw std::runtime_error("pipe failed");
    }
    // Closing its ends tells the other process that this side is gone.
    ~PeerChannel() { abandon(); }
    PeerChannel(const PeerChannel&) = delete;
    PeerChannel& operator=(const PeerChannel&) = delete;

    void becomeChild() { keep(toChild_[0], toParent_[1]); }
    void becomeParent() { keep(toParent_[0], toChild_[1]); }
    // Closes every end this process still holds, so a peer forked later does
    // not keep another peer's line open.
    void abandon() {
        for (int* fd : {&toChild_[0], &toChild_[1], &toParent_[0], &toParent_[1]})
            closeEnd(*fd);
    }

    void send(const std::string& line) {
        const std::string framed = line + "\n";
        if (write(out(), framed.data(), framed.size()) != static_cast<ssize_t>(framed.size()))
            throw std::runtime_error("pipe write failed");
    }
    // Empty when the other side is gone.
    std::string receive() {
        std::string line;
        char c = 0;
        while (read(in(), &c, 1) == 1) {
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }

private:
    static void closeEnd(int& fd) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    void keep(int& in, int& out) {
        for (int* fd : {&toChild_[0], &toChild_[1], &toParent_[0], &toParent_[1]})
            if (fd != &in && fd != &out)
                closeEnd(*fd);
        in_ = &in;
        out_ = &out;
    }
    int in() const { return in_ ? *in_ : -1; }
    int out() const { return out_ ? *out_ : -1; }

    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
    int* in_ = nullptr;
    int* out_ = nullptr;
};

// Runs role in a child process; the child's end is reported as its exit
// status. The child drops the other channels it inherited.
template <class Role>
pid_t forkPeer(PeerChannel& channel, Role role, std::initializer_list<PeerChannel*> others = {}) {
    const pid_t child = fork();
    if (child == 0) {
        for (PeerChannel* other : others)
            other->abandon();
        channel.becomeChild();
        int status = 1;
        try {
            status = role(channel) ? 0 : 1;
        } catch (const std::exception& error) {
            channel.send(std::string("failed ") + error.what());
        }
        _exit(status);
    }
    channel.becomeParent();
    return child;
}

inline int exitStatusOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
