#include "Platform/Foundation/ProcessInfo.h"

#include <algorithm>

namespace platform {

bool ProcessInfo::hasArgument(const std::string& argument) const {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

const std::string* ProcessInfo::valueAfter(const std::string& argument) const {
    const auto found = std::find(arguments.begin(), arguments.end(), argument);
    if (found == arguments.end() || std::next(found) == arguments.end())
        return nullptr;
    return &*std::next(found);
}

ProcessInfo& ProcessInfo::current() {
    static ProcessInfo info;
    return info;
}

} // namespace platform
