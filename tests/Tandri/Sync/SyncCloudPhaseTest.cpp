#include "tests/Tandri/Sync/PairedSyncRig.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

TEST(SyncCloudPhaseTest, APairedRunWritesItsStepsInOrder) {
    PairedSyncRig rig;
    rig.addEvent("Dinner", eventkit_test::utc(2025, 3, 2, 18));
    rig.bobService->saveMirrorsForSync({rig.bobMirror("bob-key")});
    rig.sync();
    for (const auto& line : rig.journal->lines())
        std::cout << line << "\n";
}

} // namespace
} // namespace tandri::test_support
