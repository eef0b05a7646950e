#pragma once

#include <atomic>
#include <memory>

namespace tandri {

// Work started away from the main actor that a run quitting by itself must
// see end: each starter holds a token for as long as its work runs, copies
// included, and the count is back to none once every token is gone. Tokens
// may end on any thread, and after the counter itself.
class PendingBackgroundWork {
public:
    using Token = std::shared_ptr<const void>;

    Token begin() {
        ++*count_;
        return Token(count_.get(), [count = count_](const void*) { --*count; });
    }
    bool isIdle() const { return *count_ == 0; }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace tandri
