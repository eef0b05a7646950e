/*
 * Checks the alert that is built from the settings, both for a recorded pairing conflict and for
 * replacing the partner. Each test first writes what it needs, such as language, partner and
 * conflict, into a rig's settings, and the alert is then derived from them. The buttons are
 * compared in order, because a keep button carries the ID of the member it stands for and cancel
 * comes last without one.
 */
#include "Tandri/App/PairingConflictAlert.h"

#include "Tandri/Settings/KovaltStrings.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using Conflict = TwoPersonPairingConflict;

struct ButtonTitleCase {
    const char* name;
    AppLanguage language;
    std::optional<std::string> partner;
    std::string noteName;
    std::string memberID;
    std::string expected;
};

// An ID that is not the partner's is cut to eight code points, not bytes: "_carol1234567" gives
// "_carol12", and "_éü漢字😀abcdef" gives "_éü漢字😀ab", with the emoji counted as one.
TEST(PairingConflictAlertTest, KeepButtonsNameThePartnerAndCutOtherIDsAtCodePoints) {
    const ButtonTitleCase cases[] = {
        {"partner by note name", AppLanguage::english, "_bob", "  Bobby ", "_bob", "Keep Bobby"},
        {"partner without names", AppLanguage::chinese, "_bob", "", "_bob", "保留 对方"},
        {"other person", AppLanguage::english, "_bob", "Bobby", "_carol1234567", "Keep _carol12"},
        {"multi-byte ID kept whole", AppLanguage::english, std::nullopt, "", "_éü漢字😀abcdef",
         "Keep _éü漢字😀ab"},
        {"short ID", AppLanguage::chinese, std::nullopt, "", "_d", "保留 _d"},
        {"invalid bytes repaired, not split", AppLanguage::english, std::nullopt, "", "_ab\xE6\xBC",
         "Keep _ab\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::SyncRig rig;
        rig.settings.setAppLanguage(c.language);
        rig.settings.setPartnerShareOwnerID(c.partner);
        rig.settings.setPartnerNoteName(c.noteName);
        // One participant gives one keep button, so with cancel there are two and the first is the
        // one under test.
        rig.settings.setPairingConflict(Conflict{Conflict::MultipleOutgoingParticipants{{c.memberID}}});
        const auto alert = PairingConflictAlert::forConflict(rig.settings);
        ASSERT_EQ(alert.buttons.size(), 2u);
        EXPECT_EQ(alert.buttons[0].title, c.expected);
        // Shortening and repair touch the title alone. The button keeps the ID as recorded, even
        // its broken bytes, so that the choice still matches the member.
        EXPECT_EQ(alert.buttons[0].keepMemberID, c.memberID);
        EXPECT_EQ(alert.buttons[1].role, platform::ui::ButtonRole::cancel);
    }
}

TEST(PairingConflictAlertTest, MessageAndButtonsFollowTheRecordedConflict) {
    test_support::SyncRig rig;
    // Without a recorded conflict the alert has an empty message and nothing to choose but cancel.
    EXPECT_EQ(
        PairingConflictAlert::forConflict(rig.settings),
        (PairingConflictAlert{"Pairing Conflict", "", {{"Cancel", platform::ui::ButtonRole::cancel, {}}}}));

    rig.settings.setPairingConflict(
        Conflict{Conflict::OutgoingIncomingMismatch{{"_carol", "_bob"}, {"_bob", "_dan"}}});
    const auto alert = PairingConflictAlert::forConflict(rig.settings);
    EXPECT_EQ(alert.message,
              "The people who joined your calendar do not match the person whose calendar you "
              "accepted. Choose who to keep as your partner; the other connections will be removed.");
    std::vector<std::optional<std::string>> kept;
    for (const auto& button : alert.buttons)
        kept.push_back(button.keepMemberID);
    // "_bob" stands in both lists but gets one button. The outgoing people come first, then the
    // incoming ones not yet named, and the empty entry is cancel.
    EXPECT_EQ(kept, (std::vector<std::optional<std::string>>{"_carol", "_bob", "_dan", std::nullopt}));

    EXPECT_EQ(pairingConflictMessage(Conflict{Conflict::MultipleIncomingShares{{"_a", "_b"}}},
                                     AppLanguage::chinese),
              "你接受了多个人的日历分享。请选择保留哪一位作为伴侣，其余分享将被移除。");
}

TEST(PairingConflictAlertTest, ReplacementAsksBeforeReplacingTheNamedPartner) {
    test_support::SyncRig rig;
    rig.settings.setAppLanguage(AppLanguage::chinese);
    const auto alert = PairingConflictAlert::forReplacement(rig.settings);
    EXPECT_EQ(alert.title, "更换配对对象？");
    EXPECT_EQ(alert.message, KovaltStrings{AppLanguage::chinese}.alreadyPairedReplaceWarning(
                                 rig.settings.partnerDisplayNameWithNote()));
    // Neither button carries a member ID, as a replacement does not choose among recorded members.
    EXPECT_EQ(alert.buttons,
              (std::vector<PairingAlertButton>{{"更换配对", platform::ui::ButtonRole::destructive, {}},
                                               {"取消", platform::ui::ButtonRole::cancel, {}}}));
}

} // namespace
} // namespace tandri
