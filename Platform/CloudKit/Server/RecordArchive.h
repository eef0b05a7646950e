#pragma once

#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordArchiving.h"
#include "Platform/CloudKit/Server/ByteCoding.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloudkit {

// The cloud's side of archiveRecord: decoding fails with ArchiveDecodingError
// on anything but a record's archive.
Record unarchiveRecord(const Data& bytes);
// archiveRecord's bytes, added to a writer whose table of shared texts is empty.
void writeRecordArchive(ByteWriter& writer, const Record& record);
// One text field of a record's archive, read in place without decoding the
// record; absent when the record has no such field or it holds another kind.
std::optional<std::string_view> archivedText(const Data& bytes, std::string_view key);
// The record ID of a record's archive, read without decoding the rest.
RecordID archivedRecordID(const Data& bytes);

// What a read changes in a record before it leaves the cloud.
struct ArchiveRewrite {
    const std::vector<std::string>* keptKeys = nullptr; // sorted; every field when null
    const std::string* ownerFrom = nullptr;             // record IDs of this owner are renamed
    std::string_view ownerTo;
};
// The archive decoding, rewriting and archiving again would give, built from
// the bytes; none for a share or an archive out of its canonical order, which
// only a decode handles exactly.
std::optional<Data> rewrittenArchive(const Data& bytes, const ArchiveRewrite& rewrite);

// The parts, for the other archives of the cloud and the wire.
template <class Enum> Enum readEnum(ByteReader& reader, std::initializer_list<Enum> allowed) {
    const auto raw = reader.byte();
    for (Enum value : allowed)
        if (static_cast<std::uint8_t>(value) == raw)
            return value;
    throw ArchiveDecodingError("archive holds an unknown case " + std::to_string(raw));
}
template <class Enum> void writeEnum(ByteWriter& writer, Enum value) {
    writer.byte(static_cast<std::uint8_t>(value));
}
void writeTexts(ByteWriter& writer, const std::vector<std::string>& texts);
std::vector<std::string> readTexts(ByteReader& reader);
void writeLookupInfo(ByteWriter& writer, const UserLookupInfo& info);
UserLookupInfo readLookupInfo(ByteReader& reader);
void writeIdentity(ByteWriter& writer, const UserIdentity& identity);
UserIdentity readIdentity(ByteReader& reader);
ShareParticipantRole readRole(ByteReader& reader);
ShareParticipantAcceptanceStatus readStatus(ByteReader& reader);
ShareParticipantPermission readPermission(ByteReader& reader);
void writeParticipant(ByteWriter& writer, const ShareParticipant& participant);
ShareParticipant readParticipant(ByteReader& reader);
void writeParticipants(ByteWriter& writer, const std::vector<ShareParticipant>& participants);
std::vector<ShareParticipant> readParticipants(ByteReader& reader);
void writeZoneID(ByteWriter& writer, const ZoneID& zoneID);
ZoneID readZoneID(ByteReader& reader);
void writeRecordID(ByteWriter& writer, const RecordID& recordID);
RecordID readRecordID(ByteReader& reader);
void writePredicate(ByteWriter& writer, const QueryPredicate& predicate);
QueryPredicate readPredicate(ByteReader& reader);
void writeNameComponents(ByteWriter& writer, const std::optional<PersonNameComponents>& name);
std::optional<PersonNameComponents> readNameComponents(ByteReader& reader);

} // namespace platform::cloudkit
