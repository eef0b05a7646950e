#pragma once

#include "Platform/CloudKit/Server/PushSignal.h"

#include <memory>
#include <pqxx/pqxx>
#include <string>
#include <thread>

namespace platform::cloudkit {

// One connection that listens for the pushes any server process on the
// database commits and wakes this process's waits for those devices. When the
// connection is lost it wakes every wait (pushes may have passed unheard) and
// listens again once the database is back.
class PostgresPushListener {
public:
    // Listens before returning, so a mark taken after this sees every later push.
    PostgresPushListener(std::string connectionString, PushSignal& signal);
    ~PostgresPushListener();
    PostgresPushListener(const PostgresPushListener&) = delete;
    PostgresPushListener& operator=(const PostgresPushListener&) = delete;

private:
    class Receiver;
    struct Listening {
        std::unique_ptr<pqxx::connection> connection;
        std::unique_ptr<Receiver> receiver;
    };

    Listening listen();
    void run(Listening listening);
    // Waits until the socket has input or the timeout passed; false once stopping.
    bool awaitInput(int socket, int timeoutMilliseconds);

    std::string connectionString_;
    PushSignal& signal_;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace platform::cloudkit
