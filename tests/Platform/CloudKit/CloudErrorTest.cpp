/*
 * Pins down what callers and diagnostics read from a CloudError: raw codes, texts, request
 * identifier and the items of a partial failure. The tests build errors directly and need no
 * server or shared fixture.
 */
#include "Platform/CloudKit/CloudError.h"

#include <gtest/gtest.h>
#include <regex>

using namespace platform::cloudkit;

TEST(CloudErrorTest, CarriesItsCodeAndTheDescriptionTheDiagnosticsRead) {
    CloudError error(CloudErrorCode::serverRejectedRequest);
    error.setServerErrorDescription("ShareTypeUnsupported");
    error.setRequestIdentifier("0A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_EQ(error.rawCode(), 15);
    EXPECT_EQ(std::string(CloudError::domain), "CKErrorDomain");
    EXPECT_EQ(error.localizedDescription(), "The server rejected the request.");
    EXPECT_EQ(error.serverErrorDescription(), "ShareTypeUnsupported");

    // The app's tag reads these two patterns out of the full description.
    std::smatch match;
    // The first pattern captures what stands between the quotes. The second needs at least 8 hex
    // digits or dashes, which the 36-character identifier meets, so it is captured whole.
    const std::string text = error.description();
    ASSERT_TRUE(std::regex_search(text, match, std::regex("server message = \"([^\"]*)\"")));
    EXPECT_EQ(match[1], "ShareTypeUnsupported");
    ASSERT_TRUE(std::regex_search(text, match, std::regex("uuid = ([0-9A-Fa-f-]{8,})")));
    EXPECT_EQ(match[1], "0A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_EQ(std::string(error.what()), text);
}

// The identifier is an optional inside an optional. An empty outer one means it was never set; a
// filled outer one with an empty inner one means it was set as missing, and the HTTP headers entry
// still appears in the user info.
TEST(CloudErrorTest, TheRequestIdentifierIsAbsentMissingOrPresent) {
    CloudError error(CloudErrorCode::networkFailure, "offline");
    EXPECT_EQ(error.localizedDescription(), "offline");
    EXPECT_FALSE(error.requestIdentifier());
    error.setRequestIdentifier(std::nullopt);
    ASSERT_TRUE(error.requestIdentifier());
    EXPECT_FALSE(*error.requestIdentifier());
    EXPECT_TRUE(error.userInfo().contains(UserInfoKey::httpHeaders));
    error.setRequestIdentifier("ABCDEF01");
    EXPECT_EQ(*error.requestIdentifier(), "ABCDEF01");
}

// An item can be a record ID or a zone ID, and the items keep the order they were given in. The
// full description also names the nested errors.
TEST(CloudErrorTest, APartialFailureListsItsItemsByKey) {
    const ZoneID zone{"CoupleSpace", "_owner"};
    const auto error = CloudError::partialFailure({
        {RecordID{"a", zone}, CloudError(CloudErrorCode::batchRequestFailed)},
        {zone, CloudError(CloudErrorCode::zoneNotFound)},
    });
    EXPECT_EQ(error.code(), CloudErrorCode::partialFailure);
    ASSERT_EQ(error.partialErrors().size(), 2u);
    EXPECT_EQ(description(error.partialErrors()[0].item),
              "<RecordID: recordName=a, zoneID=<ZoneID: zoneName=CoupleSpace, ownerName=_owner>>");
    EXPECT_EQ(error.partialErrors()[1].error.code(), CloudErrorCode::zoneNotFound);
    EXPECT_NE(error.description().find("zoneNotFound"), std::string::npos);
}

// Each listed code must survive the trip to its raw value and back, so two codes can't share a
// value. Zero belongs to no code and gives an empty result.
TEST(CloudErrorTest, EveryCodeHasANameAndADescription) {
    for (const auto code : allCloudErrorCodes()) {
        EXPECT_EQ(cloudErrorCodeFromRawValue(rawValue(code)), code);
        EXPECT_FALSE(name(code).empty());
        EXPECT_FALSE(defaultDescription(code).empty());
    }
    EXPECT_EQ(name(CloudErrorCode::changeTokenExpired), "changeTokenExpired");
    EXPECT_EQ(rawValue(CloudErrorCode::userDeletedZone), 28);
    EXPECT_FALSE(cloudErrorCodeFromRawValue(0));
}
