/*
 * Checks that the sharing panel's screen, its callbacks and the share stored in the in-memory
 * cloud agree after each user action. A test opens the panel over a newly stored share, taps or
 * types, and runs the queued cloud calls before it reads the outcome. Faults are injected after
 * opening, since opening stores a share as well. The recorded errors, shares and stops add up over
 * a test, and the looping tests delete the share at the end of a pass so that the next one can
 * store its own.
 */
#include "Tandri/Views/Settings/CloudSharingPanel.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sharing/InviteOnlyShareFixture.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"

namespace tandri::cloudtest {
namespace {

using namespace platform::ui;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::ShareParticipantPermission;

// Alice's own share shown in the panel over the in-memory cloud, with Dan
// (found by e-mail) and Eve (found by phone) to add; the panel's cloud calls
// wait in a queue until the test runs them, and its callbacks are recorded.
class CloudSharingPanelTest : public InviteOnlyShareFixture {
protected:
    CloudSharingPanelTest() {
        actor.setManualMode(true);
        // open() dereferences the settings store, so it has to exist before a test body runs.
        openSettings();
    }

    // Stores the share first and builds the prepared one from the stored copy, so the panel starts
    // from what the cloud holds. The driver and url are replaced on every call, but the recorded
    // callbacks are not reset.
    HeadlessDriver& open(ShareParticipantPermission publicPermission, AppLanguage language) {
        url = shareOwnZone(publicPermission);
        settings->setAppLanguage(language);
        const PreparedCloudShare prepared{"prepared-1", ownRecord("CoupleSpace", "couple-space-root"),
                                          storedShare(), container};
        EnvironmentValues values;
        // The fixture keeps ownership of the store. The empty deleter stops the environment's
        // pointer from destroying it a second time.
        values.set(settingsKey, std::shared_ptr<SettingsStore>(settings.get(), [](auto*) {}));
        values.set(cloudCallWorkersKey, &calls.workers(actor));
        // Fixed so that the machine's own languages play no part. The Chinese rows still expect
        // Chinese, so the app language has to win over this list.
        values.set(preferredLanguagesKey, std::vector<std::string>{"en-US"});
        driver = std::make_unique<HeadlessDriver>(
            actor,
            [this, prepared] {
                // The builder runs after open() has returned, hence the copy of prepared; the
                // callbacks write to fixture members through this.
                return view(CloudSharingPanel{
                    prepared, [this](const std::string& message) { errors.push_back(message); },
                    [this](const cloudkit::Record& share) { savedShares.push_back(share); },
                    [this] { ++stops; }});
            },
            values);
        driver->runUntilIdle();
        return *driver;
    }
    // The look-up and the save happen inside runAll, so a fault has to be injected before this
    // call and the outcome read after it.
    void addContact(const std::string& contact) {
        driver->type(*driver->find("cloud-sharing-contact"), contact);
        driver->tap(*driver->find("cloud-sharing-add"));
        calls.runAll(actor);
    }
    void stopSharing() {
        driver->tap(*driver->find("cloud-sharing-stop"));
        calls.runAll(actor);
    }
    // Keeps the order of the rows on screen; callers rely on the owner being first and an added
    // person second.
    std::vector<std::string> participantLines() {
        std::vector<std::string> lines;
        for (const auto& id : driver->findAll("cloud-sharing-participant"))
            lines.push_back(driver->readText(id));
        return lines;
    }

    // Declared ahead of calls and driver, which use it, so that it is destroyed after them.
    platform::MainActor actor;
    OtherUser dan = otherUser({.userRecordName = "_dan",
                               .nameComponents = cloudkit::PersonNameComponents{.givenName = "Dan"},
                               .emailAddress = "dan@example.com"});
    // Eve has no name, so her row falls back to the phone number, while Dan's shows his given
    // name.
    OtherUser eve = otherUser({.userRecordName = "_eve", .phoneNumber = "+15550100"});
    std::string url;
    test_support::CloudCallQueue calls;
    std::unique_ptr<HeadlessDriver> driver;
    std::vector<std::string> errors;
    std::vector<cloudkit::Record> savedShares;
    int stops = 0;
};

TEST_F(CloudSharingPanelTest, ShowsTheLinkToCopyAndThePeopleAndOffersInvitationsOnlyWhenInviteOnly) {
    struct Case {
        // With none, just the people added can join, so the contact field is offered. With
        // readWrite the link itself lets people in and the field is absent.
        ShareParticipantPermission publicPermission;
        AppLanguage language;
        const char* copyLink;
        const char* owner;
        const char* stop;
        bool offersInvitations;
    } cases[] = {
        {ShareParticipantPermission::readWrite, AppLanguage::english, "Copy Link",
         "Someone Owner · Can make changes", "Stop Sharing", false},
        {ShareParticipantPermission::none, AppLanguage::english, "Copy Link",
         "Someone Owner · Can make changes", "Stop Sharing", true},
        {ShareParticipantPermission::none, AppLanguage::chinese, "拷贝链接", "某人 所有者 · 可以修改",
         "停止共享", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copyLink + std::string(c.offersInvitations ? " invite-only" : " link"));
        open(c.publicPermission, c.language);
        EXPECT_TRUE(driver->findText("Tandri"));
        EXPECT_EQ(driver->readText(*driver->find("cloud-sharing-link")), url);
        EXPECT_EQ(participantLines(), std::vector<std::string>{c.owner});
        EXPECT_EQ(driver->find("cloud-sharing-contact").has_value(), c.offersInvitations);
        EXPECT_TRUE(driver->findText(c.stop));

        const std::string copy = *driver->find("cloud-sharing-copy-link");
        EXPECT_EQ(driver->readText(copy), c.copyLink);
        driver->tap(copy);
        ASSERT_EQ(driver->topLayer().kind, Presentation::Kind::sharePanel);
        EXPECT_EQ(driver->topLayer().request.sharedText, url);
        // The id is taken while the panel is on top, because the completion event below must name
        // that layer.
        const std::string panel = driver->topLayer().id();
        driver->tap(*driver->findText("Copy"));
        // Reports the end of the share panel by hand; one remaining layer then shows that the
        // panel closed and the sharing screen stayed.
        driver->runtime().dispatch(UiEvent{panel, UiEventKind::shareCompleted});
        driver->runUntilIdle();
        EXPECT_EQ(driver->layerCount(), 1u);
        for (const auto& line : log->messages())
            EXPECT_EQ(line.find(url.substr(url.rfind('/') + 1)), std::string::npos) << line;
        // Clears the way for the next pass, which stores a share with its own public permission.
        deleteDirectly({storedShare().recordID()});
    }
}

TEST_F(CloudSharingPanelTest, AddingByEmailOrPhoneSavesThemAsWritersAndReportsTheSavedShare) {
    struct Case {
        const char* typed;
        const char* userRecordName;
        const char* line;
    } cases[] = {
        {" dan@example.com ", "_dan", "Dan Invited · Can make changes"},
        {"+15550100", "_eve", "+15550100 Invited · Can make changes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        savedShares.clear();
        open(ShareParticipantPermission::none, AppLanguage::english);
        addContact(c.typed);
        ASSERT_EQ(savedShares.size(), 1u);
        // The callback receives the share as the cloud now holds it, including the new
        // participant.
        EXPECT_EQ(savedShares[0], storedShare());
        EXPECT_TRUE(errors.empty());
        const auto& added = savedShares[0].share().participants();
        // Stops the test before added[1] is read when nobody was added; index 0 is the owner.
        ASSERT_EQ(added.size(), 2u);
        EXPECT_EQ(added[1].userIdentity.userRecordName, c.userRecordName);
        // Write permission is granted to the person, although the share's public permission is
        // none.
        EXPECT_EQ(added[1].permission, ShareParticipantPermission::readWrite);
        EXPECT_EQ(participantLines()[1], c.line);
        EXPECT_EQ(driver->readText(*driver->find("cloud-sharing-contact")), "") << "the field is cleared";
        deleteDirectly({storedShare().recordID()});
    }
}

TEST_F(CloudSharingPanelTest, ARefusedAddReachesOnErrorInTheAppLanguageAndSavesNothing) {
    struct Case {
        const char* typed;
        std::optional<CloudOperation> failing;
        cloudkit::CloudError error;
        AppLanguage language;
    } cases[] = {
        {"nobody@example.com", std::nullopt,
         cloudError(CloudErrorCode::unknownItem, "No user matches the look-up."), AppLanguage::english},
        {"dan@example.com", CloudOperation::fetchShareParticipants,
         cloudError(CloudErrorCode::networkFailure), AppLanguage::chinese},
        {"dan@example.com", CloudOperation::modifyRecords, cloudError(CloudErrorCode::quotaExceeded),
         AppLanguage::english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        errors.clear();
        open(ShareParticipantPermission::none, c.language);
        // Comes after open(), because storing the share there could use up a one-time fault meant
        // for the add.
        if (c.failing)
            faults().inject({*c.failing, FaultKind::fail, 1, c.error});
        addContact(c.typed);
        EXPECT_EQ(errors, std::vector{userMessageForCloudKitError(c.error, c.language)});
        EXPECT_TRUE(savedShares.empty());
        // One participant, the owner, is left both in the cloud and on screen, so a failed save
        // leaves no half-added row behind.
        EXPECT_EQ(storedShare().share().participants().size(), 1u);
        EXPECT_EQ(participantLines().size(), 1u);
        EXPECT_TRUE(driver->isEnabled(*driver->find("cloud-sharing-add")))
            << "the typed contact stays to retry";
        deleteDirectly({storedShare().recordID()});
    }
}

TEST_F(CloudSharingPanelTest, StopSharingDeletesTheShareAndAFailedStopKeepsIt) {
    open(ShareParticipantPermission::readWrite, AppLanguage::english);
    // The fault fires once, so the first stop fails and the second goes through without any reset.
    faults().inject(
        {CloudOperation::modifyRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    stopSharing();
    EXPECT_EQ(errors, std::vector{userMessageForCloudKitError(cloudError(CloudErrorCode::networkFailure),
                                                              AppLanguage::english)});
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(fetchRootShare(*service)) << "the share is kept";
    EXPECT_TRUE(driver->find("cloud-sharing-link")) << "and still shown";

    stopSharing();
    EXPECT_EQ(stops, 1);
    // Still the one error from the first try; the successful stop adds none.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(fetchRootShare(*service));
    EXPECT_FALSE(driver->find("cloud-sharing-stop"));
    // Stopping reports through its own callback and must not pass for a saved share.
    EXPECT_TRUE(savedShares.empty());
}

TEST_F(CloudSharingPanelTest, AShareAlreadyStoppedElsewhereStopsWithoutAnError) {
    open(ShareParticipantPermission::readWrite, AppLanguage::english);
    // Removes the share behind the open panel, so its own deletion finds nothing. The user's aim
    // is already met, which is why this counts as a stop and not as a failure.
    deleteDirectly({storedShare().recordID()});
    stopSharing();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(stops, 1);
}

} // namespace
} // namespace tandri::cloudtest
