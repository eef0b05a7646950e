#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"
#include "Tandri/Settings/SettingsStore.h"

#include <string>

namespace tandri {

// The cloud and share steps; each writes its own lines and catches its own errors.
// What the accepted shared zones let the user read, and whether that is nothing.
void sharedReadProbe(CloudKitCoupleSpaceService& service);
void stopSharingProbe(CloudKitCoupleSpaceService& service, const SettingsStore& settings);
// The user's identity, a name when there is none, the share and the profile;
// then pairing is on and the share's link is printed for the partner's run.
// Stops at the first failure.
void preparePairingShareProbe(CloudKitCoupleSpaceService& service, SettingsStore& settings,
                              platform::Date now, const platform::Calendar& calendar);
// Hands the share behind the link to the incoming-share path, or the
// uninvited link to the root view; writes nothing for text that is no URL.
void acceptShareProbe(const std::string& link, const LaunchArgumentProbeContext& context);
void shareProbe(CloudKitCoupleSpaceService& service);

} // namespace tandri
