// 200 forced update checks against a loopback HTTPS server serving a 4 KB
// feed whose build is offered: each from the call to its completion, the
// fetch on the worker, the decoding, the offer rule and the check time
// written to a file-backed user-defaults store on the main actor. The
// baseline makes the same requests with the same client on the calling
// thread, parses each body with nlohmann::json, compares the build and writes
// the same date, so the ratio is what the updater adds to a request.
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SecondsTaken.h"
#include "Tandri/Update/DirectDistributionFeedPaths.h"
#include "Tandri/Update/DirectDistributionUpdater.h"
#include "Tandri/Update/UpdateFeedClient.h"
#include "tests/TestSupport/LocalHttpsServer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tandri {
namespace {

constexpr int checksPerRound = 200;
constexpr int rounds = 7;
constexpr std::int64_t runningBuild = 120;

std::string feedOfAboutFourKilobytes() {
    nlohmann::ordered_json feed{
        {"version", "1.2.0"},
        {"build", runningBuild + 1},
        {"downloadURL", "https://github.com/tandri/tandri/releases/download/1.2.0/Tandri.dmg"},
        {"releaseNotesURL", "https://tandri.app/releases/1.2.0"},
        {"minimumSystemVersion", "5.0"}};
    std::string english, chinese;
    while (english.size() < 2000)
        english += "Comments on joint events now arrive faster, and the week view keeps its place. ";
    while (chinese.size() < 2000)
        chinese += "共同日程的评论到得更快，周视图会记住位置。";
    feed["notesEn"] = english;
    feed["notesZh"] = chinese;
    return feed.dump();
}

double median(std::vector<double> samples) {
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace
} // namespace tandri

int main() {
    using namespace tandri;
    std::string pattern = (std::filesystem::temp_directory_path() / "update-check-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path directory = pattern;
    const std::string feed = feedOfAboutFourKilobytes();
    const std::string path = "/site" + std::string(siteFeedPath);
    test_support::LocalHttpsServer server(
        {{path, [&feed](const httplib::Request&, httplib::Response& response) {
              response.set_content(feed, "application/json");
          }}});
    const auto url = *platform::Url::parse(server.url(path));
    UpdateFeedClientConfiguration client;
    client.trustedCertificatePem = server.certificatePem();

    auto defaults = std::make_shared<platform::UserDefaults>(directory / "defaults.json");
    const auto clock = platform::Clock::system();
    platform::MainActor mainActor;
    mainActor.setManualMode(true);
    DirectDistributionUpdaterSettings settings;
    settings.feedURLs = {url};
    settings.client = client;
    settings.processInfo.build = std::to_string(runningBuild);
    settings.processInfo.operatingSystemVersion = {6, 1, 0};
    settings.clock = clock;
    settings.mainActor = &mainActor;
    DirectDistributionUpdater updater(defaults, settings);
    const UpdateFeedClient baselineClient(client);

    int oursDone = 0, baselineOffered = 0;
    const auto ourCheck = [&] {
        updater.checkForUpdates(true, [&oursDone] { ++oursDone; });
        updater.waitForFetch();
        mainActor.runUntilIdle();
    };
    const auto baselineCheck = [&] {
        const auto outcome = baselineClient.get(url, platform::CancellationToken::none());
        const auto* response = std::get_if<UpdateFeedResponse>(&outcome);
        if (!response || response->statusCode != 200)
            return;
        const auto document = nlohmann::json::parse(response->body);
        if (document.at("build").get<std::int64_t>() > runningBuild)
            ++baselineOffered;
        defaults->set(DirectDistributionUpdater::lastCheckedAtKey, clock->now());
    };
    ourCheck(); // warm
    baselineCheck();
    oursDone = baselineOffered = 0;

    // Alternating check by check, so both meet the same load on the machine;
    // the median check, so a check the scheduler held up counts as one.
    std::vector<double> ours, baseline;
    for (int check = 0; check < rounds * checksPerRound; ++check) {
        ours.push_back(secondsTaken(ourCheck));
        baseline.push_back(secondsTaken(baselineCheck));
    }
    const double oursSeconds = median(ours) * checksPerRound;
    const double baselineSeconds = median(baseline) * checksPerRound;
    std::filesystem::remove_all(directory);
    const bool offered =
        updater.availableUpdate().get() && updater.availableUpdate().get()->build == runningBuild + 1;
    if (oursDone != rounds * checksPerRound || baselineOffered != rounds * checksPerRound || !offered) {
        std::fprintf(stderr, "checks differ: ours %d done (offered %d), baseline %d offered\n", oursDone,
                     offered, baselineOffered);
        return 1;
    }
    std::printf("%zu-byte feed, %d checks at the median: ours %.4f s, baseline %.4f s\n", feed.size(),
                checksPerRound, oursSeconds, baselineSeconds);
    std::printf("ratio update_check %.2f goal <=1.2\n", oursSeconds / baselineSeconds);
    return 0;
}
