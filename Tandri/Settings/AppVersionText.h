#pragma once

#include "Platform/Foundation/ProcessInfo.h"

#include <string>

namespace tandri {

// "1.4 (27)": the short version and the build number, each "—" when missing.
std::string formatAppVersion(const platform::ProcessInfo& info = platform::ProcessInfo::current());

} // namespace tandri
