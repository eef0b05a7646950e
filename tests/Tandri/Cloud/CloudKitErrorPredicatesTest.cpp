/*
 * Checks how errors from the cloud are sorted into the few kinds the app reacts to, and which
 * single error speaks for a partial failure. Partial failures can nest, so the functions look
 * through the items instead of at the outer code alone. A batchRequestFailed item only says that
 * another item failed, so the choice of a primary error passes over it whenever something else is
 * there. The error builders keep the tables short, with one row for each combination.
 */
#include "Tandri/Cloud/CloudKitErrorPredicates.h"

#include "CloudErrorBuilders.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/CloudKitSharingError.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tandri {
namespace {

using namespace cloudtest;
using cloudkit::CloudError;
using Code = cloudkit::CloudErrorCode;

// The error is held through a pointer because the rows mix several exception classes, and copying
// them into a std::exception would cut off the part the predicates look at. The flags are filled
// by position, so their order must match the rows below.
struct PredicateCase {
    const char* name;
    std::shared_ptr<std::exception> error;
    bool cancellation, zoneMissing, tokenExpired, quotaExceeded, shareCreatedElsewhere;
};

TEST(CloudKitErrorPredicatesTest, EachPredicateHoldsForItsCodesAtAnyDepth) {
    // The columns follow different rules. Cancellation needs at least one item and all of them
    // cancelled, so one networkFailure or an empty list makes it false. Missing zone and quota
    // need just one matching item at any depth. The last column goes by the primary error:
    // serverRecordChanged at "b" counts behind a batchRequestFailed at "a", but not behind a
    // zoneNotFound. The final row shows that a message reading "operationCancelled" does not
    // count.
    const PredicateCase cases[] = {
        {"cancelled", held(cloudError(Code::operationCancelled)), true, false, false, false, false},
        {"all items cancelled",
         held(partialFailure(
             {failedRecord("a", Code::operationCancelled), failedRecord("b", Code::operationCancelled)})),
         true, false, false, false, false},
        {"one item not cancelled",
         held(partialFailure(
             {failedRecord("a", Code::operationCancelled), failedRecord("b", Code::networkFailure)})),
         false, false, false, false, false},
        {"empty partial failure", held(partialFailure({})), false, false, false, false, false},
        {"zone not found", held(cloudError(Code::zoneNotFound)), false, true, false, false, false},
        {"user deleted zone", held(cloudError(Code::userDeletedZone)), false, true, false, false, false},
        {"one zone-missing item beside a changed record",
         held(partialFailure(
             {failedRecord("a", Code::zoneNotFound), failedRecord("b", Code::serverRecordChanged)})),
         false, true, false, false, false},
        {"nested partial failures",
         held(partialFailure(
             {failedRecord("outer", partialFailure({failedRecord("inner", Code::userDeletedZone),
                                                    failedRecord("x", Code::quotaExceeded)}))})),
         false, true, false, true, false},
        {"token expired", held(cloudError(Code::changeTokenExpired)), false, false, true, false, false},
        {"expired token inside", held(partialFailure({failedRecord("a", Code::changeTokenExpired)})), false,
         false, true, false, false},
        {"quota beside batch failures",
         held(partialFailure(
             {failedRecord("a", Code::batchRequestFailed), failedRecord("b", Code::quotaExceeded)})),
         false, false, false, true, false},
        {"server record changed", held(cloudError(Code::serverRecordChanged)), false, false, false, false,
         true},
        {"rejected", held(cloudError(Code::serverRejectedRequest)), false, false, false, false, true},
        {"already shared", held(cloudError(Code::alreadyShared)), false, false, false, false, true},
        {"changed record behind a batch failure",
         held(partialFailure(
             {failedRecord("a", Code::batchRequestFailed), failedRecord("b", Code::serverRecordChanged)})),
         false, false, false, false, true},
        {"network failure", held(cloudError(Code::networkFailure)), false, false, false, false, false},
        {"an app error", held(CloudKitSharingError::operationTimedOut("share save")), false, false, false,
         false, false},
        {"a mapping error", held(CloudKitRecordMappingError::missingField("title")), false, false, false,
         false, false},
        {"another error", held(std::runtime_error("operationCancelled")), false, false, false, false, false},
    };
    // All five predicates run on every row, so each row also checks that an error is not claimed
    // by a kind it does not belong to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCancellationError(*c.error), c.cancellation);
        EXPECT_EQ(isZoneMissingError(*c.error), c.zoneMissing);
        EXPECT_EQ(isChangeTokenExpiredError(*c.error), c.tokenExpired);
        EXPECT_EQ(isQuotaExceededError(*c.error), c.quotaExceeded);
        EXPECT_EQ(isShareCreatedElsewhere(*c.error), c.shareCreatedElsewhere);
    }
}

const CloudError& primaryOf(const CloudError& error) {
    // The cast to a reference throws std::bad_cast if the primary error is no CloudError, which
    // fails the test. Callers pass named errors, so that the returned reference stays valid while
    // they read it.
    return dynamic_cast<const CloudError&>(primaryCloudKitError(error));
}

TEST(CloudKitErrorPredicatesTest, ThePrimaryErrorIsTheFirstItemByKeyThatIsNoBatchFailure) {
    // The item at "a" comes first but is a batch failure, so the choice moves on to "b".
    const CloudError mixed = partialFailure({failedRecord("a", Code::batchRequestFailed),
                                             failedRecord("b", cloudError(Code::serverRecordChanged, "B"))});
    EXPECT_EQ(primaryOf(mixed).localizedDescription(), "B");

    // Keys sort by their description, so "a" comes before "b" whatever the order of the items.
    const CloudError allBatch =
        partialFailure({failedRecord("b", cloudError(Code::batchRequestFailed, "B")),
                        failedRecord("a", cloudError(Code::batchRequestFailed, "A"))});
    // With nothing but batch failures there is no better candidate, and the first by key is taken.
    EXPECT_EQ(primaryOf(allBatch).localizedDescription(), "A");

    // The item at "a" is itself a partial failure, so the search goes down into it and finds
    // "deep" before it ever considers the rejection at "b".
    const CloudError nested = partialFailure(
        {failedRecord("a", partialFailure({failedRecord("z", cloudError(Code::quotaExceeded, "deep"))})),
         failedRecord("b", Code::serverRejectedRequest)});
    EXPECT_EQ(primaryOf(nested).localizedDescription(), "deep");

    const CloudError empty = partialFailure({});
    // Comparing addresses shows that the very same object comes back and not a copy, both for a
    // partial failure without items and for an error from outside the cloud.
    EXPECT_EQ(&primaryCloudKitError(empty), &empty);
    const std::runtime_error other("other");
    EXPECT_EQ(&primaryCloudKitError(other), &other);
}

TEST(CloudKitErrorPredicatesTest, FirstNonBatchFailureFallsBackToTheFirstError) {
    // The two batch errors have the same code, so only their addresses can tell which one was
    // chosen.
    const CloudError batchA = cloudError(Code::batchRequestFailed),
                     batchB = cloudError(Code::batchRequestFailed);
    const CloudError changed = cloudError(Code::serverRecordChanged);
    EXPECT_EQ(firstNonBatchFailureError({}), nullptr);
    // The function works on the order of the list it is given and hands back one of its pointers,
    // or null for an empty list.
    EXPECT_EQ(firstNonBatchFailureError({&batchA, &changed, &batchB}), &changed);
    EXPECT_EQ(firstNonBatchFailureError({&batchA, &batchB}), &batchA);
}

TEST(CloudKitErrorPredicatesTest, ARegionRefusalIsARejectionNamingTheRegionOrTheShareType) {
    struct Case {
        const char* name;
        CloudError error;
        bool refused;
    };
    // Two things must hold together: the code is serverRejectedRequest, and the description or the
    // server's text names the region or the share type, in any case. The last two rows each break
    // one of these conditions. The row with the partial failure shows that a refusal is also found
    // behind a batch failure.
    const Case cases[] = {
        {"server description, any case",
         cloudError(Code::serverRejectedRequest).setServerErrorDescription("sharetypeunsupported"), true},
        {"localized text", cloudError(Code::serverRejectedRequest, "Refused Due To Region."), true},
        {"inside a partial failure",
         partialFailure({failedRecord("a", Code::batchRequestFailed),
                         failedRecord("b", cloudError(Code::serverRejectedRequest)
                                               .setServerErrorDescription("ShareTypeUnsupported"))}),
         true},
        {"another rejection", cloudError(Code::serverRejectedRequest, "Bad request."), false},
        {"another code", cloudError(Code::invalidArguments, "due to region"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLinkShareRefusedForRegion(c.error), c.refused) << c.name;
}

} // namespace
} // namespace tandri
