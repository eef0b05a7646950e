// The pairing and invitation-link members of KovaltStrings.
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/WordJoiners.h"

namespace tandri {

namespace {

// Both invitationLinkFailureMessage and iCloudProblemMessage return a copy of this text or its
// Chinese twin, so an edit here changes the advice in both. iCloudSignInHelpMessage spells out the
// same Settings path on its own, with › in place of →, and has to be kept in line by hand.
const std::string iCloudUnavailableEnglish =
    "Pairing runs on iCloud, so invite links ask you to sign in until this is fixed. Open Settings → your "
    "name → "
    "iCloud, make sure you're signed in, then under Saved to iCloud tap See All and turn on Tandri. Notes "
    "and "
    "Photos have their own switches, so they can work while Tandri can't.";
const std::string iCloudUnavailableChinese =
    "配对通过 iCloud 完成，修好之前点开邀请链接都会提示登录 iCloud。请打开「设置」→ 你的名字 "
    "→「iCloud」，确认已登录，"
    "再在「已存储到 iCloud」里展开全部 App，打开 Tandri。备忘录、照片有各自的开关，所以它们能用不代表 Tandri "
    "能用。";

} // namespace

// The default replaces an absent name only. A present but empty string is kept, and
// openPartnerInviteTitle would then read "Open 's invite?", so callers with no name to show need
// to pass an empty optional.
std::string KovaltStrings::partner(const std::optional<std::string>& name) const {
    return name.value_or(isChinese() ? "TA" : "your partner");
}

// Differs from partner() only in the capital of the English default; a given name is passed
// through unchanged in either position. With partner() here, an English sentence would open with
// "your partner already accepted yours".
std::string KovaltStrings::sentencePartner(const std::optional<std::string>& name) const {
    return name.value_or(isChinese() ? "TA" : "Your partner");
}

// With no name the English reads "Open your partner's invite?". The literals can be joined with +
// only because partner() returns a std::string between them.
std::string KovaltStrings::openPartnerInviteTitle(const std::optional<std::string>& name) const {
    return isChinese() ? "打开" + partner(name) + "的邀请？" : "Open " + partner(name) + "'s invite?";
}

// The flag is tested before the language because it decides which half of the exchange is left.
// When the partner already holds this user's link, accepting theirs is the final step. Otherwise
// the text must say that a link still has to go back, or the reader would take acceptance for a
// finished pairing.
std::string KovaltStrings::acceptInviteExplanation(const std::optional<std::string>& name,
                                                   bool partnerAlreadyAcceptedYours) const {
    const std::string who = partner(name);
    if (partnerAlreadyAcceptedYours)
        return isChinese()
                   ? who + "已经收下了你的信，收下这一封你们就配对完成了。"
                   : sentencePartner(name) + " already accepted yours, so opening this one finishes pairing.";
    if (isChinese())
        return "收下后你能看到" + who + "的日程。之后还要把你的邀请回发给" + who + "，才算配对完成。";
    return "You'll see " + who + "'s calendar. To finish pairing, send your own link back to " + who +
           " afterwards.";
}

// The raw value of the step is printed without an offset, so the numbering has to come from
// PairingGuideStep itself. The total of 4 is written into both strings and matches the four steps
// pairingStepActor tells apart; adding a step means changing both.
std::string KovaltStrings::pairingStepCounter(PairingGuideStep step) const {
    const std::string k = std::to_string(rawValue(step));
    return isChinese() ? "第 " + k + " 步 · 共 4 步" : "Step " + k + " of 4";
}

std::string KovaltStrings::remindPartnerTitle(const std::optional<std::string>& name) const {
    return isChinese() ? "提醒" + partner(name) + "回发" : "Remind " + partner(name);
}

// The English label leaves the name out. invitationShareMessage and pairingGuideExplanation quote
// this wording as the thing to tap, so a new label here has to be carried over to them in both
// languages.
std::string KovaltStrings::sendInviteBackTitle(const std::optional<std::string>& name) const {
    return isChinese() ? "回发邀请给" + partner(name) : "Send Invite Back";
}

// A return link completes the pairing once opened, while a first link still needs one sent in
// reply, so the two must not promise the same thing. The first-link English starts a new sentence
// with the name and therefore takes sentencePartner().
std::string KovaltStrings::inviteLinkKeyNotice(bool isReturnLink,
                                               const std::optional<std::string>& name) const {
    if (isReturnLink)
        return isChinese() ? "链接里装着你日历的钥匙。" + partner(name) + "点开后，你们就配对好了。"
                           : "This link carries the key to your calendar. Once " + partner(name) +
                                 " opens it, you're paired.";
    return isChinese() ? "链接里装着你日历的钥匙。" + partner(name) + "收下后也要回寄一封，你们才算配对。"
                       : "This link carries the key to your calendar. " + sentencePartner(name) +
                             " sends one back after accepting, and then you're paired.";
}

// This text is written in the sender's voice for the partner to read, though its language is the
// sender's. Each URL is followed by a line break or by the end of the message, so no punctuation
// can stick to it when it is tapped or copied. installURL is not used for a return link, whose
// reader has already sent an invite from the app.
std::string KovaltStrings::invitationShareMessage(const std::string& installURL, const std::string& link,
                                                  bool isReturnLink) const {
    if (isReturnLink)
        return isChinese()
                   ? "我收下你的 Tandri 邀请啦，这是我的回信。在 iPhone 上点开这个链接（在微信里就复制，到 "
                     "Tandri「我们」页粘贴）：\n" +
                         link
                   : "I accepted your Tandri invite. Here's mine back: open this link on your iPhone (in "
                     "WeChat, copy it and paste it on the Us tab in Tandri):\n" +
                         link;
    if (isChinese())
        return "我想和你一起用 Tandri 共享日程。\n① 先装 App 并打开一次：" + installURL +
               "\n② 复制这个链接，在 Tandri「我们」页粘贴（或在 iPhone 上直接点开）：" + link +
               "\n③ 收下后点「回发邀请」发给我。";
    return "Let's share our calendars with Tandri.\n1. Install it and open it once: " + installURL +
           "\n2. Copy this link and paste it on the Us tab in Tandri (or tap it on your iPhone): " + link +
           "\n3. After accepting, tap Send Invite Back and send it to me.";
}

std::string KovaltStrings::acceptedPartnerCalendarTitle(const std::optional<std::string>& name) const {
    return isChinese() ? "你已收下" + partner(name) + "的日历"
                       : "You accepted " + partner(name) + "'s calendar";
}

std::string KovaltStrings::sendLinkBackPrompt(const std::optional<std::string>& name) const {
    const std::string who = partner(name);
    if (isChinese())
        return "你已收下" + who + "的日历。把你的链接回发过去，" + who + "就能看到你的日程。";
    return "You accepted " + who + "'s calendar. Send your link back so " + who + " can see yours.";
}

// Like invitationShareMessage, this speaks as the sender ("my Tandri link") and is meant for the
// other person. The install address again ends its line, so that nothing runs into it.
std::string KovaltStrings::iCloudSignInHelpMessage(const std::string& installURL) const {
    if (isChinese())
        return "如果点开我的 Tandri 链接提示登录 iCloud：\n① 先装好并打开一次 Tandri：" + installURL +
               "\n② 设置 › 你的名字 › iCloud › 已存储到 iCloud › 显示全部 › 打开 Tandri\n③ "
               "别在微信里直接点链接：复制后到 Tandri「我们」页粘贴。";
    return "If my Tandri link asks you to sign in to iCloud:\n1. Install Tandri and open it once: " +
           installURL +
           "\n2. Settings › your name › iCloud › Saved to iCloud › See All › turn on Tandri\n3. Don't tap "
           "the link "
           "inside WeChat: copy it and paste it on the Us tab in Tandri.";
}

// Maps each failure kind to advice the reader can act on. The switch has no default, so compilers
// that check enum switches can point out a newly added kind; until it gets a case, such a kind
// ends in the generic message after the switch.
std::string
KovaltStrings::invitationLinkFailureMessage(const ShareInvitationLinkPolicy::Failure& failure) const {
    using Kind = ShareInvitationLinkPolicy::Failure::Kind;
    // Taking both prefixes from the policy keeps the hint in step with its constants. Only the
    // noLinkFound text uses them.
    const std::string global = ShareInvitationLinkPolicy::globalShareLinkPrefix;
    const std::string china = ShareInvitationLinkPolicy::chinaShareLinkPrefix;
    switch (failure.kind()) {
    case Kind::noLinkFound:
        return isChinese()
                   ? "剪贴板里没有 Tandri 邀请链接。请复制对方发来的完整链接（以 " + global + " 或 " + china +
                         " 开头）。"
                   : "No Tandri invite link on the clipboard. Copy the whole link your partner sent (it "
                     "starts with " +
                         global + " or " + china + ").";
    case Kind::ownLink:
        return isChinese() ? "这是你自己的邀请链接，请把它发给对方。"
                           : "This is your own invite link. Send it to your partner instead.";
    case Kind::iCloudUnavailable:
        return isChinese() ? iCloudUnavailableChinese : iCloudUnavailableEnglish;
    case Kind::linkNoLongerValid:
        return isChinese()
                   ? "这个邀请链接已失效。请对方重新点「发起配对」，再发一次链接。"
                   : "This invite link no longer works. Ask your partner to tap Start Pairing again and send "
                     "a new link.";
    case Kind::inviteOnly:
        return isChinese()
                   ? "这个链接只对对方添加的 iCloud 账号开放。请对方用你 Apple 账户的手机号或邮箱添加你。"
                   : "This link only opens for the iCloud account your partner adds. Ask them to add you "
                     "with "
                     "the phone number or email of your Apple Account.";
    // Leaves for the line below, the one result that includes failure.message(). That message is
    // appended as received, so it may be in another language than the words before it.
    case Kind::other:
        break;
    }
    return isChinese() ? "无法打开邀请链接：" + failure.message()
                       : "Couldn't open the invite link: " + failure.message();
}

// Restriction and reauthentication have their own remedies in Settings. The remaining problem
// leaves the switch for the shared iCloud text, which also catches a value without a case, so the
// reader is never shown an empty message.
std::string KovaltStrings::iCloudProblemMessage(ICloudAvailabilityPolicy::Problem problem) const {
    using Problem = ICloudAvailabilityPolicy::Problem;
    switch (problem) {
    case Problem::unavailableForApp:
        break;
    case Problem::restricted:
        return isChinese()
                   ? "这台 iPhone 限制了 iCloud（屏幕使用时间或设备管理）。请在「设置」→「屏幕使用时间」→"
                     "「内容和隐私访问限制」里允许更改 iCloud 账户，再回来。"
                   : "iCloud is restricted on this iPhone (Screen Time or device management). Allow iCloud "
                     "changes in Settings → Screen Time → Content & Privacy Restrictions, then come back.";
    case Problem::needsReauthentication:
        return isChinese()
                   ? "iCloud 需要你重新验证。请打开「设置」→ 你的名字，按提示重新输入 Apple "
                     "账户密码，再回来。"
                   : "iCloud needs you to sign in again. Open Settings → your name and follow the prompt to "
                     "re-enter your Apple Account password, then come back.";
    }
    return isChinese() ? iCloudUnavailableChinese : iCloudUnavailableEnglish;
}

// The wording depends on who is looking, so one step yields opposite actors. For linkSentBack the
// initiator reads "They send back" and the receiver "You send back".
std::string KovaltStrings::pairingStepActor(PairingGuideStep step, PairingGuideRole role) const {
    // The initiator acts in the first and last step, the receiver in the two between.
    const bool initiator = role == PairingGuideRole::initiator;
    switch (step) {
    case PairingGuideStep::firstLinkSent:
        return initiator ? (isChinese() ? "你寄出" : "You send") : (isChinese() ? "TA 寄出" : "They send");
    case PairingGuideStep::firstLinkAccepted:
        return initiator ? (isChinese() ? "TA 收下" : "They accept")
                         : (isChinese() ? "你收下" : "You accept");
    case PairingGuideStep::linkSentBack:
        return initiator ? (isChinese() ? "TA 回寄" : "They send back")
                         : (isChinese() ? "你回寄" : "You send back");
    // The last step is answered after the switch, which gives the function a return on every path.
    case PairingGuideStep::linkBackAccepted:
        break;
    }
    return initiator ? (isChinese() ? "你收下" : "You accept") : (isChinese() ? "TA 收下" : "They accept");
}

// The step passed in is the one still outstanding, not the last one done: with firstLinkAccepted
// the initiator is told that the invite is sent and is waiting to be opened.
// pairingGuideExplanation branches on role and step in the same way, so change the two together or
// the line and its explanation will disagree.
std::string KovaltStrings::pairingGuideStatusLine(PairingGuideRole role, PairingGuideStep step,
                                                  const std::optional<std::string>& name) const {
    const std::string who = partner(name);
    if (role == PairingGuideRole::receiver) {
        // The receiver has just two states. Any step other than linkBackAccepted means their own
        // link has yet to go out, including the two early steps that belong to the first link.
        if (step != PairingGuideStep::linkBackAccepted)
            return isChinese() ? "最后一步：回寄你的信" : "Last step: send your link back";
        return isChinese() ? "已回寄，等" + who + joinedWithWordJoiners("点开")
                           : "Sent back. Waiting for " + who + " to open it";
    }
    switch (step) {
    case PairingGuideStep::firstLinkSent:
        return isChinese() ? "寄出你的第一封信" : "Send your first letter";
    case PairingGuideStep::firstLinkAccepted:
        // Each Chinese waiting line in this method passes its closing verb through
        // joinedWithWordJoiners; the English lines need no such call.
        return isChinese() ? "邀请已寄出，等" + who + joinedWithWordJoiners("点开")
                           : "Invite sent. Waiting for " + who + " to open it";
    // Both remaining steps give the initiator the same line, since in either case the partner has
    // accepted and the initiator still has a link to receive and open.
    case PairingGuideStep::linkSentBack:
    case PairingGuideStep::linkBackAccepted:
        break;
    }
    return isChinese() ? who + "已收下你的信，等 TA " + joinedWithWordJoiners("回寄一封")
                       : sentencePartner(name) + " accepted. Waiting for one back";
}

// In the English texts the name comes after "When", "Ask", "then" or a semicolon, so partner()
// with its lower-case default fits throughout. Rewording a sentence to begin with the name calls
// for sentencePartner() instead.
std::string KovaltStrings::pairingGuideExplanation(PairingGuideRole role, PairingGuideStep step,
                                                   const std::optional<std::string>& name) const {
    const std::string who = partner(name);
    if (role == PairingGuideRole::receiver) {
        if (step != PairingGuideStep::linkBackAccepted)
            return isChinese() ? "你已经能看到" + who + "的日程，" + who +
                                     "还看不到你的。把你的邀请链接回发过去，配对就完成了。"
                               : "You can already see " + who + "'s calendar; " + who +
                                     " can't see yours yet. Send your invite link back to finish pairing.";
        return isChinese() ? who + "在 iPhone 上点开你的链接，配对就完成了。不行的话可以再发一次。"
                           : "When " + who +
                                 " taps your link on their iPhone you're paired. Not working? Send it again.";
    }
    switch (step) {
    case PairingGuideStep::firstLinkSent:
        return isChinese()
                   ? "你的日程只存在你自己的 iCloud 里。配对就是两个人互相寄一个链接：你先寄，" + who +
                         "再回寄一个。"
                   : "Your calendar stays in your own iCloud. Pairing means each of you sends the other a "
                     "link: you send one, then " +
                         who + " sends one back.";
    case PairingGuideStep::firstLinkAccepted:
        return isChinese()
                   ? "请" + who + "先安装并打开一次 Tandri，再在 iPhone 上点开链接。没反应可以再发一次。"
                   : "Ask " + who +
                         " to install and open Tandri once, then tap the link on iPhone. Nothing happened? "
                         "Send it again.";
    // These share the text after the switch because it covers both actions left: the partner
    // sending a link and the initiator opening it.
    case PairingGuideStep::linkSentBack:
    case PairingGuideStep::linkBackAccepted:
        break;
    }
    return isChinese()
               ? "请" + who +
                     "打开 Tandri，在「我们」点「回发邀请」。收到链接后在 iPhone 上点开，配对就完成了。"
               : "Ask " + who +
                     " to open Tandri and tap Send Invite Back on the Us tab. Open the link they send on "
                     "your "
                     "iPhone and you're paired.";
}

} // namespace tandri
