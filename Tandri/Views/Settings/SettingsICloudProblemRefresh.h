#pragma once

#include "Platform/CloudKit/UserAccount.h"
#include "Platform/UI/State.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Cloud/ICloudAvailabilityProblem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tandri {

class CloudKitCoupleSpaceService;
class SettingsStore;

// The Us tab's iCloud notice: the account is read away from the main actor
// and the answer applied there. Reads overlap (the tab's appearance, each
// return to the foreground, a failed look-up); only the newest one applies,
// and none while paired.
struct SettingsICloudProblemRefresh {
    platform::ui::State<std::optional<ICloudAvailabilityPolicy::Problem>> problem;
    // Counts the reads, so that an older one ending later changes nothing.
    platform::ui::State<std::uint64_t> generation;
    std::shared_ptr<SettingsStore> settings;
    std::function<std::shared_ptr<CloudKitCoupleSpaceService>()> cloudService; // made and kept on first use
    CloudCallWorkers* workers = nullptr;

    // The tab's own cell for the counter.
    static platform::ui::State<std::uint64_t> generationOf(platform::ui::ViewContext& context);

    // On the main actor: while paired no account is asked for.
    void start() const;
    // On the main actor: an account another call read, applied as the newest read.
    void applyRead(platform::cloudkit::AccountStatus status) const;
};

} // namespace tandri
