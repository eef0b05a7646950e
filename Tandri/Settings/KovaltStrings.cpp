/*
 * Builds the app's date, event, invitation, status and settings texts by choosing Chinese or
 * English through isChinese() and splicing in the caller's values as given. Dates go through
 * formatter lookups keyed by language and time zone, and authorizedFrom reuses formattedDay so
 * that the date and its sentence share a language. Enum titles come from switches that end in an
 * empty string for a value without a case. The methods are const and read no member but the
 * language, so they can be called in any order.
 */
#include "Tandri/Settings/KovaltStrings.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Settings/CalendarMode.h"

#include <cstdio>

namespace tandri {

namespace {

// The locale follows the app's language, not the device's region, so that a Chinese sentence never
// contains an English date. formattedDay writes the same two identifiers out itself; change them
// in both places.
const char* localeIdentifier(const KovaltStrings& strings) {
    return strings.isChinese() ? "zh_Hans" : "en_US";
}

// Puts the separator before every part except the first, so none trails at the end: "A" and "B"
// with ", " give "A, B". One part comes back unchanged and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
    return result;
}

} // namespace

// Chinese uses a fixed pattern, in which M and d are not padded: 5 March 2026 becomes 2026年3月5日.
// English goes through the template lookup instead.
std::string KovaltStrings::formattedDay(platform::Date date, const platform::TimeZone& timeZone) const {
    // The calendar and the formatter get the same zone, because the zone decides the day. 23:30
    // UTC on 5 March is already 07:30 on 6 March in Shanghai.
    const platform::Calendar calendar(timeZone);
    const auto& formatter = isChinese()
                                ? lookUpFormatDateFormatter("yyyy年M月d日", "zh_Hans", calendar, timeZone)
                                : lookUpTemplateDateFormatter("MMM d, yyyy", "en_US", calendar, timeZone);
    return formatter.string(date);
}

// A time style of none leaves the clock out; abbreviatedDateTime makes the same lookup with a
// short time added.
std::string KovaltStrings::abbreviatedDate(platform::Date date, const platform::TimeZone& timeZone) const {
    return lookUpStyleDateFormatter(platform::FormatStyle::mediumStyle, platform::FormatStyle::none,
                                    localeIdentifier(*this), timeZone)
        .string(date);
}

std::string KovaltStrings::shortTime(platform::Date date, const platform::TimeZone& timeZone) const {
    return lookUpShortTimeDateFormatter(localeIdentifier(*this), timeZone).string(date);
}

std::string KovaltStrings::abbreviatedDateTime(platform::Date date,
                                               const platform::TimeZone& timeZone) const {
    return lookUpStyleDateFormatter(platform::FormatStyle::mediumStyle, platform::FormatStyle::shortStyle,
                                    localeIdentifier(*this), timeZone)
        .string(date);
}

std::string KovaltStrings::updateAvailableTitle(const std::string& version) const {
    return isChinese() ? "Tandri " + version + " 可以更新了" : "Tandri " + version + " is available";
}

std::string KovaltStrings::versionAvailable(const std::string& version) const {
    return isChinese() ? "有新版本 " + version : "Version " + version + " available";
}

// Unlike the pairing texts, the methods here take a plain string and have no default for a missing
// name. An empty one would leave " commented on your event", so the caller supplies any fallback.
std::string KovaltStrings::commentedOnYourEvent(const std::string& name) const {
    return isChinese() ? name + " 评论了你的日程" : name + " commented on your event";
}

std::string KovaltStrings::acceptedYourInvitation(const std::string& name) const {
    return isChinese() ? name + " 接受了你的邀请" : name + " accepted your invitation";
}

std::string KovaltStrings::declinedYourInvitation(const std::string& name) const {
    return isChinese() ? name + " 拒绝了你的邀请" : name + " declined your invitation";
}

// Pairing is checked first because no invite can go out without it: an unpaired user gets the
// pairing hint even when invitesPartner is true.
std::string KovaltStrings::createInviteHint(bool isPaired, bool invitesPartner) const {
    if (!isPaired)
        return isChinese() ? "配对后才能发出邀请" : "Pair first to send invites";
    if (invitesPartner)
        return isChinese() ? "会出现在 TA 的「邀请」里" : "Shows up in their Invites";
    return isChinese() ? "只建自己的日程" : "Just an event of your own";
}

std::string KovaltStrings::authorizedFrom(platform::Date date, const platform::TimeZone& timeZone) const {
    const std::string day = formattedDay(date, timeZone);
    return isChinese() ? "已授权自 " + day : "Authorized from " + day;
}

std::string KovaltStrings::alreadyPairedReplaceWarning(const std::string& name) const {
    if (isChinese())
        return "你已与 " + name + " 配对。接受这个新邀请将解除当前配对，改为与新的对象配对。";
    return "You are already paired with " + name +
           ". Accepting this new invitation will remove the current pairing and pair you with the new person "
           "instead.";
}

// The raw value doubles as the English title, so renaming a CalendarMode raw value changes what
// English users see. In Chinese a recognised value is translated, and an unrecognised one drops
// through both ifs and is returned untouched.
std::string KovaltStrings::calendarModeTitle(const std::string& rawValue) const {
    if (isChinese())
        if (const auto mode = fromRawValue<CalendarMode>(rawValue))
            return *mode == CalendarMode::day ? "日" : "周";
    return rawValue;
}

// The message is appended as it arrives, without translation; the two methods for join requests
// treat theirs the same way.
std::string KovaltStrings::cloudKitShareFailed(const std::string& message) const {
    return isChinese() ? "CloudKit 共享失败：" + message : "CloudKit share failed: " + message;
}

std::string KovaltStrings::wantsToJoin(const std::string& name) const {
    return isChinese() ? name + " 请求加入" : name + " wants to join";
}

std::string KovaltStrings::couldNotAnswerRequest(const std::string& message) const {
    return isChinese() ? "没能处理加入请求：" + message : "Couldn't answer the request: " + message;
}

std::string KovaltStrings::couldNotSendJoinRequest(const std::string& message) const {
    return isChinese() ? "没能发送加入请求：" + message : "Couldn't send the request to join: " + message;
}

std::string KovaltStrings::cloudKitAccountStatus(const std::string& status) const {
    return isChinese() ? "CloudKit 账户状态为 " + status + "。"
                       : "CloudKit account status is " + status + ".";
}

std::string KovaltStrings::visibilityTitle(EventVisibility visibility) const {
    switch (visibility) {
    case EventVisibility::busyOnly:
        return isChinese() ? "仅显示忙碌" : "Busy only";
    case EventVisibility::titleAndLocation:
        return isChinese() ? "标题和地点" : "Title + location";
    case EventVisibility::fullDetails:
        return isChinese() ? "完整详情" : "Full details";
    case EventVisibility::hidden:
        return isChinese() ? "隐藏" : "Hidden";
    }
    // Reached by a value with no case above. Returning an empty string keeps the function defined
    // for it, and leaving out a default lets compilers report an enumerator that was forgotten.
    return {};
}

// The two sharing states differ in whose turn it is, so swapping their texts would leave both
// people waiting for each other.
std::string KovaltStrings::pairingStatusTitle(PairingStatus status) const {
    switch (status) {
    case PairingStatus::notPaired:
        return isChinese() ? "未配对" : "Not Paired";
    case PairingStatus::waitingForPartner:
        return isChinese() ? "等待对方接受" : "Waiting for Partner";
    case PairingStatus::waitingForPartnerToShare:
        return isChinese() ? "等待对方共享" : "Waiting for Partner to Share";
    case PairingStatus::waitingForYouToShare:
        return isChinese() ? "等待你共享" : "Waiting for You to Share";
    case PairingStatus::paired:
        return isChinese() ? "已配对" : "Paired";
    }
    return {};
}

// Chinese takes full-width brackets with no space, English plain ones after a space.
std::string KovaltStrings::nameWithNote(const std::string& name, const std::string& note) const {
    return isChinese() ? name + "（" + note + "）" : name + " (" + note + ")";
}

std::string KovaltStrings::wantsToView(const std::string& name, const std::string& what) const {
    return isChinese() ? name + " 想查看 " + what : name + " wants to view " + what;
}

std::string KovaltStrings::invitationStatusTitle(InvitationDisplayState state) const {
    switch (state) {
    case InvitationDisplayState::pending:
        return isChinese() ? "待处理" : "Pending";
    case InvitationDisplayState::accepted:
        return isChinese() ? "已接受" : "Accepted";
    case InvitationDisplayState::declined:
        return isChinese() ? "已拒绝" : "Declined";
    case InvitationDisplayState::canceled:
        return isChinese() ? "已取消" : "Canceled";
    case InvitationDisplayState::expired:
        return isChinese() ? "已过期" : "Expired";
    }
    return {};
}

// extraCount is the number of conflicts beyond the one named, not the total. With "Gym", "18:00"
// and 2 the English reads "Your partner already has Gym at 18:00 and 2 more conflict(s)."; zero or
// a negative count drops the clause.
std::string KovaltStrings::partnerConflictNotice(const std::string& title, const std::string& time,
                                                 int extraCount) const {
    const std::string count = std::to_string(extraCount);
    if (isChinese())
        return "对方在 " + time + " 已有 " + title + (extraCount >= 1 ? "，另有 " + count + " 个冲突" : "") +
               "。";
    return "Your partner already has " + title + " at " + time +
           (extraCount >= 1 ? " and " + count + " more conflict(s)" : "") + ".";
}

std::string KovaltStrings::calendarsSharedWith(const std::string& name) const {
    return isChinese() ? "打开的日历会同步给" + name + "。"
                       : "Calendars switched on are shared with " + name + ".";
}

// Chinese lists are joined with the enumeration comma 、 and English ones with a comma and a space.
// An empty list would leave the sentence naming nothing, so call this only with at least one
// title.
std::string KovaltStrings::otherDeviceCalendarsNote(const std::vector<std::string>& titles) const {
    if (isChinese())
        return "另一台设备上还打开了：" + joined(titles, "、") +
               "。这些日历不在这台设备上，请在那台设备上更改。";
    return "Also switched on on your other device: " + joined(titles, ", ") +
           ". They aren't on this device, so change them there.";
}

std::string KovaltStrings::requestedSummary(const std::string& range, const std::string& status) const {
    return isChinese() ? "已申请 " + range + " · " + status : "Requested " + range + " · " + status;
}

std::string KovaltStrings::pairedDayCount(int n) const {
    const std::string count = std::to_string(n);
    return isChinese() ? "配对第 " + count + " 天" : "Day " + count + " paired";
}

std::string KovaltStrings::pairedSinceTitle(const std::string& name, const std::string& since) const {
    return isChinese() ? "你和" + name + " · 自 " + since + " 起" : "You & " + name + " · since " + since;
}

// The slot starts at midnight and hour is its end: 8 gives "00:00 – 08:00 · Both free". The range
// is not checked.
std::string KovaltStrings::bothFreeSlot(int hour) const {
    // The dash takes three bytes in UTF-8, so the fixed start is 10 bytes and ":00" adds 3. Even
    // the longest int, at 11 characters, makes 25 with the terminator, and snprintf cuts off
    // anything beyond the buffer.
    char slot[32];
    std::snprintf(slot, sizeof slot, "00:00 – %02d:00", hour);
    return std::string(slot) + (isChinese() ? " · 双方都空闲" : " · Both free");
}

// Only exactly 1 takes the English singular, so zero reads "0 comments". Chinese has no plural
// form and needs no such case.
std::string KovaltStrings::commentCount(int n) const {
    if (isChinese())
        return std::to_string(n) + " 条评论";
    return n == 1 ? "1 comment" : std::to_string(n) + " comments";
}

std::string KovaltStrings::invitationsToAnswerCount(int n) const {
    if (isChinese())
        return std::to_string(n) + " 张待回复";
    return std::to_string(n) + " to answer";
}

std::string KovaltStrings::avatarForName(const std::string& name) const {
    return isChinese() ? "给" + name + "换个头像" : "Avatar for " + name;
}

std::string KovaltStrings::avatarRingExplanation(const std::string& name) const {
    if (isChinese())
        return "外圈是你的身份色，头像怎么换它都在，让" + name + "在日历和评论里一眼认出你。头像会同步给" +
               name + "。";
    return "The ring is your identity color and stays no matter which avatar you pick, so " + name +
           " can always tell your events and comments apart. Your avatar syncs to " + name + ".";
}

std::string KovaltStrings::avatarBackgroundName(AvatarBackground background) const {
    switch (background) {
    case AvatarBackground::sand:
        return isChinese() ? "沙色" : "Sand";
    case AvatarBackground::teal:
        return isChinese() ? "青" : "Teal";
    case AvatarBackground::coral:
        return isChinese() ? "珊瑚" : "Coral";
    case AvatarBackground::sage:
        return isChinese() ? "鼠尾草" : "Sage";
    case AvatarBackground::lavender:
        return isChinese() ? "薰衣草" : "Lavender";
    case AvatarBackground::ink:
        return isChinese() ? "墨" : "Ink";
    }
    return {};
}

} // namespace tandri
