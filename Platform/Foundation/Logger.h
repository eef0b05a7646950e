#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { debug, info, error, fault };

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::info;
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

// Receives every line written through any Logger or to the console.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

// Keeps what it hears; tests attach one and assert exact lines.
class CapturingLogSink final : public LogSink {
public:
    void write(const LogEntry& entry) override;
    std::vector<LogEntry> entries() const;
    // Only the messages, optionally of one category.
    std::vector<std::string> messages(const std::string& category = {}) const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

// Attaches a sink for as long as the returned handle lives.
class LogSinkAttachment {
public:
    explicit LogSinkAttachment(std::shared_ptr<LogSink> sink);
    ~LogSinkAttachment();
    LogSinkAttachment(const LogSinkAttachment&) = delete;
    LogSinkAttachment& operator=(const LogSinkAttachment&) = delete;

private:
    std::shared_ptr<LogSink> sink_;
};

// A system-log logger for one subsystem and category. Lines go to syslog and
// to every attached sink.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void debug(const std::string& message) const { write(LogLevel::debug, message); }
    void info(const std::string& message) const { write(LogLevel::info, message); }
    void error(const std::string& message) const { write(LogLevel::error, message); }
    void fault(const std::string& message) const { write(LogLevel::fault, message); }
    void write(LogLevel level, const std::string& message) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

// A value from outside (a path, an id, a parser's complaint) as one log line
// can carry it: control characters and backslashes become escapes, so no
// input can end a line or forge the next one.
std::string escapedForLog(std::string_view value);

// The category under which console lines reach the sinks.
inline constexpr const char* consoleCategory = "console";

// One line on standard error ("Kovalt ...", "KovaltDiag ..."), also heard by
// the sinks under the console category.
void writeConsoleLine(const std::string& line);

} // namespace platform
