// CTest label: orchestrator
#include "morvel/pure/plans/code_words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "util/json.h"

namespace {

namespace cw = morvel::code_words;
namespace bc = morvel::build_choices;

// Every row of one kind: its word and item read back to it, and to nothing
// else; no two rows share a word, an item or a stored spelling; the record
// writes its word.
template <class E>
void rows_read_back(const char* what) {
    SCOPED_TRACE(what);
    std::set<std::string_view> words, items, stored;
    for (const auto& row : cw::Rows<E>::rows) {
        EXPECT_FALSE(row.word.empty());
        EXPECT_TRUE(words.insert(row.word).second) << row.word;
        EXPECT_EQ(cw::word(row.id), row.word);
        EXPECT_EQ(cw::of_word<E>(row.word), row.id) << row.word;
        EXPECT_EQ(util::Json(row.id), std::string(row.word));
        EXPECT_TRUE(stored.insert(cw::stored_word(row.id)).second) << row.word;
        EXPECT_EQ(cw::item(row.id), row.item);
        if (!row.item.empty()) {
            EXPECT_TRUE(items.insert(row.item).second) << row.item;
            EXPECT_EQ(cw::of_item<E>(row.item), row.id) << row.item;
        }
        // Read exactly: another case, or a space around it, is no word.
        const std::string word(row.word);
        EXPECT_FALSE(cw::of_word<E>(" " + word));
        std::string other = word;
        for (char& ch : other) ch = static_cast<char>(std::islower(ch) ? std::toupper(ch) : std::tolower(ch));
        if (other != word) {
            EXPECT_FALSE(cw::of_word<E>(other)) << other;
        }
    }
    EXPECT_FALSE(cw::of_word<E>(""));
    EXPECT_FALSE(cw::of_item<E>(""));
}

TEST(CodeWords, EveryRowReadsBackToItsValue) {
    rows_read_back<cw::Interior>("interior");
    rows_read_back<cw::DrawerStyle>("drawer style");
    rows_read_back<cw::AluConfig>("aluminium configuration");
    rows_read_back<cw::Construction>("construction");
    rows_read_back<cw::Overlay>("overlay");
    rows_read_back<cw::DoorMaterial>("door material");
    rows_read_back<cw::PanelStyle>("panel style");
    rows_read_back<cw::Wood>("wood");
    rows_read_back<cw::CornerType>("corner type");
    rows_read_back<cw::ProjectType>("project type");
}

// The readers that take these texts in read them by the rows: the interior
// (Unknown for a text of no row), the sketch codes' record (each closed-set
// code written as its word) and the dialog's drop-downs (a text of no row
// falling back to the reader's default).
TEST(CodeWords, EachReaderReadsByTheRows) {
    for (const auto& row : cw::INTERIORS) EXPECT_EQ(cw::interior_of(row.word), row.id);
    EXPECT_EQ(cw::interior_of("shelf"), cw::Interior::Unknown);
    EXPECT_EQ(cw::word(cw::Interior::Unknown), "");

    const auto codes = morvel::sketch_codes::parse({"2AD PHH450 FF GL OAK"}).codes;
    const util::Json record = codes.to_json();
    EXPECT_EQ(record["interior"], "Drawers");
    EXPECT_EQ(record["drawer_style"], "Aluminum sides (3 drawer gola)");
    EXPECT_EQ(record["alu_config"], "P-H-H");
    EXPECT_EQ(record["construction"], "faceframe");
    EXPECT_EQ(record["door_style"], "Aluminum & Glass");
    EXPECT_EQ(record["finish"], "Oak");

    for (const auto& row : cw::DOOR_MATERIALS) EXPECT_EQ(bc::door_material_of(row.item), row.id);
    for (const auto& row : cw::PANEL_STYLES) EXPECT_EQ(bc::panel_style_of(row.item), row.id);
    for (const auto& row : cw::DRAWER_STYLES) EXPECT_EQ(bc::drawer_style_of(row.item), row.id);
    for (const auto& row : cw::OVERLAYS) {
        EXPECT_EQ(bc::overlay_of(row.item), row.id);
        EXPECT_EQ(bc::overlay_text(row.id), row.word);
    }
    EXPECT_EQ(bc::door_material_of("Glass"), cw::DoorMaterial::Solid);
    EXPECT_EQ(bc::panel_style_of("shaker"), cw::PanelStyle::Slab);  // the builders' word is no item
    EXPECT_EQ(bc::drawer_style_of("Metal box"), cw::DrawerStyle::Wood);
}

}  // namespace
