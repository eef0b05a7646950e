#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "Platform/CloudKit/CloudStore.h"

namespace platform::cloudkit {

// The cloud in memory, for tests and probes: deterministic and needing no
// threads of its own. A write works on a copy of the state that replaces the
// state only when the write completes, so a failed write changes nothing.
class MemoryCloudStore final : public CloudStore {
public:
    void read(const std::function<void(CloudStoreTransaction&)>& work) override;
    void write(const std::function<void(CloudStoreTransaction&)>& work) override;

    struct ZoneState {
        std::int64_t epoch = 0;
        std::map<std::string, StoredRecord> records;
        std::map<std::int64_t, std::string> namesBySequence;
    };
    struct StoredSubscription {
        std::string container;
        std::string userRecordName;
        DatabaseScope scope;
        CloudSubscription subscription;
    };
    struct Push {
        std::string deviceID;
        std::string container;
        std::string payload;
    };
    struct State {
        std::int64_t sequence = 0;
        std::map<std::string, UserAccount> users;
        std::vector<std::pair<std::string, std::string>> devices; // user, device
        std::vector<ZoneKey> zoneOrder;
        std::map<ZoneKey, ZoneState> zones;
        std::map<std::string, ShareLocation> shareTokens;
        std::vector<Membership> memberships;
        std::vector<StoredSubscription> subscriptions;
        std::deque<Push> pushes;
    };

private:
    std::mutex mutex_;
    State state_;
};

} // namespace platform::cloudkit
