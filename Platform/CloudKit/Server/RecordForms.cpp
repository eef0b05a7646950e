/*
 * Translates owner names between what a caller writes and what the store keeps, with the scope of
 * the call deciding the rules. Both record directions run through one renaming helper with the two
 * names swapped, so a private caller's record that is stored and read back shows the placeholder
 * again. A zone ID can be refused on its way in, but never on its way out. Archives are rewritten
 * as bytes where possible; the rest are decoded, trimmed, turned into the visible form and
 * archived again.
 */
#include "Platform/CloudKit/Server/RecordForms.h"

#include "Platform/CloudKit/Server/RecordArchive.h"

namespace platform::cloudkit::RecordForms {

namespace {
// Built anew rather than copied and changed, so the old owner's name is never copied.
RecordID withOwner(const RecordID& recordID, const std::string& owner) {
    return RecordID{recordID.recordName, ZoneID{recordID.zoneID.zoneName, owner}};
}

bool ownedBy(const RecordID& recordID, const std::string& owner) {
    return recordID.zoneID.ownerName == owner;
}

// Tests each ID by itself, because a record can refer to zones of different owners. IDs of any
// owner other than from keep their names.
Record renamedOwner(Record record, const std::string& from, const std::string& to) {
    if (ownedBy(record.recordID(), from))
        record.setRecordID(withOwner(record.recordID(), to));
    if (const auto& parent = record.parent(); parent && ownedBy(parent->recordID, from))
        record.setStoredParent(Reference{withOwner(parent->recordID, to)});
    if (const auto& share = record.shareReference(); share && ownedBy(share->recordID, from))
        record.setShareReference(Reference{withOwner(share->recordID, to)});
    for (const auto& [key, value] : record.fields())
        if (const auto* reference = std::get_if<Reference>(&value);
            reference && ownedBy(reference->recordID, from))
            record.setStoredField(key, Reference{withOwner(reference->recordID, to)});
    if (record.isShare() && ownedBy(record.share().rootRecordID(), from))
        record.share().setRootRecordID(withOwner(record.share().rootRecordID(), to));
    return record;
}
} // namespace

// For caller u1 in the private database, the placeholder and u1 both give a key owned by u1, while
// u2 gives none. In the shared database u2 is the accepted one.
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

Data visibleArchive(const ServerCall& call, const Data& stored,
                    const std::optional<std::vector<std::string>>& keptKeys) {
    const bool renames = call.scope == DatabaseScope::privateDatabase;
    const ArchiveRewrite rewrite{keptKeys ? &*keptKeys : nullptr, renames ? &call.user : nullptr,
                                 currentUserDefaultName};
    // A share gets no rewritten bytes, so it takes the decode below, where visibleForm removes its
    // requesters in the shared database.
    if (auto rewritten = rewrittenArchive(stored, rewrite))
        return std::move(*rewritten);
    Record record = unarchiveRecord(stored);
    // Trimmed before the renaming, so that only kept reference fields are renamed.
    if (keptKeys)
        record.keepOnlyKeys(*keptKeys);
    return archiveRecord(visibleForm(call, std::move(record)));
}

} // namespace platform::cloudkit::RecordForms
