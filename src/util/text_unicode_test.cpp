// CTest label: output_docs
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "util/numeric.h"
#include "util/text.h"

namespace {

TEST(UnicodeStrip, StripsEveryUnicodeSpaceAtBothEndsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"  a b  ", "a b"},
        {"\t\n\v\f\r\x1c\x1d\x1e\x1f" "a", "a"},
        {"\xC2\xA0" "Grey\xC2\xA0", "Grey"},                // no-break space
        {"\xE3\x80\x80" "x\xE2\x80\x83\xE2\x80\xA8", "x"},  // ideographic space, em space, line separator
        {"\xC2\x85" "x\xE2\x80\xAF", "x"},                  // NEL, narrow no-break space
        {"caf\xC3\xA9", "caf\xC3\xA9"},                    // a multi-byte letter at the end stays
        {"\xC3\xA9 \xC3\xA9", "\xC3\xA9 \xC3\xA9"},
        {"a\xE2\x80\x8B", "a\xE2\x80\x8B"},                // zero-width space is no white space
        {" \xFF ", "\xFF"},                                // invalid bytes are kept
        {" \x80\x80 ", "\x80\x80"},
        {"\xC2\xA0\xC2\xA0", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(util::unicode_strip(in), want) << in;
    EXPECT_TRUE(util::is_unicode_space(0x3000));
    EXPECT_FALSE(util::is_unicode_space(0x200B));
    EXPECT_FALSE(util::is_unicode_space(U'x'));
}

// Numbers typed as text, as thicknesses and drill sizes may arrive.
TEST(ParseFloat, Table) {
    const std::vector<std::pair<std::string, double>> good = {
        {"16", 16},    {" 16.5 ", 16.5}, {"\xC2\xA0" "1.6\t", 1.6}, {"-0.75", -0.75}, {"+2", 2},
        {"1e-05", 1e-05}, {".5", 0.5},  {"5.", 5},      {"1e999", HUGE_VAL},
    };
    for (const auto& [text, want] : good) {
        auto v = util::parse_float(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(*v, want) << text;
    }
    EXPECT_TRUE(std::isinf(*util::parse_float("-Infinity")));
    EXPECT_TRUE(std::isnan(*util::parse_float("nan")));
    for (std::string bad : {"", "  ", "16mm", "sixteen", "0x10", "1,5", "1.5.5", "nan(1)", "1 6"})
        EXPECT_FALSE(util::parse_float(bad).has_value()) << bad;
}

}  // namespace
