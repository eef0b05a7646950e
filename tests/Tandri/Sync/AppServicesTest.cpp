/*
 * Checks that one AppServices object creates its cloud service on demand and then hands that same
 * service to both sync coordinators built from it. The coordinators are built one after the other
 * and the pointers they hold are compared.
 */
#include "Tandri/App/AppServices.h"

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

class AppServicesTest : public SyncRunFixture {
protected:
    AppServices services{calendarAccess,
                         defaultCloudServiceFactory(cloud.connection(), {"_alice", "alice-phone"},
                                                    directory.path() / "Caches", clock, timer),
                         clock};
};

TEST_F(AppServicesTest, TheFirstRunMakesTheCloudServiceOnTheDefaultContainerAndEveryLaterOneSharesIt) {
    // This has to come before the first fromServices call: the service is made by that call, so
    // afterwards the accessor no longer returns null.
    EXPECT_FALSE(services.cloudKitStorage());
    const auto first =
        SyncCoordinator::fromServices(services, notifications, {clock, calendar, {"en-US"}, process});
    ASSERT_TRUE(services.cloudKitStorage());
    EXPECT_EQ(first.cloudKit(), services.cloudKitStorage());
    EXPECT_EQ(services.cloudKitStorage()->container().containerIdentifier(), "iCloud.app.tandri.Tandri");
    // Built with equal arguments while the first coordinator is still alive, so both pointers can
    // be compared directly.
    const auto second =
        SyncCoordinator::fromServices(services, notifications, {clock, calendar, {"en-US"}, process});
    EXPECT_EQ(second.cloudKit(), first.cloudKit());
    EXPECT_EQ(&services.calendarAccess(), calendarAccess.get());
}

} // namespace
} // namespace tandri::test_support
