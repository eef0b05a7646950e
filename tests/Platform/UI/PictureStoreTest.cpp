/*
 * Checks that PictureStore keeps PNG and JPEG data under its content hash with the matching
 * content type, and refuses other data with an empty hash. It also checks that a byte budget drops
 * the picture unused for longest and that several threads can add and find at once.
 */
#include "Platform/UI/PictureStore.h"

#include "tests/Platform/UI/OnePixelPng.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

// Just the first bytes of a JPEG, and still kept as image/jpeg: add does not ask for a complete
// picture.
const platform::Data jpegStart{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};

TEST(PictureStoreTest, PicturesAreFoundByTheHashAddGivesWithTheirContentType) {
    const struct {
        const char* name;
        platform::Data data;
        const char* contentType; // null: not kept
    } cases[] = {
        {"png", onePixelPng(), "image/png"},
        {"jpeg", jpegStart, "image/jpeg"},
        {"text", platform::dataFromString("<svg onload=alert(1)>"), nullptr},
        {"empty", {}, nullptr},
    };
    PictureStore store;
    for (const auto& c : cases) {
        const std::string hash = store.add(c.data);
        if (!c.contentType) {
            EXPECT_EQ(hash, "") << c.name;
            // The refused add gave no usable hash, so the lookup uses the one the data would have
            // had.
            EXPECT_EQ(store.find(contentHash(c.data)), std::nullopt) << c.name;
            continue;
        }
        EXPECT_EQ(hash, contentHash(c.data)) << c.name;
        EXPECT_EQ(store.find(hash), (StoredPicture{c.data, c.contentType})) << c.name;
    }
    EXPECT_EQ(store.find("0000"), std::nullopt);
}

TEST(PictureStoreTest, TheBudgetKeepsThePicturesUsedLast) {
    const platform::Data first = onePixelPng();
    platform::Data second = first, third = first;
    second.push_back(1);
    third.push_back(2);
    // For a first picture of n bytes the others have n + 1, so the largest pair just fits in 2n +
    // 2 while the three together need 3n + 2.
    PictureStore store(first.size() * 2 + 2);
    const std::string a = store.add(first), b = store.add(second);
    // Adding it again makes it the more recent of the two, so the third picture pushes out the
    // second instead.
    store.add(first); // drawn again
    const std::string c = store.add(third);
    EXPECT_TRUE(store.find(a));
    EXPECT_FALSE(store.find(b));
    EXPECT_TRUE(store.find(c));
}

TEST(PictureStoreTest, RendersAndTheWebHostMayUseItFromManyThreads) {
    PictureStore store;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes to its own element and the vector never
    // moves.
    std::vector<std::string> hashes(8);
    for (std::size_t i = 0; i < hashes.size(); ++i)
        threads.emplace_back([&, i] {
            platform::Data picture = onePixelPng();
            // The extra byte gives each thread a different picture and so a different hash.
            picture.push_back(static_cast<std::uint8_t>(i));
            for (int round = 0; round < 200; ++round) {
                hashes[i] = store.add(picture);
                ASSERT_TRUE(store.find(hashes[i]));
            }
        });
    // Joining comes before the hashes are read and before the store and vectors that the threads
    // refer to go away.
    for (auto& thread : threads)
        thread.join();
    for (const auto& hash : hashes)
        EXPECT_TRUE(store.find(hash));
}

} // namespace
