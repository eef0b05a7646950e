/*
 * Gives the steps of one run a common way to stop, to word an error and to finish. The caller's
 * cancellation becomes an exception here, which a step can throw at once or hold until its local
 * clean-up is done.
 */
#include "Tandri/Sync/SyncRun.h"

#include "Platform/CloudKit/CloudError.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/AppLanguage.h"

namespace tandri {

// The clock is read through this->services because the parameter is already moved from; services
// is declared before timing_, so it is ready by then.
SyncRun::SyncRun(SyncServices services, platform::persistence::ModelContext& context, SettingsStore& settings,
                 const platform::CancellationToken& cancellation)
    : services(std::move(services)), context(context), settings(settings), cancellation(cancellation),
      timing_(*this->services.device.clock) {}

void SyncRun::throwIfCancelled() const {
    if (const auto cancelled = cancellationError())
        std::rethrow_exception(cancelled);
}

std::exception_ptr SyncRun::cancellationError() const {
    if (!cancellation.isCancelled())
        return nullptr;
    return std::make_exception_ptr(
        platform::cloudkit::CloudError(platform::cloudkit::CloudErrorCode::operationCancelled));
}

std::string SyncRun::userMessage(const std::exception& error) const {
    return userMessageForCloudKitError(
        error, resolveAppLanguage(settings.defaults(), services.device.preferredLanguages));
}

void SyncRun::finish() {
    settings.setLastSyncAt(now());
    settings.setSyncPhase(SyncPhase::idle);
    mark("finished");
}

} // namespace tandri
