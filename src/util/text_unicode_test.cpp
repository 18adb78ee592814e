// CTest label: output_docs
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
