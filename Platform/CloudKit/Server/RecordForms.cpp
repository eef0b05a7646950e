#include "Platform/CloudKit/Server/RecordForms.h"

namespace platform::cloudkit::RecordForms {

namespace {
void renameOwner(RecordID& recordID, const std::string& from, const std::string& to) {
    if (recordID.zoneID.ownerName == from)
        recordID.zoneID.ownerName = to;
}

Record renamedOwner(Record record, const std::string& from, const std::string& to) {
    RecordID recordID = record.recordID();
    renameOwner(recordID, from, to);
    record.setRecordID(recordID);
    if (auto parent = record.parent()) {
        renameOwner(parent->recordID, from, to);
        record.setStoredParent(parent);
    }
    if (auto share = record.shareReference()) {
        renameOwner(share->recordID, from, to);
        record.setShareReference(share);
    }
    for (const auto& [key, value] : record.fields())
        if (const auto* reference = std::get_if<Reference>(&value);
            reference && reference->recordID.zoneID.ownerName == from) {
            Reference renamed = *reference;
            renameOwner(renamed.recordID, from, to);
            record.setStoredField(key, renamed);
        }
    if (record.isShare()) {
        RecordID root = record.share().rootRecordID();
        renameOwner(root, from, to);
        record.share().setRootRecordID(root);
    }
    return record;
}
} // namespace

std::optional<ZoneKey> storedZone(const ServerCall& call, const ZoneID& zoneID) {
    const std::string& owner = zoneID.ownerName;
    if (call.scope == DatabaseScope::privateDatabase) {
        if (owner != currentUserDefaultName && owner != call.user)
            return std::nullopt;
        return ZoneKey{call.container, call.user, zoneID.zoneName};
    }
    if (owner == currentUserDefaultName || owner == call.user || owner.empty())
        return std::nullopt;
    return ZoneKey{call.container, owner, zoneID.zoneName};
}

ZoneID visibleZoneID(const ServerCall& call, const ZoneKey& zone) {
    if (call.scope == DatabaseScope::privateDatabase && zone.owner == call.user)
        return ZoneID{zone.zoneName, currentUserDefaultName};
    return ZoneID{zone.zoneName, zone.owner};
}

Record storedForm(const ServerCall& call, Record record) {
    if (call.scope != DatabaseScope::privateDatabase)
        return record;
    return renamedOwner(std::move(record), currentUserDefaultName, call.user);
}

Record visibleForm(const ServerCall& call, Record record) {
    if (call.scope != DatabaseScope::privateDatabase) {
        // Who asked to join is the owner's business.
        if (record.isShare())
            record.share().setRequesters({});
        return record;
    }
    return renamedOwner(std::move(record), call.user, currentUserDefaultName);
}

} // namespace platform::cloudkit::RecordForms
