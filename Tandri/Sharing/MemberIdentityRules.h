#pragma once

#include <optional>
#include <string>

namespace tandri {

// A member ID names a person only as a CloudKit user record name: non-empty
// after trimming and beginning with "_"; never a placeholder such as "local-user".
bool isCloudKitUserRecordName(const std::string& memberID);

// True for a CloudKit user record name ("_...") that is neither the user's own ID
// nor the partner's, all compared after trimming. Placeholders such as "local-user"
// and "partner" are never outsiders; a blank own or partner ID is not compared.
bool isThirdPartyMemberID(const std::string& memberID, const std::string& ownMemberID,
                          const std::optional<std::string>& partnerMemberID);

} // namespace tandri
