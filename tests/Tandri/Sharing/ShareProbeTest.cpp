/*
 * Runs the share probe against a simulated cloud and checks both its report and what it stored.
 * The probe clears its zone, makes it anew, saves a plain record and three kinds of share in it,
 * then deletes the zone, reporting one line for each case and an extra one if the cleanup fails.
 * Since a successful run leaves nothing behind, tests that inspect stored records make the final
 * deletion fail. The parameterized tests repeat this for clouds that differ in their support for
 * link shares and access requests.
 */
#include "Tandri/Sharing/ShareProbe.h"

#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Sharing/RecordZoneListing.h"
#include "tests/Tandri/Sharing/DiagnosticsFixture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using test_support::DiagnosticsFixture;
using Permission = cloudkit::ShareParticipantPermission;

const cloudkit::ZoneID probeZone{shareProbeZoneName, cloudkit::currentUserDefaultName};

// The share a probe root was saved with, as the cloud holds it.
struct StoredProbeShare {
    std::optional<std::string> title;
    Permission publicPermission;
    std::optional<bool> allowsAccessRequests;
};

class ShareProbeFixture : public DiagnosticsFixture {
protected:
    // The default configuration lets plain TEST_F tests use this fixture directly, while the
    // parameterized one passes its own.
    explicit ShareProbeFixture(cloudkit::CloudConfiguration configuration = {})
        : DiagnosticsFixture(configuration) {}

    // Lets the given number of zone changes succeed and fails the one after. A probe changes zones
    // in a fixed order: removal of a leftover, creation, cleanup. So 1 hits the creation and 2
    // hits the cleanup.
    void failZoneModificationAfter(int passing) {
        letThrough(CloudOperation::modifyRecordZones, passing);
        failNext(CloudOperation::modifyRecordZones, zoneFailure());
    }
    // Injected and expected errors both come from here, so the diagnostic text in the report can
    // be compared exactly.
    static cloudkit::CloudError zoneFailure() { return cloudError(CloudErrorCode::networkFailure, "Lost."); }

    std::vector<std::string> privateZoneNames() {
        std::vector<std::string> names;
        for (const auto& zone : fetchAllRecordZones(privateDatabase()))
            names.push_back(zone.zoneID.zoneName);
        return names;
    }
    bool probeZoneExists() {
        const auto names = privateZoneNames();
        return std::find(names.begin(), names.end(), shareProbeZoneName) != names.end();
    }
    // Follows the root's reference to its share, so it needs a zone that outlived the probe. A
    // root without a share makes value() throw, which fails the test.
    StoredProbeShare storedShare(const std::string& rootName) {
        const auto root = service->fetchRecord({rootName, probeZone});
        const auto share = service->fetchRecord(root.shareReference().value().recordID);
        return {share.text(cloudkit::shareTitleKey), share.share().publicPermission(),
                share.share().allowsAccessRequests()};
    }
};

struct ShareProbeCase {
    std::string name;
    cloudkit::CloudConfiguration configuration;
    bool linkShareRefused;
    // The value expected on the share that asks for access requests; empty where the configuration
    // does not offer them.
    std::optional<bool> requestShareAllowsAccessRequests;
};

class ShareProbeTest : public ShareProbeFixture, public ::testing::WithParamInterface<ShareProbeCase> {
protected:
    // GetParam() is static, so it can be used here although the parameter interface is constructed
    // after ShareProbeFixture.
    ShareProbeTest() : ShareProbeFixture(GetParam().configuration) {}
};

TEST_P(ShareProbeTest, RunsEveryCaseInItsOwnZoneAndRemovesIt) {
    const auto lines = runShareProbe(*service);
    ASSERT_EQ(lines.size(), 4u);
    // The case name is used as a regular expression and must match the whole line, hence the
    // escaped plus sign in the last call.
    const auto expectOk = [](const std::string& line, const std::string& caseName) {
        EXPECT_TRUE(std::regex_match(line, std::regex(caseName + ": ok elapsed=[0-9]+ms"))) << line;
    };
    expectOk(lines[0], "record only");
    // A refused link share is reported in its own line and does not stop the two cases after it.
    if (GetParam().linkShareRefused)
        EXPECT_TRUE(lines[1].starts_with("link share: failed; domain=CKErrorDomain | code=15 | "))
            << lines[1];
    else
        expectOk(lines[1], "link share");
    expectOk(lines[2], "invite-only share");
    expectOk(lines[3], "invite-only share \\+ access requests");
    EXPECT_FALSE(probeZoneExists());
}

TEST_P(ShareProbeTest, SavesEachShareAsItsCaseSays) {
    failZoneModificationAfter(2); // keeps the zone, so its shares can be read
    const auto lines = runShareProbe(*service);
    // Four case lines plus the line for the failed cleanup.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "cleanup: failed; " + diagnosticTextForCloudKitError(zoneFailure()));

    const auto plain = service->fetchRecord({"probe-plain", probeZone});
    EXPECT_EQ(plain.recordType(), "CoupleSpace");
    EXPECT_EQ(plain.date("createdAt"), clock->now());
    EXPECT_FALSE(plain.shareReference());
    // Where link shares are refused there is no stored link share to read.
    if (!GetParam().linkShareRefused) {
        const auto link = storedShare("probe-link");
        EXPECT_EQ(link.title, "Tandri");
        EXPECT_EQ(link.publicPermission, Permission::readWrite);
    }
    const auto inviteOnly = storedShare("probe-private");
    // This case leaves the title unset, unlike the other two shares.
    EXPECT_FALSE(inviteOnly.title);
    EXPECT_EQ(inviteOnly.publicPermission, Permission::none);
    const auto requests = storedShare("probe-requests");
    EXPECT_EQ(requests.title, "Tandri");
    EXPECT_EQ(requests.publicPermission, Permission::none);
    EXPECT_EQ(requests.allowsAccessRequests, GetParam().requestShareAllowsAccessRequests);
}

// The name becomes part of the test name, so it must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Devices, ShareProbeTest,
    ::testing::Values(ShareProbeCase{"linkSharesAndAccessRequests", {}, false, true},
                      ShareProbeCase{"regionRefusingLinkShares", {.refusesLinkShares = true}, true, true},
                      ShareProbeCase{"systemBefore26", {.offersAccessRequests = false}, false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(ShareProbeFixture, ALeftoverZoneIsRemovedBeforeTheProbe) {
    failZoneModificationAfter(2);
    runShareProbe(*service);
    // Marks the zone left by the first run; the marker can vanish only if the second run discards
    // that zone's contents.
    saveDirectly({cloudkit::Record("CoupleSpace", {"leftover", probeZone})});

    // The second run keeps its zone as well. Otherwise the marker would be gone through the
    // cleanup, which would prove nothing about the removal at the start.
    failZoneModificationAfter(2);
    EXPECT_EQ(runShareProbe(*service).size(), 5u);
    EXPECT_FALSE(service->fetchRecordForUpsertIfPresent({"leftover", probeZone}));
    EXPECT_TRUE(service->fetchRecordForUpsertIfPresent({"probe-plain", probeZone}));
}

TEST_F(ShareProbeFixture, AZoneThatCannotBeMadeEndsTheProbe) {
    // The removal at the start passes and the creation fails, so the report is that single line,
    // with no cases and no cleanup.
    failZoneModificationAfter(1);
    EXPECT_EQ(runShareProbe(*service),
              std::vector<std::string>{"zone: failed; " + diagnosticTextForCloudKitError(zoneFailure())});
    // The prefix does not match modifyRecordZones, so zone changes are not counted.
    EXPECT_EQ(logLinesStartingWith("modifyRecords").size(), 0u) << "no case is saved";
}

} // namespace
} // namespace tandri::cloudtest
