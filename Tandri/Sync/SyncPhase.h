#pragma once

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

// The state of the foreground sync that screens show; never persisted. Its
// raw values parse exactly and case-sensitively.
enum class SyncPhase { idle, syncing, failed };

template <> struct RawValueTable<SyncPhase> {
    static constexpr std::string_view typeName = "SyncPhase";
    static constexpr std::array<std::pair<SyncPhase, std::string_view>, 3> cases{{
        {SyncPhase::idle, "idle"},
        {SyncPhase::syncing, "syncing"},
        {SyncPhase::failed, "failed"},
    }};
};

} // namespace tandri
