#pragma once

namespace tandri {

// What an invitation shows: its answer, or for a pending one whether it has ended.
enum class InvitationDisplayState { pending, accepted, declined, canceled, expired };

} // namespace tandri
