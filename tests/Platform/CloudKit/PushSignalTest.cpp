/*
 * Checks the signal by which a store wakes a device that waits for a push. A caller takes a mark,
 * then waits with its device name, that mark and a deadline, and learns whether a push for the
 * device was committed after the mark.
 */
#include "CloudTestSupport.h"

#include <chrono>

using namespace cloudtest;

template <class Backend> class PushSignalContract : public ::testing::Test {
protected:
    static PushSignal::Deadline now() { return std::chrono::steady_clock::now(); }
    // Far enough never to be reached by a wait that is woken.
    static PushSignal::Deadline never() { return now() + std::chrono::hours(1); }

    void push(const std::string& deviceID) {
        store->write([&](CloudStoreTransaction& t) { t.enqueuePush(deviceID, containerID, "{}"); });
    }

    TemporaryDirectory directory;
    Backend backend;
    // Declared last, so this reference to the store is dropped before the backend and the folder.
    std::shared_ptr<CloudStore> store = backend.openStore(directory.path());
};
TYPED_TEST_SUITE(PushSignalContract, CloudBackends, BackendNames);

TYPED_TEST(PushSignalContract, OnlyAPushCommittedAfterTheMarkWakesItsDevice) {
    auto& signal = this->store->pushSignal();
    const auto mark = signal.mark();
    EXPECT_THROW(this->store->write([&](CloudStoreTransaction& t) {
        t.enqueuePush("bob-ipad", containerID, "{}");
        throw std::runtime_error("rolled back");
    }),
                 std::runtime_error);
    this->push("bob-phone");

    // Woken in commit order, so the rolled-back push would have come first.
    EXPECT_TRUE(signal.wait("bob-phone", mark, this->never()));
    EXPECT_FALSE(signal.wait("bob-ipad", mark, this->now()));
    // A mark taken after the push leaves that push behind, and a deadline of now makes the wait a
    // mere look.
    EXPECT_FALSE(signal.wait("bob-phone", signal.mark(), this->now()));

    CancellationToken cancelled;
    cancelled.cancel();
    // The deadline is an hour off, so only the cancelled token can end this wait.
    EXPECT_FALSE(signal.wait("bob-ipad", signal.mark(), this->never(), cancelled));
}
