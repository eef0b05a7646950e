#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <string>

namespace tandri {

// What the share link's metadata tells this user, as one line of ten
// "key=value" items (raw enumeration values, "true"/"false" flags), or
// "failed " and the error text. Any share URL in the line is masked. Never throws.
std::string shareMetadataDiagnostic(CloudKitCoupleSpaceService& service, const std::string& shareURL);

} // namespace tandri
