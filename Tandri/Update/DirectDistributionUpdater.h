#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/Url.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Update/DirectDistributionUpdateFeed.h"
#include "Tandri/Update/FeedFetchWorker.h"
#include "Tandri/Update/UpdateFeedClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tandri {

struct DirectDistributionUpdaterSettings {
    // Tried in this order; none means a check ends with no feed.
    std::vector<platform::Url> feedURLs;
    UpdateFeedClientConfiguration client;
    platform::ProcessInfo processInfo = platform::ProcessInfo::current();
    std::shared_ptr<platform::Clock> clock = platform::Clock::system();
    platform::MainActor* mainActor = &platform::MainActor::shared();
};

// Learns of newer direct-download builds from the update feed, at most every
// six hours unless asked, and remembers the last check and the build put off.
// Main-actor state; only the feed requests run on a worker, one check at a time.
class DirectDistributionUpdater {
public:
    static constexpr const char* lastCheckedAtKey = "directDistribution.lastCheckedAt";
    static constexpr const char* dismissedBuildKey = "directDistribution.dismissedBuild";
    static constexpr double checkInterval = 21600;

    DirectDistributionUpdater(std::shared_ptr<platform::UserDefaults> defaults,
                              DirectDistributionUpdaterSettings settings);
    // Cancels a request in flight and waits for it to end.
    ~DirectDistributionUpdater();
    DirectDistributionUpdater(const DirectDistributionUpdater&) = delete;
    DirectDistributionUpdater& operator=(const DirectDistributionUpdater&) = delete;

    // The process-wide instance the shell sets up once, with the account's defaults.
    static void setUpShared(std::shared_ptr<platform::UserDefaults> defaults,
                            DirectDistributionUpdaterSettings settings);
    static DirectDistributionUpdater& shared();

    const platform::Observable<std::optional<DirectDistributionUpdateFeed>>& availableUpdate() const {
        return availableUpdate_;
    }
    const platform::Observable<bool>& isChecking() const { return isChecking_; }
    const platform::Observable<std::optional<platform::Date>>& lastSuccessfulCheck() const {
        return lastSuccessfulCheck_;
    }
    // Whether the latest fetch in this process found no usable feed; false before any.
    const platform::Observable<bool>& lastCheckFailed() const { return lastCheckFailed_; }

    // Returns at once; onDone runs on the main actor when the check is over,
    // at once when it does not fetch.
    void checkForUpdates(bool force, std::function<void()> onDone = {});
    // Waits until the latest check's fetch has ended and posted its
    // completion; tests and benchmarks then run the main actor.
    void waitForFetch();
    void dismissAvailableUpdate();
    std::optional<std::int64_t> dismissedBuild() const;

private:
    bool mayCheck(bool force, platform::Date now) const;
    std::optional<DirectDistributionUpdateFeed>
    fetchLatestFeed(const platform::CancellationToken& token) const;
    void finishCheck(platform::Date startedAt, std::optional<DirectDistributionUpdateFeed> feed);

    std::shared_ptr<platform::UserDefaults> defaults_;
    DirectDistributionUpdaterSettings settings_;
    UpdateFeedClient client_;
    platform::Logger logger_;
    platform::Observable<std::optional<DirectDistributionUpdateFeed>> availableUpdate_;
    platform::Observable<bool> isChecking_{false};
    platform::Observable<std::optional<platform::Date>> lastSuccessfulCheck_;
    platform::Observable<bool> lastCheckFailed_{false};
    platform::CancellationToken cancellation_;
    FeedFetchWorker worker_;
    // Tells a completion posted to the main actor whether the updater is still there.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace tandri
