/*
 * Compares the app's English and Chinese texts with exact expected strings. Two shared
 * KovaltStrings objects, one per language, produce the texts, and most tests put them in a table
 * of labelled rows that expectAll checks. The rows concentrate on the places where a text
 * branches: counts, missing names, pairing roles and steps, empty lists and time zones.
 * Punctuation and invisible characters are part of the comparison, so a change to either has to be
 * made here too.
 */
#include "Tandri/Settings/KovaltStrings.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

// The language is fixed at construction, so a row picks its language by picking the object.
const KovaltStrings english{AppLanguage::english};
const KovaltStrings chinese{AppLanguage::chinese};

// The label is printed when a row fails, which is how a failure inside the shared loop is traced
// back to its row.
struct TextCase {
    const char* what;
    std::string actual;
    std::string expected;
};

// EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run reports all the
// wrong rows of a table.
void expectAll(const std::vector<TextCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// Zero and -1 both take the English plural, so the singular depends on equality with 1 and not on
// being below 2. The Chinese text has one form for 0 and 1, and "to answer" reads the same for 1
// and 3.
TEST(KovaltStringsTest, CountsChooseTheSingularOnlyForExactlyOneInEnglish) {
    expectAll({
        {"comments 0 en", english.commentCount(0), "0 comments"},
        {"comments 0 zh", chinese.commentCount(0), "0 条评论"},
        {"comments 1 en", english.commentCount(1), "1 comment"},
        {"comments 1 zh", chinese.commentCount(1), "1 条评论"},
        {"comments 2 en", english.commentCount(2), "2 comments"},
        {"comments -1 en", english.commentCount(-1), "-1 comments"},
        {"answers 1 en", english.invitationsToAnswerCount(1), "1 to answer"},
        {"answers 3 en", english.invitationsToAnswerCount(3), "3 to answer"},
        {"answers 3 zh", chinese.invitationsToAnswerCount(3), "3 张待回复"},
        {"day count en", english.pairedDayCount(12), "Day 12 paired"},
        {"day count zh", chinese.pairedDayCount(12), "配对第 12 天"},
    });
}

// The number counts conflicts beyond the one that is named. At 0 or -2 the sentence ends after the
// time; at 1 the clause is added, and English keeps "conflict(s)" there instead of choosing a
// singular.
TEST(KovaltStringsTest, PartnerConflictNoticeAddsTheCountClauseFromOneExtraConflict) {
    expectAll({
        {"none en", english.partnerConflictNotice("Lunch", "12:30", 0),
         "Your partner already has Lunch at 12:30."},
        {"negative en", english.partnerConflictNotice("Lunch", "12:30", -2),
         "Your partner already has Lunch at 12:30."},
        {"none zh", chinese.partnerConflictNotice("Lunch", "12:30", 0), "对方在 12:30 已有 Lunch。"},
        {"one en", english.partnerConflictNotice("Lunch", "12:30", 1),
         "Your partner already has Lunch at 12:30 and 1 more conflict(s)."},
        {"one zh", chinese.partnerConflictNotice("Lunch", "12:30", 1),
         "对方在 12:30 已有 Lunch，另有 1 个冲突。"},
        {"three zh", chinese.partnerConflictNotice("Lunch", "12:30", 3),
         "对方在 12:30 已有 Lunch，另有 3 个冲突。"},
    });
}

// Unknown values come back unchanged instead of failing: "week" in lower case and "Month" pass
// straight through in Chinese. In English the raw value already is the title.
TEST(KovaltStringsTest, CalendarModeTitleMapsOnlyTheExactRawValuesInChinese) {
    expectAll({
        {"Day en", english.calendarModeTitle("Day"), "Day"},
        {"Week en", english.calendarModeTitle("Week"), "Week"},
        {"Day zh", chinese.calendarModeTitle("Day"), "日"},
        {"Week zh", chinese.calendarModeTitle("Week"), "周"},
        {"lower case en", english.calendarModeTitle("week"), "week"},
        {"lower case zh", chinese.calendarModeTitle("week"), "week"},
        {"other zh", chinese.calendarModeTitle("Month"), "Month"},
    });
}

// Titles are joined with ", " in English and with "、" in Chinese. An empty list still yields the
// whole sentence, with nothing between the colon and the full stop, so leaving the note out is up
// to the caller. Hours are padded to two digits, 7 becoming 07:00, and the Chinese note uses
// full-width parentheses with no space before them.
TEST(KovaltStringsTest, ListsAndSlotsAreJoinedAndFormattedPerLanguage) {
    expectAll({
        {"titles en", english.otherDeviceCalendarsNote({"Work", "Gym"}),
         "Also switched on on your other device: Work, Gym. They aren't on this device, so change them "
         "there."},
        {"titles zh", chinese.otherDeviceCalendarsNote({"Work", "Gym"}),
         "另一台设备上还打开了：Work、Gym。这些日历不在这台设备上，请在那台设备上更改。"},
        {"no titles en", english.otherDeviceCalendarsNote({}),
         "Also switched on on your other device: . They aren't on this device, so change them there."},
        {"no titles zh", chinese.otherDeviceCalendarsNote({}),
         "另一台设备上还打开了：。这些日历不在这台设备上，请在那台设备上更改。"},
        {"slot 7 en", english.bothFreeSlot(7), "00:00 \u2013 07:00 \u00b7 Both free"},
        {"slot 12 zh", chinese.bothFreeSlot(12), "00:00 \u2013 12:00 \u00b7 双方都空闲"},
        {"note en", english.nameWithNote("Ann", "Bear"), "Ann (Bear)"},
        {"note zh", chinese.nameWithNote("Ann", "Bear"), "Ann\uff08Bear\uff09"},
    });
}

// Pairing is decided before the invitee: the unpaired rows pass true and false for the second
// argument and still get the pair-first hint. Once paired, the second argument chooses between the
// invite text and the text for an event of one's own.
TEST(KovaltStringsTest, CreateInviteHintBranchesOnPairingAndInvitee) {
    expectAll({
        {"unpaired en", english.createInviteHint(false, true), "Pair first to send invites"},
        {"unpaired zh", chinese.createInviteHint(false, false), "配对后才能发出邀请"},
        {"invites en", english.createInviteHint(true, true), "Shows up in their Invites"},
        {"invites zh", chinese.createInviteHint(true, true), "会出现在 TA 的「邀请」里"},
        {"own en", english.createInviteHint(true, false), "Just an event of your own"},
    });
}

// Without a name, English needs two fallbacks, "Your partner" at the start of a sentence and "your
// partner" inside one, while Chinese uses "TA" in both places. The first argument of
// inviteLinkKeyNotice tells a return link from a first link, and that also moves the name: the
// first-link text starts a sentence with it, the return text has it after "Once".
TEST(KovaltStringsTest, AbsentPartnerNamesFallBackByPlaceInTheSentence) {
    const std::optional<std::string> none;
    expectAll({
        {"already accepted en", english.acceptInviteExplanation(none, true),
         "Your partner already accepted yours, so opening this one finishes pairing."},
        {"already accepted zh", chinese.acceptInviteExplanation(none, true),
         "TA已经收下了你的信，收下这一封你们就配对完成了。"},
        {"named", english.acceptInviteExplanation("Lin", false),
         "You'll see Lin's calendar. To finish pairing, send your own link back to Lin afterwards."},
        {"first link starts a sentence", english.inviteLinkKeyNotice(false, none),
         "This link carries the key to your calendar. Your partner sends one back after accepting, and then "
         "you're paired."},
        {"return link mid-sentence", english.inviteLinkKeyNotice(true, none),
         "This link carries the key to your calendar. Once your partner opens it, you're paired."},
        {"title en", english.openPartnerInviteTitle(none), "Open your partner's invite?"},
        {"title zh", chinese.openPartnerInviteTitle("Lin"), "打开Lin的邀请？"},
        {"send back en ignores the name", english.sendInviteBackTitle("Lin"), "Send Invite Back"},
        {"send back zh", chinese.sendInviteBackTitle("Lin"), "回发邀请给Lin"},
        {"send back zh no name", chinese.sendInviteBackTitle(none), "回发邀请给TA"},
    });
}

// The step passed in is the one still awaited, not the last one done: at firstLinkAccepted the
// initiator is told to wait for Lin to open the invite. The same step reads differently by role,
// so firstLinkSent is "You send" for the initiator and "TA 寄出" for the receiver.
TEST(KovaltStringsTest, PairingGuideTextsFollowRoleAndStep) {
    using enum PairingGuideStep;
    const auto initiator = PairingGuideRole::initiator;
    const auto receiver = PairingGuideRole::receiver;
    const std::optional<std::string> none;
    expectAll({
        {"counter", english.pairingStepCounter(linkBackAccepted), "Step 4 of 4"},
        {"counter zh", chinese.pairingStepCounter(firstLinkSent), "第 1 步 · 共 4 步"},
        {"waiting en", english.pairingGuideStatusLine(initiator, firstLinkAccepted, "Lin"),
         "Invite sent. Waiting for Lin to open it"},
        {"waiting zh", chinese.pairingGuideStatusLine(initiator, firstLinkAccepted, "Lin"),
         "邀请已寄出，等Lin点\u2060开"},
        {"accepted en", english.pairingGuideStatusLine(initiator, linkBackAccepted, none),
         "Your partner accepted. Waiting for one back"},
        {"accepted zh", chinese.pairingGuideStatusLine(initiator, linkSentBack, none),
         "TA已收下你的信，等 TA 回\u2060寄\u2060一\u2060封"},
        {"receiver before the end", english.pairingGuideStatusLine(receiver, linkSentBack, "Lin"),
         "Last step: send your link back"},
        {"receiver at the end zh", chinese.pairingGuideStatusLine(receiver, linkBackAccepted, "Lin"),
         "已回寄，等Lin点\u2060开"},
        {"actor initiator first", english.pairingStepActor(firstLinkSent, initiator), "You send"},
        {"actor receiver first", chinese.pairingStepActor(firstLinkSent, receiver), "TA 寄出"},
        {"actor initiator last", chinese.pairingStepActor(linkBackAccepted, initiator), "你收下"},
        {"actor receiver back", english.pairingStepActor(linkSentBack, receiver), "You send back"},
        {"explanation receiver", english.pairingGuideExplanation(receiver, firstLinkAccepted, "Lin"),
         "You can already see Lin's calendar; Lin can't see yours yet. Send your invite link back to finish "
         "pairing."},
        {"explanation initiator end zh", chinese.pairingGuideExplanation(initiator, linkBackAccepted, none),
         "请TA打开 Tandri，在「我们」点「回发邀请」。收到链接后在 iPhone 上点开，配对就完成了。"},
    });
}

// Adjacent string literals are joined by the compiler, so the breaks between them in the source
// add nothing to the message; the \n escapes are its line breaks. The return message gets the
// install address as well but doesn't print it, as its reader has sent an invite from the app
// already.
TEST(KovaltStringsTest, ShareMessagesPutRealLineBreaksBetweenNumberedLines) {
    expectAll({
        {"first link en", english.invitationShareMessage("https://store", "https://link", false),
         "Let's share our calendars with Tandri.\n1. Install it and open it once: https://store\n2. Copy "
         "this link "
         "and paste it on the Us tab in Tandri (or tap it on your iPhone): https://link\n3. After accepting, "
         "tap "
         "Send Invite Back and send it to me."},
        {"return link zh leaves the install address out",
         chinese.invitationShareMessage("https://store", "https://link", true),
         "我收下你的 Tandri 邀请啦，这是我的回信。在 iPhone 上点开这个链接（在微信里就复制，到 "
         "Tandri「我们」页粘贴）："
         "\nhttps://link"},
    });
}

TEST(KovaltStringsTest, LinkFailuresAndICloudProblemsShareTheUnavailableText) {
    using Failure = ShareInvitationLinkPolicy::Failure;
    using Problem = ICloudAvailabilityPolicy::Problem;
    // The two functions are compared with each other and not with a fixed text, so the wording may
    // change as long as both give the same one in either language.
    for (const auto& strings : {english, chinese})
        EXPECT_EQ(strings.iCloudProblemMessage(Problem::unavailableForApp),
                  strings.invitationLinkFailureMessage(Failure::iCloudUnavailable()));
    // The message of an "other" failure is appended as it is. An empty one leaves the English
    // prefix ending in a colon and a space, while the Chinese prefix ends in a full-width colon
    // with no space.
    expectAll({
        {"other with empty message", english.invitationLinkFailureMessage(Failure::other("")),
         "Couldn't open the invite link: "},
        {"other zh", chinese.invitationLinkFailureMessage(Failure::other("timeout")),
         "无法打开邀请链接：timeout"},
        {"no link names both prefixes", english.invitationLinkFailureMessage(Failure::noLinkFound()),
         "No Tandri invite link on the clipboard. Copy the whole link your partner sent (it starts with "
         "https://www.icloud.com/share/ or https://www.icloud.com.cn/share/)."},
    });
}

TEST(KovaltStringsTest, DaysFollowTheTimeZoneWhateverTheLanguage) {
    // 2026-03-05 23:30 UTC is already 6 March in Shanghai.
    const auto instant = platform::Date::fromUnixSeconds(1772753400);
    const auto utc = platform::TimeZone::gmt();
    const auto shanghai = *platform::TimeZone::named("Asia/Shanghai");
    // Shanghai is eight hours ahead, so 23:30 on the 5th becomes 07:30 on the 6th. Crossing both
    // languages with both zones shows that the zone moves the day and the language changes its
    // form alone.
    expectAll({
        {"en utc", english.formattedDay(instant, utc), "Mar 5, 2026"},
        {"en shanghai", english.formattedDay(instant, shanghai), "Mar 6, 2026"},
        {"zh utc", chinese.formattedDay(instant, utc), "2026年3月5日"},
        {"zh shanghai", chinese.formattedDay(instant, shanghai), "2026年3月6日"},
        {"authorized en", english.authorizedFrom(instant, utc), "Authorized from Mar 5, 2026"},
        {"authorized zh", chinese.authorizedFrom(instant, shanghai), "已授权自 2026年3月6日"},
        {"abbreviated zh", chinese.abbreviatedDate(instant, shanghai), "2026年3月6日"},
        {"time zh", chinese.shortTime(instant, shanghai), "07:30"},
    });
    EXPECT_EQ(english.abbreviatedDate(instant, utc), "Mar 5, 2026");
    // 23:30 appears as 11:30 on the English twelve-hour clock. A search for the digits is enough
    // here, so the test doesn't depend on the spacing or day-period text around them.
    EXPECT_NE(english.shortTime(instant, utc).find("11:30"), std::string::npos);
    EXPECT_NE(english.abbreviatedDateTime(instant, utc).find("Mar 5, 2026"), std::string::npos);
}

} // namespace
} // namespace tandri
