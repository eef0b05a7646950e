/*
 * tryAcquire sets the flag and the Hold's destructor clears it; a moved-from Hold points to no
 * gate and releases nothing.
 */
#include "Tandri/Sync/SyncGate.h"

#include <utility>

namespace tandri {

SyncGate::Hold::Hold(Hold&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}

SyncGate::Hold::~Hold() {
    if (gate_)
        gate_->held_ = false;
}

std::optional<SyncGate::Hold> SyncGate::tryAcquire() {
    if (held_)
        return std::nullopt;
    held_ = true;
    return Hold(*this);
}

} // namespace tandri
