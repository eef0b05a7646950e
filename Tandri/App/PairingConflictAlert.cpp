/*
 * Builds the content of the two pairing alerts as plain values, read from the settings and holding
 * no callbacks. The conflict alert gets its message from the kind of conflict and its buttons from
 * the members involved, while the replacement alert has a fixed pair. What a button stands for
 * travels in its role and keepMemberID, so whoever shows the alert picks the action from these and
 * not from the title.
 */
#include "Tandri/App/PairingConflictAlert.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Settings/KovaltStrings.h"

namespace tandri {

namespace {

constexpr std::size_t memberIDPrefixLength = 8;

bool isChinese(const SettingsStore& settings) {
    return settings.appLanguage().get() == AppLanguage::chinese;
}

PairingAlertButton cancelButton(bool chinese) {
    return {chinese ? "取消" : "Cancel", platform::ui::ButtonRole::cancel, std::nullopt};
}

// Walks the bytes and stops at the first byte of the code point after the last wanted one, so end
// is a byte length. With count 8, "é12345678" stops at byte 9, the "8", because "é" takes two
// bytes, and gives "é1234567".
std::string prefixCodePoints(const std::string& text, std::size_t count) {
    const std::string valid = platform::text::validUtf8(text);
    std::size_t end = 0;
    for (std::size_t taken = 0; end < valid.size(); ++end) {
        const bool startsCodePoint = (static_cast<unsigned char>(valid[end]) & 0xC0) != 0x80;
        // Continuation bytes fail the first test, so taken grows on starting bytes only. A text of
        // count code points or fewer never breaks out and is returned whole.
        if (startsCodePoint && taken++ == count)
            break;
    }
    return valid.substr(0, end);
}

struct ConflictMessages {
    const char* english;
    const char* chinese;
};

// std::visit needs an overload for each kind of conflict, so a new kind does not compile until it
// has a message. The returned pointers are to string literals and stay valid after the visitor is
// gone.
ConflictMessages messagesFor(const TwoPersonPairingConflict& conflict) {
    struct Visitor {
        ConflictMessages operator()(const TwoPersonPairingConflict::OutgoingIncomingMismatch&) const {
            return {"The people who joined your calendar do not match the person whose calendar you "
                    "accepted. Choose who to keep as your partner; the other connections will be removed.",
                    "加入你日历的人与你接受的日历分享者不一致。请选择保留哪一位作为伴侣，其余连接将被移除。"};
        }
        ConflictMessages operator()(const TwoPersonPairingConflict::MultipleIncomingShares&) const {
            return {"You have accepted calendar shares from more than one person. Choose who to keep as "
                    "your partner; the other shares will be removed.",
                    "你接受了多个人的日历分享。请选择保留哪一位作为伴侣，其余分享将被移除。"};
        }
        ConflictMessages operator()(const TwoPersonPairingConflict::MultipleOutgoingParticipants&) const {
            return {"More than one person has joined your calendar share. Choose who to keep as your "
                    "partner; the others will be removed.",
                    "有多个人加入了你的日历分享。请选择保留哪一位作为伴侣，其余成员将被移除。"};
        }
    };
    return std::visit(Visitor{}, conflict.value);
}

} // namespace

std::string pairingConflictMessage(const std::optional<TwoPersonPairingConflict>& conflict,
                                   AppLanguage language) {
    if (!conflict)
        return {};
    const auto messages = messagesFor(*conflict);
    return language == AppLanguage::chinese ? messages.chinese : messages.english;
}

// With no partner recorded the comparison is false, and the shortened ID is the title.
std::string pairingConflictButtonTitle(const SettingsStore& settings, const std::string& memberID) {
    if (settings.partnerShareOwnerID().get() == memberID)
        return settings.partnerDisplayName();
    return prefixCodePoints(memberID, memberIDPrefixLength);
}

PairingConflictAlert PairingConflictAlert::forConflict(const SettingsStore& settings) {
    const bool chinese = isChinese(settings);
    const auto& conflict = settings.pairingConflict().get();
    PairingConflictAlert alert{chinese ? "配对冲突" : "Pairing Conflict",
                               pairingConflictMessage(conflict, settings.appLanguage().get()),
                               {}};
    // The title may be shortened, but the button keeps the whole ID: "ABCDEFGHIJ", not the
    // partner, reads "Keep ABCDEFGH" and still keeps "ABCDEFGHIJ".
    if (conflict)
        for (const auto& memberID : conflict->involvedMemberIDs())
            alert.buttons.push_back(
                {(chinese ? "保留 " : "Keep ") + pairingConflictButtonTitle(settings, memberID),
                 platform::ui::ButtonRole::none, memberID});
    alert.buttons.push_back(cancelButton(chinese));
    return alert;
}

// Neither button names a member, so the destructive role is all that tells the confirming button
// from "Cancel".
PairingConflictAlert PairingConflictAlert::forReplacement(const SettingsStore& settings) {
    const bool chinese = isChinese(settings);
    const KovaltStrings strings{settings.appLanguage().get()};
    return {chinese ? "更换配对对象？" : "Replace Current Pairing?",
            strings.alreadyPairedReplaceWarning(settings.partnerDisplayNameWithNote()),
            {{chinese ? "更换配对" : "Replace Pairing", platform::ui::ButtonRole::destructive, std::nullopt},
             cancelButton(chinese)}};
}

} // namespace tandri
