/*
 * Carries log lines to the system log and to the sinks attached in this process. Logger::write
 * sends a line to syslog, when its socket path exists, and then to the registry; console lines go
 * to standard error and the same registry. The registry is one process-wide list that
 * LogSinkAttachment handles add to and remove from under its mutex.
 */
#include "Platform/Foundation/Logger.h"

#include <algorithm>
#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace platform {

namespace {
struct SinkRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;

    static SinkRegistry& shared() {
        static SinkRegistry registry;
        return registry;
    }

    void deliver(const LogEntry& entry) {
        std::vector<std::shared_ptr<LogSink>> current;
        {
            std::lock_guard lock(mutex);
            current = sinks;
        }
        // Sinks run on a copy of the list with the mutex released, so a sink may itself log or
        // attach another without deadlock. One detached meanwhile can still get this entry; the
        // copied pointer keeps it alive until then.
        for (const auto& sink : current)
            sink->write(entry);
    }
};

// Where nothing listens (a container, a build machine) the C library opens
// and closes a socket for every line only to drop it; asked once a process.
bool systemLogListens() {
    static const bool listens = access(_PATH_LOG, F_OK) == 0;
    return listens;
}

int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::error:
        return LOG_ERR;
    case LogLevel::fault:
        return LOG_CRIT;
    }
    // Reached only by a value outside the enumerators, which is logged as info.
    return LOG_INFO;
}
} // namespace

void CapturingLogSink::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> CapturingLogSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

// An empty category matches every entry. The result is a copy, so the caller reads it without the
// lock while other threads go on writing.
std::vector<std::string> CapturingLogSink::messages(const std::string& category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& entry : entries_)
        if (category.empty() || entry.category == category)
            result.push_back(entry.message);
    return result;
}

bool CapturingLogSink::contains(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    // An empty fragment is found in any message, so it answers whether anything was captured at
    // all.
    return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& entry) {
        return entry.message.find(fragment) != std::string::npos;
    });
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

LogSinkAttachment::LogSinkAttachment(std::shared_ptr<LogSink> sink) : sink_(std::move(sink)) {
    auto& registry = SinkRegistry::shared();
    std::lock_guard lock(registry.mutex);
    // Uses the member, because the parameter of nearly the same name has already been moved from.
    registry.sinks.push_back(sink_);
}

LogSinkAttachment::~LogSinkAttachment() {
    auto& registry = SinkRegistry::shared();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.sinks, sink_);
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogLevel level, const std::string& message) const {
    // The message is one argument, never a format.
    if (systemLogListens())
        syslog(syslogPriority(level), "[%s:%s] %s", subsystem_.c_str(), category_.c_str(), message.c_str());
    SinkRegistry::shared().deliver(LogEntry{subsystem_, category_, level, message});
}

std::string escapedForLog(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            // Holds exactly the backslash, the x, two hex digits and the terminating null: byte
            // 0x1b becomes \x1b. Bytes from 0x80 up are not escaped, so UTF-8 text passes
            // unchanged.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else
            out += c;
    }
    return out;
}

void writeConsoleLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    // Console lines reach the sinks with an empty subsystem and do not go to syslog.
    SinkRegistry::shared().deliver(LogEntry{"", consoleCategory, LogLevel::info, line});
}

} // namespace platform
