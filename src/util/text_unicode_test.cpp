// CTest label: output_docs
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "util/numeric.h"
#include "util/text.h"

namespace {

TEST(UnicodeStrip, StripsEveryUnicodeSpaceAtBothEndsOnly) {
    // The control-character case splits its literal before "a" because a hex escape takes every
    // hex digit after it: "\x1fa" would be read as one escape.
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
    // U+200B comes directly after the range U+2000 to U+200A, so this pins the upper bound.
    EXPECT_FALSE(util::is_unicode_space(0x200B));
    EXPECT_FALSE(util::is_unicode_space(U'x'));
}

// Numbers typed as text, as thicknesses and drill sizes may arrive.
TEST(UnicodeLower, FoldsLettersBeyondAscii) {
    // The Latin Extended-A row shows why no single offset will do: U+0100 goes from even to odd,
    // U+0139 from odd to even, and U+0178 leaves the block for U+00FF.
    const std::pair<const char*, const char*> cases[] = {
        {"\u00dcber Sink_Run", "\u00fcber sink_run"},
        {"\u00c0\u00de\u00d7\u00df", "\u00e0\u00fe\u00d7\u00df"},  // the multiplication sign is no letter
        {"\u0100\u0136\u0139\u0147\u014a\u0176\u0178\u0179\u017d", "\u0101\u0137\u013a\u0148\u014b\u0177\u00ff\u017a\u017e"},
        {"\u0130stanbul \u0131", "istanbul \u0131"},
        {"\u0141\u00f3d\u017a \u0152uvre", "\u0142\u00f3d\u017a \u0153uvre"},
        {"\u039a\u039f\u03a5\u0396\u0399\u039d\u0391 \u041a\u0423\u0425\u041d\u042f \u0401", "\u03ba\u03bf\u03c5\u03b6\u03b9\u03bd\u03b1 \u043a\u0443\u0445\u043d\u044f \u0451"},
        {"ABC \xff\xfe", "abc \xff\xfe"},  // bytes that are not UTF-8 stay
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(util::unicode_lower(in), out) << in;
}

// With a limit of 10, eleven letters keep seven and gain "...". The "abc" row also drops the
// blanks the cut leaves before the dots, so its result is shorter than the limit. The row of
// eleven U+00FC is 22 bytes long but is cut to seven letters as well, since the limit counts code
// points.
TEST(OneLine, EveryBreakIsABlankAndALongTextIsCut) {
    const std::string long_text(500, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"\n\n\t", ""},
        {std::string(10, 'a'), std::string(10, 'a')},
        {std::string(11, 'a'), "aaaaaaa..."},
        {std::string(9, ' ') + "abc" + std::string(100, ' ') + "z", "abc..."},
        {"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc", "\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc..."},
        {"bad \xff byte", "bad \ufffd byte"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(util::one_line(in, 10), out) << in;
    EXPECT_EQ(util::utf8_length(util::one_line(long_text, 200)), 200u);
    // Blanks are not merged: "\r" and "\x1b" each become one, hence the two after "line2". Only
    // the control character goes, so "[2J" stays as plain text.
    EXPECT_EQ(util::one_line("  line1\nline2\r\x1b[2Jcleared\u2028sep\u2029end\u0085tail\u009b. ", 200),
              "line1 line2  [2Jcleared sep end tail .");
}

TEST(ParseFloat, Table) {
    // Blanks around the number are allowed, the no-break space included, and an overflow such as
    // "1e999" gives infinity, not an empty result.
    const std::vector<std::pair<std::string, double>> good = {
        {"16", 16},    {" 16.5 ", 16.5}, {"\xC2\xA0" "1.6\t", 1.6}, {"-0.75", -0.75}, {"+2", 2},
        {"1e-05", 1e-05}, {".5", 0.5},  {"5.", 5},      {"1e999", HUGE_VAL},
    };
    for (const auto& [text, want] : good) {
        auto v = util::parse_float(text);
        // ASSERT, not EXPECT: it leaves the test here, so that an empty optional is not
        // dereferenced below.
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(*v, want) << text;
    }
    EXPECT_TRUE(std::isinf(*util::parse_float("-Infinity")));
    // NaN is unequal to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(*util::parse_float("nan")));
    // The whole text has to be a plain decimal number. "16mm" and "1 6" begin with a valid one,
    // and strtod would also take "0x10" and "nan(1)".
    for (std::string bad : {"", "  ", "16mm", "sixteen", "0x10", "1,5", "1.5.5", "nan(1)", "1 6"})
        EXPECT_FALSE(util::parse_float(bad).has_value()) << bad;
}

}  // namespace
