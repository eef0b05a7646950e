#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Sharing/KovaltSceneDelegate.h"

#include <string>

namespace tandri {

// A text opened from outside (the command line, a second start, a paste):
// only its first share link of the two share hosts reaches the cloud, and its
// metadata goes to the scene delegate. The link is masked in every line.
// Main actor; a failure is written to the console.
void openLink(const std::string& text, CloudKitCoupleSpaceService& service,
              KovaltSceneDelegate& sceneDelegate, const platform::CancellationToken& cancellation);

} // namespace tandri
