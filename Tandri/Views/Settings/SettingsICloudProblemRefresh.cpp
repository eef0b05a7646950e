/*
 * Keeps the iCloud problem shown in settings in step with the newest account read. Each read takes
 * the next number from a shared generation, and a result is applied only if its number is still
 * current.
 */
#include "Tandri/Views/Settings/SettingsICloudProblemRefresh.h"

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Views/Settings/SettingsTabView.h"

namespace tandri {

namespace {

// Applies a read as the newest one, on the main actor.
void apply(const SettingsICloudProblemRefresh& refresh, std::uint64_t read,
           platform::cloudkit::AccountStatus status) {
    // If start takes 1 and applyRead then takes 2, the late answer to 1 is dropped here.
    if (refresh.generation.get() != read)
        return;
    // Pairing is checked again because it may have completed while the read ran.
    refresh.problem.set(SettingsTabView::pairingStatus(*refresh.settings) == PairingStatus::paired
                            ? std::nullopt
                            : SettingsTabView::iCloudProblem(status));
}

} // namespace

platform::ui::State<std::uint64_t>
SettingsICloudProblemRefresh::generationOf(platform::ui::ViewContext& context) {
    return context.state("iCloudProblemReads", std::uint64_t{0});
}

void SettingsICloudProblemRefresh::start() const {
    const std::uint64_t read = generation.get() + 1;
    // Advanced before the paired check, so an older read still running cannot bring a problem back
    // after it was cleared.
    generation.set(read);
    if (SettingsTabView::pairingStatus(*settings) == PairingStatus::paired) {
        problem.set(std::nullopt);
        return;
    }
    workers->start(
        [service = cloudService()](const platform::CancellationToken&) { return service->accountStatus(); },
        [refresh = *this, read](platform::cloudkit::AccountStatus status) { apply(refresh, read, status); });
}

void SettingsICloudProblemRefresh::applyRead(platform::cloudkit::AccountStatus status) const {
    const std::uint64_t read = generation.get() + 1;
    generation.set(read);
    apply(*this, read, status);
}

} // namespace tandri
