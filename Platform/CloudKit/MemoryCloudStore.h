#pragma once

#include "Platform/CloudKit/CloudStore.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace platform::cloudkit {

// The cloud in memory, for tests and probes: deterministic and needing no
// threads of its own. A write that fails is undone: the small tables are
// restored from a copy, the zones from a journal of the rows it changed.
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
    // Everything but the zones' records, copied before each write.
    struct Tables {
        std::int64_t sequence = 0;
        std::map<std::string, UserAccount> users;
        std::vector<std::pair<std::string, std::string>> devices; // user, device
        std::vector<ZoneKey> zoneOrder;
        std::map<std::string, ShareLocation> shareTokens;
        std::vector<Membership> memberships;
        std::vector<StoredSubscription> subscriptions;
        std::deque<Push> pushes;
    };
    // The zones' state before the changes of the running write, oldest first.
    struct ZoneUndo {
        ZoneKey zone;
        std::optional<std::string> recordName; // a record's row; the whole zone without one
        std::optional<StoredRecord> previousRecord;
        std::optional<ZoneState> previousZone;
    };
    struct State {
        Tables tables;
        std::map<ZoneKey, ZoneState> zones;
        std::vector<ZoneUndo>* journal = nullptr; // only during a write
    };

private:
    void restore(ZoneUndo& undo);

    std::mutex mutex_;
    State state_;
};

} // namespace platform::cloudkit
