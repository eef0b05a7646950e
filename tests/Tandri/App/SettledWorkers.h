#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Tandri/App/CloudCallWorkers.h"

namespace tandri::test_support {

// Runs the main actor and the cloud calls its work starts until neither has anything left.
inline void settle(CloudCallWorkers& workers, platform::MainActor& actor) {
    do
        actor.runUntilIdle();
    while (workers.join());
}

} // namespace tandri::test_support
