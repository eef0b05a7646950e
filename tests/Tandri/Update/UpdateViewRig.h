/*
 * Lets tests look at the update views while a real updater talks to a loopback feed.
 * LocalUpdateFeed keeps the answer, and whether it is held back, under one mutex shared by the
 * test and the server's threads. UpdateViewRig adds the main actor, the defaults, an updater over
 * that feed and a headless driver. The usual order is to set an answer, call show() and then act
 * on the driver, with settle() after each step that may start a check.
 */
#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Tandri/Update/DirectDistributionUpdateViews.h"
#include "Tandri/Update/DirectDistributionUpdater.h"
#include "TestSupport/LocalHttpsServer.h"

#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tandri::test_support {

inline const std::string updateDownloadURL = "https://github.com/tandri/releases/Tandri-1.3.dmg";

// A feed of version "1.3" with the given build and notes.
inline std::string updateFeedJson(int build, std::optional<std::string> notesEn = "Faster sync",
                                  std::optional<std::string> notesZh = "同步更快") {
    // The notes are pasted in unescaped, so they must not contain quotes, backslashes or line
    // breaks. A missing note leaves its field out altogether, while an empty one writes an empty
    // string.
    std::string json = R"({"version":"1.3","build":)" + std::to_string(build) + R"(,"downloadURL":")" +
                       updateDownloadURL + '"';
    if (notesEn)
        json += R"(,"notesEn":")" + *notesEn + '"';
    if (notesZh)
        json += R"(,"notesZh":")" + *notesZh + '"';
    return json + "}";
}

// One feed address on a loopback server that answers what the test sets; a
// held feed keeps a check running until released, so views can be seen mid-check.
struct LocalUpdateFeed {
    // Wakes a handler that is still waiting, so it can finish before the server goes. The server
    // is declared last and so is destroyed first, while the mutex and the condition still exist.
    ~LocalUpdateFeed() { release(); }

    void answer(int status, std::string body) {
        std::lock_guard lock(mutex);
        feedStatus = status;
        feedBody = std::move(body);
    }
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            // The lock ends before the waiters are notified, so a woken handler can take the mutex
            // at once.
            std::lock_guard lock(mutex);
            held = false;
        }
        released.notify_all();
    }
    int requests() const { return server.requestCount("/feed"); }

    // An updater of running build 120 on system 26.0.0 that asks this feed.
    std::unique_ptr<DirectDistributionUpdater> makeUpdater(std::shared_ptr<platform::UserDefaults> defaults,
                                                           std::shared_ptr<platform::Clock> clock,
                                                           platform::MainActor& actor) const {
        DirectDistributionUpdaterSettings settings;
        settings.feedURLs = {*platform::Url::parse(server.url("/feed"))};
        settings.client.trustedCertificatePem = server.certificatePem();
        settings.processInfo.build = "120";
        settings.processInfo.operatingSystemVersion = {26, 0, 0};
        settings.clock = std::move(clock);
        settings.mainActor = &actor;
        return std::make_unique<DirectDistributionUpdater>(std::move(defaults), std::move(settings));
    }

    std::mutex mutex;
    std::condition_variable released;
    // Until answer() is called the feed is down, and a check against it fails.
    int feedStatus = 503;
    std::string feedBody;
    bool held = false;
    // Declared after the members its handler uses, so they exist before the first request can come
    // in and outlive the server.
    LocalHttpsServer server{{{"/feed", [this](const httplib::Request&, httplib::Response& response) {
                                  std::unique_lock lock(mutex);
                                  // Waiting gives up the mutex, so a test can still call answer()
                                  // while the feed is held. Status and body are read after the
                                  // wait, so the request gets the values current at its release.
                                  released.wait(lock, [this] { return !held; });
                                  response.status = feedStatus;
                                  response.set_content(feedBody, "application/json");
                              }}}};
};

// The feed's updater and a headless driver over a view that reads it.
struct UpdateViewRig : LocalUpdateFeed {
    UpdateViewRig() { actor.setManualMode(true); }
    ~UpdateViewRig() {
        // The views hold a plain pointer to the updater, so they go first. The feed is released
        // here because the base destructor runs only after the updater and the other members are
        // destroyed.
        driver.reset();
        release();
    }

    void show(std::function<platform::ui::Node()> root) {
        platform::ui::EnvironmentValues environment;
        // Passed as a plain pointer, so the updater must outlive the driver. The order of the
        // members sees to that.
        environment.set(directDistributionUpdaterKey, updater.get());
        // A second call to show() destroys the earlier driver and starts anew with the same
        // updater.
        driver.emplace(actor, std::move(root), environment);
        settle();
    }
    // Lets the views start what they start, its fetch end and the views catch up.
    void settle() {
        // The first run lets views start a check, the last delivers its result to them. While the
        // feed is held the middle step waits on it, so a look at views in mid-check has to run the
        // driver alone.
        driver->runUntilIdle();
        updater->waitForFetch();
        driver->runUntilIdle();
    }
    void activate() {
        // Passes through the background first, so that becoming active is a real change of phase
        // for the views.
        driver->runtime().setScenePhase(platform::ui::ScenePhase::background);
        driver->runUntilIdle();
        driver->runtime().setScenePhase(platform::ui::ScenePhase::active);
        settle();
    }
    bool alertIsUp() const { return driver->topLayer().kind == platform::ui::Presentation::Kind::alert; }

    platform::MainActor actor;
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>();
    // Needs the defaults and the actor declared above it, and the feed's server, which the base
    // class has already built.
    std::unique_ptr<DirectDistributionUpdater> updater =
        makeUpdater(defaults, std::make_shared<platform::ManualClock>(platform::Date{800000000}), actor);
    std::optional<platform::ui::HeadlessDriver> driver;
};

} // namespace tandri::test_support
