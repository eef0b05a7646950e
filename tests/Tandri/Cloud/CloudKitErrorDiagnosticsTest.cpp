#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"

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
    EXPECT_EQ(diagnosticTextForCloudKitError(std::runtime_error("boom")),
              "domain=std::exception | code=0 | localized=boom");
}

TEST(CloudKitErrorDiagnosticsTest, ACloudErrorListsItsCodeNameAndSortedUserInfo) {
    CloudError error(CloudErrorCode::serverRejectedRequest, "Rejected.");
    error.setRequestIdentifier("REQ-1");
    error.setServerErrorDescription("bad");
    EXPECT_EQ(diagnosticTextForCloudKitError(error),
              "domain=CKErrorDomain | code=15 | localized=Rejected. | ckCode=serverRejectedRequest | "
              "userInfo={NSLocalizedDescription=Rejected.; ServerErrorDescription=bad; "
              "x-apple-request-uuid=REQ-1}");

    CloudError withoutIdentifier(CloudErrorCode::networkFailure, "Down.");
    withoutIdentifier.setRequestIdentifier(std::nullopt);
    EXPECT_NE(diagnosticTextForCloudKitError(withoutIdentifier).find("x-apple-request-uuid=missing"),
              std::string::npos);
}

TEST(CloudKitErrorDiagnosticsTest, APartialFailureDescribesEachItemRecursively) {
    const cloudkit::RecordID a{"a", cloudkit::ZoneID{"CoupleSpace"}};
    const cloudkit::RecordID b{"b", cloudkit::ZoneID{"CoupleSpace"}};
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
    EXPECT_TRUE(text.starts_with("domain=CKErrorDomain | code=2 | ")) << text;
    EXPECT_TRUE(text.ends_with(" | " + items)) << text;
    EXPECT_NE(text.find("CKPartialErrorsByItemIDKey={"), std::string::npos) << text;

    EXPECT_TRUE(
        diagnosticTextForCloudKitError(CloudError::partialFailure({})).ends_with(" | partialErrors={}"));
}

} // namespace
} // namespace tandri
