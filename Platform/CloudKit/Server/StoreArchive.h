#pragma once

#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Data.h"

namespace platform::cloudkit {

// The byte forms in which the cloud file keeps accounts and subscriptions;
// decoding fails with ArchiveDecodingError.
namespace StoreArchive {

Data archiveAccount(const UserAccount& account);
UserAccount unarchiveAccount(const Data& bytes);
Data archiveSubscription(const CloudSubscription& subscription);
CloudSubscription unarchiveSubscription(const Data& bytes);

} // namespace StoreArchive

} // namespace platform::cloudkit
