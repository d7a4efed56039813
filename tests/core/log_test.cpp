/*
 * Checks that LogCapture records messages with their level, and that printable turns text into a
 * single harmless line.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace lurk::engine {
namespace {

TEST(Log, CaptureCollectsMessagesByLevel) {
    LogCapture log;
    Log::info("one");
    Log::warning("two");
    Log::error("three");
    Log::error("three");
    EXPECT_EQ(log.messages().size(), 4u);
    // Repeated messages are kept separately. The text matches as a substring, and level and text
    // must fit the same message.
    EXPECT_EQ(log.count(LogLevel::Error, "three"), 2u);
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Info, "on"));
    EXPECT_FALSE(log.contains(LogLevel::Error, "one"));
}

// Quotes and backslashes are escaped too, so the result is unambiguous.
TEST(Log, PrintableEscapesWhatCouldForgeALogLine) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "plain text"},
        {"two\nlines", "two\\nlines"},
        {"tab\there\r", "tab\\there\\r"},
        {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 passes through
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out);
    // The limit cuts the text to 10 characters; the dots come on top.
    EXPECT_EQ(printable(std::string(300, 'x'), 10), "xxxxxxxxxx...");
}

}  // namespace
}  // namespace lurk::engine
