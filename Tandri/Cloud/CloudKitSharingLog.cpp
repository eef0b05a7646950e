/*
 * Turns diagnostic text into single log lines for one shared logger. A message passes through two
 * steps in a fixed order: share URLs are masked first, then control characters are escaped,
 * because the mask finds the end of a URL by the raw white space after it. The other helpers shape
 * text for such a line.
 */
#include "Tandri/Cloud/CloudKitSharingLog.h"

#include "Platform/CloudKit/ShareURLMasking.h"
#include "Platform/Foundation/ProcessInfo.h"

namespace tandri {

namespace {

bool isURLEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Byte for byte, so positions in it are positions in the text.
std::string asciiLowercased(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

} // namespace

// Each URL alone goes through the mask, so the text after it stays as it was.
std::string withShareURLsMasked(const std::string& message) {
    const std::string lowered = asciiLowercased(message);
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t start = lowered.find("https://"); start != std::string::npos;
         start = lowered.find("https://", start)) {
        std::size_t end = start;
        while (end < message.size() && !isURLEnd(message[end]))
            ++end;
        masked += message.substr(copied, start - copied);
        masked += platform::cloudkit::ShareURL::masked(std::string_view(message).substr(start, end - start));
        copied = start = end;
    }
    return masked + message.substr(copied);
}

std::string withLineFeedsJoined(const std::string& text) {
    std::string joined;
    joined.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            joined += " | ";
        else
            joined += c;
    }
    return joined;
}

const platform::Logger& cloudKitSharingLogger() {
    // Built on the first call, once even if several threads arrive together.
    static const platform::Logger logger(platform::ProcessInfo::current().bundleIdentifier,
                                         "CloudKitSharing");
    return logger;
}

void logCloudKitSharingInfo(const std::string& message) {
    cloudKitSharingLogger().info(platform::escapedForLog(withShareURLsMasked(message)));
}

void logCloudKitSharingError(const std::string& message) {
    cloudKitSharingLogger().error(platform::escapedForLog(withShareURLsMasked(message)));
}

std::string elapsedMillisecondsText(std::chrono::steady_clock::time_point start) {
    return elapsedMillisecondsText(std::chrono::steady_clock::now() - start);
}

std::string elapsedMillisecondsText(std::chrono::steady_clock::duration elapsed) {
    // The cast drops the fraction: 1999 microseconds gives "elapsed=1ms".
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return "elapsed=" + std::to_string(milliseconds) + "ms";
}

} // namespace tandri
