#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace platform::cloudkit {

// The devices with an open wait for pushes: one wait per device at most,
// and no more waits than the cap.
class PushWaits {
public:
    explicit PushWaits(std::size_t maxWaits) : maxWaits_(maxWaits) {}

    enum class Admission { admitted, overCap, alreadyWaiting };

    Admission admit(const std::string& deviceID);
    void leave(const std::string& deviceID);
    std::size_t waiting() const;

private:
    std::size_t maxWaits_;
    mutable std::mutex mutex_;
    std::set<std::string> waiting_;
};

} // namespace platform::cloudkit
