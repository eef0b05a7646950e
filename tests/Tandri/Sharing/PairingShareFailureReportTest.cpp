/*
 * Builds failure reports against a simulated cloud and checks their fields, their text and what
 * reaches the log. Each test first puts the service into a state (zones present, account missing,
 * a listing that fails), then passes pairingShareFailureReport an error and the fixed device
 * below. The text is laid out by position, so one test compares it whole and another addresses its
 * lines by index. Problems met while gathering a section end up as text in that section, and the
 * report is still returned.
 */
#include "Tandri/Sharing/PairingShareFailureReport.h"

#include "Platform/CloudKit/ShareURLMasking.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "tests/Tandri/Sharing/DiagnosticsFixture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using test_support::DiagnosticsFixture;

// Names four preferred languages while the expected Locale line ends after ja-CN, so the cut to
// three in the text is covered. report.device is still compared with the full value.
const PairingShareFailureReport::Device device{
    .appVersion = "2.4",
    .appBuild = "118",
    .systemName = "iOS",
    .systemVersion = "26.1",
    .model = "iPhone17,1",
    .localeIdentifier = "zh_CN",
    .preferredLanguages = {"zh-Hans-CN", "en-CN", "ja-CN", "fr-CN"},
    .timeZoneIdentifier = "Asia/Shanghai"};

class PairingShareFailureReportTest : public DiagnosticsFixture {
protected:
    // Splits at each newline and keeps empty pieces: "a\n\nb" gives "a", "" and "b". The index
    // checks below count blank lines, so dropping them would shift each later index.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        // The condition itself sets end. When no newline is left, start stands at the beginning of
        // the last piece, which is added after the loop.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
        return lines;
    }
};

TEST_F(PairingShareFailureReportTest, ReportsTheAccountZonesRootFailureAndShareProbe) {
    // The zone gets no root record here, which is why the expected text lists CoupleSpace and
    // still says "Root: missing".
    service->ensureZone();
    privateDatabase().modifyRecordZones(
        {cloudkit::RecordZone{{"OwnDevices", cloudkit::currentUserDefaultName}}}, {});
    // The message holds a line break so that both treatments show: the text keeps it, the log line
    // must not.
    const auto report = pairingShareFailureReport(
        *service, cloudError(CloudErrorCode::serverRejectedRequest, "Refused.\nTry later."), device);

    EXPECT_EQ(report.createdAt, clock->now());
    EXPECT_EQ(report.device, device);
    // Probe durations differ from run to run, so each number is replaced before the text is
    // compared whole.
    const std::string text = std::regex_replace(report.text(), std::regex("elapsed=[0-9]+ms"), "elapsed=Nms");
    EXPECT_EQ(text, "Tandri pairing report\n"
                    "Time: 2025-09-19T18:40:00Z\n"
                    "App: 2.4 (118) Production\n"
                    "System: iOS 26.1 \u00B7 iPhone17,1\n"
                    "Locale: zh_CN \u00B7 zh-Hans-CN,en-CN,ja-CN \u00B7 Asia/Shanghai\n"
                    "Account: available \u00B7 ubiquityIdentity=true\n"
                    "User Record: _alice\n"
                    "Private Zones: CoupleSpace, OwnDevices, _defaultZone\n"
                    "Root: missing\n"
                    "\n"
                    "Failure:\n"
                    "domain=CKErrorDomain | code=15 | localized=Refused.\n"
                    "Try later. | ckCode=serverRejectedRequest | userInfo={NSLocalizedDescription=Refused.\n"
                    "Try later.}\n"
                    "\n"
                    "Share probe:\n"
                    "record only: ok elapsed=Nms\n"
                    "link share: ok elapsed=Nms\n"
                    "invite-only share: ok elapsed=Nms\n"
                    "invite-only share + access requests: ok elapsed=Nms");
    const auto logged = logLinesStartingWith("pairingShareFailureReport ");
    // The whole report has to fit one log line. Its line breaks turn into " | ", including the one
    // inside the message: "Refused.\nTry later." is logged as "Refused. | Try later."
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].find('\n'), std::string::npos);
    EXPECT_NE(
        logged[0].find(" | Failure: | domain=CKErrorDomain | code=15 | localized=Refused. | Try later. | "),
        std::string::npos)
        << logged[0];
}

TEST_F(PairingShareFailureReportTest, AnAccountNotAvailableSkipsTheShareProbe) {
    struct Case {
        std::string name;
        std::optional<std::string> user;
        std::string status;
        bool ubiquityIdentity;
    };
    // Has to be known to the cloud before the second case opens a service for the same name.
    cloud.putUser({.userRecordName = "_restricted", .accountStatus = cloudkit::AccountStatus::restricted});
    const std::vector<Case> cases{{"signed out", std::nullopt, "noAccount", false},
                                  {"restricted", "_restricted", "restricted", true}};
    for (const auto& c : cases) {
        const auto report = pairingShareFailureReport(serviceFor(c.user),
                                                      cloudError(CloudErrorCode::notAuthenticated), device);
        const auto text = lines(report.text());
        // Nine lines from the title to Root, a blank, "Failure:", one line of error, a blank,
        // "Share probe:" and the skip note make 15. Asserted, because the checks below index into
        // the list.
        ASSERT_EQ(text.size(), 15u) << c.name;
        EXPECT_EQ(text[5], "Account: " + c.status +
                               " \u00B7 ubiquityIdentity=" + (c.ubiquityIdentity ? "true" : "false"))
            << c.name;
        EXPECT_EQ(text[6], "User Record: missing") << c.name;
        // Zones and root each show an error of their own, so a failed read fills its line and the
        // next section still follows.
        EXPECT_TRUE(text[7].starts_with("Private Zones: error; domain=CKErrorDomain | code=9 | ")) << c.name;
        EXPECT_TRUE(text[8].starts_with("Root: error; domain=CKErrorDomain | code=9 | ")) << c.name;
        EXPECT_EQ(std::vector<std::string>(text.end() - 3, text.end()),
                  (std::vector<std::string>{"", "Share probe:", "skipped; account " + c.status}))
            << c.name;
    }
}

TEST_F(PairingShareFailureReportTest, PrivateZonesAreTheListedNamesOrTheListingsError) {
    EXPECT_EQ(
        pairingShareFailureReport(*service, cloudError(CloudErrorCode::internalError), device).privateZones,
        "_defaultZone")
        << "the private database always lists its default zone";
    const auto failure = cloudError(CloudErrorCode::networkFailure, "Lost.");
    // The first listing has to succeed, or the fault would strike the account check and never
    // reach the listing that fills privateZones.
    letThrough(CloudOperation::fetchAllRecordZones, 1); // the account check's
    failNext(CloudOperation::fetchAllRecordZones, failure);
    EXPECT_EQ(
        pairingShareFailureReport(*service, cloudError(CloudErrorCode::internalError), device).privateZones,
        "error; " + diagnosticTextForCloudKitError(failure));
}

TEST_F(PairingShareFailureReportTest, NeitherTheTextNorTheLogLineHoldsAWholeShareToken) {
    const std::string url = "https://www.icloud.com/share/0AbCdEfGhIjKlMnOpQrStUvW";
    // The link occurs twice, as the key of the failed item and inside the nested message, so
    // masking one of the two places is not enough.
    const auto failure = cloudkit::CloudError::partialFailure(
        {{url, cloudError(CloudErrorCode::unknownItem, "Nothing at " + url + " any more.")}});
    const auto report = pairingShareFailureReport(serviceFor(std::nullopt), failure, device);
    // Without this check a report that dropped the link altogether would pass as well.
    EXPECT_NE(report.failure.find(cloudkit::ShareURL::masked(url)), std::string::npos) << report.failure;
    EXPECT_EQ(report.text().find("0AbCdEfGhIjKlMnOpQrStUvW"), std::string::npos) << report.text();
    for (const auto& line : logLines())
        EXPECT_EQ(line.find("0AbCdEfGhIjKlMnOpQrStUvW"), std::string::npos) << line;
}

} // namespace
} // namespace tandri::cloudtest
