#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/OperationConfiguration.h"
#include "Platform/Foundation/CancellationToken.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

enum class CloudOperation {
    fetchUserRecordID,
    modifyRecords,
    fetchRecords,
    query,
    fetchZoneChanges,
    modifyRecordZones,
    fetchAllRecordZones,
    modifySubscriptions,
    fetchAllSubscriptions,
    fetchShareMetadata,
    acceptShares,
    requestShareAccess,
    fetchShareParticipants,
    accountStatus, // only `fail` applies
};

enum class FaultKind {
    fail,          // the call throws `error` and changes nothing
    failFirstItem, // the first item answers `error` and is not applied
    dropFirstItem, // the first item has no result at all; its change still happens
    noResult,      // neither value nor error: the calls that answer an optional give none
    hang,          // the call blocks, changing nothing, until cancelled or timed out
    completeLate,  // the call makes its change, then blocks until released, cancelled or timed out
};

struct Fault {
    Fault(CloudOperation operation, FaultKind kind, int count = 1,
          std::optional<CloudError> error = std::nullopt, std::optional<std::string> deviceID = std::nullopt)
        : operation(operation), kind(kind), count(count), error(std::move(error)),
          deviceID(std::move(deviceID)) {}

    CloudOperation operation = CloudOperation::modifyRecords;
    FaultKind kind = FaultKind::fail;
    int count = 1; // the next `count` matching calls
    std::optional<CloudError> error;
    std::optional<std::string> deviceID; // only calls from this device; every device when absent
};

// Faults for tests, local to one cloud server object (one process). A blocked
// call (hang, completeLate) ends with operationCancelled (20) when its token
// is cancelled, or with the timeout error of its configuration.
class FaultInjector {
public:
    FaultInjector();

    void inject(Fault fault);
    void clear();
    // One late completion may return: one that is waiting now, or the next one.
    void releaseLateCompletion();
    // Blocks until at least `count` calls are being held by hang or completeLate.
    void waitForHeldCalls(int count) const;

    // The cloud's side.
    std::optional<Fault> take(CloudOperation operation, const std::string& deviceID);
    void hold(FaultKind kind, const CancellationToken& cancellation,
              const OperationConfiguration& configuration);
    void delayAcceptedZoneListing(int listings, std::int64_t acceptedAfter);
    // The acceptance after which accepted zones stay unlisted in this listing, if any.
    std::optional<std::int64_t> takeAcceptedZoneListingDelay();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Fault> faults;
        int releasePermits = 0;
        int heldCalls = 0;
        int delayedListings = 0;
        std::int64_t acceptedAfter = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace platform::cloudkit
