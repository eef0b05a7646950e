#pragma once

#include "Platform/CloudKit/RecordID.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"

#include <string>
#include <variant>

namespace platform::cloudkit {

// A record field: text, date, number (Booleans are 1 and 0), bytes or a
// reference. The kind travels with the value, so a reader tells a text
// "1" from the number 1.
using FieldValue = std::variant<std::string, Date, double, Data, Reference>;

} // namespace platform::cloudkit
