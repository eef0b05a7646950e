#pragma once

#include "Platform/CloudKit/Server/CloudStore.h"

#include <map>
#include <pqxx/pqxx>
#include <set>

namespace platform::cloudkit {

// The store's rows over one PostgreSQL transaction, a zone's rows found by
// its owner and the zone's number. A write runs in read committed isolation and locks each
// zone's counter row before its first look at the zone, so two writers of one
// zone take turns and the second sees the first's rows; writers of different
// zones never wait for each other. A read runs in one repeatable-read snapshot.
class PostgresTransaction final : public CloudStoreTransaction {
public:
    // The statements every connection prepares once.
    static void prepare(pqxx::connection_base& connection);
    // Writes what was held back: records put and counter values taken since
    // the last statement. Runs before every other statement, and must run
    // before the commit.
    void flush();

    PostgresTransaction(pqxx::transaction_base& transaction, bool writes)
        : transaction_(transaction), writes_(writes) {}

    std::int64_t zoneSequence(const ZoneKey& zone) override;
    std::int64_t nextZoneSequence(const ZoneKey& zone) override;

    std::optional<UserAccount> user(const std::string& userRecordName) override;
    std::vector<UserAccount> users() override;
    void putUser(const UserAccount& account) override;
    void addDevice(const std::string& userRecordName, const std::string& deviceID) override;
    std::vector<std::string> devices(const std::string& userRecordName) override;
    std::optional<std::string> deviceOwner(const std::string& deviceID) override;

    std::optional<std::int64_t> zoneEpoch(const ZoneKey& zone) override;
    std::vector<std::string> zoneNames(const std::string& container, const std::string& owner) override;
    void createZone(const ZoneKey& zone, std::int64_t epoch) override;
    void deleteZone(const ZoneKey& zone) override;

    std::optional<StoredRecord> record(const ZoneKey& zone, const std::string& recordName) override;
    std::vector<std::optional<StoredRecord>> records(const ZoneKey& zone,
                                                     const std::vector<std::string>& recordNames) override;
    std::optional<std::string> parentName(const ZoneKey& zone, const std::string& recordName) override;
    void putRecord(const ZoneKey& zone, const StoredRecord& record) override;
    void forEachChange(const ZoneKey& zone, std::int64_t afterSequence, bool includeTombstones,
                       const std::function<void(StoredRecord)>& visit) override;
    void forEachRecordOfType(const ZoneKey& zone, const std::string& recordType, const std::string& afterName,
                             const std::function<bool(const StoredRecord&)>& visit) override;
    bool indexesText(const ZoneKey& zone, const std::string& recordType, const std::string& key) override;
    void indexText(const ZoneKey& zone, const std::string& recordType, const std::string& key) override;
    std::vector<std::string> namesWithText(const ZoneKey& zone, const std::string& recordType,
                                           const std::string& key, const std::vector<std::string>& values,
                                           const std::string& afterName, std::size_t limit) override;

    void putShareToken(const std::string& token, const ShareLocation& share) override;
    std::optional<ShareLocation> shareForToken(const std::string& token) override;
    void removeShareToken(const std::string& token) override;

    std::vector<Membership> memberships(const std::string& userRecordName,
                                        const std::string& container) override;
    std::vector<Membership> zoneMembers(const ZoneKey& zone) override;
    void addMembership(const std::string& userRecordName, const ZoneKey& zone,
                       const std::string& shareRecordName) override;
    std::int64_t latestAcceptance() override;
    void removeMembership(const std::string& userRecordName, const ZoneKey& zone,
                          const std::string& shareRecordName) override;

    std::vector<CloudSubscription> subscriptions(const std::string& container,
                                                 const std::string& userRecordName,
                                                 DatabaseScope scope) override;
    void putSubscription(const std::string& container, const std::string& userRecordName, DatabaseScope scope,
                         const CloudSubscription& subscription) override;
    void removeSubscription(const std::string& container, const std::string& userRecordName,
                            DatabaseScope scope, const std::string& subscriptionID) override;

    void putEnrolmentCode(const std::string& codeHash, const EnrolmentCode& code) override;
    std::optional<EnrolmentCode> takeEnrolmentCode(const std::string& codeHash) override;
    void removeEnrolmentCodes(const std::string& userRecordName) override;
    void putDeviceToken(const std::string& tokenHash, const DeviceCredential& device) override;
    std::optional<DeviceCredential> deviceForToken(const std::string& tokenHash) override;
    std::optional<TokenHolder> tokenHolder(const std::string& tokenHash) override;
    void removeDeviceTokens(const std::string& deviceID) override;

    void enqueuePush(const std::string& deviceID, const std::string& container,
                     const std::string& payload) override;
    std::vector<std::string> takePushes(const std::string& deviceID, const std::string& container) override;

private:
    // A zone's indexed text fields by record type.
    using IndexedKeys = std::map<std::string, std::vector<std::string>>;
    // A zone as this transaction knows it: its number, its counter's latest
    // value, its epoch (none while the zone is not made) and its indexed fields.
    struct ZoneRow {
        std::int64_t id;
        std::int64_t sequence;
        std::optional<std::int64_t> epoch;
        IndexedKeys indexed;
    };
    // A write's first look at a zone waits for the zone's lock and learns its
    // row with it; a zone without a counter row has nothing to lock, so the
    // next look tries again, unless this one makes the row. A read looks once.
    ZoneRow* zoneRow(const ZoneKey& zone, bool makesCounter = false);
    // Writes the rows' texts of their types' indexed fields, or of those keys only.
    void putTexts(const ZoneKey& zone, const ZoneRow& stored, const std::vector<StoredRecord>& rows,
                  const std::optional<std::vector<std::string>>& onlyKeys = std::nullopt);
    template <class... Arguments> pqxx::result exec(const char* statement, Arguments&&... arguments);

    pqxx::transaction_base& transaction_;
    bool writes_;
    struct HeldRecords {
        std::vector<StoredRecord> rows;
        std::map<std::string, std::size_t> positions; // a record put twice keeps its last form
    };

    std::map<ZoneKey, std::optional<ZoneRow>> zones_;
    std::set<ZoneKey> unsavedSequences_;
    std::map<ZoneKey, HeldRecords> heldRecords_;
};

} // namespace platform::cloudkit
