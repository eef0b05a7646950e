#pragma once

#include "tests/e2e/SyncDeviceCore.h"

#include <gtest/gtest.h>
#include <memory>

namespace tandri::test_support {

// Alice's and Bob's phones on one cloud. One fixture for every file of the
// suite, which gtest requires of a parameterised suite; the suite is
// instantiated once, in SyncEndToEndTest.cpp.
class SyncEndToEnd : public ::testing::TestWithParam<SharedCloudKind> {
protected:
    SyncScene scene{GetParam()};
    std::unique_ptr<SyncDeviceCore> alice = scene.device({"_alice", "alice-phone"});
    std::unique_ptr<SyncDeviceCore> bob = scene.device({"_bob", "bob-phone"});
};

} // namespace tandri::test_support
