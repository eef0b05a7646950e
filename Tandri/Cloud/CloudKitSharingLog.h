#pragma once

#include "Platform/Foundation/Logger.h"

#include <chrono>
#include <string>

namespace tandri {

// The system logger of the cloud operations: the app's bundle identifier, category "CloudKitSharing".
const platform::Logger& cloudKitSharingLogger();

// One line each, written as given except that every share URL in it is
// masked, so no line gives a share away, and control characters are escaped,
// so a partner's text cannot forge a line.
void logCloudKitSharingInfo(const std::string& message);
void logCloudKitSharingError(const std::string& message);

// The text with every share URL in it masked, for a text that leaves the
// process by another way than the log.
std::string withShareURLsMasked(const std::string& text);
// A multi-line diagnostic text as its log line shows it: " | " for each line feed.
std::string withLineFeedsJoined(const std::string& text);

// "elapsed=" and the whole milliseconds since the instant, then "ms".
std::string elapsedMillisecondsText(std::chrono::steady_clock::time_point start);
std::string elapsedMillisecondsText(std::chrono::steady_clock::duration elapsed);

} // namespace tandri
