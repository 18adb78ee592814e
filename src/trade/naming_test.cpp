// CTest label: output_docs
#include "trade/naming.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace nm = morvel::naming;

namespace {

// One row of the table: a name, the stem expected for it and the options of the call. Rows that
// leave `opt` out run with the defaults, so they also pin the default stem "Morvel_Job" and the
// default limit of 80 characters.
struct StemCase {
    std::string name;
    std::string want;
    nm::StemOptions opt = {};
};

// A run of characters other than ASCII letters, digits, dots, underscores and hyphens becomes one
// underscore, and neighbouring underscores merge: "Oak & Walnut, rev 3" gives "Oak_Walnut_rev_3",
// while "a_._b" stays because the dot parts them. Dots and underscores are stripped from both
// ends; hyphens stay, as in "-x-".
TEST(SafeStem, Table) {
    // The cut can expose a new trailing underscore, which goes too: at 11 characters
    // "abcdefghij_klm" is first "abcdefghij_", then "abcdefghij". Device names are checked after
    // the cut, so "aux-1234" at 3 becomes "aux" and then "aux_", one over the limit. A default
    // stem is not cleaned ("My Job" keeps its space). It gets the device-name underscore when the
    // cut empties the name, but not when the cleaning does.
    const std::vector<StemCase> cases = {
        {"Kitchen Job 12", "Kitchen_Job_12"},
        {"  ../Client: kitchen*final?  ", "Client_kitchen_final"},
        {"a/b\\c", "a_b_c"},
        {"Oak & Walnut, rev 3", "Oak_Walnut_rev_3"},
        {"Job #7 (rev. 2)", "Job_7_rev._2"},
        {"K\xC3\xBC" "che Nord", "K_che_Nord"},
        {"a__b", "a_b"},
        {"a_._b", "a_._b"},
        {"A. B", "A._B"},
        {"My Project.", "My_Project"},
        {"..hidden", "hidden"},
        {"-x-", "-x-"},
        {"CON", "CON_"},
        {"com1", "com1_"},
        {"nul.", "nul_"},
        {"aux_", "aux_"},
        {"Lpt1 ", "Lpt1_"},
        {"lpt9.txt", "lpt9.txt"},
        {"COM10", "COM10"},
        {"", "Morvel_Job"},
        {"___", "Morvel_Job"},
        {"...", "Morvel_Job"},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "Morvel_Job"},
        {std::string(100, 'x'), std::string(80, 'x')},
        {"The quick brown fox jumps over the lazy dog again and again",
         "The_quick_brown_fox_jumps_over_the_lazy", {.max_len = 40}},
        {"abcdefghij_klm", "abcdefghij", {.max_len = 11}},
        {"aux-1234", "aux_", {.max_len = 3}},
        {"", "My Job", {.default_stem = "My Job"}},
        {"??", "con", {.default_stem = "con"}},
        {"abc", "con_", {.default_stem = "con", .max_len = 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(nm::safe_stem(c.name, c.opt), c.want) << "name: " << c.name;
}

// Names typed by a user end up as file names: whatever they hold, the stem
// stays one harmless path component.
TEST(SafeStem, HostileNamesStayOneHarmlessComponent) {
    // The row with the embedded zero byte passes its length, 4, because a string built from the
    // bare literal would end at "nu". Device names match in either case and with a trailing dot or
    // spaces around them, but "com0" is not one of them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../../etc/passwd", "etc_passwd"},
        {"..\\..\\Windows\\System32", "Windows_System32"},
        {"/absolute/path", "absolute_path"},
        {"C:\\Users\\x", "C_Users_x"},
        {"C:", "C"},
        {"\\\\server\\share\\job", "server_share_job"},
        {"job:stream", "job_stream"},
        {"a\nb\tc\r", "a_b_c"},
        {std::string("nu\0l", 4), "nu_l"},
        {"..", "Morvel_Job"},
        {".", "Morvel_Job"},
        {"/", "Morvel_Job"},
        {"NUL", "NUL_"},
        {"prn.", "prn_"},
        {" aux ", "aux_"},
        {"lpt5", "lpt5_"},
        {"com0", "com0"},
        {"<>|\"*?", "Morvel_Job"},
    };
    for (const auto& [name, want] : cases) {
        std::string got = nm::safe_stem(name);
        EXPECT_EQ(got, want) << "name: " << name;
        // The cast matters: isalnum is undefined for a negative char, which a byte above 0x7F can
        // be. This loop checks the alphabet on its own, so a wrong expectation in the table can't
        // hide a stray character.
        for (char c : got)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')
                << got;
        EXPECT_NE(got.front(), '.');
    }
}

// The arguments of one layout name and the text expected. The views point at string literals,
// which outlive the table; a view of a temporary string would dangle here.
struct LayoutCase {
    std::optional<std::string_view> material;
    nm::Thickness thickness;
    std::string unit;
    std::optional<std::string_view> color;
    std::string want;
};

TEST(NestLayoutName, Table) {
    // A number is written with six significant digits, so 15.999999 reads as 16 and 1234567 as
    // 1.23457e+06; minus zero loses its sign. An empty or absent material becomes "Stock", an
    // absent thickness 0, and an absent or empty colour leaves no trailing space. White space
    // around the colour goes, the no-break and em spaces of the "-0.0" row included.
    const std::vector<LayoutCase> cases = {
        {"Plywood", 16, "mm", "Grey", "Nest - Plywood 16mm Grey"},
        {"Plywood", 16.0, "mm", "", "Nest - Plywood 16mm"},
        {"Plywood", 1.6, "cm", " Grey ", "Nest - Plywood 1.6cm Grey"},
        {"MDF", 0.75, "in", std::nullopt, "Nest - MDF 0.75in"},
        {"Birch", 0.625, "in", "Clear", "Nest - Birch 0.625in Clear"},
        {"Oak veneer", 19.05, "mm", "Natural Oak", "Nest - Oak veneer 19.05mm Natural Oak"},
        {"Steel", 18, "mm", "Steel - Satin", "Nest - Steel 18mm Steel - Satin"},
        {"", 18, "mm", "White", "Nest - Stock 18mm White"},
        {std::nullopt, std::nullopt, "mm", std::nullopt, "Nest - Stock 0mm"},
        {"Plywood", 15.999999, "mm", "", "Nest - Plywood 16mm"},
        {"Plywood", "16", "mm", "Grey", "Nest - Plywood 16mm Grey"},
        {"Plywood", 0.00001, "mm", "", "Nest - Plywood 1e-05mm"},
        {"Plywood", 1234567, "mm", "", "Nest - Plywood 1.23457e+06mm"},
        {"Plywood", -0.0, "mm", "\xC2\xA0Grey\xE2\x80\x83", "Nest - Plywood 0mm Grey"},
        {"Plywood", 19.0500001, "mm", "", "Nest - Plywood 19.05mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nm::nest_layout_name(c.material, c.thickness, c.unit, c.color), c.want) << c.want;
    // Letter case is kept, so two spellings of a material are two layouts.
    EXPECT_NE(nm::nest_layout_name("plywood", 16, "mm", "Grey"), nm::nest_layout_name("Plywood", 16, "mm", "Grey"));
    EXPECT_THROW(nm::nest_layout_name("Plywood", "sixteen", "mm", "Grey"), std::invalid_argument);
    // Hexadecimal is refused as well, though strtod would read "0x10" as 16.
    EXPECT_THROW(nm::nest_layout_name("Plywood", "0x10", "mm", "Grey"), std::invalid_argument);
}

// The tag is material, thickness and colour, read back from a layout name. The material ends at
// its first comma. The colour is the last non-empty bracket, else the part after the last " - ",
// else all the text after the thickness; it is dropped when it equals the material, whatever the
// case.
TEST(StockTag, Table) {
    // One trailing copy number is removed first, and only after white space: "Grey (1) (2)" loses
    // "(2)", and then "(1)" counts as the colour, while in "Grey(3)" the 3 does. Without a
    // thickness token that follows a material, the name is coded whole, as with "16mm Plywood".
    // The long row ends after 40 characters, so its thickness and colour are lost. The split
    // literals stop a hex escape from swallowing the digits after it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Nest - Plywood, Finish 16mm Paint - Enamel Glossy (Grey)", "Plywood-16mm-Grey"},
        {"Nest - Steel 18mm Steel - Satin", "Steel-18mm-Satin"},
        {"Nest - Plywood 16mm Grey", "Plywood-16mm-Grey"},
        {"Nest - Plywood 16mm Grey (1)", "Plywood-16mm-Grey"},
        {"Nest - Plywood 16mm Grey  (3)", "Plywood-16mm-Grey"},
        {"Nest - Plywood 16mm Grey(3)", "Plywood-16mm-3"},
        {"Nest - Plywood 16mm Grey (1) (2)", "Plywood-16mm-1"},
        {"Nest - Plywood 16mm Paint (2)", "Plywood-16mm-Paint"},
        {"Nest - Plywood 16mm", "Plywood-16mm"},
        {"Nest - Plywood 16mm Plywood", "Plywood-16mm"},
        {"Nest - Oak 19mm oak", "Oak-19mm"},
        {"Nest - Plywood 16mm Grey.", "Plywood-16mm-Grey"},
        {"NEST-MDF 18MM White", "MDF-18mm-White"},
        {"nest -   Oak veneer 19.05mm Natural Oak", "Oak-veneer-19.05mm-Natural-Oak"},
        {"Nest - Birch 0.625in Clear", "Birch-0.625in-Clear"},
        {"Nest - Plywood 1.6CM Grey", "Plywood-1.6cm-Grey"},
        {"Nest - Plywood 16.0mm Grey", "Plywood-16.0mm-Grey"},
        {"Nest - Beech, solid 20mm Oiled", "Beech-20mm-Oiled"},
        {"Nest - MDF 18mm Lacquer - High Gloss - White", "MDF-18mm-White"},
        {"Nest - Walnut 18mm Oil (Natural) - Matt", "Walnut-18mm-Natural"},
        {"Nest - Plywood 16mm (Grey) (Matt)", "Plywood-16mm-Matt"},
        {"Nest - Plywood 16mm ( ) Grey - Matt", "Plywood-16mm-Matt"},
        {"Nest - Plywood 16mm 18mm Grey", "Plywood-16mm-18mm-Grey"},
        {"Nest - 16mm Plywood", "16mm-Plywood"},
        {"Nest - Stock 0mm", "Stock-0mm"},
        {"Nest - Plywood16mm Grey", "Plywood16mm-Grey"},
        {"Nest - Plywood 16 mm Grey", "Plywood-16-mm-Grey"},
        {"Nest - Plywood .5mm Grey", "Plywood-.5mm-Grey"},
        {"Nest - Plywood 16mm, Grey", "Plywood-16mm-Grey"},  // "16mm," is no token: coded whole
        {"Setup 3", "Setup-3"},
        {"My Setup #3 (final)", "My-Setup-3-final"},
        {"Nest - Extra long material name with many words 18mm Some very long finish name (Anthracite Grey)",
         "Extra-long-material-name-with-many-words"},
        {"", "Stock"},
        {"Nest - ", "Stock"},
        {"Nest -", "Stock"},
        // Unicode white space counts as white space around the token, and
        // any decimal digits make a number, kept as written.
        {"Nest - Plywood\xC2\xA0" "16mm\xC2\xA0Grey", "Plywood-16mm-Grey"},
        {"Nest - Plywood \xD9\xA1\xD9\xA6mm Grey", "Plywood-\xD9\xA1\xD9\xA6mm-Grey"},
        {"Nest - Plywood 16mm Grey (\xF0\x9D\x9F\x8F)", "Plywood-16mm-Grey"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(nm::stock_tag(name), want) << "name: " << name;
    EXPECT_EQ(nm::_code("Plywood, Finish"), "Plywood-Finish");
    EXPECT_EQ(nm::_code("Oak (natural)"), "Oak-natural");
    // A text with nothing to keep codes to an empty string; the "Stock" of the empty rows above
    // comes from stock_tag.
    EXPECT_EQ(nm::_code("..."), "");
}

TEST(UniqueTags, SuffixesInOrderOfFirstAppearance) {
    // Five names give four pairs, because the repeated first name keeps its one entry. Different
    // names that share a tag are told apart by "-2" and "-3", and the first keeps the bare tag.
    auto got = nm::unique_tags({"Nest - Plywood 16mm Grey", "Nest - Plywood 16mm Grey (1)", "Nest - MDF 18mm White",
                                "Nest - Plywood 16mm Grey", "Nest - Plywood 16mm (Grey)"});
    std::vector<std::pair<std::string, std::string>> want = {
        {"Nest - Plywood 16mm Grey", "Plywood-16mm-Grey"},
        {"Nest - Plywood 16mm Grey (1)", "Plywood-16mm-Grey-2"},
        {"Nest - MDF 18mm White", "MDF-18mm-White"},
        {"Nest - Plywood 16mm (Grey)", "Plywood-16mm-Grey-3"},
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(nm::unique_tags({}).empty());
}

// A name whose own code already ends in "-2" must not share its code with
// the second name of another stock.
TEST(UniqueTags, CodesNeverCollide) {
    // The third name codes to "Plywood-16mm-Grey", which the second holds; "-2" is held by the
    // first, so the search goes on to "-3".
    auto got = nm::unique_tags({"Nest - Plywood 16mm Grey-2", "Nest - Plywood 16mm Grey", "Nest - Plywood! 16mm Grey"});
    // ASSERT rather than EXPECT, since indexing a shorter result below would be undefined.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].second, "Plywood-16mm-Grey-2");
    EXPECT_EQ(got[1].second, "Plywood-16mm-Grey");
    EXPECT_EQ(got[2].second, "Plywood-16mm-Grey-3");

    // The other way round: the suffixed code comes first, the name that
    // codes to it on its own comes later.
    got = nm::unique_tags({"Nest - Plywood 16mm Grey", "Nest - Plywood! 16mm Grey", "Nest - Plywood 16mm Grey-2"});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].second, "Plywood-16mm-Grey-2");
    // The name's own code is already given out, so it takes a suffix on top of its "-2". Codes
    // handed out earlier are not changed.
    EXPECT_EQ(got[2].second, "Plywood-16mm-Grey-2-2");
}

TEST(BoardCode, Format) {
    // The number is padded to at least two digits, and a third digit is not cut off.
    EXPECT_EQ(nm::board_code("Plywood-16mm-Grey", 10), "Plywood-16mm-Grey_Sheet10");
    EXPECT_EQ(nm::board_code("X", 1), "X_Sheet01");
    EXPECT_EQ(nm::board_code("X", 100), "X_Sheet100");
    EXPECT_EQ(nm::board_code("X", 0), "X_Sheet00");
}

TEST(BoardCodes, CountPerStockOverTheWholeList) {
    // Plywood returns after MDF and goes on at 3, so a count belongs to its stock and not to a run
    // of neighbours. "Plywood!" has the same code but is another stock: it gets the tag suffix
    // "-2" and starts at 1. The empty stock falls back to "Stock-0mm".
    std::vector<nm::BoardStock> boards = {
        {"Plywood", 16, "Grey"}, {"Plywood", 16, "Grey"}, {"MDF", 18, "White"}, {"Plywood", 16, "Grey"},
        {"Plywood", 18, "Grey"}, {"Plywood!", 16, "Grey"}, {},
    };
    // Eleven boards take the count past 9, where the padding stops: "Sheet09", then "Sheet10".
    for (int i = 0; i < 11; ++i) boards.push_back({"Oak", 19, std::nullopt});
    auto got = nm::board_codes(boards, "mm");
    std::vector<std::pair<int, std::string>> want = {
        {1, "Plywood-16mm-Grey_Sheet01"}, {2, "Plywood-16mm-Grey_Sheet02"}, {1, "MDF-18mm-White_Sheet01"},
        {3, "Plywood-16mm-Grey_Sheet03"}, {1, "Plywood-18mm-Grey_Sheet01"}, {1, "Plywood-16mm-Grey-2_Sheet01"},
        {1, "Stock-0mm_Sheet01"},
    };
    for (int i = 1; i <= 11; ++i) want.push_back({i, "Oak-19mm_Sheet" + std::string(i < 10 ? "0" : "") + std::to_string(i)});
    EXPECT_EQ(got, want);

    // " Grey " and "Grey" are one stock once trimmed, so the second board is number 2.
    auto cm = nm::board_codes({{"Plywood", 1.6, "Grey"}, {"Plywood", 1.6, " Grey "}}, "cm");
    EXPECT_EQ(cm, (std::vector<std::pair<int, std::string>>{{1, "Plywood-1.6cm-Grey_Sheet01"},
                                                            {2, "Plywood-1.6cm-Grey_Sheet02"}}));
    // Codes that differ only in case count as different: neither gets a suffix and both start at
    // 1.
    auto cased = nm::board_codes({{"plywood", 16, "Grey"}, {"Plywood", 16, "Grey"}}, "mm");
    EXPECT_EQ(cased[0].second, "plywood-16mm-Grey_Sheet01");
    EXPECT_EQ(cased[1].second, "Plywood-16mm-Grey_Sheet01");
    EXPECT_TRUE(nm::board_codes({}, "mm").empty());
}

}  // namespace
