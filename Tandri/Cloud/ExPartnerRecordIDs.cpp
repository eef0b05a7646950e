/*
 * Gathers record IDs only, and changes no record. Comments are filtered by trimmed author against
 * the trimmed member ID; invitations are taken unfiltered.
 */
#include "Tandri/Cloud/ExPartnerRecordIDs.h"

#include "Platform/Foundation/TextRules.h"

#include <optional>

namespace tandri {

namespace {

constexpr const char* authorMemberIDKey = "authorMemberID";

} // namespace

std::vector<platform::cloudkit::RecordID>
exPartnerRecordIDs(const std::vector<platform::cloudkit::Record>& comments,
                   const std::vector<platform::cloudkit::Record>& invitations, const std::string& memberID) {
    const auto keep = platform::text::trimmedOrNil(memberID);
    std::vector<platform::cloudkit::RecordID> recordIDs;
    for (const auto& comment : comments) {
        const auto author = platform::text::trimmedOrNil(comment.text(authorMemberIDKey));
        // With member "A", a comment by "B" or by nobody is listed and one by " A " stays. With a
        // blank member, an author differs from the empty keep and is listed.
        if (author ? author != keep : keep.has_value())
            recordIDs.push_back(comment.recordID());
    }
    for (const auto& invitation : invitations)
        recordIDs.push_back(invitation.recordID());
    return recordIDs;
}

} // namespace tandri
