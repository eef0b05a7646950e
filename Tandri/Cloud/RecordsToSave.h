#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"

#include <map>
#include <string>
#include <vector>

namespace tandri {

// The records of one modification, one per record ID: the cloud refuses a
// whole call that names a record twice, so a later item for the same record
// replaces the earlier one in its place.
class RecordsToSave {
public:
    void put(platform::cloudkit::Record record);

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // "type:name" per record, joined by ",", for the log lines.
    std::string entriesText() const;
    std::vector<platform::cloudkit::Record> take() &&;

private:
    std::vector<platform::cloudkit::Record> records_;
    std::map<platform::cloudkit::RecordID, std::size_t> positions_;
};

} // namespace tandri
