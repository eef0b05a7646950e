/*
 * Checks the text a user sees for a CloudKit failure, in English and Chinese, and the technical
 * suffix that can follow it. The first test feeds a table of errors to the message function once
 * per language: some get a fixed text, others keep their own description. The second test looks
 * only at the suffix, which joins the error code, the server's message and the request identifier
 * with middle dots and leaves out the parts that were not found.
 */
#include "Tandri/Cloud/CloudKitUserMessages.h"

#include "CloudErrorBuilders.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/CloudKitSharingError.h"

#include <gtest/gtest.h>
#include <memory>

namespace tandri {
namespace {

using namespace cloudtest;
using cloudkit::CloudError;
using Code = cloudkit::CloudErrorCode;

// The expected texts are spelled out here instead of being taken from the tested code, so a change
// of wording in either language fails the test.
const std::string storageFullEnglish =
    "Your iCloud storage is full, so Tandri can't save changes. Free up space or upgrade iCloud+ in Settings "
    "→ your name → iCloud, then pull down to sync again.";
const std::string storageFullChinese = "你的 iCloud 储存空间已满，Tandri 无法保存。请在「设置」→ 你的名字 "
                                       "→「iCloud」里清理空间或升级 iCloud+，然后下拉重新同步。";
const std::string rejectedEnglish =
    "iCloud didn't accept this change right now. Pull down to sync again in a moment. If it keeps happening, "
    "check that iCloud is signed in and has free storage.";
const std::string rejectedChinese = "iCloud 暂时没有接受这次保存。稍后下拉重新同步；如果一直出现，请检查 "
                                    "iCloud 是否已登录、存储空间是否已满。";
// The two schema texts have no Chinese version: their rows expect the same English words for both
// languages.
const std::string sharingSchema =
    "CloudKit Production schema is missing the CloudKit Sharing system record type. Create one Development "
    "share, run Scripts/import-cloudkit-schema.sh development, deploy schema changes to Production in "
    "CloudKit "
    "Console, then retry Start Pairing.";
const std::string recordTypes =
    "CloudKit Production schema is missing Kovalt record types. Run Scripts/import-cloudkit-schema.sh "
    "development, deploy schema changes to Production in CloudKit Console, then retry Start Pairing.";

// The platform puts the server's message and request identifier into the full description.
CloudError rejectedWithServerDetails() {
    // "Rejected." appears in no expected text: for this code the fixed wording replaces the
    // description, and the server's details come back only through the suffix.
    CloudError error(Code::serverRejectedRequest, "Rejected.");
    error.setRequestIdentifier("0A1B2C3D-4E5F");
    error.setServerErrorDescription("Quota check failed");
    return error;
}

struct MessageCase {
    const char* name;
    // Held through the base class so that one table can mix cloud, sharing and mapping errors,
    // which are different types.
    std::shared_ptr<std::exception> error;
    std::string english;
    std::string chinese;
};

TEST(CloudKitUserMessagesTest, TheFirstMatchingRuleGivesTheTextInEachLanguage) {
    // The full suffix has three parts in a fixed order: code 15, the server's message, the request
    // identifier. It follows the translated text on a line of its own and is the same in both
    // languages.
    const std::string rejectedSuffix = "CKError 15 · Quota check failed · 0A1B2C3D-4E5F";
    // Rows that share a code are told apart by more than the code. Three have code 12: a message
    // naming cloudkit.share gives the sharing text, one naming another type gives the record type
    // text, and "Bad field." falls through to its own description plus suffix. In a partial
    // failure the quota error decides although batch failures stand on both sides of it, and a
    // nested one is opened down to the innermost "No zone.", code 26.
    const MessageCase cases[] = {
        {"sharing schema missing",
         held(cloudError(Code::invalidArguments, "cannot create new type cloudkit.share in production")),
         sharingSchema, sharingSchema},
        {"record types missing",
         held(cloudError(Code::invalidArguments, "Cannot create new type EventMirror in production")),
         recordTypes, recordTypes},
        {"other invalid arguments", held(cloudError(Code::invalidArguments, "Bad field.")),
         "Bad field.\nCKError 12", "Bad field.\nCKError 12"},
        {"storage full", held(cloudError(Code::quotaExceeded)), storageFullEnglish, storageFullChinese},
        {"storage full behind batch failures",
         held(partialFailure({failedRecord("a", Code::batchRequestFailed),
                              failedRecord("b", Code::quotaExceeded),
                              failedRecord("c", Code::batchRequestFailed)})),
         storageFullEnglish, storageFullChinese},
        {"rejected with server details", held(rejectedWithServerDetails()),
         rejectedEnglish + "\n" + rejectedSuffix, rejectedChinese + "\n" + rejectedSuffix},
        {"network unavailable", held(cloudError(Code::networkUnavailable, "The network is down.")),
         "The network is down.\nCKError 3", "The network is down.\nCKError 3"},
        {"nested partial failure",
         held(partialFailure({failedRecord(
             "a", partialFailure({failedRecord("x", cloudError(Code::zoneNotFound, "No zone."))}))})),
         "No zone.\nCKError 26", "No zone.\nCKError 26"},
        {"sharing error", held(CloudKitSharingError::operationTimedOut("share save")),
         "CloudKit share save timed out. Try again after iCloud finishes syncing.",
         "CloudKit share save timed out. Try again after iCloud finishes syncing."},
        {"mapping error", held(CloudKitRecordMappingError::missingField("title")),
         R"(CloudKitRecordMappingError.missingField("title"))",
         R"(CloudKitRecordMappingError.missingField("title"))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument is a plain std::exception here, so the function has to find out the
        // concrete type by itself.
        EXPECT_EQ(userMessageForCloudKitError(*c.error, AppLanguage::english), c.english);
        EXPECT_EQ(userMessageForCloudKitError(*c.error, AppLanguage::chinese), c.chinese);
    }
}

TEST(CloudKitUserMessagesTest, TheSuffixTakesTheServerMessageFromUserInfoElseFromTheDescription) {
    struct Case {
        const char* name;
        CloudError error;
        std::string suffix;
    };
    // Both details sit only inside the description, so the suffix has to pick the quoted server
    // message and the identifier after "uuid =" out of the text.
    CloudError fromDescription(Code::serverRejectedRequest,
                               R"(Refused (server message = "Share limit"; uuid = ab12cd34-ef56))");
    // Only the message is set on the copy. The identifier still comes from the description, which
    // shows that the two parts are looked up separately.
    CloudError fromBoth = fromDescription;
    fromBoth.setServerErrorDescription("From user info");
    // "abc" has three digits, below the minimum of eight, so nothing follows the code.
    CloudError shortIdentifier(Code::networkFailure, "uuid = abc");
    CloudError emptyServerMessage(Code::serverRejectedRequest, "Refused.");
    emptyServerMessage.setServerErrorDescription("");
    const Case cases[] = {
        {"description only", fromDescription, "CKError 15 · Share limit · ab12cd34-ef56"},
        {"user info wins", fromBoth, "CKError 15 · From user info · ab12cd34-ef56"},
        {"an identifier of fewer than eight digits is none", shortIdentifier, "CKError 4"},
        {"an empty server message is left out", emptyServerMessage, "CKError 15"},
        {"request identifier header", rejectedWithServerDetails(),
         "CKError 15 · Quota check failed · 0A1B2C3D-4E5F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cloudKitErrorSuffix(c.error), c.suffix) << c.name;
}

} // namespace
} // namespace tandri
