#pragma once

#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/Server/PushSignal.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// A zone as the store knows it: container, the owner's real user record name, zone name.
struct ZoneKey {
    std::string container;
    std::string owner;
    std::string zoneName;

    bool operator==(const ZoneKey&) const = default;
    auto operator<=>(const ZoneKey&) const = default;
};

// One row per record name in a zone: the live record, or its tombstone.
struct StoredRecord {
    std::string recordName;
    std::string recordType;
    std::int64_t sequence = 0; // the change that wrote this row
    bool deleted = false;
    // Live: the parent's record name, empty without a parent (a share names its
    // root). Tombstone: the top of the record's parent chain when it was deleted.
    std::string hierarchyName;
    Data archive; // live only: the record's archive, owner names real
};

struct Membership {
    std::string userRecordName;
    ZoneKey zone;
    std::string shareRecordName;
    std::int64_t acceptance = 0; // orders acceptances store-wide: a later one is greater
};

struct ShareLocation {
    ZoneKey zone;
    std::string shareRecordName;

    bool operator==(const ShareLocation&) const = default;
};

// A link's code that enrols one device of the user, until it expires.
struct EnrolmentCode {
    std::string userRecordName;
    Date expires;
};

// Whom a device token lets in: one device of one user.
struct DeviceCredential {
    std::string userRecordName;
    std::string deviceID;

    bool operator==(const DeviceCredential&) const = default;
};

// The device a token lets in, with its user's account when the store holds one.
struct TokenHolder {
    DeviceCredential device;
    std::optional<UserAccount> account;
};

// The storage seam: rows only, no rules. The cloud server reads and writes
// through one transaction per operation; every rule lives above this line,
// so each backend enforces the same access control. A read sees one moment
// of the store. A write holds each zone's lock from its first call about that
// zone, so what it read of the zone is still so when it commits.
class CloudStoreTransaction {
public:
    virtual ~CloudStoreTransaction() = default;

    // Each zone counts its own changes: every change of the zone takes the next
    // value, under the zone's lock, so a zone's changes commit in the order of
    // their values and a reader never sees one without every earlier one. The
    // count outlives a deleted zone, so a zone made again never repeats a value.
    // zoneSequence is the latest value this transaction sees; 0 before any.
    virtual std::int64_t zoneSequence(const ZoneKey& zone) = 0;
    virtual std::int64_t nextZoneSequence(const ZoneKey& zone) = 0;

    virtual std::optional<UserAccount> user(const std::string& userRecordName) = 0;
    virtual std::vector<UserAccount> users() = 0;
    virtual void putUser(const UserAccount& account) = 0;
    virtual void addDevice(const std::string& userRecordName, const std::string& deviceID) = 0;
    virtual std::vector<std::string> devices(const std::string& userRecordName) = 0;
    // The user the device is registered to, if any.
    virtual std::optional<std::string> deviceOwner(const std::string& deviceID) = 0;

    virtual std::optional<std::int64_t> zoneEpoch(const ZoneKey& zone) = 0;
    // The owner's zones in the order they were created.
    virtual std::vector<std::string> zoneNames(const std::string& container, const std::string& owner) = 0;
    // The epoch is a value of the zone's sequence, so a zone made again has a later one.
    virtual void createZone(const ZoneKey& zone, std::int64_t epoch) = 0;
    // Removes the zone with its records, share tokens and memberships.
    virtual void deleteZone(const ZoneKey& zone) = 0;

    virtual std::optional<StoredRecord> record(const ZoneKey& zone, const std::string& recordName) = 0;
    // The rows of those names, in their order: one look-up for a whole call's
    // records, where a backend can answer them together.
    virtual std::vector<std::optional<StoredRecord>> records(const ZoneKey& zone,
                                                             const std::vector<std::string>& recordNames) {
        std::vector<std::optional<StoredRecord>> found;
        found.reserve(recordNames.size());
        for (const auto& name : recordNames)
            found.push_back(record(zone, name));
        return found;
    }
    // A live record's hierarchyName (empty without a parent); none for a missing or deleted record.
    virtual std::optional<std::string> parentName(const ZoneKey& zone, const std::string& recordName) = 0;
    virtual void putRecord(const ZoneKey& zone, const StoredRecord& record) = 0;
    // Rows written after the sequence, oldest change first; each handed over for the visitor to keep.
    virtual void forEachChange(const ZoneKey& zone, std::int64_t afterSequence, bool includeTombstones,
                               const std::function<void(StoredRecord)>& visit) = 0;
    // Live rows of the type whose names sort after afterName, by name, while visit answers true.
    virtual void forEachRecordOfType(const ZoneKey& zone, const std::string& recordType,
                                     const std::string& afterName,
                                     const std::function<bool(const StoredRecord&)>& visit) = 0;

    // Equality and IN queries on a text field read an index of the field's
    // values, kept per zone and record type for the fields named here, in
    // step with every putRecord. A field named for the first time is filled
    // from the zone's live records; a zone not made yet names none.
    virtual bool indexesText(const ZoneKey& zone, const std::string& recordType, const std::string& key) = 0;
    virtual void indexText(const ZoneKey& zone, const std::string& recordType, const std::string& key) = 0;
    // Names of the zone's live records of the type whose indexed field holds
    // one of the values, ascending, after afterName, at most limit of them.
    virtual std::vector<std::string> namesWithText(const ZoneKey& zone, const std::string& recordType,
                                                   const std::string& key,
                                                   const std::vector<std::string>& values,
                                                   const std::string& afterName, std::size_t limit) = 0;

    virtual void putShareToken(const std::string& token, const ShareLocation& share) = 0;
    virtual std::optional<ShareLocation> shareForToken(const std::string& token) = 0;
    virtual void removeShareToken(const std::string& token) = 0;

    // The user's accepted shares in the container, oldest acceptance first.
    virtual std::vector<Membership> memberships(const std::string& userRecordName,
                                                const std::string& container) = 0;
    virtual std::vector<Membership> zoneMembers(const ZoneKey& zone) = 0;
    // Adds or renews the membership as the store's newest acceptance.
    virtual void addMembership(const std::string& userRecordName, const ZoneKey& zone,
                               const std::string& shareRecordName) = 0;
    // The newest acceptance so far; 0 before any.
    virtual std::int64_t latestAcceptance() = 0;
    virtual void removeMembership(const std::string& userRecordName, const ZoneKey& zone,
                                  const std::string& shareRecordName) = 0;

    // In the order first saved; saving an existing identifier replaces it in place.
    virtual std::vector<CloudSubscription>
    subscriptions(const std::string& container, const std::string& userRecordName, DatabaseScope scope) = 0;
    virtual void putSubscription(const std::string& container, const std::string& userRecordName,
                                 DatabaseScope scope, const CloudSubscription& subscription) = 0;
    virtual void removeSubscription(const std::string& container, const std::string& userRecordName,
                                    DatabaseScope scope, const std::string& subscriptionID) = 0;

    // Codes and tokens are kept by their hashes only, so a copy of the store lets nobody in.
    virtual void putEnrolmentCode(const std::string& codeHash, const EnrolmentCode& code) = 0;
    // Removes and returns the code: a code enrols at most once.
    virtual std::optional<EnrolmentCode> takeEnrolmentCode(const std::string& codeHash) = 0;
    virtual void removeEnrolmentCodes(const std::string& userRecordName) = 0;
    virtual void putDeviceToken(const std::string& tokenHash, const DeviceCredential& device) = 0;
    virtual std::optional<DeviceCredential> deviceForToken(const std::string& tokenHash) = 0;
    // A call's caller in one look-up, where a backend can answer both together.
    virtual std::optional<TokenHolder> tokenHolder(const std::string& tokenHash) {
        const auto device = deviceForToken(tokenHash);
        if (!device)
            return std::nullopt;
        return TokenHolder{*device, user(device->userRecordName)};
    }
    // The device's tokens: afterwards it reaches the cloud no more.
    virtual void removeDeviceTokens(const std::string& deviceID) = 0;

    virtual void enqueuePush(const std::string& deviceID, const std::string& container,
                             const std::string& payload) = 0;
    // Removes and returns the device's pushes of the container, oldest first.
    virtual std::vector<std::string> takePushes(const std::string& deviceID,
                                                const std::string& container) = 0;
};

class CloudStore {
public:
    virtual ~CloudStore() = default;
    // One transaction: all of a write happens or none of it. A backend may run
    // the work again when its database gave up the first try (two writes
    // waiting on each other's zones), so work has no effects outside the store.
    virtual void read(const std::function<void(CloudStoreTransaction&)>& work) = 0;
    virtual void write(const std::function<void(CloudStoreTransaction&)>& work) = 0;
    // True for a backend that never runs the same work twice: work may then consume its input.
    virtual bool runsWorkOnce() const = 0;
    // Woken for each device a committed write queued a push for.
    virtual PushSignal& pushSignal() = 0;
};

} // namespace platform::cloudkit
