/*
 * Passes messages through one process-wide state: write checks the minimum level, copies the
 * console flag and the sinks under the mutex, then prints and calls the sinks with the mutex
 * released. LogCapture builds on the same calls, adding a sink that stores messages and turning
 * the console off until it is destroyed. Nested captures must end in reverse order, as each
 * restores the console setting it found.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace lurk::engine {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<Log::SinkId, Log::Sink>> sinks;
    // Ids count up from 1, so a LogCapture's initial sink_ of 0 matches no sink.
    Log::SinkId nextId = 1;
    LogLevel minimum = LogLevel::Info;
    bool console = true;
};

// Built on the first call, so logging works even from constructors of other static objects.
LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

std::string printable(std::string_view text, std::size_t maxLength) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    const std::size_t n = text.size() < maxLength ? text.size() : maxLength;
    out.reserve(n + 8);
    for (std::size_t i = 0; i < n; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test;
        // as unsigned they are copied unchanged, which keeps UTF-8 text readable.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    // High digit first: byte 0x1b gives 1 and then b.
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    if (n < text.size()) out += "...";
    return out;
}

const char* toString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    // Sinks are copied out so that a sink may log or remove itself without deadlocking.
    std::vector<Sink> sinks;
    bool console = false;
    {
        std::lock_guard lock(s.mutex);
        if (level < s.minimum) return;
        console = s.console;
        sinks.reserve(s.sinks.size());
        for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
    }
    if (console) {
        // The precision bounds the read, because a string_view need not end in a null byte.
        std::fprintf(stderr, "[%s] %.*s\n", toString(level), static_cast<int>(text.size()),
                     text.data());
    }
    // Runs over the copy, so a sink removed by an earlier one in this loop still gets this
    // message.
    for (auto& sink : sinks) sink(level, text);
}

Log::SinkId Log::addSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    SinkId id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void Log::removeSink(SinkId id) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](const auto& entry) { return entry.first == id; });
}

void Log::setMinimumLevel(LogLevel level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.minimum = level;
}

void Log::setConsoleOutput(bool enabled) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.console = enabled;
}

namespace {
bool consoleOutput() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.console;
}
}  // namespace

// The old setting is read before the body turns the console off; read afterwards, it would be
// false and the destructor would leave the console silent.
LogCapture::LogCapture() : consoleWasOn_(consoleOutput()) {
    Log::setConsoleOutput(false);
    sink_ = Log::addSink([this](LogLevel level, std::string_view text) {
        messages_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    // The sink's lambda holds this, so it must be unregistered before messages_ is destroyed.
    Log::removeSink(sink_);
    Log::setConsoleOutput(consoleWasOn_);
}

std::size_t LogCapture::count(LogLevel level, std::string_view text) const {
    std::size_t n = 0;
    for (const auto& m : messages_) n += (m.level == level && m.text == text) ? 1 : 0;
    return n;
}

std::size_t LogCapture::count(LogLevel level) const {
    std::size_t n = 0;
    for (const auto& m : messages_) n += m.level == level ? 1 : 0;
    return n;
}

bool LogCapture::contains(LogLevel level, std::string_view fragment) const {
    for (const auto& m : messages_) {
        if (m.level == level && m.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

}  // namespace lurk::engine
