/*
 * Puts injected faults through one set of checks, run for the backends in CloudCallBackends. A
 * test queues a fault for a named operation on the server, makes that call as one of alice's
 * devices, then compares what the caller was told with what the zone really holds. Matching calls
 * use a fault up, so the order of calls matters, while exists() only fetches and leaves a fault on
 * modifyRecords in place. Calls that a test cancels run on a second thread, because they block
 * until then.
 */
#include "CloudTestSupport.h"

#include <thread>

using namespace cloudtest;

template <class Backend> class FaultContract : public CloudContract<Backend> {
protected:
    // The user and the zone are made before a test injects its fault, so the setup cannot use one
    // up.
    void SetUp() override {
        alice = this->addUser("alice");
        saveZone(database(), zone);
    }
    Database database(const std::string& deviceID = "") {
        return this->device(alice, deviceID).privateCloudDatabase();
    }
    bool exists(const std::string& name) {
        const RecordID recordID{name, zone};
        // The result must have an entry for the name even if the record is missing, since the
        // pointer is dereferenced unchecked. Index 0 is the alternative holding the record, not
        // the error.
        return database().fetchRecords({recordID}).records.find(recordID)->index() == 0;
    }
    ModifyRecordsResult save(Database db, const std::string& name,
                             const CancellationToken& token = CancellationToken::none(),
                             const OperationConfiguration& configuration = {}) {
        return db.modifyRecords({makeRecord("Note", name, zone)}, {}, SavePolicy::changedKeys, false, token,
                                configuration);
    }

    std::string alice;
    ZoneID zone = ownZone("CoupleSpace");
};
TYPED_TEST_SUITE(FaultContract, CloudCallBackends, BackendNames);

TYPED_TEST(FaultContract, TheNextCallsFailWithTheGivenCodeAndChangeNothing) {
    CloudError injected(CloudErrorCode::serviceUnavailable);
    injected.setRequestIdentifier(std::nullopt);
    // The count of 2 covers n0 and n1; the save of n2 is the third call and goes through.
    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::fail, 2, injected});
    for (int call = 0; call < 2; ++call) {
        try {
            this->save(this->database(), "n" + std::to_string(call));
            ADD_FAILURE() << "call " << call << " did not fail";
        } catch (const CloudError& error) {
            EXPECT_EQ(error.code(), CloudErrorCode::serviceUnavailable);
            // The outer optional holds a value and the inner one does not: an identifier set to
            // none must stay distinct from one that was never set.
            EXPECT_EQ(error.requestIdentifier(),
                      (std::optional<std::optional<std::string>>(std::optional<std::string>{})));
        }
    }
    EXPECT_FALSE(this->save(this->database(), "n2").overallError);
    EXPECT_FALSE(this->exists("n0"));
    EXPECT_TRUE(this->exists("n2"));
}

TYPED_TEST(FaultContract, AFaultForOneDeviceSparesTheOthers) {
    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::fail, 1,
                                   CloudError(CloudErrorCode::networkFailure), std::string("alice-mac")});
    // The phone saves first, while the fault is still pending, which shows that another device's
    // call neither meets it nor uses it up.
    EXPECT_FALSE(this->save(this->database(), "from-phone").overallError);
    EXPECT_EQ(thrownCode([&] { this->save(this->database("alice-mac"), "from-mac"); }),
              CloudErrorCode::networkFailure);
}

TYPED_TEST(FaultContract, ItemFaultsFailOrDropTheFirstItem) {
    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::failFirstItem, 1,
                                   CloudError(CloudErrorCode::quotaExceeded)});
    const auto failed = this->save(this->database(), "refused");
    // The call itself returns here; the injected error sits in the item's own result.
    EXPECT_EQ(errorCodeOf(failed.saveResults.find(RecordID{"refused", this->zone})),
              CloudErrorCode::quotaExceeded);
    EXPECT_FALSE(this->exists("refused"));

    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::dropFirstItem});
    const auto dropped = this->save(this->database(), "unreported");
    // A dropped item is missing from the results although its record was saved.
    EXPECT_EQ(dropped.saveResults.find(RecordID{"unreported", this->zone}), nullptr);
    EXPECT_TRUE(this->exists("unreported"));

    this->server->faults().inject({CloudOperation::fetchZoneChanges, FaultKind::failFirstItem, 1,
                                   CloudError(CloudErrorCode::internalError)});
    // The refused record was never stored, so the unreported one is the zone's only record and
    // thus the first item the fault meets.
    const auto changes = this->database().fetchZoneChanges(this->zone, std::nullopt);
    EXPECT_TRUE(changes.changedRecords.empty());
    ASSERT_EQ(changes.failedRecords.size(), 1u);
    EXPECT_EQ(changes.failedRecords[0].item, (ItemID{RecordID{"unreported", this->zone}}));
}

TYPED_TEST(FaultContract, NoResultGivesNeitherValueNorError) {
    auto phone = this->device(this->alice);
    for (auto operation : {CloudOperation::fetchUserRecordID, CloudOperation::fetchAllRecordZones,
                           CloudOperation::fetchShareMetadata})
        this->server->faults().inject({operation, FaultKind::noResult});
    EXPECT_FALSE(phone.fetchUserRecordID());
    EXPECT_FALSE(phone.privateCloudDatabase().fetchAllRecordZones());
    EXPECT_FALSE(phone.fetchShareMetadata("https://www.icloud.com/share/00"));
    // Without a count the fault covers one call, so the second fetch gets its value.
    EXPECT_TRUE(phone.fetchUserRecordID());
}

TYPED_TEST(FaultContract, AHungCallEndsWhenItsTokenIsCancelledAndChangesNothing) {
    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::hang});
    CancellationToken token;
    std::optional<CloudErrorCode> code;
    std::thread call([&] { code = thrownCode([&] { this->save(this->database(), "hung", token); }); });
    // Cancelling before the call is held could end it without the hang being reached.
    this->server->faults().waitForHeldCalls(1);
    token.cancel();
    // The other thread writes the code, so it may be read only after the join.
    call.join();
    EXPECT_EQ(code, CloudErrorCode::operationCancelled);
    EXPECT_FALSE(this->exists("hung"));
}

TYPED_TEST(FaultContract, AHungCallEndsAtItsRequestTimeout) {
    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::hang});
    OperationConfiguration configuration;
    configuration.timeoutIntervalForRequest = 0.01;
    try {
        // With no token to cancel it, only the timeout can end this call.
        this->save(this->database(), "slow", CancellationToken::none(), configuration);
        ADD_FAILURE() << "the hung call returned";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), CloudErrorCode::networkFailure);
        EXPECT_EQ(error.localizedDescription(), "The request timed out.");
    }
}

TYPED_TEST(FaultContract, ALateCompletionHasAlreadyAppliedItsChange) {
    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::completeLate, 2});
    CancellationToken watchdog;
    std::optional<CloudErrorCode> code;
    std::thread late([&] { code = thrownCode([&] { this->save(this->database(), "late", watchdog); }); });
    this->server->faults().waitForHeldCalls(1);
    // Checked while the call is still held: the record is there before its caller has an answer.
    EXPECT_TRUE(this->exists("late"));
    watchdog.cancel();
    late.join();
    EXPECT_EQ(code, CloudErrorCode::operationCancelled);

    // Released, a late completion returns its result normally.
    this->server->faults().releaseLateCompletion();
    // The second of the two faults meets this save on the test's own thread, so the release has to
    // come first, or nothing would be left to free it.
    const auto result = this->save(this->database(), "released");
    EXPECT_FALSE(result.overallError);
    EXPECT_TRUE(this->exists("released"));
}
