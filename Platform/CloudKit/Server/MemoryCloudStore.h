#pragma once

#include "Platform/CloudKit/Server/CloudStore.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform::cloudkit {

struct MemoryCloudState;

// The cloud in memory, for tests and probes: deterministic and needing no
// threads of its own. A write that fails is undone: the small tables are
// restored from a copy, the zones from a journal of the rows it changed.
class MemoryCloudStore final : public CloudStore {
public:
    MemoryCloudStore();
    ~MemoryCloudStore() override;

    void read(const std::function<void(CloudStoreTransaction&)>& work) override;
    void write(const std::function<void(CloudStoreTransaction&)>& work) override;
    bool runsWorkOnce() const override { return true; }
    PushSignal& pushSignal() override { return pushSignal_; }

private:
    std::mutex mutex_;
    std::unique_ptr<MemoryCloudState> state_;
    PushSignal pushSignal_;
};

} // namespace platform::cloudkit
