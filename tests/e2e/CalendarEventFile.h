#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace tandri::test_support {

// An hour of a day of the month some months from this one, in local time.
inline std::time_t localTime(int monthsFromNow, int day, int hour) {
    const std::time_t now = std::time(nullptr);
    std::tm when = *std::localtime(&now);
    when.tm_mon += monthsFromNow;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = when.tm_sec = 0;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

// One event as a calendar program writes it into a calendar's folder.
inline void writeEventFile(const std::filesystem::path& file, const std::string& title, std::time_t start,
                           int seconds) {
    const auto utc = [](std::time_t when) {
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", std::gmtime(&when));
        return std::string(text);
    };
    std::ofstream(file) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" << file.stem().string()
                        << "\r\nDTSTAMP:" << utc(std::time(nullptr)) << "\r\nDTSTART:" << utc(start)
                        << "\r\nDTEND:" << utc(start + seconds) << "\r\nSUMMARY:" << title
                        << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace tandri::test_support
