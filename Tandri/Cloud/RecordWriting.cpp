/*
 * Hands writers the record they fill, either the existing copy or a new one, and sets its parent
 * link only where that differs.
 */
#include "Tandri/Cloud/RecordWriting.h"

namespace tandri {

platform::cloudkit::Record recordToFill(std::optional<platform::cloudkit::Record> existing,
                                        const std::string& recordType, platform::cloudkit::RecordID recordID,
                                        const std::optional<platform::cloudkit::RecordID>& parentRecordID) {
    platform::cloudkit::Record record =
        existing ? std::move(*existing) : platform::cloudkit::Record(recordType, std::move(recordID));
    // No parent given means leave it alone: an existing record keeps the one it has.
    if (parentRecordID)
        setParentIfDifferent(record, *parentRecordID);
    return record;
}

void setParentIfDifferent(platform::cloudkit::Record& record,
                          const platform::cloudkit::RecordID& parentRecordID) {
    // A missing parent is tested first, since the comparison reads through it.
    if (!record.parent() || record.parent()->recordID != parentRecordID)
        record.setParent(platform::cloudkit::Reference{parentRecordID});
}

} // namespace tandri
