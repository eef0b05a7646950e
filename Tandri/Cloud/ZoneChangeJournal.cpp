/*
 * Writes snapshot edits as checksummed journal entries and replays them. encoded() builds a
 * payload of 64-bit numbers and length-prefixed bytes and puts a sixteen-byte frame before it.
 * applyZoneChangeJournal() walks those frames, checks each payload, has decodedEntry() read it
 * through Reader and applies the result. Payload fields carry no tags, so encoded() and
 * decodedEntry() have to list the same fields in the same order.
 */
#include "Tandri/Cloud/ZoneChangeJournal.h"

#include <cstdint>

namespace tandri {

namespace {

constexpr std::size_t frameSize = 16; // length and checksum, eight bytes each

// Lowest byte first, whatever the machine: 258 becomes 02 01 and six zero bytes. Reader::number()
// undoes exactly this.
void appendNumber(std::string& bytes, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xff);
}

void appendBytes(std::string& bytes, std::string_view part) {
    appendNumber(bytes, part.size());
    bytes += part;
}

std::string_view viewOf(const platform::Data& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// FNV-1a: enough to tell a torn or damaged entry from a whole one.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
    return hash;
}

// Reads the parts of one entry; every read fails once the bytes run out.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::uint64_t> number() {
        if (bytes_.size() < 8)
            return std::nullopt;
        std::uint64_t value = 0;
        // Starts at the highest byte, so the first byte read ends up lowest.
        for (int i = 7; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)]);
        bytes_.remove_prefix(8);
        return value;
    }
    std::optional<std::string_view> bytes() {
        const auto size = number();
        // Compared with what is left before substr(), which would otherwise clip an overlong part
        // without a word.
        if (!size || *size > bytes_.size())
            return std::nullopt;
        // A view into the caller's bytes, valid only as long as they are; data() copies.
        const auto part = bytes_.substr(0, *size);
        bytes_.remove_prefix(*size);
        return part;
    }
    std::optional<platform::Data> data() {
        const auto part = bytes();
        if (!part)
            return std::nullopt;
        return platform::Data(part->begin(), part->end());
    }
    bool atEnd() const { return bytes_.empty(); }

private:
    std::string_view bytes_;
};

std::optional<ZoneChangeJournalEntry> decodedEntry(std::string_view payload) {
    Reader reader(payload);
    ZoneChangeJournalEntry entry;
    const auto hasFromToken = reader.number();
    auto fromToken = reader.data();
    auto toToken = reader.data();
    const auto count = reader.number();
    if (!hasFromToken || !fromToken || !toToken || !count)
        return std::nullopt;
    // The flag tells an absent token from an empty one, as both are written with length zero.
    if (*hasFromToken)
        entry.fromToken = std::move(*fromToken);
    entry.toToken = std::move(*toToken);
    // The count is not used to reserve memory; too large a count just fails at the first read past
    // the end.
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto kind = reader.number();
        const auto name = reader.bytes();
        auto data = reader.data();
        if (!kind || *kind > 1 || !name || !data)
            return std::nullopt;
        entry.events.push_back(
            ZoneChangeEvent{*kind == 0 ? ZoneChangeEvent::Kind::saved : ZoneChangeEvent::Kind::deleted,
                            std::string(*name), std::move(*data)});
    }
    if (!reader.atEnd())
        return std::nullopt;
    return entry;
}

} // namespace

std::string ZoneChangeJournalEntry::encoded() const {
    std::string payload;
    appendNumber(payload, fromToken ? 1 : 0);
    appendBytes(payload, fromToken ? viewOf(*fromToken) : std::string_view());
    appendBytes(payload, viewOf(toToken));
    appendNumber(payload, events.size());
    for (const auto& event : events) {
        // These numbers are in the files: 0 for saved, 1 for deleted. A deletion writes its data
        // part too, so all events have one layout.
        appendNumber(payload, event.kind == ZoneChangeEvent::Kind::saved ? 0 : 1);
        appendBytes(payload, event.recordName);
        appendBytes(payload, viewOf(event.data));
    }
    std::string framed;
    framed.reserve(frameSize + payload.size());
    // The length and the checksum cover the payload alone. With no events and empty tokens the
    // payload is 32 bytes and the entry 48.
    appendNumber(framed, payload.size());
    appendNumber(framed, checksum(payload));
    return framed + payload;
}

void ZoneChangeJournalEntry::applyTo(ZoneChangeSnapshot& snapshot) const {
    auto& records = snapshot.recordDataByName;
    for (const auto& event : events) {
        if (event.kind == ZoneChangeEvent::Kind::saved)
            records.insert_or_assign(event.recordName, event.data);
        else
            records.erase(event.recordName);
    }
    // Lets the next entry's fromToken match.
    snapshot.tokenData = toToken;
}

void applyZoneChangeJournal(ZoneChangeSnapshot& snapshot, std::string_view journal) {
    while (journal.size() >= frameSize) {
        Reader frame(journal.substr(0, frameSize));
        const auto size = frame.number();
        const auto sum = frame.number();
        journal.remove_prefix(frameSize);
        if (!size || !sum || *size > journal.size())
            return;
        const auto payload = journal.substr(0, *size);
        journal.remove_prefix(*size);
        if (checksum(payload) != *sum)
            return;
        const auto entry = decodedEntry(payload);
        // Stops rather than skips, because later entries build on this one; what was applied
        // before stays applied.
        if (!entry || entry->fromToken != snapshot.tokenData)
            return;
        entry->applyTo(snapshot);
    }
}

} // namespace tandri
