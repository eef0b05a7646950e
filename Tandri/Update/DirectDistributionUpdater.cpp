/*
 * Runs update checks: the main actor decides whether one may start, a worker tries the feed
 * addresses, and the result is posted back to the main actor, which alone changes the observable
 * state. isChecking spans that whole trip and keeps a second check out. The time of the last
 * successful check and the build put off are kept in the defaults, while the offer lives only in
 * memory. The shared instance has to be set up before it is asked for.
 */
#include "Tandri/Update/DirectDistributionUpdater.h"

#include "Platform/Foundation/Json.h"

#include <stdexcept>
#include <utility>

namespace tandri {

namespace {
std::unique_ptr<DirectDistributionUpdater>& sharedSlot() {
    static std::unique_ptr<DirectDistributionUpdater> slot;
    return slot;
}
} // namespace

// The client and logger read settings_, not the parameter, which has been moved from by then. This
// relies on settings_ being declared before both of them.
DirectDistributionUpdater::DirectDistributionUpdater(std::shared_ptr<platform::UserDefaults> defaults,
                                                     DirectDistributionUpdaterSettings settings)
    : defaults_(std::move(defaults)), settings_(std::move(settings)), client_(settings_.client),
      logger_(settings_.processInfo.bundleIdentifier, "DirectUpdate") {}

DirectDistributionUpdater::~DirectDistributionUpdater() {
    // Cancelling first lets the fetch stop early. The wait is needed because the worker uses the
    // client, logger and settings of this object.
    cancellation_.cancel();
    worker_.waitUntilIdle();
}

void DirectDistributionUpdater::waitForFetch() {
    worker_.waitUntilIdle();
}

void DirectDistributionUpdater::setUpShared(std::shared_ptr<platform::UserDefaults> defaults,
                                            DirectDistributionUpdaterSettings settings) {
    if (sharedSlot())
        throw std::logic_error("the shared updater is set up once");
    sharedSlot() = std::make_unique<DirectDistributionUpdater>(std::move(defaults), std::move(settings));
}

DirectDistributionUpdater& DirectDistributionUpdater::shared() {
    if (!sharedSlot())
        throw std::logic_error("the shared updater is not set up");
    return *sharedSlot();
}

bool DirectDistributionUpdater::mayCheck(bool force, platform::Date now) const {
    if (force)
        return true;
    // An offer already held stops unforced checks. A forced one still fetches and can replace it.
    if (availableUpdate_.get())
        return false;
    const auto lastCheckedAt = defaults_->dateForKey(lastCheckedAtKey);
    if (!lastCheckedAt)
        return true;
    // A stored time in the future (the clock set back) lets the check run.
    return now.timeIntervalSince(*lastCheckedAt) >= checkInterval || now < *lastCheckedAt;
}

void DirectDistributionUpdater::checkForUpdates(bool force, std::function<void()> onDone) {
    const platform::Date now = settings_.clock->now();
    // A running check turns away even a forced one. The caller's onDone then runs before this call
    // returns, so it must not expect a new result.
    if (isChecking_.get() || !mayCheck(force, now)) {
        if (onDone)
            onDone();
        return;
    }
    // Set before the worker starts, so a further call made while the fetch runs is refused.
    isChecking_.set(true);
    worker_.start(
        [this, now, onDone = std::move(onDone), alive = std::weak_ptr<const bool>(alive_)]() mutable {
            auto feed = fetchLatestFeed(cancellation_);
            settings_.mainActor->post(
                [this, now, alive, feed = std::move(feed), onDone = std::move(onDone)]() mutable {
                    // The updater may be destroyed after this was posted and before it runs. The
                    // check must come before any use of this; onDone is then dropped without being
                    // called.
                    if (alive.expired())
                        return;
                    finishCheck(now, std::move(feed));
                    if (onDone)
                        onDone();
                });
        });
}

// The first usable feed wins. A failed request, a status other than 200 or an unusable document
// moves on to the next address, and nothing is returned once all are spent or the token is
// cancelled.
std::optional<DirectDistributionUpdateFeed>
DirectDistributionUpdater::fetchLatestFeed(const platform::CancellationToken& token) const {
    for (const platform::Url& url : settings_.feedURLs) {
        if (token.isCancelled())
            break;
        const UpdateFeedOutcome outcome = client_.get(url, token);
        if (const auto* failure = std::get_if<UpdateFeedRequestFailure>(&outcome)) {
            logger_.error("feed " + url.absoluteString +
                          " failed: " + platform::escapedForLog(failure->description));
            continue;
        }
        const auto& response = std::get<UpdateFeedResponse>(outcome);
        if (response.statusCode != 200)
            continue;
        try {
            auto feed = DirectDistributionUpdateFeed::decoded(response.body);
            // An unusable feed and one that fails to decode both end at the log line below, so the
            // empty catch still leaves a trace.
            if (feed.isUsable())
                return feed;
        } catch (const platform::json::JsonDecodingError&) {
        }
        logger_.error("unusable feed at " + url.absoluteString);
    }
    return std::nullopt;
}

void DirectDistributionUpdater::finishCheck(platform::Date startedAt,
                                            std::optional<DirectDistributionUpdateFeed> feed) {
    lastCheckFailed_.set(!feed);
    // A failure keeps the earlier offer and the stored time, so it does not start a new six-hour
    // wait.
    if (!feed) {
        isChecking_.set(false);
        return;
    }
    defaults_->set(lastCheckedAtKey, startedAt);
    lastSuccessfulCheck_.set(startedAt);
    // This also clears an older offer when the new feed holds nothing for this build or system.
    availableUpdate_.set(DirectDistributionUpdateFeed::updateToOffer(
        feed, settings_.processInfo.build, settings_.processInfo.operatingSystemVersion));
    logger_.info("feed build " + std::to_string(feed->build) +
                 ", update offered: " + (availableUpdate_.get() ? "true" : "false"));
    // Lowered last, so whoever sees the check end finds its results in place.
    isChecking_.set(false);
}

// Only the build number is stored. The offer stays available, which keeps the download link in the
// settings row.
void DirectDistributionUpdater::dismissAvailableUpdate() {
    if (const auto& update = availableUpdate_.get())
        defaults_->set(dismissedBuildKey, update->build);
}

std::optional<std::int64_t> DirectDistributionUpdater::dismissedBuild() const {
    return defaults_->integerForKey(dismissedBuildKey);
}

} // namespace tandri
