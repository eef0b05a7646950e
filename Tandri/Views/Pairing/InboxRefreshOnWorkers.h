#pragma once

#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"

#include <memory>

namespace tandri {

class CloudKitCoupleSpaceService;
class SettingsStore;

// The inbox read again without holding up the screen: the requesters are read
// on the workers by the settings as they stand now, and shown in the inbox on
// the main actor.
void refreshInboxOnWorkers(ShareAccessRequestInbox& inbox,
                           std::shared_ptr<CloudKitCoupleSpaceService> service, const SettingsStore& settings,
                           CloudCallWorkers& workers);

} // namespace tandri
