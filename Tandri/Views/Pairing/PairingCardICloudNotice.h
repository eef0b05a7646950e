#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Cloud/ICloudAvailabilityProblem.h"
#include "Tandri/Settings/KovaltStrings.h"

namespace tandri {

// Why the app cannot use the user's iCloud account, as one accessible element.
platform::ui::Node pairingCardICloudNotice(ICloudAvailabilityPolicy::Problem problem,
                                           const KovaltStrings& strings);

} // namespace tandri
