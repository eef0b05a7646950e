#pragma once

#include "Platform/CloudKit/Record.h"

namespace tandri {

// The own zone's root as found or built, not yet saved. A created root is always changed.
struct RootRecordForSharing {
    platform::cloudkit::Record record;
    bool created = false;
    bool changed = false;
};

} // namespace tandri
