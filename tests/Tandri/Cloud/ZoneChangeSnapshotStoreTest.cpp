#include "Tandri/Cloud/ZoneChangeSnapshotStore.h"

#include "Platform/Foundation/TemporaryDirectory.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <plist/plist.h>

namespace tandri {
namespace {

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
    for (int shift = 56; shift >= 0; shift -= 8)
        date += static_cast<char>((bits >> shift) & 0xff);
    EXPECT_NE(bytes.find(date), std::string::npos);

    EXPECT_EQ(decodedZoneChangeSnapshot(bytes), sample());
    ZoneChangeSnapshot tokenless = sample();
    tokenless.tokenData.reset();
    EXPECT_EQ(decodedZoneChangeSnapshot(encodedZoneChangeSnapshot(tokenless)), tokenless);
}

TEST(ZoneChangeSnapshotStoreTest, SavedSnapshotsLoadBackAndRemovalNeverFails) {
    TemporaryDirectory caches;
    const ZoneChangeSnapshotStore store{caches.path() / "ZoneChanges"};
    EXPECT_FALSE(store.load("a.plist"));
    store.remove("a.plist");
    store.save(sample(), "a.plist");
    EXPECT_EQ(store.load("a.plist"), sample());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.directory), {}), 1);
    store.remove("a.plist");
    EXPECT_FALSE(store.load("a.plist"));
    EXPECT_THROW(store.save(sample(), std::string(300, 'a') + ".plist"), std::runtime_error);
}

} // namespace
} // namespace tandri
