/*
 * Reads the system's wall clock as a Date and gives callers one shared instance, which the first
 * call to system() builds.
 */
#include "Platform/Foundation/Clock.h"

#include <chrono>

namespace platform {

namespace {
class SystemClock final : public Clock {
public:
    Date now() const override {
        const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
        return Date::fromUnixSeconds(std::chrono::duration<double>(sinceUnix).count());
    }
};
} // namespace

std::shared_ptr<Clock> Clock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace platform
