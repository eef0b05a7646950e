/*
 * Admits or refuses a wait by checking and inserting the device under one lock, so two callers
 * cannot both take the last place; an admitted device holds its place until leave is called.
 */
#include "Platform/CloudKit/Service/PushWaits.h"

namespace platform::cloudkit {

PushWaits::Admission PushWaits::admit(const std::string& deviceID) {
    std::lock_guard lock(mutex_);
    if (waiting_.contains(deviceID))
        return Admission::alreadyWaiting;
    if (waiting_.size() >= maxWaits_)
        return Admission::overCap;
    waiting_.insert(deviceID);
    return Admission::admitted;
}

void PushWaits::leave(const std::string& deviceID) {
    std::lock_guard lock(mutex_);
    waiting_.erase(deviceID);
}

std::size_t PushWaits::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

} // namespace platform::cloudkit
