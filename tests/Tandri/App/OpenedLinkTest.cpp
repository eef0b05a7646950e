/*
 * Sends opened text through openLink with a fresh rig per case and tells from the console whether
 * a share look-up was made. An injected network failure makes the look-up visible, since it leaves
 * "CKError 4" in the last line when the text led to the cloud. The same lines are then searched
 * for the link's token, which must not show up in them.
 */
#include "Tandri/App/OpenedLink.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sharing/ShareInvitationLinkFailure.h"
#include "tests/Tandri/App/ShellRig.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;

TEST(OpenedLinkTest, OnlyAShareLinkOfTheShareHostsReachesTheCloudAndNoLineGivesItAway) {
    const std::string secret = "0abcSECRETtoken";
    struct Case {
        const char* name;
        std::string text;
        bool reachesCloud;
    };
    const Case cases[] = {
        {"plain text", "dinner at eight?", false},
        {"another host", "https://evil.example/share/" + secret, false},
        {"a host's subdomain trick", "https://www.icloud.com.evil.example/share/" + secret, false},
        {"a share link within text",
         "Open this: " + ShareInvitationLinkPolicy::globalShareLinkPrefix + secret + " ok", true},
        {"the region's host", ShareInvitationLinkPolicy::chinaShareLinkPrefix + secret, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault that no look-up used up stays with its rig and cannot fail the next case.
        ShellRig rig;
        auto& service = *rig.services.cloudKitService();
        platform::NotificationCenter notices;
        // The last argument runs the work it is given within the call, because the console is read
        // right after openLink returns.
        IncomingShareEnvironment environment{
            service, *rig.defaults, notices, {"en-US"}, [](auto work) { work(); }};
        KovaltSceneDelegate sceneDelegate(environment);
        // The look-up a link leads to answers this failure once.
        rig.cloud.faults().inject(
            cloudkit::Fault(cloudkit::CloudOperation::fetchShareMetadata, cloudkit::FaultKind::fail, 1,
                            cloudkit::CloudError(cloudkit::CloudErrorCode::networkFailure)));
        openLink(c.text, service, sceneDelegate, platform::CancellationToken::none());
        const auto lines = rig.consoleLines();
        ASSERT_FALSE(lines.empty());
        // Comparing two booleans checks both directions: the look-alike host must end without the
        // error, the link within text with it.
        EXPECT_EQ(lines.back().find("CKError 4") != std::string::npos, c.reachesCloud) << lines.back();
        for (const auto& line : lines)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

} // namespace
} // namespace tandri::test_support
