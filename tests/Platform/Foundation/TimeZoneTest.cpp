/*
 * Checks looking up zones by identifier, their offsets around a daylight saving change, and how
 * the current zone is taken from the TZ variable. TZ belongs to the whole process, so a small
 * guard restores it after each block.
 */
#include "Platform/Foundation/TimeZone.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

using platform::Date;
using platform::TimeZone;

TEST(TimeZoneTest, UnknownIdentifiersNameNoZone) {
    // Case matters: "america/new_york" is refused although "America/New_York" is a zone. Malformed
    // UTF-8 is refused too.
    for (const char* identifier : {"Nowhere/City", "Etc/Unknown", "", "america/new_york", "Asia/\xFF"})
        EXPECT_FALSE(TimeZone::named(identifier)) << identifier;
    EXPECT_EQ(TimeZone::named("Asia/Shanghai")->identifier(), "Asia/Shanghai");
    EXPECT_EQ(TimeZone::named("GMT+5")->secondsFromGMT(Date{0}), 5 * 3600);
    EXPECT_EQ(TimeZone::gmt().identifier(), "GMT");
}

TEST(TimeZoneTest, OffsetsFollowDaylightSavingTime) {
    const TimeZone santiago = *TimeZone::named("America/Santiago");
    const Date winter = Date::fromUnixSeconds(1662825600); // 2022-09-10 12:00 -04
    // Noon to noon is 82,800 seconds here, 23 hours and not 24, because the clocks went forward in
    // between.
    const Date summer = Date::fromUnixSeconds(1662908400); // 2022-09-11 12:00 -03
    EXPECT_EQ(santiago.secondsFromGMT(winter), -4 * 3600);
    EXPECT_FALSE(santiago.isDaylightSavingTime(winter));
    EXPECT_EQ(santiago.secondsFromGMT(summer), -3 * 3600);
    EXPECT_TRUE(santiago.isDaylightSavingTime(summer));

    // NaN has no instant: the zone's standard offset.
    const Date nan{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(santiago.secondsFromGMT(nan), -4 * 3600);
    EXPECT_FALSE(santiago.isDaylightSavingTime(nan));
}

namespace {
class ScopedTz {
public:
    explicit ScopedTz(const char* value) {
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned. An empty saved_ means TZ was not set, and the destructor then unsets it.
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", value, 1);
    }
    ~ScopedTz() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> saved_;
};
} // namespace

TEST(TimeZoneTest, CurrentZoneComesFromTzWhenKnown) {
    {
        // The guard needs a name: an unnamed temporary would restore TZ before the next line reads
        // it.
        const ScopedTz tz("Asia/Shanghai");
        EXPECT_EQ(TimeZone::current().identifier(), "Asia/Shanghai");
    }
    {
        // The leading colon that POSIX allows in TZ is not part of the identifier.
        const ScopedTz tz(":America/Santiago");
        EXPECT_EQ(TimeZone::current().identifier(), "America/Santiago");
    }
    {
        const ScopedTz tz("Nowhere/City");
        // Which zone stands in depends on the machine, so the test asks just for an identifier
        // that can be looked up again.
        const TimeZone fallback = TimeZone::current();
        EXPECT_FALSE(fallback.identifier().empty());
        EXPECT_TRUE(TimeZone::named(fallback.identifier())) << fallback.identifier();
    }
}
