#pragma once

#include "Platform/Foundation/ForkedPeer.h"

#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace tandri::test_support {

// The test's side of one user's app in a process of its own. The child builds
// App(folder, user) and answers each command line with App::answer's line,
// or "error " and the exception's text, until "quit" or the test goes away.
template <class App> class ForkedAppProcess {
public:
    ForkedAppProcess(const std::filesystem::path& folder, const std::string& user,
                     std::initializer_list<PeerChannel*> others) {
        pid_ = forkPeer(
            channel_,
            [&folder, user](PeerChannel& test) {
                App app(folder, user);
                for (std::string command; !(command = test.receive()).empty() && command != "quit";) {
                    try {
                        test.send(app.answer(command));
                    } catch (const std::exception& error) {
                        test.send(std::string("error ") + error.what());
                    }
                }
                return true;
            },
            others);
    }

    std::string ask(const std::string& command) {
        channel_.send(command);
        return channel_.receive();
    }
    int finish() {
        channel_.send("quit");
        return exitStatusOf(pid_);
    }
    PeerChannel* channel() { return &channel_; }

private:
    PeerChannel channel_;
    pid_t pid_ = -1;
};

} // namespace tandri::test_support
