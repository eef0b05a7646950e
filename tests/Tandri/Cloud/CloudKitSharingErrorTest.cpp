/*
 * Checks that each sharing error in the table gives its exact user text, and that the diagnostic
 * line repeats that text after the error domain and numeric code. The loop builds the expected
 * line from the error's own code, so it tests the format. The checks after it pin down the carried
 * record ID, the label and one literal code number.
 */
#include "Tandri/Cloud/CloudKitSharingError.h"

#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using platform::cloudkit::RecordID;
using platform::cloudkit::ZoneID;

TEST(CloudKitSharingErrorTest, EachCaseHasItsTextAndItsPlaceAsDiagnosticCode) {
    const RecordID root{"couple-space-root", ZoneID{"CoupleSpace"}};
    struct Case {
        CloudKitSharingError error;
        std::string description;
    };
    const Case cases[] = {
        {CloudKitSharingError::missingShareRecord(root),
         "CloudKit share record couple-space-root could not be found."},
        {CloudKitSharingError::invalidShareRecord(root),
         "CloudKit record couple-space-root is not a CKShare."},
        {CloudKitSharingError::missingSavedShare(root),
         "CloudKit did not return saved share couple-space-root."},
        {CloudKitSharingError::operationTimedOut("share save"),
         "CloudKit share save timed out. Try again after iCloud finishes syncing."},
        {CloudKitSharingError::notInvitedToShare(),
         "This iCloud account has not been let into the share yet."},
        {CloudKitSharingError::requesterLookupFailed(),
         "iCloud could not find the account that asked to join. Try again."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.localizedDescription(), c.description);
        EXPECT_EQ(diagnosticTextForCloudKitError(c.error),
                  "domain=CloudKitSharingError | code=" + std::to_string(static_cast<int>(c.error.code())) +
                      " | localized=" + c.description);
    }
    EXPECT_EQ(cases[0].error.recordID(), root);
    EXPECT_EQ(cases[3].error.label(), "share save");
    // The loop would still pass if the codes were renumbered, so one is written out here. The
    // fourth row has code 3, and 40 characters reach just past the first letter of "localized".
    EXPECT_EQ(diagnosticTextForCloudKitError(cases[3].error).substr(0, 40),
              "domain=CloudKitSharingError | code=3 | l");
}

} // namespace
} // namespace tandri
