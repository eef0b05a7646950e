#include "Platform/Foundation/Json.h"
#include "Platform/UI/WebHost.h"
#include "tests/Platform/UI/RequireBrowserTools.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"
#include "tests/Tandri/Views/Event/EventViewsBrowserPage.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace tandri;
using namespace tandri::test_support;

namespace {

// Alice's store holds a thread of both partners on Bob's event, a joint
// event's thread and invitations both ways; her screens are served by a real
// host on a running main actor, their uploads on threads of their own, while
// a script clicks and types in Chromium.
class EventViewsBrowserTest : public EventViewFixture, public ::testing::WithParamInterface<AppLanguage> {
protected:
    void SetUp() override {
        browsertools::requireBrowserTools();
        if (IsSkipped() || HasFatalFailure())
            return;
        settings.setAppLanguage(GetParam());
        storeSamples();
        actor.setManualMode(false);
        thread = std::thread([this] { actor.run(); });
        host = std::make_unique<platform::ui::WebHost>(
            actor, [page = page] { return platform::ui::view(page); }, environment());
        addTestRoutes();
        ASSERT_TRUE(host->start());
    }
    void TearDown() override {
        host.reset();
        if (!thread.joinable())
            return;
        actor.stop();
        thread.join();
        browserWorkers.stop();
    }

    void storeSamples() {
        const auto partnerEvent =
            storedMirror("bob-ev", "_bob", hoursFromNow(1), hoursFromNow(2), "Climbing");
        partnerEvent->cloudKitRecordName = "rec-bob-ev";
        context().save();
        putInBobsZone("rec-bob-ev");
        // Bob's event whose zone Alice never accepted: a comment on it cannot be uploaded.
        const auto unshared = storedMirror("bob-off", "_bob", hoursFromNow(5), hoursFromNow(6), "Sauna");
        comment("c1", "bob-ev", "_bob", "Shall we bring the ropes? <b>both</b>", 30);
        comment("c2", "bob-ev", "_alice", "Yes, and snacks", 20);
        comment("c3", "bob-ev", "_bob", "Great, see you there", 10);

        page.jointInvitation = storedInvitation("trip", "Trip", "_alice", "accepted", 48);
        comment("c4", "trip", "_bob", "I booked the train", 5);
        storedInvitation("picnic", "Picnic", "_bob", "pending", 24);
        storedInvitation("movie", "Movie night", "_bob", "pending", 30);
        storedInvitation("museum", "Museum", "_alice", "pending", 72);

        page.events = {
            {"partner", partnerEvent},
            {"unshared", unshared},
            // Overlaps Bob's climbing, so inviting him asks first.
            {"own", unsavedMirror("display:own", "_alice", hoursFromNow(1), hoursFromNow(3), "Concert")},
            // Before the pairing day and covered by no request: Bob cannot see it.
            {"early", unsavedMirror("display:early", "_alice", hoursFromNow(-24 * 40),
                                    hoursFromNow(-24 * 40 + 1), "Dentist")},
        };
        page.joint = JointScheduleEvent{"trip", "Trip", "Kovalt", hoursFromNow(48), hoursFromNow(50)};
    }
    void comment(const std::string& id, const std::string& eventMirrorID, const std::string& author,
                 const std::string& body, double minutesAgo) {
        context().insert(
            std::make_shared<EventComment>(EventComment{.id = id,
                                                        .eventMirrorID = eventMirrorID,
                                                        .authorMemberID = author,
                                                        .body = body,
                                                        .createdAt = hoursFromNow(-minutesAgo / 60)}));
        context().save();
    }

    platform::ui::EnvironmentValues environment() {
        platform::ui::EnvironmentValues values;
        values.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<SettingsStore>{}, &settings));
        values.set(platform::ui::calendarKey, std::make_shared<const platform::Calendar>(calendar));
        values.set(platform::ui::localeKey,
                   std::string(GetParam() == AppLanguage::chinese ? "zh_Hans" : "en_US"));
        values.set(modelContextKey, &context());
        values.set(appServicesKey, screenServices);
        values.set(clockKey, std::shared_ptr<const platform::Clock>(clock));
        values.set(requestSyncKey, std::function<void()>([this] { syncRedraws(); }));
        values.set(preferredLanguagesKey, std::vector<std::string>{"en-US"});
        values.set(cloudCallWorkersKey, &browserWorkers);
        return values;
    }

    // What a sync does to the screens: its phase goes to syncing and, a turn
    // of the main actor later, back to idle with a new last sync.
    void syncRedraws() {
        settings.setSyncPhase(SyncPhase::syncing);
        actor.post([this] {
            settings.setLastSyncAt(now());
            settings.setSyncPhase(SyncPhase::idle);
        });
    }

    // Runs the work on the main actor, where the store lives, and waits for
    // it; a stopped actor fails the route instead of holding its thread.
    template <class Work> auto onActor(Work work) {
        auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
        auto result = task->get_future();
        actor.post([task] { (*task)(); });
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            throw std::runtime_error("the main actor did not run the test route");
        return result.get();
    }

    // What the script checks against: the stored comments and invitations,
    // and the events of the app's calendar. Bob's comment arrives as a sync
    // would store it, while Alice types.
    void addTestRoutes() {
        host->addRoute("GET", "/test/comments", "application/json", [this](const std::string&) {
            return onActor([this] {
                auto all = platform::json::Json::array();
                for (const auto& stored : stored<EventComment>())
                    all.push_back({{"id", stored->id},
                                   {"thread", stored->eventMirrorID},
                                   {"author", stored->authorMemberID},
                                   {"body", stored->body},
                                   {"edited", stored->editedAt.has_value()},
                                   {"deleted", stored->deletedAt.has_value()}});
                return all.dump();
            });
        });
        host->addRoute("GET", "/test/invitations", "application/json", [this](const std::string&) {
            return onActor([this] {
                auto all = platform::json::Json::object();
                for (const auto& stored : stored<EventInvitation>())
                    all[stored->id] = stored->statusRawValue;
                all["kovaltEvents"] = eventsInKovalt().size();
                return all.dump();
            });
        });
        host->addRoute("POST", "/test/partner-comment", "text/plain", [this](const std::string& body) {
            onActor([this, body] {
                comment("arrived-" + std::to_string(++arrived), "bob-ev", "_bob", body, 0);
                return 0;
            });
            return std::string("stored");
        });
    }

    EventViewsBrowserPage page;
    int arrived = 0;
    std::thread thread;
    std::unique_ptr<platform::ui::WebHost> host;
    CloudCallWorkers browserWorkers{actor};
};

TEST_P(EventViewsBrowserTest, CommentsAndInvitationsByKeysAndClicks) {
    const std::string language(rawValue(GetParam()));
    const auto [status, output] =
        browsertools::runNode(browsertools::sourceRoot(), "web/tests/event-views.mjs",
                              {host->url(), language, browsertools::screenshotsFolder().string()});
    EXPECT_EQ(status, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Languages, EventViewsBrowserTest,
                         ::testing::Values(AppLanguage::english, AppLanguage::chinese),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

} // namespace
