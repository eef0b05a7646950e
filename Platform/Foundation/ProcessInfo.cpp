/*
 * Reads the kernel version and answers questions about the process's command-line arguments.
 */
#include "Platform/Foundation/ProcessInfo.h"

#include <algorithm>
#include <charconv>
#include <sys/utsname.h>

namespace platform {

OperatingSystemVersion operatingSystemVersionFromRelease(std::string_view release) {
    std::int64_t numbers[3] = {0, 0, 0};
    for (std::int64_t& number : numbers) {
        // A failed read leaves the number at 0, so "6.x" gives 6, 0, 0. For "6.1.0-18-amd64" the
        // loop takes 6, 1 and 0 and leaves the rest unread.
        const auto [end, error] = std::from_chars(release.data(), release.data() + release.size(), number);
        if (error != std::errc{})
            break;
        release.remove_prefix(static_cast<std::size_t>(end - release.data()));
        if (!release.starts_with('.'))
            break;
        release.remove_prefix(1);
    }
    return {numbers[0], numbers[1], numbers[2]};
}

OperatingSystemVersion runningOperatingSystemVersion() {
    utsname name{};
    // If uname fails, the version is 0, 0, 0.
    if (uname(&name) != 0)
        return {};
    return operatingSystemVersionFromRelease(name.release);
}

bool ProcessInfo::hasArgument(const std::string& argument) const {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

// Looks only after the first occurrence. The pointer leads into arguments, so changing that vector
// can invalidate it.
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
