#include "Platform/Foundation/AddressMask.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using platform::AddressMask;

// Heap objects of one size share their low address bits: the mask must hold
// every address added and still pass most others, whatever their spacing.
TEST(AddressMaskTest, HoldsEveryAddressAddedAndPassesMostOthers) {
    struct Item {
        char bytes[200];
    };
    std::vector<std::unique_ptr<Item>> items;
    for (int i = 0; i < 20000; ++i)
        items.push_back(std::make_unique<Item>());
    AddressMask mask;
    for (std::size_t i = 0; i < items.size(); i += 500)
        mask.add(items[i].get());
    std::size_t passed = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % 500 == 0)
            EXPECT_TRUE(mask.mayHold(items[i].get())) << i;
        else if (!mask.mayHold(items[i].get()))
            ++passed;
    }
    EXPECT_GT(passed, (items.size() - 40) * 95 / 100) << "a mask that holds most addresses saves no search";
    EXPECT_FALSE(AddressMask().mayHold(items.front().get()));
}
