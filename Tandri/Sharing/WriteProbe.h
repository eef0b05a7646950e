#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

namespace tandri {

// Whether the user can write to the private default zone and to the own
// "CoupleSpace" zone: saves one probe record in each and deletes it again,
// reporting only through log lines. Never throws.
void writeProbe(CloudKitCoupleSpaceService& service);

} // namespace tandri
