#pragma once

#include <string>
#include <string_view>

namespace tandri {

// The text with U+2060 WORD JOINER between every two user-perceived
// characters, so that no line breaks inside it.
std::string joinedWithWordJoiners(std::string_view text);

} // namespace tandri
