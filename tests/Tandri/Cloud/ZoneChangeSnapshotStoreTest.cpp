/*
 * Checks how a zone snapshot is kept on disk: a binary property list with the whole state, and
 * beside it a journal of edits, each leading from one token to the next. Loading replays the
 * journal on top of the file for as long as an entry starts at the token reached so far, so a
 * stale or damaged rest is ignored. A whole save drops the journal, and appending tells the caller
 * when such a save is due. Replay is also tested without files, on byte strings.
 */
#include "Tandri/Cloud/ZoneChangeSnapshotStore.h"

#include "Platform/Foundation/TemporaryDirectory.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <plist/plist.h>

namespace tandri {
namespace {

// A quarter second is exact in binary, so the date survives the round trip unchanged. The bytes 0
// and 255 in m2 would be cut or altered if the data were handled as text.
ZoneChangeSnapshot sample() {
    return ZoneChangeSnapshot{1,
                              "types=EventMirror|keys=title",
                              platform::dataFromString("token"),
                              platform::Date{780000000.25},
                              {{"m1", platform::dataFromString("one")}, {"m2", platform::Data{0, 255}}}};
}

TEST(ZoneChangeSnapshotStoreTest, TheFileIsABinaryPropertyListWithTheSnapshotKeysAndTypes) {
    const std::string bytes = encodedZoneChangeSnapshot(sample());
    ASSERT_TRUE(bytes.starts_with("bplist00"));
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // Frees the whole tree even when an ASSERT leaves the test early. The nodes fetched below
    // belong to the root and are not freed separately.
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);
    EXPECT_EQ(plist_dict_get_size(root), 5u);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(root, "format")), PLIST_UINT);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(root, "signature")), PLIST_STRING);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(root, "tokenData")), PLIST_DATA);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(root, "lastFullFetchAt")), PLIST_DATE);
    plist_t records = plist_dict_get_item(root, "recordDataByName");
    ASSERT_EQ(plist_get_node_type(records), PLIST_DICT);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(records, "m2")), PLIST_DATA);

    // A binary date is marker 0x33 and the big-endian seconds since 2001.
    const auto bits = std::bit_cast<std::uint64_t>(780000000.25);
    std::string date = "\x33";
    // Highest byte first: the shifts run 56, 48 and so on down to 0.
    for (int shift = 56; shift >= 0; shift -= 8)
        date += static_cast<char>((bits >> shift) & 0xff);
    EXPECT_NE(bytes.find(date), std::string::npos);

    EXPECT_EQ(decodedZoneChangeSnapshot(bytes), sample());
    // A snapshot without a token must load back without one, not with an empty token.
    ZoneChangeSnapshot tokenless = sample();
    tokenless.tokenData.reset();
    EXPECT_EQ(decodedZoneChangeSnapshot(encodedZoneChangeSnapshot(tokenless)), tokenless);
}

TEST(ZoneChangeSnapshotStoreTest, SavedSnapshotsLoadBackAndRemovalNeverFails) {
    TemporaryDirectory caches;
    const ZoneChangeSnapshotStore store{caches.path() / "ZoneChanges"};
    EXPECT_FALSE(store.load("a.plist"));
    // Removing a file that was never saved does nothing, even before the directory has been made.
    store.remove("a.plist");
    store.save(sample(), "a.plist");
    EXPECT_EQ(store.load("a.plist"), sample());
    // The snapshot is the only entry, so saving leaves no temporary file or journal behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.directory), {}), 1);
    store.remove("a.plist");
    EXPECT_FALSE(store.load("a.plist"));
    // The name is too long for common file systems. Unlike removal, a failed save is reported by
    // an exception, so the caller has to be ready for it.
    EXPECT_THROW(store.save(sample(), std::string(300, 'a') + ".plist"), std::runtime_error);
}

// A journal entry from one token to the next with the given edits.
ZoneChangeJournalEntry entry(const char* from, const char* to, std::vector<ZoneChangeEvent> events) {
    return ZoneChangeJournalEntry{platform::dataFromString(from), std::move(events),
                                  platform::dataFromString(to)};
}

ZoneChangeEvent saved(const char* name, const char* data) {
    return ZoneChangeEvent{ZoneChangeEvent::Kind::saved, name, platform::dataFromString(data)};
}

// A deletion carries no data; only the name matters.
ZoneChangeEvent deleted(const char* name) {
    return ZoneChangeEvent{ZoneChangeEvent::Kind::deleted, name, {}};
}

TEST(ZoneChangeSnapshotStoreTest, AppendedChangesLoadWithTheFileUntilTheNextWholeSave) {
    TemporaryDirectory caches;
    const ZoneChangeSnapshotStore store{caches.path() / "ZoneChanges"};
    store.save(sample(), "a.plist");
    const auto fileBytes = encodedZoneChangeSnapshot(sample());
    // The file is small enough for a whole save to be due; what the journal holds loads all the same.
    store.appendChanges(entry("token", "t2", {saved("m3", "three"), deleted("m1")}), "a.plist");
    // Starts at t2, where the first entry ended; from any other token it would not be applied.
    store.appendChanges(entry("t2", "t3", {saved("m1", "again"), saved("m3", "edited")}), "a.plist");

    // Later edits win: m1 is deleted and then saved again, m3 is saved and then edited, m2 is
    // untouched, and the token ends at t3.
    ZoneChangeSnapshot expected = sample();
    expected.tokenData = platform::dataFromString("t3");
    expected.recordDataByName = {{"m1", platform::dataFromString("again")},
                                 {"m2", platform::Data{0, 255}},
                                 {"m3", platform::dataFromString("edited")}};
    EXPECT_EQ(store.load("a.plist"), expected);
    // The file itself was not written again.
    std::ifstream stream(store.directory / "a.plist", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), fileBytes);

    // A whole save drops the journal; one left over by a crash starts from an older token.
    const auto journal = store.directory / "a.plist.journal";
    // Kept aside so that it can be put back below, as if a crash had come between writing the file
    // and dropping the journal.
    std::filesystem::copy_file(journal, caches.path() / "left-over");
    store.save(sample(), "a.plist");
    EXPECT_FALSE(std::filesystem::exists(journal));
    ZoneChangeSnapshot moved = sample();
    moved.tokenData = platform::dataFromString("t3");
    store.save(moved, "a.plist");
    std::filesystem::copy_file(caches.path() / "left-over", journal);
    // The old journal starts at token while the file is already at t3, so nothing is replayed.
    // Applying it would bring back outdated records.
    EXPECT_EQ(store.load("a.plist"), moved);

    store.remove("a.plist");
    // Removal takes the journal along with the file, leaving the directory empty.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.directory), {}), 0);
}

TEST(ZoneChangeSnapshotStoreTest, ATornOrDamagedJournalEntryEndsTheJournal) {
    ZoneChangeSnapshot base = sample();
    const std::string first = entry("token", "t2", {saved("m3", "three")}).encoded();
    const std::string second = entry("t2", "t3", {deleted("m2")}).encoded();
    ZoneChangeSnapshot afterFirst = base;
    // The state expected when replay stops after the first entry: m3 added and the token at t2.
    entry("token", "t2", {saved("m3", "three")}).applyTo(afterFirst);

    struct Case {
        const char* name;
        std::string journal;
        const ZoneChangeSnapshot& expected;
    };
    std::string damaged = first + second;
    // Flips one bit inside the second entry. The length stays the same, so this differs from a
    // torn entry, and the first entry is still whole and must be applied.
    damaged[first.size() + 20] ^= 1;
    // In the last case the entry from t2 comes first while the snapshot is at token. Replay ends
    // there and does not go on to the entry that would fit.
    const Case cases[] = {
        {"empty", "", base},
        {"torn inside the first frame", first.substr(0, 10), base},
        {"torn inside the second entry", first + second.substr(0, second.size() - 1), afterFirst},
        {"second entry damaged", damaged, afterFirst},
        {"entries out of order", second + first, base},
    };
    for (const auto& c : cases) {
        ZoneChangeSnapshot snapshot = base;
        applyZoneChangeJournal(snapshot, c.journal);
        EXPECT_EQ(snapshot, c.expected) << c.name;
    }
}

TEST(ZoneChangeSnapshotStoreTest, AJournalHalfTheFileSizeAsksForAWholeSave) {
    TemporaryDirectory caches;
    const ZoneChangeSnapshotStore store{caches.path() / "ZoneChanges"};
    // True asks the caller for a whole save. With no file to add to, that is due at once.
    EXPECT_TRUE(store.appendChanges(entry("token", "t2", {}), "missing.plist"));
    store.save(sample(), "a.plist");
    const auto fileSize = std::filesystem::file_size(store.directory / "a.plist");
    // The data alone is half the file's size, so with the rest of the entry the journal goes past
    // half.
    const std::string big(fileSize / 2, 'x');
    // An entry without edits stays well below half, so no whole save is due yet.
    EXPECT_FALSE(store.appendChanges(entry("token", "t2", {}), "a.plist"));
    EXPECT_TRUE(store.appendChanges(entry("t2", "t3", {saved("m4", big.c_str())}), "a.plist"));
}

} // namespace
} // namespace tandri
