/*
 * Checks the content hash, and a cache that holds values by hash, each at a cost, within a total
 * budget. The table replays short scripts of inserts and finds, and asks which hashes are left
 * only after the last step.
 */
#include "Platform/UI/ContentCache.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

TEST(ContentCacheTest, ContentHashIsTheLowerCaseHexSha256) {
    EXPECT_EQ(contentHash(platform::dataFromString("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Each step is "+<hash><cost>" to insert or "?<hash>" to find, on a cache of budget 12.
TEST(ContentCacheTest, TheLeastRecentlyUsedGoFirstToStayWithinTheBudget) {
    // Traced: a, b and c at 4 each fill the 12; finding a makes b the oldest, so d pushes out b.
    // Replacing a with cost 9 beside b makes 13, so b goes. Inserting e at 10 drops a, b and c,
    // since even c alone would make 14.
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> kept;
    } cases[] = {
        {"all within the budget stay", {"+a4", "+b4", "+c4"}, {"a", "b", "c"}},
        {"the oldest goes", {"+a4", "+b4", "+c4", "+d4"}, {"b", "c", "d"}},
        {"a find keeps one", {"+a4", "+b4", "+c4", "?a", "+d4"}, {"a", "c", "d"}},
        {"replacing costs the new cost", {"+a4", "+b4", "+a9"}, {"a"}},
        {"a large one pushes out several", {"+a4", "+b4", "+c4", "+e10"}, {"e"}},
        {"one over the whole budget is not kept and pushes out nothing", {"+a4", "+d13"}, {"a"}},
    };
    for (const auto& c : cases) {
        ContentCache<std::string> cache(12);
        for (const auto& step : c.steps)
            if (step[0] == '+')
                cache.insert(step.substr(1, 1), step, std::stoul(step.substr(2)));
            else
                cache.find(step.substr(1));
        std::vector<std::string> kept;
        for (const char* hash : {"a", "b", "c", "d", "e"})
            if (cache.contains(hash))
                kept.push_back(hash);
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST(ContentCacheTest, FindGivesTheLatestValue) {
    ContentCache<std::string> cache(12);
    // Both costs are far below the budget, so the second value is there by replacement and not by
    // eviction.
    cache.insert("a", "first", 1);
    cache.insert("a", "second", 1);
    EXPECT_EQ(cache.find("a"), "second");
    EXPECT_EQ(cache.find("b"), std::nullopt);
}

} // namespace
