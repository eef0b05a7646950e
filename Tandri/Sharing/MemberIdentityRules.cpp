/*
 * Decides whether a member ID belongs to someone outside the pair. The pair's two IDs are trimmed
 * in the constructor and the tested ID on each call, so stray blanks at the ends never turn a
 * member into a stranger.
 */
#include "Tandri/Sharing/MemberIdentityRules.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

bool isCloudKitUserRecordName(const std::string& memberID) {
    return platform::text::trimmed(memberID).starts_with('_');
}

PairMemberIDs::PairMemberIDs(std::string_view ownMemberID, const std::optional<std::string>& partnerMemberID)
    : own_(platform::text::trimmed(ownMemberID)), partner_(platform::text::trimmedOrNil(partnerMemberID)) {}

bool PairMemberIDs::isThirdParty(std::string_view memberID) const {
    // Every sync asks this for each record's IDs, so the ID is not copied.
    std::string storage;
    const std::string_view member = platform::text::trimmedView(memberID, storage);
    if (!member.starts_with('_'))
        return false;
    // With own "_a" and partner "_b", "_c" is a third person, while "_a" and "local-user" are not.
    if (!own_.empty() && member == own_)
        return false;
    return !(partner_ && member == *partner_);
}

bool isThirdPartyMemberID(const std::string& memberID, const std::string& ownMemberID,
                          const std::optional<std::string>& partnerMemberID) {
    return PairMemberIDs(ownMemberID, partnerMemberID).isThirdParty(memberID);
}

} // namespace tandri
