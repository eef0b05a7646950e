/*
 * Pins down the one-line text that diagnosticTextForCloudKitError builds for the log from an
 * error. Errors of other types give only domain, code and description, while a CloudError adds its
 * code name and user info, and a partial failure also adds a text for each item. The tests compare
 * exact strings, so a change of separator, key order or masking shows up here.
 */
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"

#include "Platform/CloudKit/ShareURLMasking.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;

TEST(CloudKitErrorDiagnosticsTest, AnErrorOfTheAppHasDomainCodeAndDescriptionOnly) {
    EXPECT_EQ(
        diagnosticTextForCloudKitError(CloudKitRecordMappingError::missingField("payload")),
        R"(domain=CloudKitRecordMappingError | code=0 | localized=CloudKitRecordMappingError.missingField("payload"))");
    // An error type without a domain of its own is filed under std::exception with code 0, and its
    // what() text becomes the description.
    EXPECT_EQ(diagnosticTextForCloudKitError(std::runtime_error("boom")),
              "domain=std::exception | code=0 | localized=boom");
}

TEST(CloudKitErrorDiagnosticsTest, ACloudErrorListsItsCodeNameAndSortedUserInfo) {
    CloudError error(CloudErrorCode::serverRejectedRequest, "Rejected.");
    error.setRequestIdentifier("REQ-1");
    error.setServerErrorDescription("bad");
    // The keys are set in another order than they are printed. Sorting by character code puts
    // capitals first, so x-apple-request-uuid comes last.
    EXPECT_EQ(diagnosticTextForCloudKitError(error),
              "domain=CKErrorDomain | code=15 | localized=Rejected. | ckCode=serverRejectedRequest | "
              "userInfo={NSLocalizedDescription=Rejected.; ServerErrorDescription=bad; "
              "x-apple-request-uuid=REQ-1}");

    CloudError withoutIdentifier(CloudErrorCode::networkFailure, "Down.");
    // Clearing the identifier keeps the key in the text with the value "missing". The item errors
    // of the next test never set one and show no such key.
    withoutIdentifier.setRequestIdentifier(std::nullopt);
    EXPECT_NE(diagnosticTextForCloudKitError(withoutIdentifier).find("x-apple-request-uuid=missing"),
              std::string::npos);
}

TEST(CloudKitErrorDiagnosticsTest, APartialFailureDescribesEachItemRecursively) {
    const cloudkit::RecordID a{"a", cloudkit::ZoneID{"CoupleSpace"}};
    const cloudkit::RecordID b{"b", cloudkit::ZoneID{"CoupleSpace"}};
    // The items are given as b, then a, while the text expected below lists a first, so the order
    // comes from the keys and not from the input.
    const CloudError error = CloudError::partialFailure({
        {b, CloudError(CloudErrorCode::serverRecordChanged, "Changed.")},
        {a, CloudError(CloudErrorCode::batchRequestFailed, "Batch.")},
    });
    const std::string text = diagnosticTextForCloudKitError(error);
    const std::string items =
        "partialErrors={" + cloudkit::description(cloudkit::ItemID{a}) +
        "=domain=CKErrorDomain | code=22 | localized=Batch. | ckCode=batchRequestFailed | "
        "userInfo={NSLocalizedDescription=Batch.}; " +
        cloudkit::description(cloudkit::ItemID{b}) +
        "=domain=CKErrorDomain | code=14 | localized=Changed. | ckCode=serverRecordChanged | "
        "userInfo={NSLocalizedDescription=Changed.}}";
    // Only the beginning and the end are compared in full. The items also appear in the user info
    // in between, which is checked just for its key.
    EXPECT_TRUE(text.starts_with("domain=CKErrorDomain | code=2 | ")) << text;
    EXPECT_TRUE(text.ends_with(" | " + items)) << text;
    EXPECT_NE(text.find("CKPartialErrorsByItemIDKey={"), std::string::npos) << text;

    // A partial failure without items still prints the section, with empty braces.
    EXPECT_TRUE(
        diagnosticTextForCloudKitError(CloudError::partialFailure({})).ends_with(" | partialErrors={}"));
}

TEST(CloudKitErrorDiagnosticsTest, AShareURLKeyingAnItemErrorIsMasked) {
    const std::string url = "https://www.icloud.com/share/0a1B2c3D4e5F6g7H8i9J";
    const CloudError error = CloudError::partialFailure(
        {{url, CloudError(CloudErrorCode::unknownItem, "The share does not exist.")}});
    const std::string text = diagnosticTextForCloudKitError(error);
    // The search covers the whole text because the key is printed twice, once in the user info and
    // once in the item list. Masking only one of them would leave the token in the log.
    EXPECT_EQ(text.find("0a1B2c3D4e5F6g7H8i9J"), std::string::npos) << text;
    const std::string masked = cloudkit::ShareURL::masked(url);
    EXPECT_NE(text.find("CKPartialErrorsByItemIDKey={" + masked + ": <CKError 11"), std::string::npos)
        << text;
    EXPECT_NE(text.find("partialErrors={" + masked + "=domain=CKErrorDomain | code=11"), std::string::npos)
        << text;

    // A string key can also be a plain name. It is no share URL, so it has to stay readable.
    const CloudError subscription = CloudError::partialFailure(
        {{std::string("nudge-invitation"), CloudError(CloudErrorCode::unknownItem)}});
    EXPECT_NE(diagnosticTextForCloudKitError(subscription).find("partialErrors={nudge-invitation="),
              std::string::npos)
        << "other text keys stay as they are";
}

} // namespace
} // namespace tandri
