/*
 * Collects records in a vector beside a map from record ID to index, so a repeated ID is found
 * without a scan and overwrites its own slot.
 */
#include "Tandri/Cloud/RecordsToSave.h"

#include <utility>

namespace tandri {

void RecordsToSave::put(platform::cloudkit::Record record) {
    // The size before the push is the index a new record is about to take.
    const auto [position, inserted] = positions_.try_emplace(record.recordID(), records_.size());
    if (inserted)
        records_.push_back(std::move(record));
    else
        records_[position->second] = std::move(record);
}

std::string RecordsToSave::entriesText() const {
    std::string text;
    for (const auto& record : records_)
        text += (text.empty() ? "" : ",") + record.recordType() + ":" + record.recordID().recordName;
    return text;
}

std::vector<platform::cloudkit::Record> RecordsToSave::take() && {
    return std::move(records_);
}

} // namespace tandri
