#include "Platform/CloudKit/Service/PushWaits.h"

#include <algorithm>

namespace platform::cloudkit {

PushWaits::Admission PushWaits::admit(const std::string& deviceID) {
    std::lock_guard lock(mutex_);
    if (wakes_.contains(deviceID))
        return Admission::alreadyWaiting;
    if (stopping_ || wakes_.size() >= maxWaits_)
        return Admission::overCap;
    wakes_.emplace(deviceID, 0);
    return Admission::admitted;
}

bool PushWaits::waitOnce(const std::string& deviceID, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const auto start = wakes_[deviceID];
    const auto startAll = allWakes_;
    const auto until = std::min(deadline, std::chrono::steady_clock::now() + recheck_);
    changed_.wait_until(lock, until,
                        [&] { return stopping_ || wakes_[deviceID] != start || allWakes_ != startAll; });
    return !stopping_ && std::chrono::steady_clock::now() < deadline;
}

void PushWaits::leave(const std::string& deviceID) {
    std::lock_guard lock(mutex_);
    wakes_.erase(deviceID);
}

void PushWaits::wake(const std::string& deviceID) {
    {
        std::lock_guard lock(mutex_);
        const auto found = wakes_.find(deviceID);
        if (found == wakes_.end())
            return;
        ++found->second;
    }
    changed_.notify_all();
}

void PushWaits::wakeAll() {
    {
        std::lock_guard lock(mutex_);
        ++allWakes_;
    }
    changed_.notify_all();
}

void PushWaits::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

std::size_t PushWaits::waiting() const {
    std::lock_guard lock(mutex_);
    return wakes_.size();
}

} // namespace platform::cloudkit
