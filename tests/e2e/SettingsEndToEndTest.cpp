#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/MemberProfile.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Settings/SettingsTabPairingSources.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/e2e/ForkedAppProcess.h"
#include "tests/e2e/PhonePairScene.h"
#include "tests/e2e/SyncDeviceCore.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;
using namespace platform::ui;

const platform::Date sceneStart = eventkit_test::utc(2025, 3, 1, 9);

std::string joined(const std::vector<std::string>& items, const char* separator = ",") {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text.empty() ? "-" : text;
}

std::string statusName(PairingStatus status) {
    static constexpr std::array names{"notPaired", "waitingForPartner", "waitingForPartnerToShare",
                                      "waitingForYouToShare", "paired"};
    return names[static_cast<std::size_t>(status)];
}

void collectSections(const Node& node, std::vector<std::string>& headers) {
    if (node.kind == NodeKind::section)
        headers.push_back(node.text.empty() ? "(untitled)" : node.text);
    for (const auto& child : node.children)
        collectSections(child, headers);
}

// One user's phone in its own process over the one cloud file, with the Us tab
// on screen the whole time, driven headless. Every command starts with the
// scene's minute, so both processes share one virtual time; titles and bodies
// are single words.
class SettingsPhoneApp {
public:
    SettingsPhoneApp(const std::filesystem::path& folder, const std::string& user)
        : cloud_(cloudkit::LocalCloud::overFile(folder / "cloud.sqlite", {}, clock_)),
          device_(cloud_, DeviceIdentity{user, user + "-phone"}, folder / user / "calendars",
                  folder / user / "app", clock_) {
        EnvironmentValues values;
        values.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<void>{}, &device_.settings));
        values.set(calendarKey, std::make_shared<const platform::Calendar>(device_.calendar));
        values.set(localeKey, std::string("en_US"));
        values.set(cloudCallWorkersKey, &tabWorkers_);
        values.set(
            settingsTabPairingSourcesKey,
            std::make_shared<const SettingsTabPairingSources>(SettingsTabPairingSources{
                prewarm_, *device_.defaults, [this]() -> IncomingShareEnvironment& { return incoming_; }}));
        auto& device = device_;
        tab_ = std::make_unique<HeadlessDriver>(
            platform::MainActor::shared(),
            [this, &device] {
                return withScreenEnvironment(
                    view(SettingsTabView{Binding<std::optional<SettingsFocusTarget>>::constant(std::nullopt),
                                         &scenePhase_,
                                         {}}),
                    device.environment, device.settings, device.context());
            },
            values);
        settle();
    }
    ~SettingsPhoneApp() { settle(); }

    std::string answer(const std::string& line) {
        const auto [minute, verb, first, second] = PhoneCommand::at(line, sceneStart, *clock_);
        if (const auto answered = answerLinkCommand(device_, verb, first))
            return *answered;
        if (verb == "sync") {
            const auto labels = device_.sync();
            settle();
            return labels.back();
        }
        if (verb == "add") {
            device_.addEvent(first, eventkit_test::utc(2025, 3, 3, 17).addingSeconds(std::stod(second) * 60));
            return "added";
        }
        if (verb == "comment")
            return comment(first, second);
        if (verb == "profile")
            return keepProfile(first);
        if (verb == "tab")
            return tabLine();
        if (verb == "unpair")
            return unpair();
        if (verb == "prewarm")
            return prewarmHeld();
        if (verb == "delete")
            return deleteICloudData();
        if (verb == "deleteDuringSync")
            return deleteDuringSync();
        if (verb == "store")
            return storeLine();
        if (verb == "zones")
            return zonesLine();
        return "unknown command " + verb;
    }

private:
    // The user comments on the partner's event of that title, as its screen does.
    std::string comment(const std::string& title, const std::string& body) {
        for (const auto& mirror : device_.stored<EventMirror>())
            if (mirror->title == title && mirror->ownerMemberID != device_.identity.user &&
                !mirror->deletedAt) {
                device_.comment(*mirror, body);
                return "commented";
            }
        return "no event " + title;
    }

    // A profile row as an earlier version stored it; nothing of the app writes one now.
    std::string keepProfile(const std::string& name) {
        auto profile = std::make_shared<MemberProfile>();
        profile->id = device_.identity.user;
        profile->displayName = name;
        device_.context().insert(profile);
        device_.context().save();
        return "kept";
    }

    // What the tab shows: the pairing status it derives, its sections' headers
    // in order, and the message line under the pairing card.
    std::string tabLine() {
        settle();
        std::vector<std::string> headers;
        collectSections(tab_->runtime().layers().front().tree, headers);
        const auto error = tab_->find("settings-error-message");
        return "status=" + statusName(SettingsTabView::pairingStatus(device_.settings)) +
               " sections=" + joined(headers, "|") + " message=" + (error ? tab_->readText(*error) : "-");
    }

    // Taps the unpair button at the bottom of the tab and confirms in its alert.
    std::string unpair() {
        const auto button = tab_->find("settings-unpair-button");
        if (!button)
            return "no unpair button";
        tab_->tap(*button);
        if (tab_->topLayer().kind != Presentation::Kind::alert)
            return "no alert";
        const std::string title = tab_->topLayer().request.alertTitle;
        tab_->answerAlert("Unpair");
        return title + " " + tabLine();
    }

    // A share prepared early, as an acceptance starts one, whose first cloud
    // call the cloud holds until the call is cancelled.
    std::string prewarmHeld() {
        cloud_.faults().inject(
            {cloudkit::CloudOperation::modifyRecordZones, cloudkit::FaultKind::hang, 1, {}, deviceID()});
        prewarm_.start(device_.identity.user, clock_->now(),
                       [service = &device_.cloudService(),
                        user = device_.identity.user](const platform::CancellationToken& cancellation) {
                           return prepareShare(*service, user, cancellation);
                       });
        cloud_.faults().waitForHeldCalls(1);
        return "held";
    }

    // On the Data & Recovery page, taps the delete button: the confirmation's title.
    std::string openDeletion() {
        tab_->tap(*tab_->find("settings-data-recovery-link"));
        const auto button = tab_->find("data-recovery-delete-button");
        if (!button)
            return "no delete button";
        tab_->tap(*button);
        return tab_->topLayer().kind == Presentation::Kind::alert ? tab_->topLayer().request.alertTitle
                                                                  : "no alert";
    }
    // The page's message once the deletion and every call it waited for ended; the page is left.
    std::string deletionOutcome() {
        settle();
        prewarms_.joinStarted();
        const auto message = tab_->find("data-recovery-message");
        const std::string line = message ? tab_->readText(*message) : "-";
        tab_->goBack();
        return line;
    }

    // Deletes the iCloud data from the Data & Recovery page, confirming in its alert.
    std::string deleteICloudData() {
        const auto title = openDeletion();
        tab_->answerAlert("Delete My iCloud Data");
        return title + " " + deletionOutcome();
    }

    // Confirms the deletion while a sync runs, which started before; answers
    // what the cloud held when the sync ended, then the deletion's outcome.
    std::string deleteDuringSync() {
        const auto title = openDeletion();
        const auto confirmOnce = std::make_shared<bool>(true);
        const auto observation = device_.settings.syncPhase().observe([this, confirmOnce](SyncPhase phase) {
            if (phase == SyncPhase::syncing && std::exchange(*confirmOnce, false))
                tab_->answerAlert("Delete My iCloud Data");
        });
        const auto last = device_.sync().back();
        const auto afterSync = zonesLine();
        // The deletion asks for the gate again a moment later.
        tab_->advance(1);
        return title + " " + last + " " + afterSync + " " + deletionOutcome();
    }

    // Whose events the store mirrors, the live comments' bodies and the stored profiles' members.
    std::string storeLine() {
        std::set<std::string> owners;
        for (const auto& mirror : device_.stored<EventMirror>())
            if (!mirror->deletedAt)
                owners.insert(mirror->ownerMemberID);
        std::set<std::string> profiles;
        for (const auto& profile : device_.stored<MemberProfile>())
            profiles.insert(profile->displayName);
        return "mirrors=" + joined({owners.begin(), owners.end()}) +
               " comments=" + joined(device_.commentBodies()) +
               " profiles=" + joined({profiles.begin(), profiles.end()});
    }

    // The zones of the user's private database and the owners of the shared zones it sees.
    std::string zonesLine() {
        auto& container = device_.cloudService().container();
        std::vector<std::string> own, accepted;
        for (const auto& zone : container.privateCloudDatabase().fetchAllRecordZones().value_or(
                 std::vector<cloudkit::RecordZone>{}))
            own.push_back(zone.zoneID.zoneName);
        for (const auto& zone : container.sharedCloudDatabase().fetchAllRecordZones().value_or(
                 std::vector<cloudkit::RecordZone>{}))
            accepted.push_back(zone.zoneID.ownerName);
        std::ranges::sort(own);
        std::ranges::sort(accepted);
        return "private=" + joined(own) + " shared=" + joined(accepted);
    }

    std::string deviceID() const { return device_.identity.deviceID; }

    // The tab's jobs, the cloud calls they started and what those posted back, until nothing is left.
    void settle() {
        do {
            tab_->runUntilIdle();
            calls_.joinStarted();
            device_.settle();
        } while (calls_.anyStarted());
        tab_->runUntilIdle();
    }

    std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>(sceneStart);
    cloudkit::LocalCloud cloud_;
    SyncDeviceCore device_;
    KeptWorkers calls_;
    CloudCallWorkers tabWorkers_{platform::MainActor::shared(),
                                 [this](std::function<void()> call) { calls_.start(std::move(call)); }};
    // Prewarmed shares run apart from the tab's calls, which settling waits for.
    KeptWorkers prewarms_;
    KovaltPrewarm<PreparedCloudShare> prewarm_{[this](auto prepare) {
        prewarms_.start([prepare = std::move(prepare)] { prepare(platform::CancellationToken()); });
    }};
    platform::NotificationCenter center_;
    IncomingShareEnvironment incoming_{
        device_.cloudService(), *device_.defaults, center_, {"en-US"}, [this](std::function<void()> work) {
            calls_.start(std::move(work));
        }};
    platform::Observable<ScenePhase> scenePhase_{ScenePhase::active};
    std::unique_ptr<HeadlessDriver> tab_;
};

using SettingsPhoneProcess = ForkedAppProcess<SettingsPhoneApp>;

TEST(SettingsEndToEnd, UnpairingAndDeletingTheICloudDataFromTheUsTab) {
    PhonePairScene<SettingsPhoneApp> scene;
    auto& alice = scene.alice;
    auto& bob = scene.bob;
    const auto at = [&scene](SettingsPhoneProcess& phone, const std::string& command) {
        return scene.at(phone, command);
    };
    const auto syncBoth = [&] {
        EXPECT_EQ(at(alice, "sync"), "finished");
        EXPECT_EQ(at(bob, "sync"), "finished");
    };

    const std::string unpairedSections = "sections=(untitled)|Us Two|Language|Calendars to Share|More";
    EXPECT_EQ(at(alice, "tab"), "status=notPaired " + unpairedSections + " message=-");
    EXPECT_EQ(at(bob, "open " + at(alice, "link")), "opened");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(alice, "open " + at(bob, "link")), "opened");
    syncBoth();
    EXPECT_EQ(at(alice, "add Dinner 0"), "added");
    EXPECT_EQ(at(bob, "add Climb 30"), "added");
    syncBoth();
    syncBoth();
    EXPECT_EQ(at(alice, "comment Climb Enjoy"), "commented");
    EXPECT_EQ(at(bob, "comment Dinner Lovely"), "commented");
    syncBoth();
    syncBoth();
    EXPECT_EQ(at(alice, "profile Ally"), "kept");
    const std::string pairedSections =
        "sections=(untitled)|Us Two|Language|Calendars to Share|Sharing Scope|More|(untitled)";
    EXPECT_EQ(at(alice, "tab"), "status=paired " + pairedSections + " message=-");
    EXPECT_EQ(at(alice, "store"), "mirrors=_alice,_bob comments=Enjoy,Lovely profiles=Ally");
    EXPECT_EQ(at(alice, "zones"), "private=CoupleSpace,OwnDevices,_defaultZone shared=_bob");
    EXPECT_EQ(at(bob, "store"), "mirrors=_alice,_bob comments=Enjoy,Lovely profiles=-");

    // Alice unpairs in her tab: Bob's data leaves her store, her own zone stays.
    EXPECT_EQ(at(alice, "unpair"), "Unpair? status=notPaired " + unpairedSections + " message=Unpaired.");
    EXPECT_EQ(at(alice, "store"), "mirrors=_alice comments=- profiles=Ally");
    EXPECT_EQ(at(alice, "zones"), "private=CoupleSpace,OwnDevices,_defaultZone shared=-");
    // Bob's first sync sees the pairing gone once and keeps it; his second forgets her.
    EXPECT_EQ(at(bob, "sync"), "pairing not found in the cloud; checking again next sync");
    EXPECT_EQ(at(bob, "tab"), "status=paired " + pairedSections + " message=-");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(bob, "tab"), "status=notPaired " + unpairedSections + " message=-");
    EXPECT_EQ(at(bob, "store"), "mirrors=_bob comments=- profiles=-");
    EXPECT_EQ(at(bob, "zones"), "private=CoupleSpace,OwnDevices,_defaultZone shared=-");

    // Paired again. Alice's app starts anew and prewarms a share, whose first
    // call the cloud holds; she deletes her iCloud data meanwhile.
    EXPECT_EQ(at(bob, "open " + at(alice, "link")), "opened");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(alice, "open " + at(bob, "link")), "opened");
    syncBoth();
    // The message line keeps the last outcome until another replaces it.
    EXPECT_EQ(at(alice, "tab"), "status=paired " + pairedSections + " message=Unpaired.");
    EXPECT_EQ(alice.finish(), 0);
    const auto relaunched = scene.relaunch("_alice");
    auto& aliceAgain = *relaunched;
    EXPECT_EQ(at(aliceAgain, "store"), "mirrors=_alice,_bob comments=- profiles=Ally");
    EXPECT_EQ(at(aliceAgain, "prewarm"), "held");
    EXPECT_EQ(at(aliceAgain, "delete"), "Delete My iCloud Data? iCloud data deleted.");
    // Her zones are gone and stay gone once the held call ended; the profiles stay.
    EXPECT_EQ(at(aliceAgain, "zones"), "private=_defaultZone shared=-");
    EXPECT_EQ(at(aliceAgain, "store"), "mirrors=- comments=- profiles=Ally");
    EXPECT_EQ(at(aliceAgain, "tab"),
              "status=notPaired " + unpairedSections + " message=iCloud data deleted.");
    EXPECT_EQ(at(bob, "sync"), "pairing not found in the cloud; checking again next sync");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(bob, "tab"), "status=notPaired " + unpairedSections + " message=-");
    EXPECT_EQ(at(bob, "store"), "mirrors=_bob comments=- profiles=-");

    // Paired once more: a deletion confirmed while a sync runs waits for the
    // sync's end, which left her zones in place, then deletes them.
    EXPECT_EQ(at(bob, "open " + at(aliceAgain, "link")), "opened");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(aliceAgain, "open " + at(bob, "link")), "opened");
    EXPECT_EQ(at(aliceAgain, "sync"), "finished");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(aliceAgain, "add Walk 60"), "added");
    EXPECT_EQ(at(aliceAgain, "deleteDuringSync"),
              "Delete My iCloud Data? finished private=CoupleSpace,OwnDevices,"
              "_defaultZone shared=_bob iCloud data deleted.");
    EXPECT_EQ(at(aliceAgain, "zones"), "private=_defaultZone shared=-");
    EXPECT_EQ(at(aliceAgain, "tab"),
              "status=notPaired " + unpairedSections + " message=iCloud data deleted.");

    EXPECT_EQ(aliceAgain.finish(), 0);
    EXPECT_EQ(bob.finish(), 0);
}

} // namespace
} // namespace tandri::test_support
