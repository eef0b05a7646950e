// The invites tab over a store holding 10,000 open invitations from the
// partner, against the same tab holding 50: a round opens the tab from the
// calendar tab, taps "Decline" on its first ticket and leaves it again, each
// step with its render and the page's HTML. Timed: the median of the rounds.
// A list builds the rows in and near view, so the round should cost about the
// same however many invitations are stored.

#include "Platform/Persistence/ModelContainer.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/Views.h"
#include "SecondsTaken.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Event/InvitesTabView.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using tandri::EventInvitation;

constexpr int rounds = 9;

// The calendar tab stands in as a plain text; the invites tab is the app's.
struct TwoTabs {
    ui::Node body(ui::ViewContext& context) const {
        const auto selection = context.state<std::string>("tab", "calendar");
        return ui::tabView(
            selection.binding(),
            ui::nodes(ui::text("calendar").tab(ui::TabItem{"Calendar", "calendar", "calendar"}),
                      ui::view(tandri::InvitesTabView{}).tab(ui::TabItem{"Invites", "envelope", "invites"})));
    }
};

// Pending invitations from the partner, a day apart from tomorrow on.
void fillInvitations(tandri::test_support::SyncEntryRig& rig, int count) {
    const platform::Date now = rig.clock->now();
    for (int i = 0; i < count; ++i) {
        auto invitation = std::make_shared<EventInvitation>();
        invitation->id = "invitation-" + std::to_string(i);
        invitation->creatorMemberID = "_bob";
        invitation->inviteeMemberID = "_alice";
        invitation->title = "Together " + std::to_string(i);
        invitation->startDate = now.addingSeconds(86400.0 * (i + 1));
        invitation->endDate = invitation->startDate.addingSeconds(5400);
        invitation->location = "Park";
        invitation->statusRawValue = "pending";
        invitation->createdAt = now;
        invitation->updatedAt = now;
        rig.context().insert(invitation);
    }
    rig.context().save();
}

// The median seconds of a round over a store of that many invitations.
double medianRound(const fs::path& folder, int count) {
    tandri::test_support::SyncEntryRig rig;
    rig.container = std::make_shared<platform::persistence::ModelContainer>(
        tandri::modelSchema(),
        platform::persistence::ModelConfiguration{false, folder / (std::to_string(count) + ".sqlite")});
    rig.settings.setPartnerShareOwnerID("_bob");
    fillInvitations(rig, count);

    platform::MainActor actor;
    actor.setManualMode(true);
    actor.manualClock()->set(rig.clock->now());
    // The tab's decline uploads on the screens' cloud call workers.
    tandri::CloudCallWorkers workers(actor);
    ui::EnvironmentValues values;
    values.set(tandri::settingsKey,
               std::shared_ptr<tandri::SettingsStore>(std::shared_ptr<void>{}, &rig.settings));
    values.set(ui::calendarKey, std::make_shared<const platform::Calendar>(rig.calendar));
    values.set(ui::localeKey, std::string("en_US"));
    values.set(tandri::modelContextKey, &rig.context());
    values.set(tandri::appServicesKey, &rig.services);
    values.set(tandri::clockKey, std::shared_ptr<const platform::Clock>(rig.clock));
    values.set(tandri::preferredLanguagesKey, std::vector<std::string>{"en-US"});
    values.set(tandri::cloudCallWorkersKey, &workers);
    ui::HeadlessDriver driver(
        actor, [] { return ui::view(TwoTabs{}); }, values);

    std::size_t drawn = 0;
    const auto step = [&](auto&& act) {
        act();
        drawn += ui::HtmlRenderer::render(driver.runtime().layers()).size();
    };
    const auto selectTab = [&](const std::string& tag) {
        const auto& tree = driver.runtime().layers().front().tree;
        driver.select(tree.path, tag);
    };
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        seconds.push_back(secondsTaken([&] {
            step([&] { selectTab("invites"); });
            step([&] {
                const auto ticket = driver.find("invitation-ticket");
                const auto decline = ticket ? driver.findText("Decline") : std::nullopt;
                if (!decline)
                    throw std::runtime_error("no ticket to decline");
                driver.tap(*decline);
            });
            step([&] { selectTab("calendar"); });
        }));
    }
    std::sort(seconds.begin(), seconds.end());
    std::cout << count << " open invitations: a round " << seconds[rounds / 2] * 1000 << " ms, "
              << drawn / (3 * rounds) << " bytes of page a step\n";
    return seconds[rounds / 2];
}

} // namespace

int main() {
    char pattern[] = "/tmp/tandri-long-lists-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const double few = medianRound(folder, 50);
    const double many = medianRound(folder, 10000);
    fs::remove_all(folder);
    std::cout << "ratio long_list_open " << many / few << " goal <=3" << std::endl;
    return 0;
}
