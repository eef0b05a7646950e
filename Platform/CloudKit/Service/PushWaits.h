#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform::cloudkit {

// The devices waiting for their next push, each with one open wait at
// most, and no more waits than the cap. A wake reaches the device's wait;
// a wait also looks again every recheck interval, for pushes queued by
// another server process that could not wake it.
class PushWaits {
public:
    PushWaits(std::size_t maxWaits, std::chrono::milliseconds recheck)
        : maxWaits_(maxWaits), recheck_(recheck) {}

    enum class Admission { admitted, overCap, alreadyWaiting };

    Admission admit(const std::string& deviceID);
    // Until woken, the deadline passes or the next recheck; false at the deadline or on stop.
    bool waitOnce(const std::string& deviceID, std::chrono::steady_clock::time_point deadline);
    void leave(const std::string& deviceID);
    void wake(const std::string& deviceID);
    void wakeAll();
    // Every wait ends, and no new one begins.
    void stop();
    std::size_t waiting() const;

private:
    std::size_t maxWaits_;
    std::chrono::milliseconds recheck_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::uint64_t> wakes_; // the waiting devices and the wakes each has had
    std::uint64_t allWakes_ = 0;
    bool stopping_ = false;
};

} // namespace platform::cloudkit
