#pragma once

#include "Platform/CloudKit/Record.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tandri {

namespace partner_record_reading_detail {
inline const platform::cloudkit::Record& recordOf(const platform::cloudkit::Record& record) {
    return record;
}
inline const platform::cloudkit::Record&
recordOf(const std::shared_ptr<const platform::cloudkit::Record>& record) {
    return *record;
}
// A reader of shared records gets the shared copy, to keep what it made of it.
template <class Read, class Each> decltype(auto) readOne(Read& read, const Each& each) {
    if constexpr (std::is_invocable_v<Read&, const Each&>)
        return read(each);
    else
        return read(recordOf(each));
}
} // namespace partner_record_reading_detail

// The partner's device wrote these records, and one it wrote badly must not
// cut the user off from all the others: a record that cannot be read is left
// out with one line, and its name kept so that nothing takes it for deleted.
// The user's own zone is read strictly instead; a failed read there must not
// pass for a short one.
template <class Records, class Read>
auto readablePartnerRecords(std::string_view operation, const Records& records, Read read,
                            std::set<std::string>* unreadableRecordNames = nullptr) {
    using partner_record_reading_detail::readOne;
    using partner_record_reading_detail::recordOf;
    std::vector<std::decay_t<decltype(readOne(read, *records.begin()))>> values;
    values.reserve(records.size());
    for (const auto& each : records) {
        const platform::cloudkit::Record& record = recordOf(each);
        try {
            values.push_back(readOne(read, each));
        } catch (const CloudKitRecordMappingError& error) {
            logCloudKitSharingError(std::string(operation) + " skipped unreadable record=" +
                                    record.recordID().recordName + " error=" + error.localizedDescription());
            if (unreadableRecordNames)
                unreadableRecordNames->insert(record.recordID().recordName);
        }
    }
    return values;
}

} // namespace tandri
