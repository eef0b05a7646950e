#pragma once

#include "Platform/CloudKit/Database.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ServerChangeToken.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Platform/Foundation/Clock.h"
#include "Tandri/Cloud/PublishedZoneRecords.h"
#include "Tandri/Cloud/ZoneChangeSnapshotStore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// The field keys the feed fetches for a record type, in the record format's order; none for other types.
std::optional<std::vector<std::string>> desiredKeysForRecordType(const std::string& recordType);
// The union over the feed's record types, each key once, ascending.
std::vector<std::string> allDesiredKeys();
// Every Unicode scalar becomes one character: itself when it is an ASCII
// letter, digit or "_", else "-". The only way outside names reach file names.
std::string sanitizedFileNameComponent(const std::string& text);

// A cache of each zone's records with the server change token, in memory
// and in a snapshot file, so a read downloads only what changed since the
// last one and survives restarts. A whole download follows when no usable
// snapshot exists (none yet, another signature, seven days after the last
// full fetch) and when the cloud no longer takes the token.
//
// Concurrent reads of one zone share one download: the first reader runs it,
// on no caller's token, and the others wait for its result. The lock is
// never held across a download, so other zones download at the same time.
class ZoneChangeFeed {
public:
    static constexpr double snapshotLifetimeSeconds = 604800;

    // Records never change once read: the cache, a shared download and its
    // readers hold one copy of each, and a published list stays as it is.
    using SharedRecord = PublishedZoneRecords::SharedRecord;
    using Records = PublishedZoneRecords::Records;
    using RecordsByName = std::map<std::string, SharedRecord>;
    // The key concurrent reads share, and the snapshot file when an account is known.
    struct ZoneKey {
        std::string key;
        std::optional<std::string> fileName;
    };

    ZoneChangeFeed(ZoneChangeSnapshotStore store, std::shared_ptr<platform::Clock> clock);

    static std::string makeSignature(std::vector<std::string> recordTypes,
                                     std::vector<std::string> desiredKeys);
    static const std::vector<std::string>& recordTypes();
    const std::string& signature() const { return signature_; }

    // Every record of the feed's types in the zone, shared with the cache,
    // with what the last downloads changed to reach that list.
    std::shared_ptr<const PublishedZoneRecords>
    fetchPublishedZoneRecords(const platform::cloudkit::ZoneID& zoneID,
                              platform::cloudkit::Database& database);
    // Drops the zone's memory entry and file; a download running now still stores its result.
    void forgetZone(const platform::cloudkit::ZoneID& zoneID, const platform::cloudkit::Database& database);
    // Another account empties the memory; its files stay, named by their account.
    void setAccountID(const std::string& accountID);

    ZoneKey snapshotFileName(const platform::cloudkit::ZoneID& zoneID,
                             const platform::cloudkit::Database& database) const;

    // Blocks until `count` reads wait on the zone's running download besides
    // the one running it; tests use it to hold two reads on one download.
    void waitForSharedReaders(const platform::cloudkit::ZoneID& zoneID,
                              const platform::cloudkit::Database& database, int count) const;

private:
    // Only the zone's one running download reads or edits it.
    struct Zone {
        ZoneChangeSnapshot snapshot;
        platform::cloudkit::ServerChangeToken token;
        RecordsByName recordsByName;
        // The published list; a delta that edits the records publishes a new one.
        std::shared_ptr<const PublishedZoneRecords> published;
    };
    struct Download {
        std::shared_future<std::shared_ptr<const PublishedZoneRecords>> result;
        int sharedReaders = 0;
    };

    ZoneKey snapshotFileNameLocked(const platform::cloudkit::ZoneID& zoneID,
                                   const platform::cloudkit::Database& database) const;
    std::shared_ptr<const PublishedZoneRecords> fetchZoneChanges(const platform::cloudkit::ZoneID& zoneID,
                                                                 platform::cloudkit::Database& database,
                                                                 const std::optional<std::string>& fileName);
    std::shared_ptr<Zone> loadZone(const std::string& fileName, platform::Date now);
    // The zone out of the cache, to edit in place.
    Zone takeZone(const std::string& fileName, std::shared_ptr<Zone> zone);
    std::shared_ptr<Zone> zoneFromSnapshot(ZoneChangeSnapshot snapshot) const;
    bool isUsable(const ZoneChangeSnapshot& snapshot, platform::Date now) const;
    void dropZone(const std::string& fileName);

    const ZoneChangeSnapshotStore store_;
    const std::shared_ptr<platform::Clock> clock_;
    const std::set<std::string> recordTypeSet_;
    const std::vector<std::string> desiredKeys_;
    const std::string signature_;

    mutable std::mutex mutex_;
    mutable std::condition_variable readersChanged_;
    std::optional<std::string> accountID_;
    std::map<std::string, std::shared_ptr<Zone>> zonesByFileName_;
    std::map<std::string, Download> inFlight_;
    // Counts the lists published, so that a generation names one list of one zone.
    mutable std::atomic<std::uint64_t> generations_{0};
};

} // namespace tandri
