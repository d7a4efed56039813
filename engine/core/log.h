#pragma once

// The engine log: three levels, any number of sinks, and a capture that tests read.
//
//   Log::info("Scene loaded");
//   Log::error("Cannot open shader file");
//   LogCapture capture;            // collects every message while it lives
//   EXPECT_TRUE(capture.contains(LogLevel::Error, "Cannot open"));
//
// The system's components report only through this log, with fixed texts. Messages go to
// standard error by default; a capture replaces that output while it lives so expected errors
// do not clutter test output.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lurk::engine {

enum class LogLevel { Info, Warning, Error };

const char* toString(LogLevel level);

// `text` made safe to quote in a log line: control bytes, quotes and backslashes are escaped
// (\n, \", \xNN) and anything past `maxLength` input bytes is cut and marked with "...". Names
// and links that come from content or users go through this so that they cannot forge or break
// log lines.
std::string printable(std::string_view text, std::size_t maxLength = 200);

struct LogMessage {
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;
    using SinkId = std::size_t;

    static void info(std::string_view text) { write(LogLevel::Info, text); }
    static void warning(std::string_view text) { write(LogLevel::Warning, text); }
    static void error(std::string_view text) { write(LogLevel::Error, text); }
    static void write(LogLevel level, std::string_view text);

    // Sinks receive every message from the moment they are added until removed.
    static SinkId addSink(Sink sink);
    static void removeSink(SinkId id);

    // Messages below this level are dropped before they reach any sink. Default: Info.
    static void setMinimumLevel(LogLevel level);
    // Whether the default standard-error output is on. Default: on.
    static void setConsoleOutput(bool enabled);
};

// Collects every message written while it is alive and silences the console meanwhile.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogMessage>& messages() const { return messages_; }
    // Number of messages of that level whose text equals `text` exactly.
    std::size_t count(LogLevel level, std::string_view text) const;
    // Number of messages of that level.
    std::size_t count(LogLevel level) const;
    // Whether a message of that level contains `fragment`.
    bool contains(LogLevel level, std::string_view fragment) const;
    void clear() { messages_.clear(); }

private:
    std::vector<LogMessage> messages_;
    Log::SinkId sink_ = 0;
    bool consoleWasOn_ = true;
};

}  // namespace lurk::engine
