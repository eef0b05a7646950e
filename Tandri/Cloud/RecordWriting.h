#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Cloud/UniqueRecordIDs.h"

#include <concepts>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What every record writer shares. A writer fills the server copy that the
// full-key existence look-up found, or a new record. A record read with
// desired keys holds only some fields and is never filled and saved back:
// the writers' comparisons would take its missing fields for absent ones.

// The given record, type and ID kept, else a new one of the type and ID;
// its parent then points at the parent record when one is given.
platform::cloudkit::Record recordToFill(std::optional<platform::cloudkit::Record> existing,
                                        const std::string& recordType, platform::cloudkit::RecordID recordID,
                                        const std::optional<platform::cloudkit::RecordID>& parentRecordID);

// A parent that already points at the given record is left as it is, not
// marked changed, so a save that changes nothing else sends nothing.
void setParentIfDifferent(platform::cloudkit::Record& record,
                          const platform::cloudkit::RecordID& parentRecordID);

// The record IDs of the elements (stored objects or values) in the zone,
// named by nameOf of the element or of the object it points to, repeats dropped.
template <class Element, class NameOf>
std::vector<platform::cloudkit::RecordID> recordIDsInZone(const std::vector<Element>& elements,
                                                          const platform::cloudkit::ZoneID& zoneID,
                                                          NameOf nameOf) {
    std::vector<platform::cloudkit::RecordID> recordIDs;
    recordIDs.reserve(elements.size());
    for (const auto& element : elements) {
        if constexpr (std::invocable<NameOf&, const Element&>)
            recordIDs.push_back({nameOf(element), zoneID});
        else
            recordIDs.push_back({nameOf(*element), zoneID});
    }
    return uniqueRecordIDs(std::move(recordIDs));
}

// An optional model value: set when present, its key removed when absent.
template <class T>
void setOrRemove(platform::cloudkit::Record& record, const std::string& key, const std::optional<T>& value) {
    if (value)
        record.set(key, platform::cloudkit::FieldValue{*value});
    else
        record.remove(key);
}

} // namespace tandri
