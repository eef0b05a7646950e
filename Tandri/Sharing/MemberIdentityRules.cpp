#include "Tandri/Sharing/MemberIdentityRules.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

bool isCloudKitUserRecordName(const std::string& memberID) {
    return platform::text::trimmed(memberID).starts_with('_');
}

bool isThirdPartyMemberID(const std::string& memberID, const std::string& ownMemberID,
                          const std::optional<std::string>& partnerMemberID) {
    if (!isCloudKitUserRecordName(memberID))
        return false;
    const std::string member = platform::text::trimmed(memberID);
    const std::string own = platform::text::trimmed(ownMemberID);
    if (!own.empty() && member == own)
        return false;
    const auto partner = platform::text::trimmedOrNil(partnerMemberID);
    return !(partner && member == *partner);
}

} // namespace tandri
