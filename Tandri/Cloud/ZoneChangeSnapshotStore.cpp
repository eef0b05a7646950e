/*
 * Keeps each snapshot on disk as a binary property list with a journal that grows between whole
 * saves. save() encodes the snapshot, replaces the file and then drops the journal;
 * appendChanges() adds one entry and tells when a whole save is due; load() decodes the file and
 * replays the journal over it. In save() the new file has to be in place before the journal goes,
 * since until then the journal holds edits the old file lacks. Decoding checks the raw bytes
 * before the property-list library parses them.
 */
#include "Tandri/Cloud/ZoneChangeSnapshotStore.h"

#include "Platform/Foundation/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace tandri {

namespace {

// Freeing a node frees all it contains, so only a root belongs in a PlistNode; nodes set into a
// dictionary are owned by that dictionary.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

plist_t dataNode(const platform::Data& data) {
    return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
}

// Whole seconds and microseconds since 2001, the property list's date.
plist_t dateNode(platform::Date date) {
    // Rounds down, not towards zero, so the fraction is not negative before 2001 either: -1.25
    // becomes -2 seconds and 750000 microseconds.
    const double seconds = std::floor(date.secondsSinceReferenceDate);
    const auto microseconds =
        static_cast<std::int32_t>(std::lround((date.secondsSinceReferenceDate - seconds) * 1e6));
    return plist_new_date(static_cast<std::int32_t>(seconds), microseconds);
}

// Null for a missing key and for a value of another type alike. The node still belongs to the
// dictionary.
plist_t child(plist_t dictionary, const char* key, plist_type type) {
    plist_t node = plist_dict_get_item(dictionary, key);
    return node && plist_get_node_type(node) == type ? node : nullptr;
}

platform::Data dataOf(plist_t node) {
    uint64_t length = 0;
    // The pointer leads into the node, so the bytes are copied to outlive the tree.
    const char* bytes = plist_get_data_ptr(node, &length);
    if (!bytes)
        return {};
    return platform::Data(bytes, bytes + length);
}

std::optional<std::uint64_t> bigEndian(const std::string& bytes, std::size_t offset, std::size_t size) {
    // The offset is compared with the size first, so the subtraction after it cannot wrap around.
    if (size == 0 || size > 8 || offset > bytes.size() || bytes.size() - offset < size)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The property-list library aborts on a text that holds a NUL and runs out
// of stack on containers nested deep enough, which only a damaged or forged
// file has; such files are refused before it reads them. Walks the object
// table of the binary form: every text must be whole and free of NULs, and
// the only containers are the snapshot's two dictionaries.
bool hasSnapshotShape(const std::string& bytes) {
    constexpr std::size_t trailerSize = 32;
    if (bytes.size() < 8 + trailerSize)
        return false;
    const std::size_t trailer = bytes.size() - trailerSize;
    // The trailer holds the width of one offset-table entry at byte 6, the number of objects at
    // byte 8 and the table's position at byte 24.
    const auto offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const auto objects = bigEndian(bytes, trailer + 8, 8);
    const auto table = bigEndian(bytes, trailer + 24, 8);
    // Divides the room instead of multiplying the count, which could overflow. With the table at
    // 90, the trailer at 100 and two-byte entries, at most five objects fit.
    if (!objects || !table || offsetSize == 0 || offsetSize > 8 || *table > trailer ||
        *objects > (trailer - *table) / offsetSize)
        return false;
    constexpr int snapshotDictionaries = 2;
    int dictionaries = 0;
    for (std::uint64_t object = 0; object < *objects; ++object) {
        const auto offset = bigEndian(bytes, *table + object * offsetSize, offsetSize);
        if (!offset || *offset >= trailer)
            return false;
        const auto marker = static_cast<unsigned char>(bytes[*offset]);
        // The upper four bits of the marker give the kind, the lower four a length or size.
        const int kind = marker >> 4;
        // Only kind 0xd reaches the increment. The root and its record dictionary use up both
        // places, so a third dictionary is refused.
        if (kind == 0xa || kind == 0xb || kind == 0xc ||
            (kind == 0xd && ++dictionaries > snapshotDictionaries))
            return false;
        if (kind != 0x5 && kind != 0x6 && kind != 0x7)
            continue;
        std::uint64_t length = marker & 0x0f;
        std::uint64_t start = *offset + 1;
        // A lower half of 15 says that the length follows as an integer of its own. After marker
        // 5f, the bytes 10 14 mean a one-byte length of 20, and the text starts three bytes past
        // the marker.
        if (length == 0x0f) {
            if (start >= trailer)
                return false;
            const auto lengthMarker = static_cast<unsigned char>(bytes[start]);
            // The size is a power of two, up to 32768 here; bigEndian() refuses those above eight.
            const std::size_t lengthSize = std::size_t{1} << (lengthMarker & 0x0f);
            const auto counted = bigEndian(bytes, start + 1, lengthSize);
            if ((lengthMarker >> 4) != 0x1 || !counted)
                return false;
            length = *counted;
            start += 1 + lengthSize;
        }
        // Kind 0x6 counts its length in two-byte units, so the room left is divided by the unit
        // size.
        const std::uint64_t unitSize = kind == 0x6 ? 2 : 1;
        if (start > trailer || length > (trailer - start) / unitSize)
            return false;
        for (std::uint64_t unit = 0; unit < length; ++unit) {
            bool zero = true;
            // A two-byte unit is NUL only if both bytes are zero: 00 41 passes, 00 00 does not.
            for (std::uint64_t b = 0; b < unitSize; ++b)
                zero = zero && bytes[start + unit * unitSize + b] == 0;
            if (zero)
                return false;
        }
    }
    return true;
}

// An empty file gives an empty string, not none; none is for a file that cannot be opened or read.
std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        return std::nullopt;
    return bytes;
}

struct PlistBytesFree {
    void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

// The binary form in the library's own buffer, so a save writes it without a copy.
struct EncodedSnapshot {
    std::unique_ptr<char, PlistBytesFree> bytes;
    uint32_t length = 0;
    // Valid only while this object lives, and empty if the library gave no buffer.
    std::string_view view() const {
        return bytes ? std::string_view(bytes.get(), length) : std::string_view();
    }
};

EncodedSnapshot encoded(const ZoneChangeSnapshot& snapshot) {
    PlistNode root(plist_new_dict());
    plist_dict_set_item(root.get(), "format", plist_new_uint(static_cast<uint64_t>(snapshot.format)));
    plist_dict_set_item(root.get(), "signature", plist_new_string(snapshot.signature.c_str()));
    if (snapshot.tokenData)
        plist_dict_set_item(root.get(), "tokenData", dataNode(*snapshot.tokenData));
    plist_dict_set_item(root.get(), "lastFullFetchAt", dateNode(snapshot.lastFullFetchAt));
    // Belongs to the root once it is set there, and is then freed with it.
    plist_t records = plist_new_dict();
    for (const auto& [name, data] : snapshot.recordDataByName)
        plist_dict_set_item(records, name.c_str(), dataNode(data));
    plist_dict_set_item(root.get(), "recordDataByName", records);

    char* bytes = nullptr;
    EncodedSnapshot result;
    plist_to_bin(root.get(), &bytes, &result.length);
    result.bytes.reset(bytes);
    return result;
}

// Every method that touches a journal gets its path here, so they all mean the same file.
std::filesystem::path journalOf(const std::filesystem::path& directory, const std::string& fileName) {
    return directory / (fileName + ".journal");
}

void createDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        throw std::runtime_error(error.message());
}

// Returns only after the bytes are flushed to the device. O_APPEND puts each write at the end of
// the file, and a new file is open to its owner alone.
void appendDurably(const std::filesystem::path& file, std::string_view bytes) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw std::runtime_error(std::generic_category().message(errno));
    const auto fail = [descriptor] {
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        throw std::runtime_error(std::generic_category().message(error));
    };
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure too, or the loop might never end.
        if (written <= 0)
            fail();
        // A write may take only a part: if 60 of 100 bytes went out, the next round writes the
        // other 40.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fdatasync(descriptor) != 0)
        fail();
    ::close(descriptor);
}

} // namespace

std::string encodedZoneChangeSnapshot(const ZoneChangeSnapshot& snapshot) {
    return std::string(encoded(snapshot).view());
}

std::optional<ZoneChangeSnapshot> decodedZoneChangeSnapshot(const std::string& bytes) {
    // The library takes 32-bit lengths, so the size is checked before the casts: 4294967297 bytes
    // would otherwise pass as 1.
    if (bytes.size() > std::numeric_limits<uint32_t>::max() ||
        !plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) || !hasSnapshotShape(bytes))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    // Owns the whole tree on every return below; the nodes fetched from it are borrowed.
    const PlistNode root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    plist_t format = child(root.get(), "format", PLIST_UINT);
    plist_t signature = child(root.get(), "signature", PLIST_STRING);
    plist_t date = child(root.get(), "lastFullFetchAt", PLIST_DATE);
    plist_t records = child(root.get(), "recordDataByName", PLIST_DICT);
    // Fetched without child(), which would make a token of the wrong type look like an absent one.
    // Absent is allowed, the wrong type is not.
    plist_t token = plist_dict_get_item(root.get(), "tokenData");
    if (!format || !signature || !date || !records || (token && plist_get_node_type(token) != PLIST_DATA))
        return std::nullopt;

    ZoneChangeSnapshot snapshot;
    uint64_t formatValue = 0;
    plist_get_uint_val(format, &formatValue);
    snapshot.format = static_cast<std::int64_t>(formatValue);
    uint64_t signatureLength = 0;
    const char* signatureText = plist_get_string_ptr(signature, &signatureLength);
    snapshot.signature.assign(signatureText ? signatureText : "", signatureText ? signatureLength : 0);
    if (token)
        snapshot.tokenData = dataOf(token);
    int32_t seconds = 0, microseconds = 0;
    plist_get_date_val(date, &seconds, &microseconds);
    // The inverse of dateNode(): -2 seconds and 750000 microseconds give -1.25 again.
    snapshot.lastFullFetchAt = platform::Date{seconds + microseconds / 1e6};

    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(records, &iterator);
    // The iterator and each key are the caller's to free, while the values stay with the
    // dictionary.
    const std::unique_ptr<void, decltype(&free)> iteratorOwner(iterator, &free);
    while (true) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(records, iterator, &key, &value);
        if (!key)
            break;
        const std::unique_ptr<char, decltype(&free)> keyOwner(key, &free);
        // One record of the wrong type refuses the whole snapshot, since a map that lacks a record
        // would not match the token stored beside it.
        if (!value || plist_get_node_type(value) != PLIST_DATA)
            return std::nullopt;
        snapshot.recordDataByName.emplace(key, dataOf(value));
    }
    return snapshot;
}

void ZoneChangeSnapshotStore::save(const ZoneChangeSnapshot& snapshot, const std::string& fileName) const {
    createDirectory(directory);
    const auto file = directory / fileName;
    // The encoded buffer is a temporary that lives to the end of this statement, long enough for
    // the write to use its view.
    platform::AtomicFile::write(file, encoded(snapshot).view(), directory / ("." + fileName + ".tmp"));
    // Left behind by a crash, its entries start from an older token and are never applied.
    std::error_code ignored;
    std::filesystem::remove(journalOf(directory, fileName), ignored);
}

bool ZoneChangeSnapshotStore::appendChanges(const ZoneChangeJournalEntry& entry,
                                            const std::string& fileName) const {
    createDirectory(directory);
    const auto journal = journalOf(directory, fileName);
    appendDurably(journal, entry.encoded());
    std::error_code error;
    const auto fileSize = std::filesystem::file_size(directory / fileName, error);
    // Also true when the snapshot file's size cannot be read, as when there is no such file for
    // the journal to build on. For a file of 1000 bytes, a journal of 499 gives false and one of
    // 500 true.
    return error || std::filesystem::file_size(journal) * 2 >= fileSize;
}

std::optional<ZoneChangeSnapshot> ZoneChangeSnapshotStore::load(const std::string& fileName) const {
    const auto bytes = readFile(directory / fileName);
    if (!bytes)
        return std::nullopt;
    auto snapshot = decodedZoneChangeSnapshot(*bytes);
    if (snapshot)
        if (const auto journal = readFile(journalOf(directory, fileName)))
            applyZoneChangeJournal(*snapshot, *journal);
    return snapshot;
}

void ZoneChangeSnapshotStore::remove(const std::string& fileName) const {
    std::error_code ignored;
    // The snapshot goes first: a journal left alone is not read, as load() stops at the missing
    // file.
    std::filesystem::remove(directory / fileName, ignored);
    std::filesystem::remove(journalOf(directory, fileName), ignored);
}

} // namespace tandri
