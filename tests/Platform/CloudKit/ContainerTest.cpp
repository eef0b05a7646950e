/*
 * Checks the calls on Container that depend on who is signed in: identity, account status,
 * refusal, cancellation and the separation of containers. The suite runs over each way a device
 * can reach the server. Tests that need a user add it on the server first and then open a device
 * for that name; where a test builds a Container by hand, it calls the server directly whatever
 * the backend.
 */
#include "CloudTestSupport.h"

using namespace cloudtest;

template <class Backend> class ContainerContract : public CloudContract<Backend> {};
TYPED_TEST_SUITE(ContainerContract, CloudCallBackends, BackendNames);

TYPED_TEST(ContainerContract, TheSignedInUserHasARecordNameBeginningWithAnUnderscore) {
    const auto alice = this->addUser("alice");
    auto phone = this->device(alice);
    const auto recordID = phone.fetchUserRecordID();
    ASSERT_TRUE(recordID);
    EXPECT_EQ(recordID->recordName, alice);
    EXPECT_EQ(recordID->recordName.front(), '_');
    EXPECT_EQ(phone.accountStatus().status, AccountStatus::available);
    // 33 is the underscore plus 32 further characters.
    EXPECT_EQ(makeUserRecordName().size(), 33u);
    EXPECT_EQ(makeUserRecordName().front(), '_');
}

TYPED_TEST(ContainerContract, AccountStatusDecidesWhatCallsAnswer) {
    const auto alice = this->addUser("alice");
    struct Case {
        AccountStatus status;
        std::optional<CloudErrorCode> callError;
    } cases[] = {
        {AccountStatus::available, std::nullopt},
        {AccountStatus::noAccount, CloudErrorCode::notAuthenticated},
        {AccountStatus::restricted, CloudErrorCode::notAuthenticated},
        {AccountStatus::couldNotDetermine, CloudErrorCode::notAuthenticated},
        {AccountStatus::temporarilyUnavailable, CloudErrorCode::accountTemporarilyUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // Status and error are set on the stored user before the device is opened, so the status
        // answer and the refusal both come from the server's copy of the account. The error is
        // returned with available as well; it does not by itself make calls fail.
        auto account = *this->server->user(alice);
        account.accountStatus = c.status;
        account.accountStatusError = CloudError(CloudErrorCode::networkUnavailable);
        this->server->putUser(account);
        auto phone = this->device(alice);
        const auto answer = phone.accountStatus();
        EXPECT_EQ(answer.status, c.status);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code(), CloudErrorCode::networkUnavailable);
        // For available the expected code is nullopt, which thrownCode returns when the call
        // throws nothing.
        EXPECT_EQ(thrownCode([&] { phone.privateCloudDatabase().fetchAllRecordZones(); }), c.callError);
    }
}

TYPED_TEST(ContainerContract, ASignedOutDeviceIsRefusedEverywhere) {
    Container signedOut(this->server, containerID, DeviceSession{std::nullopt, "kiosk"});
    EXPECT_EQ(signedOut.accountStatus().status, AccountStatus::noAccount);
    EXPECT_EQ(thrownCode([&] { signedOut.fetchUserRecordID(); }), CloudErrorCode::notAuthenticated);
    EXPECT_EQ(thrownCode([&] { signedOut.fetchShareMetadata("https://www.icloud.com/share/0"); }),
              CloudErrorCode::notAuthenticated);
    EXPECT_EQ(thrownCode([&] {
                  signedOut.privateCloudDatabase().fetchZoneChanges(ownZone("CoupleSpace"), std::nullopt);
              }),
              CloudErrorCode::notAuthenticated);
    EXPECT_EQ(thrownCode([&] { signedOut.takePushNotifications(); }), CloudErrorCode::notAuthenticated);
}

TYPED_TEST(ContainerContract, ACancelledCallEndsWithOperationCancelledAndChangesNothing) {
    const auto alice = this->addUser("alice");
    auto database = this->device(alice).privateCloudDatabase();
    CancellationToken token;
    token.cancel();
    const ZoneID zone = ownZone("CoupleSpace");
    EXPECT_EQ(thrownCode([&] { database.modifyRecordZones({RecordZone{zone}}, {}, token); }),
              CloudErrorCode::operationCancelled);
    // One zone is left, the default zone that a user has without saving any, so the cancelled save
    // added none.
    EXPECT_EQ(database.fetchAllRecordZones()->size(), 1u);
}

TYPED_TEST(ContainerContract, ContainersKeepTheirDataApart) {
    const auto alice = this->addUser("alice");
    auto app = this->device(alice);
    Container other(this->server, "iCloud.other.app", DeviceSession{alice, "alice-phone"});
    saveZone(app.privateCloudDatabase(), ownZone("CoupleSpace"));
    // The zone saved through app must not appear here, although user and server are the same; the
    // one zone counted is the default.
    EXPECT_EQ(other.privateCloudDatabase().fetchAllRecordZones()->size(), 1u);
    EXPECT_EQ(Container::defaultIdentifier("app.tandri.Tandri"), "iCloud.app.tandri.Tandri");
}
