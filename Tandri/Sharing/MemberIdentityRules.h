#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tandri {

// A member ID names a person only as a CloudKit user record name: non-empty
// after trimming and beginning with "_"; never a placeholder such as "local-user".
bool isCloudKitUserRecordName(const std::string& memberID);

// The user's own and the partner's IDs, trimmed once, so that many records can
// be told apart from a third person's without trimming the pair each time.
class PairMemberIDs {
public:
    PairMemberIDs(std::string_view ownMemberID, const std::optional<std::string>& partnerMemberID);

    // True for a CloudKit user record name ("_...") that is neither the own ID nor
    // the partner's, compared after trimming. Placeholders such as "local-user" and
    // "partner" are never outsiders; a blank own or partner ID is not compared.
    bool isThirdParty(std::string_view memberID) const;

private:
    std::string own_;
    std::optional<std::string> partner_;
};

bool isThirdPartyMemberID(const std::string& memberID, const std::string& ownMemberID,
                          const std::optional<std::string>& partnerMemberID);

} // namespace tandri
