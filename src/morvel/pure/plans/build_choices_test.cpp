// CTest label: batch_planners
// The build dialog read once into its choices: each input's fallback, each
// drop-down's texts into their kinds (an unknown text included), an input of
// another kind read as missing.
#include "morvel/pure/plans/build_choices.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "morvel/pure/plans/covers.h"
#include "morvel/pure/plans/sketch_codes.h"

namespace {

using namespace morvel::build_choices;

// A dialog of typed inputs by id; an id in one map is of that kind only.
struct FakeDialog final : ChoiceSource {
    // Cleared to play the case of no dialog at all; the maps are still searched if asked, so it is
    // up to `read_choices` to check `present()` first.
    bool there = true;
    // The transparent `std::less<>` lets `find` look up a `string_view` directly, without building
    // a `std::string` key for each read.
    std::map<std::string, double, std::less<>> values;
    std::map<std::string, bool, std::less<>> checks;
    std::map<std::string, int, std::less<>> counts;
    std::map<std::string, std::string, std::less<>> choices, texts;

    // Shared by all the typed readers. It searches only the map it is given, so an id stored in
    // another map comes back as none, which is how an input of the wrong kind is played. The
    // result type follows from the map's mapped type, and the value is copied out.
    template <class M>
    static std::optional<typename M::mapped_type> find(const M& m, std::string_view id) {
        auto it = m.find(id);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }
    bool present() const override { return there; }
    std::optional<double> value(std::string_view id) const override { return find(values, id); }
    std::optional<bool> check(std::string_view id) const override { return find(checks, id); }
    std::optional<int> count(std::string_view id) const override { return find(counts, id); }
    std::optional<std::string> choice(std::string_view id) const override { return find(choices, id); }
    std::optional<std::string> text(std::string_view id) const override { return find(texts, id); }
};

// Runs the same expectations over two dialogs that reach the fallbacks by different paths: `empty`
// is present, so every input is asked for and found missing, while `none` makes `read_choices`
// return at once. Only the finishes may differ between them, so they are checked after the loop.
TEST(BuildChoices, EveryInputFallsBackWhereTheDialogLacksIt) {
    FakeDialog empty;
    FakeDialog none;
    none.there = false;
    for (const FakeDialog* d : {&empty, &none}) {
        const BuildChoices c = read_choices(*d);
        EXPECT_FALSE(c.cabinet_door);
        EXPECT_FALSE(c.upper);
        EXPECT_FALSE(c.gola);
        // Written as a number rather than read from the standard, so a change to the built-in door
        // thickness shows up here. The same holds for the 0.2 of the drawer fronts' spacing below.
        EXPECT_DOUBLE_EQ(c.door_thickness, 1.8);
        EXPECT_EQ(c.door_type, DoorType::Smart);
        EXPECT_EQ(c.door_material, DoorMaterial::Solid);
        EXPECT_EQ(c.alu_profile, AluProfile::Narrow);
        EXPECT_EQ(c.panel_style, PanelStyle::Slab);
        EXPECT_FALSE(c.mdf_edge_profile);
        EXPECT_EQ(c.shelf_count, 1);
        EXPECT_FALSE(c.shelf_pin_offset_x);
        EXPECT_FALSE(c.shelf_pin_offset_y);
        EXPECT_EQ(c.drawer_style, DrawerStyle::Wood);
        EXPECT_EQ(c.drawer_count, 1);
        EXPECT_DOUBLE_EQ(c.drawer_depth, 50.0);
        EXPECT_FALSE(c.drawer_height);
        EXPECT_FALSE(c.drawer_front_panels);
        EXPECT_DOUBLE_EQ(c.drawer_spacing, 0.0);
        EXPECT_DOUBLE_EQ(c.drawer_front_spacing, 0.2);
        EXPECT_FALSE(c.groove_height);
        EXPECT_FALSE(c.slides_thickness);
        EXPECT_FALSE(c.alu_slider_length);
        // None here, not P-G-H: that fallback applies only once some text has been selected.
        EXPECT_FALSE(c.alu_drawer_config);
        EXPECT_EQ(c.tower_drawer_count, 2);
        EXPECT_DOUBLE_EQ(c.tower_drawer_zone_height, 56.0);
        EXPECT_DOUBLE_EQ(c.tower_oven_height, 60.0);
        EXPECT_DOUBLE_EQ(c.tower_microwave_height, 40.0);
        EXPECT_DOUBLE_EQ(c.tower_vent_channel, 10.0);
        EXPECT_FALSE(c.tower_gola);
        EXPECT_EQ(c.overlay, Overlay::Partial);
        EXPECT_FALSE(c.ff_stile_width);
        EXPECT_FALSE(c.ff_rail_height);
        EXPECT_FALSE(c.ff_thickness);
        // The countertop's thickness has the plan settings' default.
        EXPECT_DOUBLE_EQ(c.counter_thickness, morvel::covers::DEFAULT_COUNTER_T);
        EXPECT_DOUBLE_EQ(c.fridge_top_box_height, 40.0);
        EXPECT_TRUE(c.appliances);
        EXPECT_EQ(c.appliance_style, ApplianceStyle::Simple);
    }
    // A dialog without finish choices still has finishes (each reader's
    // fallback); no dialog has none.
    ASSERT_TRUE(read_choices(empty).finishes);
    // The assertion above ends the test if the finishes are none, so the dereferences here are
    // reached only when they exist.
    EXPECT_FALSE(read_choices(empty).finishes->cab_body_material);
    EXPECT_EQ(read_choices(empty).finishes->cab_body_color_custom, "");
    EXPECT_FALSE(read_choices(none).finishes);
}

// Each row puts one text into one drop-down and checks the resulting kind. Beside the offered
// texts stand near misses, such as "double", "40mm" and "p-h-h", which must land on the fallback
// kind; they pin down that case, spacing and the full wording all matter.
TEST(BuildChoices, DisplayTextsParseIntoTheirKinds) {
    struct Case {
        const char* id;
        const char* text;
        // A predicate rather than an expected value, since the rows check fields of different enum
        // types.
        std::function<bool(const BuildChoices&)> holds;
    };
    const Case cases[] = {
        {"doorType", "Smart (by width)", [](const BuildChoices& c) { return c.door_type == DoorType::Smart; }},
        {"doorType", "Single", [](const BuildChoices& c) { return c.door_type == DoorType::Single; }},
        {"doorType", "Double", [](const BuildChoices& c) { return c.door_type == DoorType::Double; }},
        {"doorType", "double", [](const BuildChoices& c) { return c.door_type == DoorType::Smart; }},
        {"doorMaterial", "Solid Panel", [](const BuildChoices& c) { return c.door_material == DoorMaterial::Solid; }},
        {"doorMaterial", "Aluminum & Glass",
         [](const BuildChoices& c) { return c.door_material == DoorMaterial::AluGlass; }},
        {"doorMaterial", "Glass", [](const BuildChoices& c) { return c.door_material == DoorMaterial::Solid; }},
        {"doorStyle", "Slab", [](const BuildChoices& c) { return c.panel_style == PanelStyle::Slab; }},
        {"doorStyle", "Shaker 5-piece", [](const BuildChoices& c) { return c.panel_style == PanelStyle::Shaker; }},
        {"doorStyle", "MDF routed", [](const BuildChoices& c) { return c.panel_style == PanelStyle::MdfRouted; }},
        {"doorStyle", "Shaker", [](const BuildChoices& c) { return c.panel_style == PanelStyle::Slab; }},
        {"aluProfileWidth", "20 mm", [](const BuildChoices& c) { return c.alu_profile == AluProfile::Narrow; }},
        {"aluProfileWidth", "40 mm", [](const BuildChoices& c) { return c.alu_profile == AluProfile::Wide; }},
        {"aluProfileWidth", "40mm", [](const BuildChoices& c) { return c.alu_profile == AluProfile::Narrow; }},
        {"overlayStyle", "Partial overlay", [](const BuildChoices& c) { return c.overlay == Overlay::Partial; }},
        {"overlayStyle", "Full overlay", [](const BuildChoices& c) { return c.overlay == Overlay::Full; }},
        {"overlayStyle", "Inset", [](const BuildChoices& c) { return c.overlay == Overlay::Inset; }},
        {"overlayStyle", "Overlay", [](const BuildChoices& c) { return c.overlay == Overlay::Partial; }},
        {"drawerStyle", morvel::sketch_codes::DRAWER_STYLE_WOOD,
         [](const BuildChoices& c) { return c.drawer_style == DrawerStyle::Wood; }},
        {"drawerStyle", morvel::sketch_codes::DRAWER_STYLE_ALU,
         [](const BuildChoices& c) { return c.drawer_style == DrawerStyle::Alu; }},
        {"drawerStyle", "Metal box", [](const BuildChoices& c) { return c.drawer_style == DrawerStyle::Wood; }},
        {"aluDrawerConfig", "P-H-H",
         [](const BuildChoices& c) { return c.alu_drawer_config == morvel::code_words::AluConfig::PHH; }},
        {"aluDrawerConfig", "p-h-h",
         [](const BuildChoices& c) { return c.alu_drawer_config == morvel::code_words::AluConfig::PGH; }},
        {"applianceStyle", "Simple (Morvel stand-ins)",
         [](const BuildChoices& c) { return c.appliance_style == ApplianceStyle::Simple; }},
        {"applianceStyle", "Library models (resources/appliances)",
         [](const BuildChoices& c) { return c.appliance_style == ApplianceStyle::Library; }},
        {"applianceStyle", "Library", [](const BuildChoices& c) { return c.appliance_style == ApplianceStyle::Simple; }},
    };
    for (const auto& k : cases) {
        // A fresh dialog for each row, so no choice left by an earlier row can affect the next
        // one.
        FakeDialog d;
        d.choices[k.id] = k.text;
        // The id and text are printed on failure because the predicate itself reports only true or
        // false.
        EXPECT_TRUE(k.holds(read_choices(d))) << k.id << " = \"" << k.text << "\"";
    }
    // The words the builders pass on.
    EXPECT_DOUBLE_EQ(alu_profile_cm(AluProfile::Wide), 4.0);
    // Together with the wide case this fixes the unit: 20 mm in the dialog becomes 2.0 cm for the
    // builders.
    EXPECT_DOUBLE_EQ(alu_profile_cm(AluProfile::Narrow), 2.0);
    // Compared as C strings, which also needs the returned pointer to be NUL-terminated at the end
    // of the word.
    EXPECT_STREQ(overlay_text(Overlay::Inset), "inset");
    EXPECT_STREQ(overlay_text(Overlay::Full), "full");
    EXPECT_STREQ(overlay_text(Overlay::Partial), "partial");
    EXPECT_STREQ(appliance_style_text(ApplianceStyle::Library), "library");
    EXPECT_STREQ(appliance_style_text(ApplianceStyle::Simple), "simple");
}

// Fills a dialog with values that differ from the fallbacks, so a field that was not read would
// show. Three inputs are put in the wrong map on purpose: `cabinetGolaHandle` and `shelfCount`
// among the values, `drawerHeight` among the counts. Those must behave as if they were absent.
TEST(BuildChoices, TheDialogsValuesAreTakenAndAnInputOfAnotherKindIsMissing) {
    FakeDialog d;
    // `batchAppliances` is the one set to false, because its fallback is true; the others fall
    // back to false and are set to true.
    d.checks = {{"cabinetDoor", true},
                {"isUpperCabinet", true},
                {"drawerFrontPanels", true},
                {"towerGola", true},
                {"batchAppliances", false}};
    d.values = {{"doorThickness", 2.2},   {"shelfPinOffsetX", 3.7},    {"drawerDepth", 45},
                {"drawerSpacing", 1.5},   {"slidesThickness", 1.3},    {"towerOvenHeight", 59.5},
                {"counterThickness", 3},  {"fridgeTopBoxHeight", 35},  {"ffStileWidth", 4.5},
                // A value where a check box belongs, a count where a value does.
                {"cabinetGolaHandle", 1}, {"shelfCount", 4}};
    // `drawerHeight` is read as a value, so the 12 stored here must not reach it, though an int
    // would convert to double without trouble.
    d.counts = {{"drawerCount", 3}, {"towerDrawerCount", 4}, {"drawerHeight", 12}};
    d.choices = {{"mdfEdgeProfile", "Cove"}, {"aluSliderLength", "500mm"}, {"cabBodyMaterial", "Oak"}};
    // Blanks on both sides, to show that the custom text is stripped while being read.
    d.texts = {{"cabBodyColorCustom", "  #aabbcc "}};
    const BuildChoices c = read_choices(d);
    EXPECT_TRUE(c.cabinet_door && c.upper && c.drawer_front_panels && c.tower_gola);
    EXPECT_FALSE(c.appliances);
    // The 1 stored for this id is a value, not a check, so it is not taken as true.
    EXPECT_FALSE(c.gola);
    // The fallback of 1, not the 4 stored among the values.
    EXPECT_EQ(c.shelf_count, 1);
    // None rather than 12: the field has no fallback, so an input of another kind leaves it empty.
    EXPECT_FALSE(c.drawer_height);
    EXPECT_DOUBLE_EQ(c.door_thickness, 2.2);
    // Comparing the optional itself with a number fails cleanly if it is none, with no
    // dereference. Exact equality is fine because the number passes through without arithmetic.
    EXPECT_EQ(c.shelf_pin_offset_x, 3.7);
    EXPECT_DOUBLE_EQ(c.drawer_depth, 45);
    EXPECT_DOUBLE_EQ(c.drawer_spacing, 1.5);
    EXPECT_EQ(c.slides_thickness, 1.3);
    EXPECT_DOUBLE_EQ(c.tower_oven_height, 59.5);
    EXPECT_DOUBLE_EQ(c.counter_thickness, 3);
    EXPECT_DOUBLE_EQ(c.fridge_top_box_height, 35);
    EXPECT_EQ(c.ff_stile_width, 4.5);
    EXPECT_EQ(c.drawer_count, 3);
    EXPECT_EQ(c.tower_drawer_count, 4);
    EXPECT_EQ(c.mdf_edge_profile, "Cove");
    EXPECT_EQ(c.alu_slider_length, "500mm");
    ASSERT_TRUE(c.finishes);
    EXPECT_EQ(c.finishes->cab_body_material, "Oak");
    // Only the blanks around the text are gone; the text itself is unchanged.
    EXPECT_EQ(c.finishes->cab_body_color_custom, "#aabbcc");
}

// The gap kept between stacked drawer boxes: the dialog's spacing, else the
// fronts' spacing where it is 0 or missing, so that boxes never touch.
TEST(BuildChoices, DrawerBoxesKeepTheFrontsSpacingWhereTheDialogsIsNone) {
    struct Case {
        const char* what;
        // None means that the id is not put into the dialog at all, which differs from a 0 that
        // was typed in.
        std::optional<double> spacing, front_spacing;  // the dialog's, none: no input
        double gap;
    };
    // The rows cover each branch of `drawer_box_spacing`. With no inputs, the spacing reads as 0.0
    // and the fronts' as the built-in 0.2, so the gap is 0.2. With 0.1 against 0.3 the dialog's
    // own spacing wins, since any positive value is taken as it is. With both at 0 nothing is left
    // to fall back on, and the gap is 0.
    for (const Case& c : {Case{"no inputs", std::nullopt, std::nullopt, 0.2},
                          Case{"spacing 0", 0.0, std::nullopt, 0.2},
                          Case{"spacing 0, fronts 0.3 apart", 0.0, 0.3, 0.3},
                          Case{"spacing below 0", -0.5, 0.2, 0.2},
                          Case{"spacing given", 0.5, 0.2, 0.5},
                          Case{"spacing given under the fronts'", 0.1, 0.3, 0.1},
                          Case{"both 0", 0.0, 0.0, 0.0}}) {
        FakeDialog d;
        // Inserted only when the row has a number, so that the rows with none go through the
        // missing-input path of `read_choices`.
        if (c.spacing) d.values["drawerSpacing"] = *c.spacing;
        if (c.front_spacing) d.values["drawerFrontSpacing"] = *c.front_spacing;
        // Goes through `read_choices` rather than filling a `BuildChoices` by hand, so the
        // fallback of each input and the rule for the gap are tested together.
        EXPECT_DOUBLE_EQ(drawer_box_spacing(read_choices(d)), c.gap) << c.what;
    }
}

}  // namespace
