#include "Tandri/Calendar/ReusedSharedList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tandri {
namespace {

using Objects = std::vector<std::shared_ptr<int>>;

// Whatever the earlier list holds, the list built is the objects pushed, in
// their order; an object the earlier list holds near its next place comes
// over without a copy.
TEST(ReusedSharedListTest, TheListBuiltIsWhatWasPushedAndWhatRepeatsIsMovedOver) {
    Objects objects;
    for (int i = 0; i < 20; ++i)
        objects.push_back(std::make_shared<int>(i));
    const auto pick = [&](std::initializer_list<int> indices) {
        Objects picked;
        for (const int i : indices)
            picked.push_back(i < 0 ? std::make_shared<int>(i) : objects[static_cast<std::size_t>(i)]);
        return picked;
    };
    struct Case {
        const char* name;
        Objects earlier;
        Objects pushed;
        // How many of the pushed come over from the earlier list.
        long movedOver;
    };
    const Case cases[] = {
        {"the same list", pick({0, 1, 2, 3}), pick({0, 1, 2, 3}), 4},
        {"one gone in the middle", pick({0, 1, 2, 3}), pick({0, 1, 3}), 3},
        {"one new in the middle", pick({0, 1, 2, 3}), pick({0, 1, -1, 2, 3}), 4},
        {"one replaced", pick({0, 1, 2, 3}), pick({0, -1, 2, 3}), 3},
        {"more gone at once than it looks ahead", pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), pick({0, 11}),
         1},
        {"two swapped", pick({0, 1, 2, 3}), pick({0, 2, 1, 3}), 3},
        {"one pushed twice", pick({0, 1}), pick({0, 0, 1}), 2},
        {"no earlier list", {}, pick({0, 1}), 0},
        {"nothing pushed", pick({0, 1}), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pushed object once; holding them here adds the same to both counts.
        Objects distinct;
        for (const auto& object : c.pushed)
            if (std::find(distinct.begin(), distinct.end(), object) == distinct.end())
                distinct.push_back(object);
        const auto counts = [&] {
            long count = 0;
            for (const auto& object : distinct)
                count += object.use_count();
            return count;
        };
        ReusedSharedList<int> reused{Objects(c.earlier)};
        const long before = counts();
        Objects list;
        for (const auto& object : c.pushed)
            reused.push(list, object);
        EXPECT_EQ(list, c.pushed);
        // A copy counts its object up once more; a pointer moved over from the earlier list does not.
        const long copies = counts() - before;
        EXPECT_EQ(static_cast<long>(c.pushed.size()) - copies, c.movedOver);
    }
}

} // namespace
} // namespace tandri
