#pragma once

#include <ctime>
#include <string>

// A UTC time as an iCalendar DATE-TIME ("20250101T080000Z"), for calendar
// files the benchmarks write.
inline std::string icalUtc(double unixSeconds) {
    const auto time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}
