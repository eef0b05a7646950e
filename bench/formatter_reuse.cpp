// Formats 100,000 dates with one reused formatter and with a new formatter per
// date, in the same run: creating a formatter (locale data, template
// resolution) is what a shared formatter saves.
#include "Platform/Foundation/DateFormatter.h"
#include "SecondsTaken.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

using platform::Date;
using platform::DateFormatter;
using platform::TimeZone;

namespace {

constexpr int dateCount = 100000;
const char* const dayTemplate = "MMMdEEE";
const char* const locale = "en_US";

} // namespace

int main() {
    const TimeZone zone = *TimeZone::named("Asia/Shanghai");
    std::vector<Date> dates;
    dates.reserve(dateCount);
    for (int i = 0; i < dateCount; ++i)
        dates.push_back(Date{800000000.0 + 3671.0 * i});

    std::size_t reusedBytes = 0;
    const double reused = secondsTaken([&] {
        const auto formatter = DateFormatter::withTemplate(dayTemplate, locale, zone);
        for (const Date date : dates)
            reusedBytes += formatter.string(date).size();
    });
    std::size_t createdBytes = 0;
    const double created = secondsTaken([&] {
        for (const Date date : dates)
            createdBytes += DateFormatter::withTemplate(dayTemplate, locale, zone).string(date).size();
    });
    benchmark::DoNotOptimize(reusedBytes);
    benchmark::DoNotOptimize(createdBytes);
    if (reusedBytes != createdBytes) {
        std::fprintf(stderr, "the two runs wrote different texts\n");
        return 1;
    }
    std::printf("%d dates: reused formatter %.3f s, a formatter per date %.3f s\n", dateCount, reused,
                created);
    std::printf("ratio formatter_reuse %.1f goal >=20\n", created / reused);
    return 0;
}
