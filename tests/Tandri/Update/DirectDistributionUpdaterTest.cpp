/*
 * Runs a DirectDistributionUpdater against real loopback servers and checks what it offers, stores
 * and logs. The fixture holds a hand-driven main actor, a manual clock, in-process defaults and a
 * log capture, and makeUpdater() wires them into the updater's settings. check() starts a check,
 * waits for the fetch and then drains the actor, so results are read after the state has settled.
 * The server answers under two paths, the site's and the fallback's, and the request count of each
 * shows which address was asked. Tests that need to act in the middle of a fetch hold the server's
 * answer and go through these steps themselves.
 */
#include "Tandri/Update/DirectDistributionUpdater.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Tandri/Update/DirectDistributionFeedPaths.h"
#include "TestSupport/LocalHttpsServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::Date;
using tandri::DirectDistributionUpdater;
using tandri::test_support::LocalHttpsServer;

namespace {

// The differing prefixes keep the two addresses apart on one server, so requestCount() can tell a
// site request from a fallback request.
const std::string sitePath = "/site" + std::string(tandri::siteFeedPath);
const std::string fallbackPath = "/raw" + std::string(tandri::fallbackFeedPath);

// The build goes in as a bare JSON number and the URL is pasted in unescaped, so it must not
// contain quotes or backslashes. feedJson(121) gives "build":121 with the default https download
// address.
std::string feedJson(int build,
                     const std::string& downloadURL = "https://github.com/tandri/releases/Tandri.dmg") {
    return R"({"version":"1.2","build":)" + std::to_string(build) + R"(,"downloadURL":")" + downloadURL +
           R"(","notesEn":"Fixes"})";
}

// Status and body are captured by value, because the handler runs long after this call has
// returned. A test can also call the result on the spot, answer(...)(request, response), to choose
// an answer per request.
LocalHttpsServer::Handler answer(int status, std::string body = {}) {
    return [status, body](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, "application/json");
    };
}

// The location may be a full URL or a bare path. httplib sends it with status 302 unless told
// otherwise.
LocalHttpsServer::Handler redirect(std::string location) {
    return
        [location](const httplib::Request&, httplib::Response& response) { response.set_redirect(location); };
}

// Both addresses on one loopback server, each answered by the test.
class DirectDistributionUpdaterTest : public ::testing::Test {
protected:
    // From here on the tests drain the actor themselves with runUntilIdle(), so they decide when
    // posted work is delivered.
    DirectDistributionUpdaterTest() { mainActor.setManualMode(true); }

    // An empty address list stands for both addresses of the given server, site first. An updater
    // with no address at all therefore cannot be made here and has to be built from settings by
    // hand.
    std::unique_ptr<DirectDistributionUpdater> makeUpdater(const LocalHttpsServer& server,
                                                           std::vector<std::string> addresses = {},
                                                           bool trustServer = true, long timeoutMs = 15000) {
        if (addresses.empty())
            addresses = {server.url(sitePath), server.url(fallbackPath)};
        tandri::DirectDistributionUpdaterSettings settings;
        for (const auto& address : addresses)
            settings.feedURLs.push_back(*platform::Url::parse(address));
        // Short values keep tests with a silent server quick, since such a check lasts until this
        // limit.
        settings.client.requestTimeoutMilliseconds = timeoutMs;
        // The client accepts the loopback server because it is handed that server's certificate.
        // Without it the connection fails, which one test relies on.
        if (trustServer)
            settings.client.trustedCertificatePem = server.certificatePem();
        // Taken over when the updater is made, so a test that changes runningBuild must do it
        // before calling makeUpdater().
        settings.processInfo.build = runningBuild;
        settings.processInfo.operatingSystemVersion = {26, 0, 0};
        settings.clock = clock;
        settings.mainActor = &mainActor;
        return std::make_unique<DirectDistributionUpdater>(defaults, std::move(settings));
    }

    // Returns whether onDone ran.
    bool check(DirectDistributionUpdater& updater, bool force) {
        bool done = false;
        updater.checkForUpdates(force, [&done] { done = true; });
        // The fetch has to end before the actor is drained. Drained earlier, the queue could still
        // lack the result, and the completion, which writes to a local variable, might not have
        // run by the return.
        updater.waitForFetch();
        mainActor.runUntilIdle();
        // Checked for each call, so the flag must also be down after a check that failed or that
        // asked nothing.
        EXPECT_FALSE(updater.isChecking().get());
        return done;
    }

    std::vector<std::string> lines() const { return log->messages("DirectUpdate"); }

    // Kept as text, because one test passes builds that are not numbers.
    std::string runningBuild = "120";
    platform::MainActor mainActor;
    // Declared before the clock, which is initialised from it.
    const Date start{800000000};
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(start);
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>();
    std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
    // Declared after the log, since it is constructed from it.
    platform::LogSinkAttachment attachment{log};
};

} // namespace

TEST_F(DirectDistributionUpdaterTest, AnOfferedBuildIsStoredWithTheCheckStartTime) {
    // The fetch takes time on the clock; the stored time is still the start.
    LocalHttpsServer server({{sitePath, [this](const httplib::Request& request, httplib::Response& response) {
                                  // The clock moves while the request is being answered, so a time
                                  // taken at the end would read start plus 5 seconds and fail the
                                  // comparisons with start below.
                                  clock->advance(5);
                                  answer(200, feedJson(121))(request, response);
                              }}});
    auto updater = makeUpdater(server);
    EXPECT_TRUE(check(*updater, false));
    ASSERT_TRUE(updater->availableUpdate().get());
    EXPECT_EQ(updater->availableUpdate().get()->build, 121);
    EXPECT_EQ(updater->availableUpdate().get()->notesEn, "Fixes");
    EXPECT_EQ(defaults->dateForKey(DirectDistributionUpdater::lastCheckedAtKey), start);
    EXPECT_EQ(updater->lastSuccessfulCheck().get(), start);
    EXPECT_FALSE(updater->lastCheckFailed().get());
    // A usable feed at the first address ends the search, so the second is not asked.
    EXPECT_EQ(server.requestCount(fallbackPath), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"feed build 121, update offered: true"});

    // Known in this process: an unforced check asks nothing, however late.
    clock->advance(DirectDistributionUpdater::checkInterval * 2);
    EXPECT_TRUE(check(*updater, false));
    EXPECT_EQ(server.totalRequestCount(), 1);
}

// The border lies at 21600 seconds: a check stored exactly that long ago is due again, one of
// 21599 seconds is not. A time one second in the future does not block a check, and force
// overrides even a check made at this instant.
TEST_F(DirectDistributionUpdaterTest, UnforcedChecksWaitSixHoursFromTheStoredStart) {
    const struct {
        std::optional<double> storedSecondsAgo;
        bool force;
        bool fetches;
    } cases[] = {
        {std::nullopt, false, true}, {21600, false, true}, {21599, false, false}, {-1, false, true},
        {18000, false, false},       {18000, true, true},  {0, true, true},
    };
    LocalHttpsServer server({{sitePath, answer(200, feedJson(120))}});
    for (const auto& c : cases) {
        // Clears the time the previous case stored. A new updater is made as well, because one
        // that has already succeeded would skip an unforced check whatever the defaults say.
        defaults->removePersistentDomain();
        if (c.storedSecondsAgo)
            defaults->set(DirectDistributionUpdater::lastCheckedAtKey,
                          start.addingSeconds(-*c.storedSecondsAgo));
        // The server is shared by the cases, so each one is judged by the difference in the count.
        const int before = server.totalRequestCount();
        auto updater = makeUpdater(server);
        EXPECT_TRUE(check(*updater, c.force));
        // In the failure text -0.0 prints as "-0", which tells a case without a stored time from
        // one stored 0 seconds ago.
        EXPECT_EQ(server.totalRequestCount() - before, c.fetches ? 1 : 0)
            << "stored " << c.storedSecondsAgo.value_or(-0.0) << " s ago, force " << c.force;
    }

    // A stored value of another type counts as absent.
    for (const platform::DefaultsValue& stored : {platform::DefaultsValue{std::string("yesterday")},
                                                  platform::DefaultsValue{start.secondsSinceReferenceDate}}) {
        // The second value is the start as a plain number. Read as a date it would mean a check
        // made just now and would prevent the fetch.
        defaults->set(DirectDistributionUpdater::lastCheckedAtKey, stored);
        const int before = server.totalRequestCount();
        auto updater = makeUpdater(server);
        check(*updater, false);
        EXPECT_EQ(server.totalRequestCount() - before, 1);
    }
}

// Each case breaks the site's answer in another way, while the fallback serves build 121. The
// update must be offered in each of them, after one fallback request and at most one log line
// about the site.
TEST_F(DirectDistributionUpdaterTest, EachFailingFirstAddressFallsBackWithItsLine) {
    // Carries a perfectly usable feed over plain HTTP, so following the redirect to it would
    // succeed. The request count at the end shows that nobody came.
    LocalHttpsServer plain({{"/feed", answer(200, feedJson(121))}}, LocalHttpsServer::Transport::plainHttp);
    const auto bigBody = [](const httplib::Request&, httplib::Response& response) {
        // A chunked answer announces no length, so the size can be noticed only while reading.
        // Four chunks of 65536 bytes make exactly 262144, and the fifth goes over the cap.
        response.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            const std::string chunk(65536, ' ');
            // Stops after 10 MiB, or sooner when a write fails because the client has gone.
            if (offset >= 10 * 1024 * 1024 || !sink.write(chunk.data(), chunk.size()))
                sink.done();
            return true;
        });
    };
    // The handlers below capture this pointer by reference, so they reach the server of the
    // current case although it is created later in the loop.
    std::unique_ptr<LocalHttpsServer> server;
    const auto held = [&server](const httplib::Request&, httplib::Response& response) {
        server->holdUntilReleased();
        response.set_content(feedJson(121), "application/json");
    };
    // One byte arrives and then silence, so the time limit has to hold for an answer that has
    // already begun, not just for its first byte.
    const auto trickle = [&server](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [&server](size_t, httplib::DataSink& sink) {
            sink.write("{", 1);
            server->holdUntilReleased();
            sink.done();
            return true;
        });
    };
    const std::string failed = "failed: ";
    // The statuses 404, 204 and 500 are passed over without a line, even when the 500 carries a
    // good feed. A 200 with an unusable body is logged as such, and a transfer that is refused or
    // broken off as failed.
    const struct {
        std::string name;
        LocalHttpsServer::Handler site;
        std::string line; // the site's line, exact or (ending in "failed: ") its start; empty: none
    } cases[] = {
        {"404", answer(404), ""},
        {"204", answer(204), ""},
        {"500 with a feed", answer(500, feedJson(121)), ""},
        {"not JSON", answer(200, "<html>"), "unusable feed at SITE"},
        {"empty", answer(200, ""), "unusable feed at SITE"},
        {"plain download", answer(200, feedJson(121, "http://github.com/a.dmg")), "unusable feed at SITE"},
        {"foreign download", answer(200, feedJson(121, "https://evil.example/a.dmg")),
         "unusable feed at SITE"},
        {"over the cap", bigBody, "feed SITE failed: feed larger than 262144 bytes"},
        {"redirect to plain HTTP", redirect(plain.url("/feed")), "feed SITE failed: "},
        {"redirect to another scheme", redirect("ftp://127.0.0.1/feed"), "feed SITE failed: "},
        {"redirect loop", redirect("/site/loop"), "feed SITE failed: "},
        {"slow answer", held, "feed SITE failed: "},
        {"one byte and then nothing", trickle, "feed SITE failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the old server down before the next is built. A plain assignment would construct
        // the new one while the old still ran.
        server.reset();
        server = std::make_unique<LocalHttpsServer>(
            std::map<std::string, LocalHttpsServer::Handler>{{sitePath, c.site},
                                                             {"/site/loop", redirect("/site/loop")},
                                                             {fallbackPath, answer(200, feedJson(121))}});
        log->clear();
        // One second keeps the two silent cases short, where the helper's default would let each
        // wait 15 seconds.
        auto updater = makeUpdater(*server, {}, true, 1000);
        // Forced, because the defaults still hold the previous case's check time and the clock has
        // not moved, so an unforced check would be skipped.
        check(*updater, true);
        // In the held cases the client has given up but the handler is still waiting. This lets it
        // return before its server is taken down.
        server->releaseHeldAnswers();
        EXPECT_EQ(server->requestCount(fallbackPath), 1);
        ASSERT_TRUE(updater->availableUpdate().get());
        std::vector<std::string> expected;
        std::string line = c.line;
        // The address is known only once this case's server exists, so the table carries a
        // placeholder.
        if (const auto at = line.find("SITE"); at != std::string::npos)
            line.replace(at, 4, server->url(sitePath));
        const auto got = lines();
        ASSERT_EQ(got.size(), line.empty() ? 1u : 2u);
        if (!line.empty()) {
            // The wording after "failed: " comes from the transport, so it is only required to be
            // there. Lines with another ending are compared in full.
            if (line.ends_with(failed)) {
                EXPECT_TRUE(got[0].starts_with(line) && got[0].size() > line.size()) << got[0];
            } else {
                EXPECT_EQ(got[0], line);
            }
        }
        EXPECT_EQ(got.back(), "feed build 121, update offered: true");
    }
    EXPECT_EQ(plain.totalRequestCount(), 0);
}

TEST_F(DirectDistributionUpdaterTest, BothAddressesFailingStoreNothingAndKeepTheEarlierSuccess) {
    // Atomic, because the handler reads it on a server thread while the test changes it.
    std::atomic<bool> down{false};
    // The fallback path has no handler here, so once the site is down both addresses fail. The
    // request to it is still counted.
    LocalHttpsServer server(
        {{sitePath, [&down](const httplib::Request& request, httplib::Response& response) {
              answer(down ? 503 : 200, feedJson(120))(request, response);
          }}});
    auto updater = makeUpdater(server);
    check(*updater, true);
    ASSERT_EQ(updater->lastSuccessfulCheck().get(), start);
    // The feed's build equals the running one, 120, and an equal build is no update. The check
    // itself still counts as a success.
    EXPECT_FALSE(updater->availableUpdate().get());
    EXPECT_FALSE(updater->lastCheckFailed().get());
    EXPECT_EQ(lines(), std::vector<std::string>{"feed build 120, update offered: false"});

    down = true;
    // Moves the clock off the start, so a time stored by the failing check would show up as start
    // plus 60 seconds.
    clock->advance(60);
    log->clear();
    EXPECT_TRUE(check(*updater, true));
    EXPECT_EQ(defaults->dateForKey(DirectDistributionUpdater::lastCheckedAtKey), start);
    EXPECT_EQ(updater->lastSuccessfulCheck().get(), start);
    EXPECT_TRUE(updater->lastCheckFailed().get());
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(server.requestCount(fallbackPath), 1);
}

TEST_F(DirectDistributionUpdaterTest, RefusedUntrustedOrMissingAddressesEndWithoutAnOffer) {
    LocalHttpsServer server(
        {{sitePath, answer(200, feedJson(121))}, {fallbackPath, answer(200, feedJson(121))}});
    // A port on loopback where no listener is expected, so the connection is refused before any
    // HTTP is spoken.
    const std::string refusedSite = "https://127.0.0.1:1" + sitePath;
    auto refused = makeUpdater(server, {refusedSite, server.url(fallbackPath)});
    check(*refused, true);
    EXPECT_TRUE(refused->availableUpdate().get());
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_TRUE(lines()[0].starts_with("feed " + refusedSite + " failed: ")) << lines()[0];

    // Verification stays on: the same server, not trusted, gives no feed.
    log->clear();
    // Given a single address, so no fallback can hide the failure, and exactly one line is
    // expected.
    auto untrusting = makeUpdater(server, {server.url(sitePath)}, false);
    check(*untrusting, true);
    EXPECT_FALSE(untrusting->availableUpdate().get());
    EXPECT_TRUE(untrusting->lastCheckFailed().get());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(lines()[0].starts_with("feed " + server.url(sitePath) + " failed: ")) << lines()[0];

    log->clear();
    const int before = server.totalRequestCount();
    // Built by hand, because makeUpdater() would replace an empty list with the server's two
    // addresses. With nothing to ask, the check still completes and counts as failed, but logs
    // nothing.
    tandri::DirectDistributionUpdaterSettings settings;
    settings.clock = clock;
    settings.mainActor = &mainActor;
    DirectDistributionUpdater unaddressed(defaults, settings);
    EXPECT_TRUE(check(unaddressed, true));
    EXPECT_TRUE(unaddressed.lastCheckFailed().get());
    EXPECT_EQ(server.totalRequestCount(), before);
    EXPECT_TRUE(lines().empty());
}

TEST_F(DirectDistributionUpdaterTest, ACallDuringAFetchReturnsAtOnceWithoutARequest) {
    LocalHttpsServer server({{sitePath, answer(200, feedJson(121))}});
    server.holdAnswersTo(sitePath);
    auto updater = makeUpdater(server);
    bool firstDone = false, secondDone = false;
    updater->checkForUpdates(false, [&firstDone] { firstDone = true; });
    // Returns once the server has the request in hand, so the second call below is certain to fall
    // within the fetch.
    server.waitUntilHolding();
    EXPECT_TRUE(updater->isChecking().get());
    updater->checkForUpdates(true, [&secondDone] { secondDone = true; });
    // Read before the answer is released and before the actor is drained, so the second completion
    // must have run inside the call itself. Even force does not start another request.
    EXPECT_TRUE(secondDone);
    server.releaseHeldAnswers();
    updater->waitForFetch();
    mainActor.runUntilIdle();
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(updater->isChecking().get());
    EXPECT_EQ(server.totalRequestCount(), 1);
}

TEST_F(DirectDistributionUpdaterTest, AnUpdaterThatGoesCancelsItsFetchAndDropsItsCompletion) {
    LocalHttpsServer server({{sitePath, answer(200, feedJson(121))}});
    server.holdAnswersTo(sitePath);
    auto updater = makeUpdater(server);
    bool done = false;
    updater->checkForUpdates(true, [&done] { done = true; });
    server.waitUntilHolding();
    // The answer is still held at this point, so the updater has to cancel its fetch rather than
    // wait for it.
    updater.reset();
    // Gives a completion that was posted anyway the chance to run, which makes the check on done
    // meaningful. The variable is still alive for it.
    mainActor.runUntilIdle();
    EXPECT_FALSE(done);
    // A cancelled fetch ends the check and does not count as a failed address that leads on to the
    // next.
    EXPECT_EQ(server.requestCount(fallbackPath), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"feed " + server.url(sitePath) + " failed: cancelled"});
}

TEST_F(DirectDistributionUpdaterTest, ForcedChecksReplaceOrClearTheOfferAndLaterRemembersIt) {
    std::atomic<int> build{121};
    LocalHttpsServer server(
        {{sitePath, [&build](const httplib::Request& request, httplib::Response& response) {
              answer(200, feedJson(build))(request, response);
          }}});
    auto updater = makeUpdater(server);
    // With no offer there is nothing to dismiss, and no key may be written.
    updater->dismissAvailableUpdate();
    EXPECT_FALSE(defaults->hasKey(DirectDistributionUpdater::dismissedBuildKey));

    // Build 125 replaces the offer of 121. Build 119 is older than the running 120, so it clears
    // the offer, and dismissing then leaves 125 remembered.
    const struct {
        int feedBuild;
        std::optional<std::int64_t> offered;
        std::optional<std::int64_t> dismissedAfterLater;
    } steps[] = {{121, 121, 121}, {125, 125, 125}, {119, std::nullopt, 125}};
    for (const auto& step : steps) {
        build = step.feedBuild;
        check(*updater, true);
        const auto& offer = updater->availableUpdate().get();
        EXPECT_EQ(offer ? std::optional<std::int64_t>(offer->build) : std::nullopt, step.offered);
        updater->dismissAvailableUpdate();
        // The second call shows that dismissing the same offer again changes nothing.
        updater->dismissAvailableUpdate();
        EXPECT_EQ(updater->dismissedBuild(), step.dismissedAfterLater);
        // "Later" leaves the offer in place.
        EXPECT_EQ(updater->availableUpdate().get().has_value(), step.offered.has_value());
    }

    // Text is not accepted in place of a stored number, even when its digits would make a valid
    // build.
    defaults->set(DirectDistributionUpdater::dismissedBuildKey, std::string("125"));
    EXPECT_FALSE(updater->dismissedBuild());
}

TEST_F(DirectDistributionUpdaterTest, ARunningBuildWithoutANumberIsOfferedNothingButTheCheckCounts) {
    LocalHttpsServer server({{sitePath, answer(200, feedJson(121))}});
    // None of these is a plain whole number. A lenient parser would read "120\n" as 120 and then
    // offer build 121.
    for (const std::string build : {"1.0", "120\n", ""}) {
        runningBuild = build;
        // Removes the check time of the previous round, which would otherwise hold back the
        // unforced check.
        defaults->removePersistentDomain();
        auto updater = makeUpdater(server);
        check(*updater, false);
        EXPECT_FALSE(updater->availableUpdate().get()) << build;
        EXPECT_EQ(updater->lastSuccessfulCheck().get(), start);
        EXPECT_EQ(defaults->dateForKey(DirectDistributionUpdater::lastCheckedAtKey), start);
    }
}
