// The projection camera's enumerations: names for messages and for the command line.

#include <gtest/gtest.h>

#include "projection/orvix_enums.h"

namespace lurk::projection {
namespace {

// Checks the conversions between the enumerations and their text. Parsing ignores case but needs
// the exact whole name, so numbers, empty text and a trailing space are refused. Printing a value
// without a name gives its number from nameOf and empty text from toString.
TEST(OrvixEnums, NamesParseWithoutRegardToCase) {
    struct Case {
        const char* text;
        std::optional<OrvixType> type;
    };
    const Case cases[] = {
        {"Pannini", OrvixType::Pannini},
        {"pannini", OrvixType::Pannini},
        {"ADAPTIVEPANNINI", OrvixType::AdaptivePannini},
        {"stereoSpherical", OrvixType::Stereospherical},
        {"simpleoversampling", OrvixType::SimpleOversampling},
        {"VorlaneBuiltinFisheye", OrvixType::VorlaneBuiltinFisheye},
        {"obliqueorthographic", OrvixType::ObliqueOrthographic},
        {"PseudoOrthographic", OrvixType::PseudoOrthographic},
        {"3", std::nullopt},
        {"", std::nullopt},
        {"Pannini ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseOrvixType(c.text), c.type) << c.text;
    }
    EXPECT_EQ(parseFilterMode("uniformbilinear"), OrvixFilterMode::UniformBilinear);
    // The enumerator's own spelling is the one that parses; its beginning alone, as below, does
    // not.
    EXPECT_EQ(parseFilterMode("NearestNeightboor"), OrvixFilterMode::NearestNeightboor);
    EXPECT_EQ(parseFilterMode("nearest"), std::nullopt);
}

TEST(OrvixEnums, MessagesNameUnnamedValuesByNumber) {
    EXPECT_EQ(nameOf(OrvixType::ObliqueOrthographic), "ObliqueOrthographic");
    EXPECT_EQ(nameOf(static_cast<OrvixType>(0)), "0");
    EXPECT_EQ(nameOf(static_cast<OrvixType>(-7)), "-7");
    EXPECT_EQ(toString(static_cast<OrvixFilterMode>(9)), "");
    // Every name in the help text parses back.
    std::string_view names = orvixTypeNames();
    std::size_t start = 0;
    int count = 0;
    while (start < names.size()) {
        std::size_t end = names.find(", ", start);
        // The last name has no separator after it, so it runs to the end of the text; start then
        // passes the end and the loop stops.
        if (end == std::string_view::npos) end = names.size();
        EXPECT_TRUE(parseOrvixType(names.substr(start, end - start)).has_value());
        start = end + 2;
        ++count;
    }
    // Without this count an empty list would pass, since the loop would check nothing.
    EXPECT_EQ(count, 7);
}

}  // namespace
}  // namespace lurk::projection
