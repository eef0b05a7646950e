/*
 * Keeps the calendar access status as one decimal number in a small text file under the root.
 * Reading accepts only a whole number with optional surrounding white space and otherwise falls
 * back to not determined, while writing reports its failures as EventStoreError.
 */
#include "Platform/EventKit/CalendarAccessFile.h"

#include "Platform/EventKit/EventStoreError.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/AtomicFileError.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TextRules.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace platform::eventkit {

AuthorizationStatus CalendarAccessFile::read() const {
    const auto path = root_ / fileName;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return AuthorizationStatus::notDetermined;
    std::stringstream contents;
    contents << file.rdbuf();
    // The trim is needed because write() ends the number with a newline, which the check for
    // leftover characters would reject.
    const std::string text = platform::text::trimmed(contents.str());
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "3x" parses as 3 with end at
    // the x and is refused here; a number too large for int sets error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        platform::Logger("platform.eventkit", "EventStore")
            .error(path.string() + ": not a calendar access value, read as not determined");
        return AuthorizationStatus::notDetermined;
    }
    // Not limited to the named cases: a file holding 9 gives a status with raw value 9.
    return authorizationStatusFromRawValue(value);
}

void CalendarAccessFile::write(AuthorizationStatus status) const {
    std::error_code error;
    std::filesystem::create_directories(root_, error);
    if (error)
        throw EventStoreError(EventStoreErrorCode::writeFailed, root_.string() + ": " + error.message());
    try {
        AtomicFile::replace(root_, fileName, std::to_string(rawValue(status)) + "\n");
    } catch (const AtomicFileError& failure) {
        throw EventStoreError(failure);
    }
}

} // namespace platform::eventkit
