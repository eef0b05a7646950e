#pragma once

namespace tandri {

// The initiator sends the first link; the receiver sends one back.
enum class PairingGuideRole { initiator, receiver };

} // namespace tandri
