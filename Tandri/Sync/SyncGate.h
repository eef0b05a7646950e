#pragma once

#include <optional>

namespace tandri {

// One foreground sync at a time, for every entry that starts one. Taken before
// a run starts and held until it returns, so a run asked for while another is
// in progress (observers of a run's writes included) is refused rather than
// nested or raced. Main thread only.
class SyncGate {
public:
    // The gate while it is held; released when it goes.
    class Hold {
    public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

    private:
        explicit Hold(SyncGate& gate) : gate_(&gate) {}
        SyncGate* gate_;
        friend class SyncGate;
    };

    SyncGate() = default;
    SyncGate(const SyncGate&) = delete;
    SyncGate& operator=(const SyncGate&) = delete;

    // None while a run holds the gate.
    std::optional<Hold> tryAcquire();
    bool isHeld() const { return held_; }

private:
    bool held_ = false;
};

} // namespace tandri
