/*
 * Encodes a Record as a byte archive and decodes it again. The archive carries no labels for its
 * parts, so each write function and its read twin must handle the same items in the same order and
 * form. Some functions work on the bytes without building a Record: two lookups stop as soon as
 * they have their answer, and the rewriter copies an archive while changing an owner name or
 * leaving out fields. A wrong version byte or an invalid value throws ArchiveDecodingError, which
 * recordFromArchive turns into an empty result.
 */
#include "Platform/CloudKit/Server/RecordArchive.h"

#include <algorithm>

namespace platform::cloudkit {

namespace {
// The first byte of each archive, checked before anything else is read. Changing the order or form
// of the items below without a new version would make older archives decode wrongly.
constexpr std::uint8_t recordArchiveVersion = 1;

// The numbers are stored in archives, so a value in use must keep its meaning. A new kind also
// needs a branch in writeField, readField, skipField and ArchiveRewriter::field.
enum class FieldKind : std::uint8_t { text = 0, date = 1, number = 2, bytes = 3, reference = 4 };

} // namespace

ShareParticipantRole readRole(ByteReader& reader) {
    using enum ShareParticipantRole;
    // The list names the accepted values, so an enumerator added to the type has to be added here
    // too before archives holding it can be read.
    return readEnum(reader, {unknown, owner, privateUser, publicUser});
}

ShareParticipantAcceptanceStatus readStatus(ByteReader& reader) {
    using enum ShareParticipantAcceptanceStatus;
    return readEnum(reader, {unknown, pending, accepted, removed});
}

ShareParticipantPermission readPermission(ByteReader& reader) {
    using enum ShareParticipantPermission;
    return readEnum(reader, {unknown, none, readOnly, readWrite});
}

namespace {
void writeOptionalDate(ByteWriter& writer, const std::optional<Date>& date) {
    writer.flag(date.has_value());
    if (date)
        writer.realNumber(date->secondsSinceReferenceDate);
}

std::optional<Date> readOptionalDate(ByteReader& reader) {
    if (!reader.flag())
        return std::nullopt;
    return Date{reader.realNumber()};
}

void writeOptionalBool(ByteWriter& writer, const std::optional<bool>& value) {
    // One byte holds three states: 0 for unset, 1 for false, 2 for true.
    writer.byte(!value ? 0 : *value ? 2 : 1);
}

std::optional<bool> readOptionalBool(ByteReader& reader) {
    const auto raw = reader.byte();
    // Without this check a byte such as 3 would pass as false, because the last line only compares
    // with 2.
    if (raw > 2)
        throw ArchiveDecodingError("archive holds an invalid optional flag");
    if (raw == 0)
        return std::nullopt;
    return raw == 2;
}

void writeOptionalReference(ByteWriter& writer, const std::optional<Reference>& reference) {
    writer.flag(reference.has_value());
    if (reference)
        writeRecordID(writer, reference->recordID);
}

std::optional<Reference> readOptionalReference(ByteReader& reader) {
    if (!reader.flag())
        return std::nullopt;
    return Reference{readRecordID(reader)};
}

} // namespace

void writeTexts(ByteWriter& writer, const std::vector<std::string>& texts) {
    // The count goes first so that readTexts can size its vector before it reads the elements.
    writer.unsignedNumber(texts.size());
    for (const auto& text : texts)
        writer.text(text);
}

std::vector<std::string> readTexts(ByteReader& reader) {
    std::vector<std::string> texts(reader.count());
    for (auto& text : texts)
        text = reader.text();
    return texts;
}

void writeLookupInfo(ByteWriter& writer, const UserLookupInfo& info) {
    writer.optionalText(info.emailAddress);
    writer.optionalText(info.phoneNumber);
    writer.optionalText(info.userRecordName);
}

UserLookupInfo readLookupInfo(ByteReader& reader) {
    UserLookupInfo info;
    info.emailAddress = reader.optionalText();
    info.phoneNumber = reader.optionalText();
    info.userRecordName = reader.optionalText();
    return info;
}

void writeIdentity(ByteWriter& writer, const UserIdentity& identity) {
    writer.optionalText(identity.userRecordName);
    writeLookupInfo(writer, identity.lookupInfo);
    writeNameComponents(writer, identity.nameComponents);
}

UserIdentity readIdentity(ByteReader& reader) {
    UserIdentity identity;
    identity.userRecordName = reader.optionalText();
    identity.lookupInfo = readLookupInfo(reader);
    identity.nameComponents = readNameComponents(reader);
    return identity;
}

void writeParticipant(ByteWriter& writer, const ShareParticipant& participant) {
    writeEnum(writer, participant.role);
    writeEnum(writer, participant.acceptanceStatus);
    writeEnum(writer, participant.permission);
    writeIdentity(writer, participant.userIdentity);
    writer.flag(participant.isApprovedRequester);
}

ShareParticipant readParticipant(ByteReader& reader) {
    ShareParticipant participant;
    participant.role = readRole(reader);
    participant.acceptanceStatus = readStatus(reader);
    participant.permission = readPermission(reader);
    participant.userIdentity = readIdentity(reader);
    participant.isApprovedRequester = reader.flag();
    return participant;
}

void writeParticipants(ByteWriter& writer, const std::vector<ShareParticipant>& participants) {
    writer.unsignedNumber(participants.size());
    for (const auto& participant : participants)
        writeParticipant(writer, participant);
}

std::vector<ShareParticipant> readParticipants(ByteReader& reader) {
    std::vector<ShareParticipant> participants(reader.count());
    for (auto& participant : participants)
        participant = readParticipant(reader);
    return participants;
}

namespace {
// Stores the share's current values and, after them, its pending changes, so a share archived with
// edits still pending gets them back on decoding. readShare and this function must change
// together.
void writeShare(ByteWriter& writer, const ShareInfo& share) {
    writeRecordID(writer, share.rootRecordID());
    writer.optionalText(share.url());
    writeEnum(writer, share.publicPermission());
    writeOptionalBool(writer, share.allowsAccessRequests());
    writeParticipants(writer, share.participants());
    writer.unsignedNumber(share.requesters().size());
    for (const auto& requester : share.requesters()) {
        writeLookupInfo(writer, requester.participantLookupInfo);
        writeIdentity(writer, requester.userIdentity);
    }
    const auto& pending = share.pendingChanges();
    // The flag tells "no change asked for" from a permission value, which may itself be unknown.
    writer.flag(pending.publicPermission.has_value());
    if (pending.publicPermission)
        writeEnum(writer, *pending.publicPermission);
    writeOptionalBool(writer, pending.allowsAccessRequests);
    writeParticipants(writer, pending.addedParticipants);
    writeTexts(writer, pending.removedUserRecordNames);
    writeTexts(writer, pending.deniedUserRecordNames);
}

ShareInfo readShare(ByteReader& reader) {
    ShareInfo share(readRecordID(reader));
    share.setURL(reader.optionalText());
    share.setStoredPublicPermission(readPermission(reader));
    share.setStoredAllowsAccessRequests(readOptionalBool(reader));
    share.setParticipants(readParticipants(reader));
    // The same layout as in writeShare: a count, then lookup info and identity for each requester.
    std::vector<ShareAccessRequester> requesters(reader.count());
    for (auto& requester : requesters) {
        requester.participantLookupInfo = readLookupInfo(reader);
        requester.userIdentity = readIdentity(reader);
    }
    share.setRequesters(std::move(requesters));
    ShareInfo::PendingChanges pending;
    if (reader.flag())
        pending.publicPermission = readPermission(reader);
    pending.allowsAccessRequests = readOptionalBool(reader);
    pending.addedParticipants = readParticipants(reader);
    pending.removedUserRecordNames = readTexts(reader);
    pending.deniedUserRecordNames = readTexts(reader);
    // Set as a whole after the current values are in place, so the pending changes end up exactly
    // as archived.
    share.setPendingChanges(std::move(pending));
    return share;
}

// Writes the kind before the value, so that a reader knows which form follows. The branch is
// picked at compile time for each alternative. The last one takes whatever is left as a reference,
// so a new alternative without a recordID does not compile until it gets its own branch.
void writeField(ByteWriter& writer, const FieldValue& value) {
    std::visit(
        [&](const auto& typed) {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, std::string>) {
                writeEnum(writer, FieldKind::text);
                writer.text(typed);
            } else if constexpr (std::is_same_v<T, Date>) {
                writeEnum(writer, FieldKind::date);
                writer.realNumber(typed.secondsSinceReferenceDate);
            } else if constexpr (std::is_same_v<T, double>) {
                writeEnum(writer, FieldKind::number);
                writer.realNumber(typed);
            } else if constexpr (std::is_same_v<T, Data>) {
                writeEnum(writer, FieldKind::bytes);
                writer.data(typed);
            } else {
                writeEnum(writer, FieldKind::reference);
                writeRecordID(writer, typed.recordID);
            }
        },
        value);
}

FieldKind readFieldKind(ByteReader& reader) {
    using enum FieldKind;
    return readEnum(reader, {text, date, number, bytes, reference});
}

FieldValue readField(ByteReader& reader) {
    using enum FieldKind;
    switch (readFieldKind(reader)) {
    case text:
        return reader.text();
    case date:
        return Date{reader.realNumber()};
    case number:
        return reader.realNumber();
    case bytes:
        return reader.data();
    case reference:
        return Reference{readRecordID(reader)};
    }
    throw ArchiveDecodingError("archive holds an unknown field kind");
}

// Moves the reader past one value, its kind included, so it must stand just after the field's key.
// It has to consume exactly what readField would, or the next key is read from the wrong place.
void skipField(ByteReader& reader) {
    using enum FieldKind;
    switch (readFieldKind(reader)) {
    case text:
        reader.textView();
        return;
    case date:
    // Dates and numbers are both stored as one real number, so one step passes either.
    case number:
        reader.realNumber();
        return;
    case bytes:
        reader.skipData();
        return;
    case reference:
        // A reference is stored as a whole record ID, several items long, so it is read through
        // and dropped.
        readRecordID(reader);
        return;
    }
}
} // namespace

void writeZoneID(ByteWriter& writer, const ZoneID& zoneID) {
    // Both names use the shared form while the record name in writeRecordID is plain text. Each
    // form needs its own read call, so every function that passes over an ID has to follow this
    // mix.
    writer.sharedText(zoneID.zoneName);
    writer.sharedText(zoneID.ownerName);
}

ZoneID readZoneID(ByteReader& reader) {
    ZoneID zoneID;
    zoneID.zoneName = reader.sharedText();
    zoneID.ownerName = reader.sharedText();
    return zoneID;
}

void writeRecordID(ByteWriter& writer, const RecordID& recordID) {
    writer.text(recordID.recordName);
    writeZoneID(writer, recordID.zoneID);
}

RecordID readRecordID(ByteReader& reader) {
    RecordID recordID;
    recordID.recordName = reader.text();
    recordID.zoneID = readZoneID(reader);
    return recordID;
}

void writePredicate(ByteWriter& writer, const QueryPredicate& predicate) {
    writeEnum(writer, predicate.comparison);
    writer.text(predicate.key);
    writeTexts(writer, predicate.values);
}

QueryPredicate readPredicate(ByteReader& reader) {
    using enum QueryPredicate::Comparison;
    QueryPredicate predicate;
    predicate.comparison = readEnum(reader, {all, equals, notEquals, in});
    predicate.key = reader.text();
    predicate.values = readTexts(reader);
    return predicate;
}

void writeNameComponents(ByteWriter& writer, const std::optional<PersonNameComponents>& name) {
    // Keeps a missing name apart from a name whose parts are all unset.
    writer.flag(name.has_value());
    if (!name)
        return;
    writer.optionalText(name->givenName);
    writer.optionalText(name->middleName);
    writer.optionalText(name->familyName);
    writer.optionalText(name->nickname);
}

std::optional<PersonNameComponents> readNameComponents(ByteReader& reader) {
    if (!reader.flag())
        return std::nullopt;
    PersonNameComponents name;
    name.givenName = reader.optionalText();
    name.middleName = reader.optionalText();
    name.familyName = reader.optionalText();
    name.nickname = reader.optionalText();
    return name;
}

Data archiveRecord(const Record& record) {
    ByteWriter writer(1024);
    writeRecordArchive(writer, record);
    return writer.take();
}

// Appends to the caller's writer. This order is the layout that unarchiveRecord, archivedText,
// archivedRecordID and ArchiveRewriter follow step by step, so an item added or moved here must be
// added or moved in each of them that reads that far.
void writeRecordArchive(ByteWriter& writer, const Record& record) {
    writer.byte(recordArchiveVersion);
    writer.text(record.recordType());
    writeRecordID(writer, record.recordID());
    writer.unsignedNumber(record.fields().size());
    for (const auto& [key, value] : record.fields()) {
        writer.text(key);
        writeField(writer, value);
    }
    writeOptionalReference(writer, record.parent());
    writeOptionalReference(writer, record.shareReference());
    const auto& system = record.systemFields();
    writeOptionalDate(writer, system.creationDate);
    writer.optionalSharedText(system.creatorUserRecordName);
    writeOptionalDate(writer, system.modificationDate);
    writer.optionalSharedText(system.lastModifiedUserRecordName);
    writer.optionalText(system.recordChangeTag);
    writeTexts(writer, record.changedKeys());
    writer.flag(record.parentChanged());
    // The share comes last, so a reader learns from this one flag whether anything more follows.
    writer.flag(record.isShare());
    if (record.isShare())
        writeShare(writer, record.share());
}

// Looks up one text field without decoding the record. The result is a view into the bytes and is
// valid only as long as they are. It is empty both when the key is absent and when the field holds
// another kind; what follows the found field is not looked at.
std::optional<std::string_view> archivedText(const Data& bytes, std::string_view key) {
    ByteReader reader(bytes);
    if (reader.byte() != recordArchiveVersion)
        throw ArchiveDecodingError("not a record archive of a known version");
    reader.textView(); // the record type
    // The ID is not needed, but reading it brings the reader to the field count.
    readRecordID(reader);
    for (auto fieldCount = reader.count(); fieldCount > 0; --fieldCount) {
        if (reader.textView() != key) {
            skipField(reader);
            continue;
        }
        // This consumes the kind, which leaves the reader at the text itself.
        if (readFieldKind(reader) != FieldKind::text)
            return std::nullopt;
        return reader.textView();
    }
    return std::nullopt;
}

// Stops after the ID, so the cost does not grow with the number of fields, and damage further on
// goes unnoticed.
RecordID archivedRecordID(const Data& bytes) {
    ByteReader reader(bytes);
    if (reader.byte() != recordArchiveVersion)
        throw ArchiveDecodingError("not a record archive of a known version");
    reader.textView(); // the record type
    return readRecordID(reader);
}

namespace {
// Keys in strictly ascending order, as a decode would leave them.
class AscendingKeys {
public:
    // For the keys a, b, b this gives true, true, false, as a repeat is not strictly greater. The
    // first key passes. Only a view of the last key is held, so the bytes behind it must stay
    // alive between calls.
    bool next(std::string_view key) {
        const bool ascending = !previous_ || *previous_ < key;
        previous_ = key;
        return ascending;
    }

private:
    std::optional<std::string_view> previous_;
};

// Copies an archive field by field as views into it, so nothing is allocated
// per field; the writer rebuilds the shared texts for what it keeps.
class ArchiveRewriter {
public:
    ArchiveRewriter(const Data& bytes, const ArchiveRewrite& rewrite)
        : reader_(bytes), writer_(bytes.size()), rewrite_(rewrite) {}

    // Returns an empty result when a field-by-field copy would not do: keys out of order or
    // repeated, or a record that is a share. That does not mean the bytes are damaged, which
    // throws instead; a caller can still decode the record in full.
    std::optional<Data> run() {
        if (reader_.byte() != recordArchiveVersion)
            throw ArchiveDecodingError("not a record archive of a known version");
        writer_.byte(recordArchiveVersion);
        writer_.text(reader_.textView());
        recordID();
        if (!fields())
            return std::nullopt;
        // From here the order is parent, share reference, creation date, creator, modification
        // date and last modifier.
        optionalReference();
        optionalReference();
        optionalDate();
        optionalSharedText();
        optionalDate();
        optionalSharedText();
        // The record change tag, copied as a flag and then, if set, a plain text. Unlike the two
        // user names it is not in the shared form.
        if (copyFlag())
            writer_.text(reader_.textView());
        if (!changedKeys())
            return std::nullopt;
        copyFlag(); // the parent changed
        // This class has no step for copying a share's contents, so it gives up and the output so
        // far is dropped.
        if (copyFlag())
            return std::nullopt; // a share
        reader_.expectEnd();
        return writer_.take();
    }

private:
    bool copyFlag() {
        const bool value = reader_.flag();
        writer_.flag(value);
        return value;
    }

    // Used for the record's own ID, its parent, its share reference and reference fields alike, so
    // the owner is replaced in all of them. With ownerFrom "A" and ownerTo "B", a record and
    // parent in A's zones both move to B, while a reference into C's zone stays as it is.
    void recordID() {
        writer_.text(reader_.textView());
        writer_.sharedText(reader_.sharedTextView());
        const auto owner = reader_.sharedTextView();
        writer_.sharedText(rewrite_.ownerFrom && owner == *rewrite_.ownerFrom ? rewrite_.ownerTo : owner);
    }

    // The kept keys must be sorted, since they are searched by halving. No list keeps every field;
    // an empty list keeps none.
    bool kept(std::string_view key) const {
        return !rewrite_.keptKeys ||
               std::binary_search(rewrite_.keptKeys->begin(), rewrite_.keptKeys->end(), key);
    }

    // A decode sorts the fields by key and keeps the last of equal keys.
    bool fields() {
        // The count of kept fields is written before the fields, so a copy of the reader runs
        // ahead to find it, checking the key order on the way. With fields a, b, c and kept keys a
        // and c it finds 2; the second pass then copies a, skips b and copies c. reader_ itself
        // has not moved meanwhile.
        ByteReader scan = reader_;
        const auto fieldCount = scan.count();
        std::size_t keptCount = 0;
        AscendingKeys order;
        for (std::size_t i = 0; i < fieldCount; ++i) {
            const auto key = scan.textView();
            if (!order.next(key))
                return false;
            keptCount += kept(key) ? 1 : 0;
            skipField(scan);
        }
        // Steps past the count that the scan has already read.
        reader_.count();
        writer_.unsignedNumber(keptCount);
        for (std::size_t i = 0; i < fieldCount; ++i) {
            const auto key = reader_.textView();
            if (!kept(key)) {
                skipField(reader_);
                continue;
            }
            writer_.text(key);
            field();
        }
        return true;
    }

    void field() {
        using enum FieldKind;
        const auto kind = readFieldKind(reader_);
        // The kind is copied unchanged, so the value after it must be written in the same form as
        // it was read.
        writeEnum(writer_, kind);
        switch (kind) {
        case text:
            writer_.text(reader_.textView());
            return;
        case date:
        case number:
            writer_.realNumber(reader_.realNumber());
            return;
        case bytes:
            writer_.data(reader_.dataView());
            return;
        case reference:
            recordID();
            return;
        }
    }

    void optionalReference() {
        if (copyFlag())
            recordID();
    }

    void optionalDate() {
        if (copyFlag())
            writer_.realNumber(reader_.realNumber());
    }

    void optionalSharedText() {
        if (copyFlag())
            writer_.sharedText(reader_.sharedTextView());
    }

    // A decode sorts the changed keys and drops repeats.
    bool changedKeys() {
        const auto keyCount = reader_.count();
        // The count can go out before the keys are checked: none is left out here, and if the
        // order is wrong the whole output is dropped. The kept keys play no part, so a key can
        // stay listed although its field was left out.
        writer_.unsignedNumber(keyCount);
        AscendingKeys order;
        for (std::size_t i = 0; i < keyCount; ++i) {
            const auto key = reader_.textView();
            if (!order.next(key))
                return false;
            writer_.text(key);
        }
        return true;
    }

    ByteReader reader_;
    ByteWriter writer_;
    // Held by reference, so the rewrite must outlive this object; rewrittenArchive meets that by
    // using it within a single call.
    const ArchiveRewrite& rewrite_;
};
} // namespace

std::optional<Data> rewrittenArchive(const Data& bytes, const ArchiveRewrite& rewrite) {
    return ArchiveRewriter(bytes, rewrite).run();
}

Record unarchiveRecord(const Data& bytes) {
    ByteReader reader(bytes);
    if (reader.byte() != recordArchiveVersion)
        throw ArchiveDecodingError("not a record archive of a known version");
    // The type is read in its own statement because C++ does not fix the order in which arguments
    // are evaluated. Both reads advance the same reader, and inside one call the ID could be read
    // first.
    std::string recordType = reader.text();
    Record record(std::move(recordType), readRecordID(reader));
    auto fieldCount = reader.count();
    record.reserveFields(fieldCount);
    for (; fieldCount > 0; --fieldCount) {
        // The key is read before the call for the same reason.
        std::string key = reader.text();
        record.setStoredField(std::move(key), readField(reader));
    }
    record.setStoredParent(readOptionalReference(reader));
    record.setShareReference(readOptionalReference(reader));
    RecordSystemFields system;
    system.creationDate = readOptionalDate(reader);
    system.creatorUserRecordName = reader.optionalSharedText();
    system.modificationDate = readOptionalDate(reader);
    system.lastModifiedUserRecordName = reader.optionalSharedText();
    system.recordChangeTag = reader.optionalText();
    record.setSystemFields(std::move(system));
    const auto changed = readTexts(reader);
    const bool parentChanged = reader.flag();
    // Applied after the fields and parent are set, so the marks are those in the archive whatever
    // the setters above did.
    record.setChangeMarks(changed, parentChanged);
    if (reader.flag())
        record.setShareInfo(readShare(reader));
    // Bytes left over mean that the archive and this reader disagree on the layout, so the record
    // is not returned.
    reader.expectEnd();
    return record;
}

// For callers that treat an unreadable archive as no record. Only ArchiveDecodingError is caught;
// another exception, such as a failed allocation, passes through.
std::optional<Record> recordFromArchive(const Data& bytes) {
    try {
        return unarchiveRecord(bytes);
    } catch (const ArchiveDecodingError&) {
        return std::nullopt;
    }
}

} // namespace platform::cloudkit
