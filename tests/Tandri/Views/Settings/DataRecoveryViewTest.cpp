/*
 * Drives the data and recovery page through a headless driver: it opens the page from the settings
 * tab, follows the delete button through its alert to the resulting message, and checks which
 * controls stay enabled while other work runs. Cloud work waits in the calls queue until a test
 * runs it on the actor, so the screen can be inspected between a tap and its outcome. The settings
 * store outlives the drivers that a looping test opens, so a case that changes the pairing has to
 * put it back before the next one.
 */
#include "Tandri/Views/Settings/DataRecoveryView.h"

#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

// Alice's paired tab with the pairing actions and the gate handed down.
class DataRecoveryViewTest : public SettingsTabFixture {
protected:
    // The tests look for the unpair button and a stored share owner, so the store has to say
    // paired before a tab is opened.
    DataRecoveryViewTest() {
        settings.setHasStartedPairing(true);
        settings.setPartnerShareOwnerID("_bob");
        settings.setCurrentDisplayName("Alice");
        withPairingActions();
    }
    std::unique_ptr<HeadlessDriver> openPage() {
        auto driver = openTab();
        // What the tab asked the cloud for on appearing is answered first.
        calls.runAll(actor);
        // Draws what those answers changed before the link is looked up. The result of find is
        // dereferenced unchecked, so the link must be on screen by now.
        driver->runUntilIdle();
        driver->tap(*driver->find("settings-data-recovery-link"));
        return driver;
    }
    // Searches the share button's whole subtree, because the progress node may sit at any depth
    // below the row.
    static bool rowShowsProgress(const HeadlessDriver& driver) {
        const Node& row = driver.nodeWith("shared-people-official-share-button");
        bool found = false;
        // A std::function rather than auto, since the lambda has to name itself to recurse into
        // the children.
        const std::function<void(const Node&)> visit = [&](const Node& node) {
            found = found || node.kind == NodeKind::progress;
            for (const auto& child : node.children)
                visit(child);
        };
        visit(row);
        return found;
    }
};

TEST_F(DataRecoveryViewTest, TheRowPushesThePageInThePageLanguageAndBackLeavesTheTabAsItWas) {
    const struct {
        AppLanguage language;
        std::string title, row, button, alertTitle, cancel;
    } cases[] = {{AppLanguage::english, "Data & Recovery", "Shared People & Invite Link",
                  "Delete My iCloud Data", "Delete My iCloud Data?", "Cancel"},
                 {AppLanguage::chinese, "数据与恢复", "共享人与邀请链接", "删除我的 iCloud 数据",
                  "删除我的 iCloud 数据？", "取消"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        settings.setAppLanguage(c.language);
        const auto driver = openPage();
        ASSERT_EQ(driver->topLayer().kind, Presentation::Kind::push);
        EXPECT_EQ(driver->topLayer().tree.details().navigationTitle, c.title);
        EXPECT_TRUE(shows(*driver, c.row));
        EXPECT_EQ(driver->readText(*driver->find("data-recovery-delete-button")), c.button);

        // Cancel in the alert leaves everything as it was.
        driver->tap(*driver->find("data-recovery-delete-button"));
        ASSERT_EQ(driver->topLayer().request.alertTitle, c.alertTitle);
        driver->answerAlert(c.cancel);
        EXPECT_EQ(driver->topLayer().kind, Presentation::Kind::push);
        // openPage ran the queue empty, so zero means that neither opening the page nor cancelling
        // queued a cloud call.
        EXPECT_EQ(calls.size(), 0u);
        EXPECT_TRUE(settings.partnerShareOwnerID().get());

        EXPECT_EQ(driver->goBack(), UiEventResult::handled);
        EXPECT_NE(driver->topLayer().kind, Presentation::Kind::push);
        EXPECT_TRUE(driver->find("settings-unpair-button"));
    }
}

TEST_F(DataRecoveryViewTest, ConfirmingDeletesAndTheOutcomeShowsUnderTheButtonAndTheCard) {
    const auto driver = openPage();
    driver->tap(*driver->find("data-recovery-delete-button"));
    driver->answerAlert("Delete My iCloud Data");
    // The deletion is still held in the queue here, which is what makes the busy label and the
    // disabled button visible.
    EXPECT_EQ(driver->readText(*driver->find("data-recovery-delete-button")), "Deleting My iCloud Data...");
    EXPECT_FALSE(driver->isEnabled(*driver->find("data-recovery-delete-button")));

    calls.runAll(actor);
    driver->runUntilIdle();
    EXPECT_EQ(driver->readText(*driver->find("data-recovery-message")), "iCloud data deleted.");
    EXPECT_TRUE(driver->isEnabled(*driver->find("data-recovery-delete-button")));
    EXPECT_FALSE(settings.partnerShareOwnerID().get());
    driver->goBack();
    EXPECT_EQ(driver->readText(*driver->find("settings-error-message")), "iCloud data deleted.");
    // Deleting also cleared the share owner, so the tab no longer offers to unpair.
    EXPECT_FALSE(driver->find("settings-unpair-button"));
}

TEST_F(DataRecoveryViewTest, WhatRunsInTheTabDecidesWhichRowsAreEnabled) {
    // Unpairing disables both rows without a progress mark, while preparing a share marks and
    // disables its own row and leaves deletion available.
    const struct {
        const char* name;
        std::function<void(HeadlessDriver&)> start;
        bool rowEnabled, rowProgress, deleteEnabled;
    } cases[] = {
        {"unpairing",
         [](HeadlessDriver& driver) {
             // Unpairing starts on the tab, so this goes back, confirms there, and returns to the
             // page while the call is still held.
             driver.goBack();
             driver.tap(*driver.find("settings-unpair-button"));
             driver.answerAlert("Unpair");
             driver.tap(*driver.find("settings-data-recovery-link"));
         },
         false, false, false},
        {"preparing",
         [](HeadlessDriver& driver) { driver.tap(*driver.find("shared-people-official-share-button")); },
         false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto driver = openPage();
        // The tab's own appear work may be queued too; the action adds its one call.
        const auto queuedBefore = calls.size();
        c.start(*driver);
        ASSERT_EQ(calls.size(), queuedBefore + 1) << "its cloud call is under way";
        EXPECT_EQ(driver->isEnabled(*driver->find("shared-people-official-share-button")), c.rowEnabled);
        EXPECT_EQ(rowShowsProgress(*driver), c.rowProgress);
        EXPECT_EQ(driver->isEnabled(*driver->find("data-recovery-delete-button")), c.deleteEnabled);
        // Finishes the held call. Unpairing ends the pairing, so the two settings below are
        // restored for the next case, whose page is opened on the same store.
        calls.runAll(actor);
        settings.setHasStartedPairing(true);
        settings.setPartnerShareOwnerID("_bob");
    }
}

} // namespace
