#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <string>

namespace tandri {

// The own zone's root as one line: "exists" with its share, dates, change
// tag and field keys; "missing" when there is none; else "error; " and the
// error text. Never throws.
std::string rootRecordDiagnostic(CloudKitCoupleSpaceService& service);

} // namespace tandri
