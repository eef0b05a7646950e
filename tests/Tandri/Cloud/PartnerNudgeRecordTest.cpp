/*
 * Sends a nudge from the partner's device through the shared database and reads it back from the
 * owner's private one, so zone and root are named once from each side of the share.
 */
#include "Tandri/Cloud/PartnerNudgeRecord.h"

#include "CoupleCloud.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using test_support::CoupleCloud;

TEST(PartnerNudgeRecordTest, ThePartnersNudgeLandsInTheRecipientsZoneWithKindAndTextOnly) {
    CoupleCloud couple;
    // Quotes, markup and a NUL byte must all arrive unchanged. The NUL is appended as a
    // std::string because inside the literal it would end the text.
    const PartnerNudge nudge{.kind = PartnerNudgeKind::invitationAccepted,
                             .subjectID = "inv-1",
                             .text = std::string("Dinner <b>\"8\"</b> ") + std::string(1, '\0')};
    CoupleCloud::saveAndFetch(
        couple.partnerDevice.sharedCloudDatabase(),
        makePartnerNudgeRecord(nudge, CoupleCloud::partnerViewOfZone(), CoupleCloud::partnerViewOfRootID()));
    // The name joins the kind and the subjectID, which is not stored as a field.
    const auto received = CoupleCloud::fetch(couple.ownerDevice.privateCloudDatabase(),
                                             {"nudge:invitation-accepted:inv-1", CoupleCloud::ownZone()});
    EXPECT_EQ(received.recordType(), "PartnerNudge");
    EXPECT_EQ(received.parent(), cloudkit::Reference{CoupleCloud::ownRootID()});
    EXPECT_EQ(received.allKeys(), (std::vector<std::string>{"kind", "text"}));
    EXPECT_EQ(received.text("kind"), "invitation-accepted");
    EXPECT_EQ(received.text("text"), nudge.text);
}

} // namespace
} // namespace tandri
