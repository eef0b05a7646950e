#pragma once

#include "Platform/Foundation/Data.h"

#include <string>

namespace tandri {

// One edit of a snapshot's records: a record kept with its archive, or a name dropped.
struct ZoneChangeEvent {
    enum class Kind { saved, deleted };
    Kind kind = Kind::saved;
    std::string recordName;
    platform::Data data; // the record's archive; empty for a deletion

    bool operator==(const ZoneChangeEvent&) const = default;
};

} // namespace tandri
