#pragma once

#include <string>

namespace tandri::test_support {

// The foreground sync's timing line for the label, on a clock that never moves.
inline std::string foregroundSyncMark(const std::string& label) {
    return "foregroundSync " + label + " step=0.000s total=0.000s";
}

} // namespace tandri::test_support
