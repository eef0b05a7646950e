/*
 * Writes the owner's member ID only when it differs, so that callers can tell whether the root
 * record needs saving.
 */
#include "Tandri/Sharing/ShareRootRecord.h"

namespace tandri {

bool setOwnerMemberIDIfChanged(platform::cloudkit::Record& record, const std::string& memberID) {
    if (record.text(ShareRootRecord::ownerMemberIDKey) == memberID)
        return false;
    record.set(ShareRootRecord::ownerMemberIDKey, platform::cloudkit::FieldValue{memberID});
    return true;
}

} // namespace tandri
