#pragma once

#include "Platform/EventKit/AuthorizationStatus.h"

#include <filesystem>

namespace platform::eventkit {

// The app's own record of its calendar access for a folder of calendars,
// which the folder layout has no place for: a file in the folder's root
// holding the raw status value in decimal. No file means not determined.
class CalendarAccessFile {
public:
    static constexpr const char* fileName = ".calendar-access";

    explicit CalendarAccessFile(std::filesystem::path calendarsRoot) : root_(std::move(calendarsRoot)) {}

    // An unreadable file reads as not determined, saying so in the log.
    AuthorizationStatus read() const;
    // Creates the root when needed; throws EventStoreError (writeFailed).
    void write(AuthorizationStatus status) const;

private:
    std::filesystem::path root_;
};

} // namespace platform::eventkit
