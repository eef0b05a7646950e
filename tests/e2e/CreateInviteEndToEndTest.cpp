/*
 * Follows one invitation from the create form on Alice's calendar tab, over a shared cloud, to one
 * joint event on both partners' tabs. DeviceTab draws a real tab over a device's store without a
 * window and keeps the upload back, so a test can set up a fault between the tap on send and the
 * cloud call. The fixture pairs the two devices and supplies the syncing, accepting and counting
 * steps. A test sends first, then runs the uploads, then syncs both sides, since what one device
 * wrote shows on the other after that one has synced.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/InvitationService.h"
#include "Tandri/Views/Calendar/CalendarTabView.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Views/Calendar/CreateInviteFormFixture.h"
#include "tests/e2e/SyncDeviceCore.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;
using namespace platform::ui;

// One partner's calendar tab over the device's store and services, shown on
// the scene's today; the form's upload waits in `uploads` until run.
struct DeviceTab {
    explicit DeviceTab(SyncDeviceCore& device)
        : device(device), dependencies(std::make_shared<const CalendarTabDependencies>(
                              CalendarTabDependencies{device.context(), device.environment, scenePhase})) {
        // The main actor has a manual clock of its own, so it is set to the device's time before
        // the tab is first drawn.
        platform::MainActor::shared().manualClock()->set(device.clock->now());
        EnvironmentValues values;
        values.set(calendarKey, std::make_shared<const platform::Calendar>(device.calendar));
        values.set(localeKey, std::string("en_US"));
        // An aliasing pointer with an empty owner: it points at the device's settings and does not
        // delete them, so the device must outlive the tab.
        values.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<void>{}, &device.settings));
        values.set(cloudCallWorkersKey, &uploadWorkers);
        driver = std::make_unique<HeadlessDriver>(
            platform::MainActor::shared(),
            [this] {
                // The driver keeps this lambda and it holds `this`, so a DeviceTab must stay where
                // it was built.
                return view(CalendarTabView{
                    dependencies, Binding<std::optional<CalendarFocusRequest>>::constant(std::nullopt),
                    [](SettingsFocusTarget) {}});
            },
            values);
        driver->runUntilIdle();
    }

    // The user fills in the title and taps the send button; the sheet closes.
    void sendInvitation(const std::string& title) {
        driver->tap(*driver->find("compact-create-invite-button"));
        ASSERT_TRUE(driver->findText("New Invite"));
        driver->type(firstControl(*driver, NodeKind::textField, "Title")->path, title);
        driver->tap(*driver->find("create-invite-send-button"));
        // Brings the layers up to date after the tap; the one layer left is the tab itself.
        driver->runtime().render();
        ASSERT_EQ(driver->layerCount(), 1u) << "the sheet closed";
    }
    void runUploads() {
        // The exchange empties the queue before the first job runs, so a job that queues another
        // does not grow the vector being walked; the new job waits for the next call.
        for (auto& job : std::exchange(uploads, {}))
            job();
        device.settle();
    }
    // The tab drawn afresh, as after a sync.
    const Node& tree() {
        // The front layer is the tab, below any sheet. The runtime holds the returned tree, so
        // fetch it anew after a later render.
        driver->runtime().render();
        driver->runUntilIdle();
        return driver->runtime().layers().front().tree;
    }

    SyncDeviceCore& device;
    // Declared before dependencies, whose initializer in the constructor already passes it on.
    platform::Observable<ScenePhase> scenePhase{ScenePhase::active};
    std::vector<std::function<void()>> uploads;
    CloudCallWorkers uploadWorkers{platform::MainActor::shared(),
                                   [this](std::function<void()> job) { uploads.push_back(std::move(job)); }};
    std::shared_ptr<const CalendarTabDependencies> dependencies;
    // Declared last so that it is destroyed first, while the workers and dependencies its views
    // use still exist.
    std::unique_ptr<HeadlessDriver> driver;
};

// Walks depth first, testing a node before what lies under it, and appends matches in that order.
void collect(const Node& node, const std::function<bool(const Node&)>& matches,
             std::vector<const Node*>& found) {
    if (matches(node))
        found.push_back(&node);
    for (const auto& child : node.children)
        collect(child, matches, found);
    // Nodes drawn in a layer modifier are not among the children; without this loop a mark or
    // block placed there would go uncounted.
    for (const auto& modifier : node.modifiers)
        if (const auto* layer = std::get_if<LayerModifier>(&modifier))
            for (const auto& child : layer->layer)
                collect(child, matches, found);
}
// The pointers lead into the given tree and are good as long as it stands.
std::vector<const Node*> nodesWhere(const Node& tree, const std::function<bool(const Node&)>& matches) {
    std::vector<const Node*> found;
    collect(tree, matches, found);
    return found;
}

// Alice's and Bob's phones paired over a cloud in a SQLite file.
class CreateInviteEndToEnd : public ::testing::Test {
protected:
    CreateInviteEndToEnd() { pairMutually(*alice, *bob); }

    // Alice goes first, so her changes can reach Bob in the same round, while what Bob uploads in
    // it reaches her in the next one. That is why the tests call this twice.
    void syncBoth() {
        EXPECT_EQ(alice->sync().back(), "finished");
        EXPECT_EQ(bob->sync().back(), "finished");
    }
    // Bob accepts as the invitation's screen does: the event goes into his
    // "Kovalt" calendar, which he shares too.
    void bobAccepts(EventInvitation& invitation) {
        const auto created =
            bob->calendarAccess->createEvent(InvitationService::localEventDraft(invitation), std::nullopt);
        EXPECT_EQ(created.calendarTitle, "Kovalt");
        bob->services.invitationService().accept(invitation, created.eventIdentifier);
        // Saved before the next sync, which is to carry the acceptance to Alice.
        bob->context().save();
        auto shared = bob->settings.selectedCalendarIDs().get();
        shared.insert(created.calendarIdentifier);
        bob->settings.setSelectedCalendarIDs(shared);
    }
    // The tab shows the invitation once, as a joint block across both lanes,
    // and the week strip marks the day as holding a joint event.
    static void expectOneJointBlock(DeviceTab& tab, const EventInvitation& invitation) {
        const Node& tree = tab.tree();
        EXPECT_EQ(
            nodesWhere(tree, [&](const Node& node) { return node.id == "joint-block-" + invitation.id; })
                .size(),
            1u);
        // A joint block and a plain copy in a lane would both have a label starting with "Picnic,
        // ", so a copy would make the count two. The ending ", Together" then tells that the one
        // found is the joint block.
        const auto blocks = nodesWhere(tree, [&](const Node& node) {
            return node.accessibility.label && node.accessibility.label->starts_with(invitation.title + ", ");
        });
        ASSERT_EQ(blocks.size(), 1u) << "no copy in a lane";
        EXPECT_TRUE(blocks[0]->accessibility.label->ends_with(", Together"))
            << *blocks[0]->accessibility.label;
        const auto strip = nodesWhere(tree, [](const Node& node) { return node.id == "weekStrip"; });
        ASSERT_EQ(strip.size(), 1u);
        // Counts capsules under the week strip alone, so such shapes elsewhere on the tab do not
        // matter.
        EXPECT_EQ(nodesWhere(*strip[0],
                             [](const Node& node) {
                                 return node.kind == NodeKind::shape && node.shape.kind == ShapeKind::capsule;
                             })
                      .size(),
                  1u)
            << "one joint mark";
    }

    // Declared before the devices, which are made from it, and so destroyed after them.
    SyncScene scene{SharedCloudKind::sqliteFile};
    std::unique_ptr<SyncDeviceCore> alice = scene.device({"_alice", "alice-phone"});
    std::unique_ptr<SyncDeviceCore> bob = scene.device({"_bob", "bob-phone"});
};

TEST_F(CreateInviteEndToEnd, AnInvitationSentThroughTheFormAndAcceptedShowsAsOneJointEventOnBothTabs) {
    DeviceTab aliceTab(*alice);
    aliceTab.sendInvitation("Picnic");
    aliceTab.runUploads();
    ASSERT_EQ(alice->stored<EventInvitation>().size(), 1u);
    EXPECT_FALSE(alice->stored<EventInvitation>()[0]->needsCloudKitUpload);

    ASSERT_EQ(bob->sync().back(), "finished");
    const auto received = bob->stored<EventInvitation>();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->creatorMemberID, "_alice");
    bobAccepts(*received[0]);
    syncBoth();
    syncBoth();

    const auto sent = alice->stored<EventInvitation>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->statusRawValue, "accepted");
    expectOneJointBlock(aliceTab, *sent[0]);
    // Bob's tab is first drawn now, from the finished state, while Alice's has been open since
    // before the invitation and has to take the change in.
    DeviceTab bobTab(*bob);
    expectOneJointBlock(bobTab, *received[0]);
}

TEST_F(CreateInviteEndToEnd, AnUploadFailedByAFaultGoesWithTheNextSyncAndArrivesOnce) {
    DeviceTab aliceTab(*alice);
    aliceTab.sendInvitation("Picnic");
    // Injected after the form has closed and before the held upload runs, and tied to Alice's
    // device, so it hits that upload and not Bob's sync.
    scene.cloud.faults().inject({cloudkit::CloudOperation::modifyRecords, cloudkit::FaultKind::fail, 1,
                                 cloudtest::cloudError(cloudkit::CloudErrorCode::networkFailure),
                                 "alice-phone"});
    aliceTab.runUploads();
    ASSERT_EQ(alice->stored<EventInvitation>().size(), 1u);
    // The flag stays set after the failure, and the invitation goes up with Alice's next sync.
    EXPECT_TRUE(alice->stored<EventInvitation>()[0]->needsCloudKitUpload);
    ASSERT_EQ(bob->sync().back(), "finished");
    EXPECT_TRUE(bob->stored<EventInvitation>().empty());

    syncBoth();
    // The second round shows that syncing again makes no second copy; the equal ids below show it
    // is the same invitation.
    syncBoth();
    EXPECT_FALSE(alice->stored<EventInvitation>()[0]->needsCloudKitUpload);
    const auto received = bob->stored<EventInvitation>();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->title, "Picnic");
    EXPECT_EQ(received[0]->id, alice->stored<EventInvitation>()[0]->id);
}

} // namespace
} // namespace tandri::test_support
