#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace tandri {

// The containers whose "CoupleSpace" zone this process has saved, by
// container key; one per process (each simulated device of a test gets its
// own). Kept in memory only: every launch starts empty.
class CloudKitZoneReadiness {
public:
    static std::shared_ptr<CloudKitZoneReadiness> shared();

    bool isReady(const std::string& containerKey) const;
    void markReady(const std::string& containerKey);
    void reset(const std::string& containerKey);

private:
    mutable std::mutex mutex_;
    std::set<std::string> readyContainerIDs_;
};

} // namespace tandri
