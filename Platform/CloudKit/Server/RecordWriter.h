#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/Server/HierarchyMoves.h"
#include "Platform/CloudKit/Server/PushDispatcher.h"
#include "Platform/CloudKit/Server/ServerCall.h"
#include "Platform/CloudKit/Server/ShareWriter.h"
#include "Platform/CloudKit/Server/ZoneAccess.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// One modification of records: every item is checked first (policy, size,
// access, shares), then the survivors are written, so a refused item never
// changes its zone. Atomic modifications fail a whole zone together: the
// failing item keeps its error, the others of that zone answer
// batchRequestFailed (22).
class RecordWriter {
public:
    explicit RecordWriter(const ServerCall& call);

    ModifyRecordsResult modify(std::vector<Record> saving, const std::vector<RecordID>& deleting,
                               SavePolicy policy, bool atomically, const Fault* fault);

private:
    struct SavePlan {
        SavePlan(RecordID requested, Record stored)
            : requestedID(std::move(requested)), storedID(stored.recordID()), incoming(std::move(stored)) {}

        RecordID requestedID;
        RecordID storedID;
        const ZoneAccess* access = nullptr; // the resolver's
        Record incoming;                    // moved into result unless a share edit still needs it
        std::optional<Record> existing;
        std::optional<Record> result;
        std::optional<CloudError> error;
        bool createsShare = false;
        std::string mintedToken;
        ShareMembershipChanges membership;
    };
    enum class DeleteKind { record, ownShare, leaveShare };
    struct DeletePlan {
        explicit DeletePlan(RecordID requested) : requestedID(std::move(requested)) {}

        RecordID requestedID;
        const ZoneAccess* access = nullptr; // the resolver's
        std::optional<Record> existing;
        std::optional<CloudError> error;
        DeleteKind kind = DeleteKind::record;
        std::string top;
    };

    void rejectDuplicates(const std::vector<Record>& saving, const std::vector<RecordID>& deleting) const;
    ShareHierarchy& hierarchy(const ZoneKey& zone);
    std::optional<Record> storedRecord(const ZoneKey& zone, const std::string& name);
    // Each planned save's stored record, read together.
    void readExisting(std::vector<SavePlan>& saves);
    void merge(SavePlan& plan, SavePolicy policy);
    void checkShape(SavePlan& plan);
    void checkParticipantTarget(SavePlan& plan);
    void checkParticipantReach(SavePlan& plan);
    void planShare(SavePlan& plan, std::vector<SavePlan>& plans);
    void planDelete(DeletePlan& plan);
    void failTogether(std::vector<SavePlan>& saves, std::vector<DeletePlan>& deletes, bool atomically);
    void applySave(SavePlan& plan);
    void applyDelete(DeletePlan& plan, const std::vector<SavePlan>& saves,
                     const std::vector<DeletePlan>& deletes);
    void removeShare(const ZoneKey& zone, const Record& share, const std::vector<SavePlan>& saves,
                     const std::vector<DeletePlan>& deletes);
    Record writeRecord(const ZoneKey& zone, Record record);
    ZoneChangeNotice& notice(const ZoneKey& zone);
    HierarchyMoves& moves(const ZoneKey& zone);

    const ServerCall& call_;
    ZoneAccessResolver resolver_;
    ShareWriter shares_;
    std::map<ZoneKey, ShareHierarchy> hierarchies_;
    std::map<ZoneKey, ZoneChangeNotice> notices_;
    std::map<ZoneKey, HierarchyMoves> moves_;
};

} // namespace platform::cloudkit
