/*
 * Answers what changed in a zone since a token, either as records or as archives. Both fetches
 * share one template that checks access and token, gathers the change rows, keeps what the caller
 * reaches and encodes the next token; they differ in the function that turns a stored archive into
 * the caller's form. All rows are gathered before one is judged, because a participant's parent
 * chains may run through other rows of the same feed. A fault is applied last, to the finished
 * lists.
 */
#include "Platform/CloudKit/Server/ZoneChangeReader.h"

#include "Platform/CloudKit/Server/ByteCoding.h"
#include "Platform/CloudKit/Server/HierarchyMoves.h"
#include "Platform/CloudKit/Server/RecordArchive.h"
#include "Platform/CloudKit/Server/RecordForms.h"
#include "Platform/CloudKit/Server/ZoneAccess.h"

#include <set>
#include <string>
#include <vector>

namespace platform::cloudkit {

namespace {
// The first byte of a token. Tokens can outlive a restart, so a changed layout needs a new number
// here to have old tokens refused instead of misread.
constexpr std::uint8_t tokenVersion = 1;

struct TokenContent {
    ZoneKey zone;
    std::int64_t epoch = 0;
    std::int64_t sequence = 0;
};

// The order of the fields must match decodeToken, which reads them back by position.
ServerChangeToken encodeToken(const TokenContent& content) {
    ByteWriter writer;
    writer.byte(tokenVersion);
    writer.text(content.zone.container);
    writer.text(content.zone.owner);
    writer.text(content.zone.zoneName);
    writer.signedNumber(content.epoch);
    writer.signedNumber(content.sequence);
    return ServerChangeToken{writer.take()};
}

TokenContent decodeToken(const ServerChangeToken& token) {
    try {
        ByteReader reader(token.bytes);
        if (reader.byte() != tokenVersion)
            throw ArchiveDecodingError("unknown token version");
        TokenContent content;
        content.zone.container = reader.text();
        content.zone.owner = reader.text();
        content.zone.zoneName = reader.text();
        content.epoch = reader.signedNumber();
        content.sequence = reader.signedNumber();
        // Bytes left over make the token invalid too; like a wrong version, they end up as
        // invalidArguments below.
        reader.expectEnd();
        return content;
    } catch (const ArchiveDecodingError&) {
        throw CloudError(CloudErrorCode::invalidArguments, "The change token is not valid.");
    }
}

// The two overloads let collect name a failed record in either form.
RecordID recordIDOf(const Record& record) {
    return record.recordID();
}

RecordID recordIDOf(const Data& archive) {
    return archivedRecordID(archive);
}
} // namespace

ZoneChanges ZoneChangeReader::fetch(const ZoneID& zoneID, const std::optional<ServerChangeToken>& since,
                                    const DesiredKeys& desiredKeys, const Fault* fault) {
    return collect<ZoneChanges>(zoneID, since, fault, [&](const Data& stored) {
        Record record = unarchiveRecord(stored);
        if (desiredKeys)
            record.keepOnlyKeys(*desiredKeys);
        return RecordForms::visibleForm(call_, std::move(record));
    });
}

ArchivedZoneChanges ZoneChangeReader::fetchArchived(const ZoneID& zoneID,
                                                    const std::optional<ServerChangeToken>& since,
                                                    const DesiredKeys& desiredKeys, const Fault* fault) {
    return collect<ArchivedZoneChanges>(zoneID, since, fault, [&](const Data& stored) {
        return RecordForms::visibleArchive(call_, stored, desiredKeys);
    });
}

template <class Changes, class Form>
Changes ZoneChangeReader::collect(const ZoneID& zoneID, const std::optional<ServerChangeToken>& since,
                                  const Fault* fault, const Form& visible) {
    ZoneAccessResolver resolver(call_);
    const ZoneAccess access = resolver.require(zoneID);
    std::int64_t afterSequence = 0;
    if (since) {
        const auto token = decodeToken(*since);
        // The zone is compared before the epoch, since an epoch says something only within its own
        // zone.
        if (token.zone != access.zone)
            throw CloudError(CloudErrorCode::invalidArguments, "The change token belongs to another zone.");
        if (token.epoch != access.epoch)
            throw CloudError(CloudErrorCode::changeTokenExpired,
                             "The zone was deleted since this change token.");
        afterSequence = token.sequence;
    }

    ShareHierarchy hierarchy(call_.store, access.zone);
    const ZoneID visibleZone = RecordForms::visibleZoneID(call_, access.zone);
    Changes changes;
    // A record deleted inside the share may also have left it before: reported once.
    std::set<std::string> reportedDeletions;
    std::vector<StoredRecord> rows;
    call_.store.forEachChange(access.zone, afterSequence, since.has_value(),
                              [&](StoredRecord stored) { rows.push_back(std::move(stored)); });
    // A participant's view follows parent chains: the changed live rows name their parents
    // already, so only chains through records outside the feed are looked up.
    if (!access.isOwner)
        for (const auto& stored : rows)
            if (!stored.deleted)
                hierarchy.plan(stored.recordName, stored.hierarchyName);
    changes.changedRecords.reserve(rows.size());
    for (auto& stored : rows) {
        if (stored.deleted) {
            std::string name = stored.recordName;
            // A departure row says that a record left a share. The owner still has the record, and
            // a participant may reach it again after a move back, so neither gets a deletion.
            if (HierarchyMoves::isDepartureRow(name)) {
                name = HierarchyMoves::departedRecordName(name);
                if (access.isOwner || hierarchy.reaches(access, name))
                    continue;
            }
            // For a deleted row the stored hierarchy name is matched with the shared roots
            // directly, without a climb. The name enters the set only once access is settled, so a
            // row that was filtered out does not suppress a later one.
            if ((access.isOwner || access.sharedRoots.contains(stored.hierarchyName)) &&
                reportedDeletions.insert(name).second)
                changes.deletedRecords.push_back({RecordID{std::move(name), visibleZone}, stored.recordType});
            continue;
        }
        if (!hierarchy.reaches(access, stored.recordName))
            continue;
        changes.changedRecords.push_back(visible(stored.archive));
    }
    // The sequence is the zone's own, not that of the last row reported, so rows filtered out
    // above still count as passed.
    changes.changeToken = encodeToken({access.zone, access.epoch, call_.store.zoneSequence(access.zone)});

    // With changed records A and B, failFirstItem leaves B and lists A as failed, while
    // dropFirstItem leaves B and mentions A nowhere. The token is the same in both cases, and an
    // empty list is left alone.
    if (fault && !changes.changedRecords.empty()) {
        if (fault->kind == FaultKind::failFirstItem)
            changes.failedRecords.push_back(
                {recordIDOf(changes.changedRecords.front()),
                 fault->error.value_or(CloudError(CloudErrorCode::internalError))});
        if (fault->kind == FaultKind::failFirstItem || fault->kind == FaultKind::dropFirstItem)
            changes.changedRecords.erase(changes.changedRecords.begin());
    }
    return changes;
}

} // namespace platform::cloudkit
