#pragma once

#include <string>

#include "Platform/Foundation/ProcessInfo.h"

namespace tandri {

// "1.4 (27)": the short version and the build number, each "—" when missing.
std::string formatAppVersion(const platform::ProcessInfo& info = platform::ProcessInfo::current());

} // namespace tandri
