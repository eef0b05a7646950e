/*
 * Keeps a process-wide list of weak references through which equal keys find the same live
 * results, guarded by one mutex.
 */
#include "Tandri/Views/LiveQuery.h"

#include <mutex>

namespace tandri {

namespace {
struct Registered {
    LiveQueryKey key;
    std::weak_ptr<LiveQueryResults> results;
};
} // namespace

std::shared_ptr<LiveQueryResults>
sharedLiveQueryResults(const LiveQueryKey& key,
                       const std::function<std::shared_ptr<LiveQueryResults>()>& make) {
    static std::mutex mutex;
    static std::vector<Registered> registered;
    // The lock is held while make runs, so make must not call this function again.
    std::lock_guard lock(mutex);
    // Dropping expired entries first keeps the list from growing with dead results.
    std::erase_if(registered, [](const Registered& entry) { return entry.results.expired(); });
    for (const auto& entry : registered)
        if (entry.key == key)
            if (auto results = entry.results.lock())
                return results;
    auto results = make();
    registered.push_back({key, results});
    return results;
}

} // namespace tandri
