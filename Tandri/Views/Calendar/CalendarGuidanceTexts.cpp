/*
 * Picks the guidance card's title, message and button title. The calendar access and pairing steps
 * have fixed texts in both languages and return from inside the switch; the share-back step leaves
 * it, because its message and button title are built around the partner's name.
 */
#include "Tandri/Views/Calendar/CalendarGuidanceTexts.h"

#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"

namespace tandri {

CalendarGuidanceTexts
CalendarGuidanceTexts::forStep(CalendarSetupGuidanceStep step, const KovaltStrings& strings,
                               const std::optional<std::string>& partnerNoteName,
                               const std::optional<std::string>& partnerSyncedDisplayName) {
    const bool chinese = strings.isChinese();
    switch (step) {
    case CalendarSetupGuidanceStep::calendarAccess:
        if (chinese)
            return {"选择要共享的日历", "请先授权日历访问，然后选择 Tandri 可以共享哪些日历。",
                    "前往日历设置"};
        return {"Choose Calendars to Share",
                "Allow calendar access, then choose which calendars Tandri can share.",
                "Go to Calendar Settings"};
    case CalendarSetupGuidanceStep::pairing:
        if (chinese)
            return {"开启配对", "日历共享设置已准备好。下一步发起配对，邀请对方加入。", "前往配对"};
        return {"Start Pairing", "Calendar sharing is ready. Start pairing to invite your partner.",
                "Go to Pairing"};
    // Handled below the switch, so the function returns a value on every path without needing a
    // default case.
    case CalendarSetupGuidanceStep::shareBack:
        break;
    }
    // The note name is passed first because the first usable name wins.
    const auto name = firstNonEmptyTrimmedName(partnerNoteName, partnerSyncedDisplayName);
    return {chinese ? "回发你的邀请" : "Send Your Invite Back", strings.sendLinkBackPrompt(name),
            strings.sendInviteBackTitle(name)};
}

} // namespace tandri
