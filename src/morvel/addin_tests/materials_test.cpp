// CTest label: materials
#include "morvel/finishes/materials.h"

#include <gtest/gtest.h>

namespace m = morvel::materials;

namespace {

TEST(BodyGroups, NameDecidesTheGroup) {
    struct Case {
        std::optional<std::string_view> name;
        const char* group;
    } cases[] = {
        {std::nullopt, "carcass"},
        {"", "carcass"},
        {"Countertop_Glass_1", "counter"},          // counter is tested first
        {"Cabinet_Door_Upper_Glass", "glass"},      // glass before doors
        {"Cabinet_Door_Upper_Alu_Frame", "aluminum"},  // frames before doors
        {"Alu_Bottom_1", "carcass"},
        {"Alu_Back_2", "carcass"},
        {"Alu_Front_1", "front"},
        {"Alu_Side_L", "aluminum"},
        {"Cabinet_Door_Upper", "front"},
        {"Drawer_Front_Panel", "front"},
        {"Cabinet_Spacer_Front_Panel_L", "carcass"},  // a filler is cut from the carcass board
        {"Cabinet_MDF_Cover_Side_L", "front"},
        {"Fridge_Left_Leg", "front"},
        {"Toekick_Front", "carcass"},               // the word Front alone is no token
        {"Cabinet_glass_panel", "carcass"},         // letter case counts
        {"Drawer_Alu_Bottom", "carcass"},           // the Alu_ tests look at the start only
        {"Cabinet_Side_L", "carcass"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(morvel::body_names::finish_group_text(m::_classify_body_group(c.name)), c.group) << (c.name ? std::string(*c.name) : "<none>");
}

TEST(ThemeRecords, FromStandardSection) {
    auto r = m::ThemeRecord::from_json(
        util::OrderedJson::parse(R"({"carcass_finish": "White", "front_finish": null, "glass": 3})"));
    EXPECT_EQ(r.get("carcass_finish"), "White");
    EXPECT_EQ(r.get("front_finish"), std::nullopt);
    EXPECT_EQ(r.get("glass"), std::nullopt);  // not a name: never matches an item
    EXPECT_EQ(r.get("aluminum"), std::nullopt);
    EXPECT_THROW(m::ThemeRecord::from_json(util::OrderedJson::array()), std::invalid_argument);
    EXPECT_THROW(m::ThemeRecord::from_json(nullptr), std::invalid_argument);
}

}  // namespace

// ------------------------------------------------------------ host fixtures

#include <cstdlib>
#include <fstream>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/design.h"
#include "host/fusion/test_support_model.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/shell/hostlink.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "units.h"
#include "util/paths.h"
#include "morvel/core/log.h"
#include <set>

namespace {

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;
using json = util::Json;

// A fresh host with one hybrid design: a hung cabinet (with a glass door and
// its aluminium frame), a tall pantry standing on the floor, and bodies in the
// root component (a countertop, a backsplash and an open shelf side).
class Kitchen : public ::testing::Test {
protected:
    void SetUp() override {
        host::test::reset();
        host::test::set_strict(false);
        m::detail::reset_texture_base_cache();
        app = core::Application::get();
        app->documents()->add();
        design = fusion::Design::cast(app->activeProduct());
        auto root = design->rootComponent();
        using host::testing_model::box_body;
        box_body(root, 0, 0, 120, 60, 86, 4, "Countertop_1");
        box_body(root, 0, 60, 120, 62, 90, 60, "Backsplash_Panel");
        box_body(root, 130, 0, 132, 40, 0, 80, "Shelf_Unit_Side");

        hung = root->occurrences()->addNewComponent(core::Matrix3D::create());
        auto hc = hung->component();
        box_body(hc, 0, 0, 2, 35, 140, 70, "Cabinet_Side_L");
        box_body(hc, 2, 33, 58, 35, 140, 70, "Cabinet_Door_Upper");
        box_body(hc, 8, 33, 52, 34, 146, 58, "Cabinet_Door_Upper_Glass");
        box_body(hc, 2, 34, 58, 35, 140, 70, "Cabinet_Door_Upper_Alu_Frame");

        tall = root->occurrences()->addNewComponent(core::Matrix3D::create());
        auto tc = tall->component();
        box_body(tc, 200, 0, 202, 60, 0, 200, "Cabinet_Side_L");
        box_body(tc, 202, 58, 260, 60, 10, 90, "Cabinet_Door_Lower");
        box_body(tc, 202, 58, 260, 60, 101, 99, "Cabinet_Door_Upper");
        box_body(tc, 204, 2, 258, 56, 12, 1, "Alu_Bottom_1");
    }
    void TearDown() override {
        ::unsetenv("MORVEL_ADDIN_ROOT");
        m::detail::reset_texture_base_cache();
        host::test::reset();
    }

    std::vector<Ptr<fusion::BRepBody>> bodies_of(const Ptr<fusion::Occurrence>& occ) {
        std::vector<Ptr<fusion::BRepBody>> out;
        auto b = occ->bRepBodies();
        for (std::size_t i = 0; i < b->count(); ++i) out.push_back(b->item(i));
        return out;
    }
    std::vector<Ptr<fusion::BRepBody>> root_bodies() {
        std::vector<Ptr<fusion::BRepBody>> out;
        auto b = design->rootComponent()->bRepBodies();
        for (std::size_t i = 0; i < b->count(); ++i) out.push_back(b->item(i));
        return out;
    }
    // "material / appearance" of a body; "-" for none.
    static std::string look(const Ptr<fusion::BRepBody>& b) {
        auto mat = b->material();
        auto appr = b->appearance();
        return (mat ? mat->name() : std::string("-")) + " / " + (appr ? appr->name() : std::string("-"));
    }
    Ptr<fusion::BRepBody> body(const Ptr<fusion::Occurrence>& occ, const std::string& name) {
        for (auto& b : bodies_of(occ))
            if (b->name() == name) return b;
        return nullptr;
    }
    Ptr<fusion::BRepBody> root_body(const std::string& name) {
        return design->rootComponent()->bRepBodies()->itemByName(name);
    }
    std::size_t design_appearances() { return design->appearances()->count(); }

    // The build dialog, opened on this design, for its finish inputs.
    host::test::CommandRun& dialog() {
        morvel::hostlink::run();
        run_.emplace(host::test::start_command("MorvelBuild"));
        return *run_;
    }
    void close_dialog() {
        if (run_ && run_->is_open()) run_->cancel();
        morvel::hostlink::stop();
    }

    // Writes a library file of the headless host's format and loads it.
    Ptr<core::MaterialLibrary> load_library(const std::string& name, const json& appearances) {
        const auto path = morvel::test::unique_temp_dir("lib", tmp_.path()) / (name + ".adsklib");
        json j = {{"format", "morvel-material-library"}, {"name", name}, {"appearances", appearances},
                  {"materials", json::array()}};
        std::ofstream(path) << j.dump();
        return app->materialLibraries()->load(path.string());
    }
    static json colour(const std::string& id, const std::string& name, int r, int g, int b, bool textured = false) {
        json p = {{"type", "color"}, {"id", id}, {"name", name}, {"value", {r, g, b}}};
        if (textured) p["texture"] = {{"image", "x.png"}, {"properties", json::array()}};
        return p;
    }
    static json appearance(const std::string& name, json props) { return {{"name", name}, {"properties", props}}; }
    // The host's own libraries cannot be read for their appearances.
    static void hide_builtin_appearances() {
        for (auto lib : {core::BUILTIN_LIBRARY_NAME, core::BUILTIN_APPEARANCE_LIBRARY_NAME}) {
            host::test::FaultRule rule;
            rule.member = "MaterialLibrary::appearances";
            rule.object_name = std::string(lib);
            host::test::add_fault(rule);
        }
    }

    morvel::test::TempDir tmp_{"materials"};  // goes last, with every folder a test made in it
    morvel::testing::SettingsDir settings_;
    Ptr<core::Application> app;
    Ptr<fusion::Design> design;
    Ptr<fusion::Occurrence> hung, tall;
    std::optional<host::test::CommandRun> run_;
};

// ------------------------------------------------------------ resolution

TEST_F(Kitchen, LibraryAppearanceIsCopiedOnceAndFoundInTheDesign) {
    const auto before = design_appearances();
    auto a = m::_find_appearance(app, design, "Stainless Steel - Brushed");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "Stainless Steel - Brushed");
    EXPECT_EQ(design->appearances()->itemByName("Stainless Steel - Brushed"), a);
    EXPECT_EQ(m::_find_appearance(app, design, "Stainless Steel - Brushed"), a);
    EXPECT_EQ(design_appearances(), before + 1);

    // Unknown names and names with an empty alias list give none and create nothing.
    EXPECT_FALSE(m::_find_appearance(app, design, "No Such Finish"));
    EXPECT_FALSE(m::_find_appearance(app, design, "Same as Cabinet"));
    EXPECT_FALSE(m::_find_material(app, "Same as Cabinet"));
    EXPECT_FALSE(m::_find_material(app, "Unobtainium"));
    EXPECT_EQ(design_appearances(), before + 1);

    // The same name in two libraries: the first library in the host's order wins.
    load_library("Shop A", json::array({appearance("Shop Red", json::array({colour("c", "Color", 200, 0, 0)}))}));
    load_library("Shop B", json::array({appearance("Shop Red", json::array({colour("c", "Color", 0, 0, 200)}))}));
    auto red = m::_find_appearance(app, design, "Shop Red");
    ASSERT_TRUE(red);
    EXPECT_EQ(core::ColorProperty::cast(red->appearanceProperties()->item(0))->value()->red(), 200);
    // _library_appearance hands back the library's own object, in name order.
    auto lib = m::_library_appearance(app, {"No Such Finish", "Shop Red"});
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->parentLibrary()->name(), "Shop A");
}

// Materials and library copies search library by library; the plain library
// lookup searches name by name.
TEST_F(Kitchen, SearchOrdersOfLibrariesAndNames) {
    hide_builtin_appearances();
    auto steel = [](int red) { return json::array({colour("c", "Color", red, 0, 0)}); };
    load_library("Shop A", json::array({appearance("Stainless Steel - Satin", steel(1))}));
    load_library("Shop B", json::array({appearance("Stainless Steel - Brushed", steel(2)),
                                        appearance("Stainless Steel - Satin", steel(3))}));
    // The alias list names Brushed before Satin; the earlier library holds Satin only.
    auto copied = m::_find_appearance(app, design, "Stainless Steel");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->name(), "Stainless Steel - Satin");
    EXPECT_EQ(core::ColorProperty::cast(copied->appearanceProperties()->item(0))->value()->red(), 1);
    auto own = m::_library_appearance(app, morvel::constants::alias_list(
                                               morvel::constants::detail::APPEARANCE_ALIASES, "Stainless Steel"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->name(), "Stainless Steel - Brushed");
    EXPECT_EQ(own->parentLibrary()->name(), "Shop B");

    // "Birch Plywood" tries itself, then "Laminated Plywood". With the host's own
    // birch hidden, its laminated plywood wins over a later library's birch.
    const auto path = morvel::test::unique_temp_dir("lib", tmp_.path()) / "birch.adsklib";
    std::ofstream(path) << json{{"format", "morvel-material-library"},
                                {"name", "Shop Birch"},
                                {"appearances", json::array()},
                                {"materials", json::array({{{"name", "Birch Plywood"}}})}}
                               .dump();
    app->materialLibraries()->load(path.string());
    host::test::FaultRule hide_birch;
    hide_birch.member = "Materials::itemByName";
    hide_birch.object_name = std::string(core::BUILTIN_LIBRARY_NAME);
    hide_birch.nth = 1;
    hide_birch.effect = host::test::Effect::Null;
    host::test::add_fault(hide_birch);
    auto mat = m::_find_material(app, "Birch Plywood");
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->name(), "Laminated Plywood");
}

// A white template of a shop library: which of its colours take the paint and
// the picture, and what a template that takes neither leaves behind.
TEST_F(Kitchen, TemplatePropertiesDecideWhatIsPainted) {
    hide_builtin_appearances();
    const auto root = morvel::test::unique_temp_dir("addin", tmp_.path());
    std::filesystem::create_directories(root / "resources" / "stone");
    std::ofstream(root / "resources" / "stone" / "slab.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4);
    ::setenv("MORVEL_ADDIN_ROOT", root.c_str(), 1);
    const std::string white(core::WHITE_TEMPLATE_NAME);

    auto read_only = [](json p) {
        p["readOnly"] = true;
        return p;
    };
    json multi = colour("generic_diffuse", "Color", 250, 250, 250);
    multi.erase("value");
    multi["values"] = json::array({{250, 250, 250}, {240, 240, 240}});
    auto lib = load_library("Shop Paints", json::array({appearance(
                                               white, json::array({multi, colour("x1", "BaseColour", 9, 9, 9),
                                                                   colour("tint", "Tint", 1, 2, 3),
                                                                   read_only(colour("a", "Albedo", 4, 4, 4))}))}));
    auto paint = m::_solid_color_appearance(app, design, "Shop Taupe", m::Rgb{10, 20, 30});
    ASSERT_TRUE(paint);
    auto prop = [&](std::size_t i) { return core::ColorProperty::cast(paint->appearanceProperties()->item(i)); };
    auto red = [](const Ptr<core::ColorProperty>& p) { return p->values().at(0)->red(); };
    EXPECT_EQ(prop(0)->values().size(), 1u);  // a list of one colour, not two
    EXPECT_EQ(red(prop(0)), 10);
    EXPECT_EQ(red(prop(1)), 10);  // "base" inside a longer word, any case
    EXPECT_EQ(red(prop(2)), 1);   // no base-colour word: the template's colour
    EXPECT_EQ(red(prop(3)), 4);   // read-only: left alone

    // A template whose base colours are all read-only: no paint and no copy; a
    // stone picture goes to the stone base instead, its every scale form set.
    ASSERT_TRUE(lib->unload());
    json stone_colour = colour("generic_diffuse", "Color", 2, 2, 2, true);
    stone_colour["texture"]["properties"] = json::array({
        {{"type", "float"}, {"id", "texture_RealWorldScaleX"}, {"name", ""}, {"value", 1.0}},
        {{"type", "float"}, {"id", "real_world_scale_y"}, {"name", ""}, {"value", 1.0}},
        {{"type", "float"}, {"id", ""}, {"name", "Real World Scale X"}, {"value", 1.0}},
        {{"type", "float"}, {"id", "texture_Scale"}, {"name", "Scale"}, {"value", 1.0}},
    });
    load_library("Shop Locked",
                 json::array({appearance(white, json::array({read_only(colour("d", "Diffuse", 5, 5, 5)),
                                                             read_only(colour("b", "Base", 5, 5, 5))})),
                              appearance("Shop Granite", json::array({stone_colour}))}));
    const auto n = design_appearances();
    EXPECT_FALSE(m::_solid_color_appearance(app, design, "Locked", m::Rgb{10, 20, 30}));
    EXPECT_EQ(design_appearances(), n);
    auto stone = m::_texture_appearance(app, design, "Test Slab", m::StonePicture{"slab.jpg", 60.0});
    ASSERT_TRUE(stone);
    EXPECT_EQ(design_appearances(), n + 1);  // the refused white copy is gone
    auto tex = core::ColorProperty::cast(stone->appearanceProperties()->item(0))->connectedTexture();
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->imagePath(), (root / "resources" / "stone" / "slab.jpg").string());
    std::vector<double> scales;
    for (std::size_t i = 0; i < tex->properties()->count(); ++i)
        scales.push_back(core::FloatProperty::cast(tex->properties()->item(i))->value());
    EXPECT_EQ(scales, (std::vector<double>{60.0, 60.0, 60.0, 1.0}));
}

TEST_F(Kitchen, SynthesisedPaintTakesTheExactColourOnEveryBaseColour) {
    auto taupe = m::_find_appearance(app, design, "Taupe");
    ASSERT_TRUE(taupe);
    EXPECT_EQ(taupe->name(), "Morvel Taupe");
    const auto rgb = morvel::constants::detail::SYNTH_FINISH_RGB.at("Taupe");
    int painted = 0;
    auto props = taupe->appearanceProperties();
    for (std::size_t i = 0; i < props->count(); ++i) {
        auto cp = core::ColorProperty::cast(props->item(i));
        if (!cp) continue;
        auto c = cp->value();
        EXPECT_EQ((m::Rgb{c->red(), c->green(), c->blue()}), rgb) << cp->id();
        ++painted;
    }
    EXPECT_EQ(painted, 2);  // the diffuse colour and the base colour of the template
    // An existing paint is reused as it is, whatever colour is asked for.
    EXPECT_EQ(m::_solid_color_appearance(app, design, "Taupe", std::vector<double>{1, 2, 3}), taupe);
    // Fractions are dropped toward zero; too few components leave nothing behind.
    auto odd = m::_solid_color_appearance(app, design, "Odd", std::vector<double>{120.7, 10.2, 0.9});
    ASSERT_TRUE(odd);
    EXPECT_EQ(core::ColorProperty::cast(odd->appearanceProperties()->item(0))->value()->red(), 120);
    const auto n = design_appearances();
    EXPECT_FALSE(m::_solid_color_appearance(app, design, "Short", std::vector<double>{1, 2}));
    EXPECT_FALSE(m::_solid_color_appearance(app, design, "Too Bright", std::vector<double>{300, 0, 0}));
    EXPECT_FALSE(m::_solid_color_appearance(app, design, "Past Int", std::vector<double>{1e308, 0, 0}));
    EXPECT_EQ(design_appearances(), n);
}

// A host whose colour properties lack the texture and multi-value members:
// a missing member counts as false, so paints still take their colour, and a
// stone finish, which can take no picture there, falls back to its flat paint.
TEST_F(Kitchen, MissingColourMembersCountAsFalse) {
    host::test::MaterialProfile p;
    p.absent_color_flags = true;
    host::test::set_material_profile(p);
    auto taupe = m::_find_appearance(app, design, "Taupe");
    ASSERT_TRUE(taupe);
    EXPECT_EQ(core::ColorProperty::cast(taupe->appearanceProperties()->item(0))->value()->red(),
              morvel::constants::detail::SYNTH_FINISH_RGB.at("Taupe")[0]);
    const auto& [stone_name, entry] = *morvel::constants::detail::TEXTURE_FINISHES.begin();
    auto flat = m::_find_appearance(app, design, stone_name);
    ASSERT_TRUE(flat);
    EXPECT_EQ(core::ColorProperty::cast(flat->appearanceProperties()->item(0))->value()->red(), entry.rgb[0]);
    EXPECT_FALSE(m::_texture_stone_base(app));
}

TEST_F(Kitchen, NoWhiteTemplateMeansNoPaintAndAnUntouchedDesign) {
    // The built-in libraries hold both names of the white alias list; with
    // their appearances unreadable no template is found anywhere.
    hide_builtin_appearances();
    const auto n = design_appearances();
    EXPECT_FALSE(m::_solid_color_appearance(app, design, "Taupe", m::Rgb{140, 126, 112}));
    EXPECT_EQ(design_appearances(), n);
    // No stone base either: the scan that found nothing is not made again.
    EXPECT_FALSE(m::_texture_stone_base(app));
    const auto reads = host::test::call_count("MaterialLibraries::item");
    EXPECT_FALSE(m::_texture_stone_base(app));
    EXPECT_EQ(host::test::call_count("MaterialLibraries::item"), reads);
}

TEST_F(Kitchen, StoneFinishGetsATexturedCopyAtItsTileSize) {
    const auto root = morvel::test::unique_temp_dir("addin", tmp_.path());
    std::filesystem::create_directories(root / "resources" / "stone");
    std::ofstream(root / "resources" / "stone" / "slab.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4);
    ::setenv("MORVEL_ADDIN_ROOT", root.c_str(), 1);

    auto stone = m::_texture_appearance(app, design, "Test Slab", m::StonePicture{"slab.jpg", 60.0});
    ASSERT_TRUE(stone);
    EXPECT_EQ(stone->name(), "Morvel Test Slab");
    int textured = 0;
    auto props = stone->appearanceProperties();
    for (std::size_t i = 0; i < props->count(); ++i) {
        auto cp = core::ColorProperty::cast(props->item(i));
        if (!cp || !cp->hasConnectedTexture()) continue;
        auto tex = cp->connectedTexture();
        EXPECT_EQ(tex->imagePath(), (root / "resources" / "stone" / "slab.jpg").string());
        for (const char* id : {"texture_RealWorldScaleX", "texture_RealWorldScaleY"})
            EXPECT_EQ(core::FloatProperty::cast(tex->properties()->itemById(id))->value(), 60.0) << id;
        ++textured;
    }
    EXPECT_EQ(textured, 2);
    // No tile size (or 0) means 100 cm.
    auto plain = m::_texture_appearance(app, design, "Plain Slab", m::StonePicture{"slab.jpg", 0.0});
    ASSERT_TRUE(plain);
    auto tex = core::ColorProperty::cast(plain->appearanceProperties()->item(0))->connectedTexture();
    EXPECT_EQ(core::FloatProperty::cast(tex->properties()->itemById("texture_RealWorldScaleX"))->value(), 100.0);

    // A missing picture: none, nothing made; the resolver falls back to the flat paint.
    const auto n = design_appearances();
    EXPECT_FALSE(m::_texture_appearance(app, design, "Gone", m::StonePicture{"missing.jpg", 60.0}));
    EXPECT_EQ(design_appearances(), n);
    const auto& [stone_name, entry] = *morvel::constants::detail::TEXTURE_FINISHES.begin();
    auto flat = m::_find_appearance(app, design, stone_name);  // its picture is not in this add-in root
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->name(), "Morvel " + stone_name);
    auto c = core::ColorProperty::cast(flat->appearanceProperties()->item(0));
    EXPECT_FALSE(c->hasConnectedTexture());
    EXPECT_EQ(c->value()->red(), entry.rgb[0]);
    // The name is now taken: a later call finds that paint, even once the picture exists.
    std::ofstream(root / "resources" / "stone" / entry.file, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4);
    EXPECT_EQ(m::_find_appearance(app, design, stone_name), flat);
    ::unsetenv("MORVEL_ADDIN_ROOT");
}

TEST_F(Kitchen, ShippedStoneFinishesResolveToTexturedCopies) {
    for (const auto& [name, entry] : morvel::constants::detail::TEXTURE_FINISHES) {
        auto a = m::_find_appearance(app, design, name);
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->name(), "Morvel " + name);
        auto c = core::ColorProperty::cast(a->appearanceProperties()->item(0));
        ASSERT_TRUE(c->hasConnectedTexture()) << name;
        auto tex = c->connectedTexture();
        EXPECT_EQ(tex->imagePath(), (util::resources_dir() / "stone" / entry.file).string());
        EXPECT_EQ(core::FloatProperty::cast(tex->properties()->itemById("texture_RealWorldScaleY"))->value(),
                  entry.tile_cm.value_or(100.0));
    }
}

TEST_F(Kitchen, StoneBaseIsLookedUpAgainAfterItsLibraryWentAway) {
    // Only the shop library can be scanned.
    hide_builtin_appearances();
    const json stones = json::array({appearance("Plain Grey", json::array({colour("c", "Color", 9, 9, 9, true)})),
                                     appearance("Marble Untextured", json::array({colour("c", "Color", 1, 1, 1)})),
                                     appearance("SHOP MARBLE", json::array({colour("c", "Color", 2, 2, 2, true)}))});
    auto lib = load_library("Shop Stones", stones);
    auto first = m::_texture_stone_base(app);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "SHOP MARBLE");
    // The library is unloaded and loaded again: its appearances are new objects.
    ASSERT_TRUE(lib->unload());
    load_library("Shop Stones", stones);
    auto again = m::_texture_stone_base(app);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_EQ(again, app->materialLibraries()->itemByName("Shop Stones")->appearances()->itemByName("SHOP MARBLE"));
}

TEST_F(Kitchen, BundledLibrariesAreLoadedFromTheDropFolder) {
    const auto root = morvel::test::unique_temp_dir("addin", tmp_.path());
    const auto drop = root / "resources" / "materials";
    std::filesystem::create_directories(drop);
    auto write = [&](const std::string& file, const std::string& name) {
        json j = {{"format", "morvel-material-library"}, {"name", name}, {"appearances", json::array()},
                  {"materials", json::array()}};
        std::ofstream(drop / file) << j.dump();
    };
    write("upper.ADSKLIB", "Shop Upper");
    write("lower.adsklib", "Shop Lower");
    write("notes.txt", "Not A Library");
    ::setenv("MORVEL_ADDIN_ROOT", root.c_str(), 1);
    const auto n = app->materialLibraries()->count();
    m::_load_bundled_material_libraries(app);
    EXPECT_EQ(app->materialLibraries()->count(), n + 2);
    EXPECT_TRUE(app->materialLibraries()->itemByName("Shop Upper"));
    EXPECT_TRUE(app->materialLibraries()->itemByName("Shop Lower"));
    m::_load_bundled_material_libraries(app);  // already loaded: refused, silently
    EXPECT_EQ(app->materialLibraries()->count(), n + 2);
    ::unsetenv("MORVEL_ADDIN_ROOT");
}

// ------------------------------------------------------- cabinet painting

TEST_F(Kitchen, CabinetPaintingByGroupFromTheDialog) {
    auto& run = dialog();
    run.pick("cabBodyColor", "White");
    run.pick("doorFinishColor", "Taupe");
    run.pick("glassColor", "Frosted");
    run.pick("aluFrameColor", "Black");
    auto inputs = run.command()->commandInputs();
    // Every name is resolved before any body is looked at, also for no bodies.
    m::_apply_cabinet_materials(inputs, app, design, {});
    EXPECT_TRUE(design->appearances()->itemByName("Morvel Taupe"));
    const std::string counter_before = look(root_body("Countertop_1"));
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung));
    m::_apply_cabinet_materials(inputs, app, design, root_bodies());
    EXPECT_EQ(look(body(hung, "Cabinet_Side_L")), "Laminated Plywood / Paint - Enamel Glossy (White)");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper")), "Laminated MDF / Morvel Taupe");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper_Glass")), "Glass / Glass - Frosted");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper_Alu_Frame")), "Aluminum / Paint - Enamel Glossy (Black)");
    EXPECT_EQ(look(root_body("Countertop_1")), counter_before);  // countertops are left alone
    EXPECT_EQ(look(root_body("Shelf_Unit_Side")), "Laminated Plywood / Paint - Enamel Glossy (White)");

    // A second cabinet reuses the design's appearances by name.
    const auto n = design_appearances();
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(tall));
    EXPECT_EQ(design_appearances(), n);
    EXPECT_EQ(body(tall, "Cabinet_Door_Lower")->appearance(), body(hung, "Cabinet_Door_Upper")->appearance());
    EXPECT_EQ(look(body(tall, "Alu_Bottom_1")), "Laminated Plywood / Paint - Enamel Glossy (White)");
    close_dialog();
}

TEST_F(Kitchen, CabinetPaintingDefaultsCustomNamesAndCodes) {
    auto& run = dialog();
    auto inputs = run.command()->commandInputs();
    // The defaults: no appearance for the no-op finishes.
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung));
    EXPECT_EQ(look(body(hung, "Cabinet_Side_L")), "Laminated Plywood / Morvel Light Gray");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper")), "Laminated MDF / -");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper_Glass")), "Glass / -");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper_Alu_Frame")), "Aluminum / -");

    // A custom name is trimmed; blanks alone count as empty.
    run.set_text("cabBodyColorCustom", "  Anthracite  ");
    run.set_text("doorFinishColorCustom", "   ");
    run.pick("doorFinishColor", "Navy Blue");
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung));
    EXPECT_EQ(look(body(hung, "Cabinet_Side_L")), "Laminated Plywood / Anthracite");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper")), "Laminated MDF / Morvel Navy Blue");

    // A wood code restyles carcass and fronts in one material object; the
    // carcass gets no finish, the front override wins over the custom text.
    run.set_text("doorFinishColorCustom", "White");
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(tall), std::string("Oak"), std::string("Black"));
    EXPECT_EQ(look(body(tall, "Cabinet_Side_L")), "Oak / -");
    EXPECT_EQ(look(body(tall, "Cabinet_Door_Lower")), "Oak / Paint - Enamel Glossy (Black)");
    EXPECT_EQ(body(tall, "Cabinet_Door_Lower")->material(), body(tall, "Cabinet_Side_L")->material());

    // "Same as Cabinet": the fronts take the carcass material.
    run.pick("cabBodyMaterial", "Walnut");
    run.pick("doorWoodSpecies", "Same as Cabinet");
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung));
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper")), "Walnut / Paint - Enamel Glossy (White)");
    close_dialog();
}

TEST_F(Kitchen, CabinetPaintingFailuresStayWithTheirBody) {
    auto& run = dialog();
    auto inputs = run.command()->commandInputs();
    // An error in the first lookup: nothing changes and nothing is thrown.
    host::test::FaultRule lookup;
    lookup.member = "MaterialLibraries::count";
    lookup.nth = 1;
    host::test::add_fault(lookup);
    EXPECT_NO_THROW(m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung)));
    EXPECT_EQ(look(body(hung, "Cabinet_Side_L")), "- / -");
    host::test::clear_faults();

    // A body that refuses its material still gets its appearance.
    host::test::FaultRule refuse;
    refuse.member = "BRepBody::material";
    refuse.object_name = "Cabinet_Side_L";
    refuse.effect = host::test::Effect::Throw;
    host::test::add_fault(refuse);
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung));
    host::test::clear_faults();
    EXPECT_EQ(look(body(hung, "Cabinet_Side_L")), "- / Morvel Light Gray");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper")), "Laminated MDF / -");
    close_dialog();
}

TEST_F(Kitchen, CabinetPaintingFailuresLeaveOneWarningEach) {
    auto& run = dialog();
    auto inputs = run.command()->commandInputs();
    auto warnings = [](std::string_view start) {
        int n = 0;
        for (const auto& e : morvel::log::recent_entries())
            if (e.rfind(std::string("WARNING ") + std::string(start), 0) == 0) ++n;
        return n;
    };
    // One body refuses its material: one warning with the host's error, and the build goes on.
    morvel::log::clear_recent_entries();
    host::test::add_fault({.member = "BRepBody::material", .object_name = "Cabinet_Side_L"});
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung));
    host::test::clear_faults();
    EXPECT_EQ(warnings("Giving a cabinet body its material failed: "), 1);
    EXPECT_EQ(warnings("Giving a cabinet body its appearance failed: "), 0);
    EXPECT_EQ(look(body(hung, "Cabinet_Side_L")), "- / Morvel Light Gray");

    // A failure that ends the call leaves its trace too.
    morvel::log::clear_recent_entries();
    host::test::add_fault({.member = "MaterialLibraries::count", .nth = 1});
    m::_apply_cabinet_materials(inputs, app, design, bodies_of(hung));
    host::test::clear_faults();
    EXPECT_EQ(warnings("Cabinet finishes failed: "), 1);
    close_dialog();
}

TEST_F(Kitchen, ThemeAssignmentFailureIsLoggedAndCountedApart) {
    const m::ThemeRecord black{{"front_finish", "Black"}};
    const auto door = body(tall, "Cabinet_Door_Lower");
    morvel::log::clear_recent_entries();
    host::test::add_fault({.member = "BRepBody::appearance", .object_name = "Cabinet_Door_Lower"});
    const auto counts = m::_apply_theme_to_bodies(app, design, {door}, black);
    host::test::clear_faults();
    // The door kept its old finish: it is no recoloured front.
    EXPECT_EQ(counts["front"], 0);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.total(), 0);
    int warned = 0;
    for (const auto& e : morvel::log::recent_entries())
        if (e.rfind("WARNING Theme: setting a body's appearance failed: ", 0) == 0) ++warned;
    EXPECT_EQ(warned, 1);
}

// ------------------------------------------------------------------ themes

m::ThemeRecord zoned_theme() {
    return m::ThemeRecord{
        {"carcass_material", "Plywood"},       {"carcass_finish", "Cream"},
        {"front_material", "Same as Cabinet"}, {"front_finish", "Black"},
        {"glass", "Gray Tinted"},              {"aluminum", "Natural Aluminum"},
        {"counter_material", "Granite"},       {"counter_finish", "Material Default"},
        {"upper_front_finish", "Taupe"},       {"tall_front_material", "Walnut"},
        {"glass_interior_finish", "White"},    {"open_interior_material", "Oak"},
        {"backsplash_finish", "Anthracite"},
    };
}

std::map<std::string, int> as_map(const m::ThemeCounts& c) {
    std::map<std::string, int> out;
    for (const auto& [k, v] : c.items()) out[k] = v;
    return out;
}

TEST_F(Kitchen, ThemeByGroupAndZone) {
    auto& run = dialog();
    auto inputs = run.command()->commandInputs();
    for (const auto& occ : {hung, tall}) m::_apply_cabinet_materials(inputs, app, design, bodies_of(occ));
    m::_apply_cabinet_materials(inputs, app, design, root_bodies());
    close_dialog();

    const auto all = m::_all_design_bodies(design);
    ASSERT_EQ(all.size(), 11u);
    const auto counts = m::_apply_theme_to_bodies(app, design, all, zoned_theme());
    EXPECT_EQ(as_map(counts), (std::map<std::string, int>{{"carcass", 2},
                                                          {"front", 0},
                                                          {"glass", 1},
                                                          {"aluminum", 1},
                                                          {"counter", 1},
                                                          {"upper_front", 1},
                                                          {"tall_front", 2},
                                                          {"glass_interior", 1},
                                                          {"open_interior", 1},
                                                          {"backsplash", 1}}));
    // Hung cabinet with glass: its carcass is a glass interior, its door an upper front.
    EXPECT_EQ(look(body(hung, "Cabinet_Side_L")), "Laminated Plywood / Paint - Enamel Glossy (White)");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper")), "Laminated Plywood / Morvel Taupe");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper_Glass")), "Glass / Gray Tinted");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper_Alu_Frame")), "Aluminum / -");  // no-op: the material's look
    // Tall pantry: both leaves are tall fronts, the upper one too (its cabinet starts at the floor).
    EXPECT_EQ(look(body(tall, "Cabinet_Door_Lower")), "Walnut / -");
    EXPECT_EQ(look(body(tall, "Cabinet_Door_Upper")), "Walnut / -");
    EXPECT_EQ(look(body(tall, "Cabinet_Side_L")), "Laminated Plywood / Morvel Cream");
    EXPECT_EQ(look(body(tall, "Alu_Bottom_1")), "Laminated Plywood / Morvel Cream");
    // Root bodies: an open interior, the backsplash zone (material kept) and the countertop.
    EXPECT_EQ(look(root_body("Shelf_Unit_Side")), "Oak / -");
    EXPECT_EQ(look(root_body("Backsplash_Panel")), "Laminated Plywood / Anthracite");
    EXPECT_EQ(look(root_body("Countertop_1")), "Granite / -");

    // The same theme again makes no new appearance.
    const auto n = design_appearances();
    EXPECT_EQ(m::_apply_theme_to_bodies(app, design, all, zoned_theme()), counts);
    EXPECT_EQ(design_appearances(), n);
}

TEST_F(Kitchen, ThemeHeightsDecideHungAndTall) {
    // Doors of five floor or wall cabinets, each its own occurrence.
    struct Case {
        double z0, h;
        const char* with_both;      // zone with upper and tall fronts active
        const char* with_tall_only;
    } cases[] = {
        {100.0, 60.0, "upper_front", "front"},  // hung from exactly 100 cm
        {99.9, 60.0, "front", "front"},
        {0.0, 150.0, "tall_front", "tall_front"},
        {0.0, 149.9, "front", "front"},
        {100.0, 160.0, "upper_front", "front"},  // hung and 160 cm high: never tall
    };
    std::vector<Ptr<fusion::BRepBody>> doors;
    for (const auto& c : cases) {
        auto occ = design->rootComponent()->occurrences()->addNewComponent(core::Matrix3D::create());
        host::testing_model::box_body(occ->component(), 0, 0, 50, 2, c.z0, c.h, "Cabinet_Door");
        doors.push_back(bodies_of(occ).at(0));
    }
    auto zone_of = [&](const m::ThemeRecord& t, std::size_t i) {
        auto counts = m::_apply_theme_to_bodies(app, design, {doors[i]}, t);
        for (const auto& [k, v] : counts.items())
            if (v) return k;
        return std::string("<none>");
    };
    // Each door alone is its own occurrence; passed together nothing changes.
    const m::ThemeRecord both{{"upper_front_finish", "Black"}, {"tall_front_finish", "White"}};
    const m::ThemeRecord tall_only{{"tall_front_finish", "White"}};
    for (std::size_t i = 0; i < doors.size(); ++i) {
        EXPECT_EQ(zone_of(both, i), cases[i].with_both) << i;
        EXPECT_EQ(zone_of(tall_only, i), cases[i].with_tall_only) << i;
    }
    auto counts = m::_apply_theme_to_bodies(app, design, doors, both);
    EXPECT_EQ(counts["upper_front"], 2);
    EXPECT_EQ(counts["tall_front"], 1);
    EXPECT_EQ(counts["front"], 2);

    // Only the passed bodies place an occurrence: the pantry's upper leaf (wholly
    // above 100 cm) is hung when passed alone, not with the side that stands on the floor.
    const m::ThemeRecord upper{{"upper_front_finish", "Black"}};
    auto leaf = body(tall, "Cabinet_Door_Upper");
    EXPECT_EQ(m::_apply_theme_to_bodies(app, design, {leaf}, upper)["upper_front"], 1);
    EXPECT_EQ(m::_apply_theme_to_bodies(app, design, {body(tall, "Cabinet_Side_L"), leaf}, upper)["front"], 1);
}

TEST_F(Kitchen, ThemeProgressCountersAndSkips) {
    const auto all = m::_all_design_bodies(design);  // nothing painted: no board yet
    // Unpainted carcass bodies are no boards and are skipped; Alu_ and backsplash names pass.
    std::vector<std::pair<int, int>> seen;
    const m::ThemeRecord empty;
    auto counts = m::_apply_theme_to_bodies(
        app, design, all, empty, {.include_counter = false, .progress_cb = [&](int d, int t) {
                                      seen.emplace_back(d, t);
                                      return true;
                                  }});
    ASSERT_EQ(seen.size(), all.size());
    EXPECT_EQ(seen.back(), std::make_pair(int(all.size()), int(all.size())));
    EXPECT_EQ(counts["counter"], 0);
    EXPECT_EQ(counts["carcass"], 2);  // Backsplash_Panel, Alu_Bottom_1
    EXPECT_EQ(counts["glass"], 1);
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper_Glass")), "Glass / -");
    EXPECT_EQ(look(body(hung, "Cabinet_Door_Upper")), "- / -");  // an empty record leaves fronts alone

    // Cancel at the third body: the first two are themed, the counts are theirs.
    const m::ThemeRecord black{{"front_finish", "Black"}, {"carcass_finish", "Black"}};
    const std::vector<Ptr<fusion::BRepBody>> doors = {body(hung, "Cabinet_Door_Upper"), body(tall, "Cabinet_Door_Lower"),
                                                      body(tall, "Cabinet_Door_Upper")};
    counts = m::_apply_theme_to_bodies(app, design, doors, black,
                                       {.progress_cb = [](int d, int) { return d < 3; }});
    EXPECT_EQ(counts["front"], 2);
    EXPECT_EQ(look(doors[1]), "- / Paint - Enamel Glossy (Black)");
    EXPECT_EQ(look(doors[2]), "- / -");
    // A callback that throws is dropped; every body is themed.
    int calls = 0;
    counts = m::_apply_theme_to_bodies(app, design, doors, black, {.progress_cb = [&](int, int) -> bool {
                                           ++calls;
                                           throw std::runtime_error("progress failed");
                                       }});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(counts["front"], 3);
    // An empty list: all zero, lookups still made, no callback.
    counts = m::_apply_theme_to_bodies(app, design, {}, black, {.progress_cb = [&](int, int) {
                                           ++calls;
                                           return true;
                                       }});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(counts, m::ThemeCounts());
}

TEST_F(Kitchen, ThemeDiagnosticNamesTheMissingMaterials) {
    morvel::log::clear_recent_entries();
    m::_apply_theme_to_bodies(app, design, {}, m::ThemeRecord{{"carcass_material", "Unobtainium"},
                                                              {"front_material", "Same as Cabinet"},
                                                              {"tall_front_material", "Ebony's Best"},
                                                              {"counter_material", "Granite"}});
    const auto entries = morvel::log::recent_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.back().find("Theme diagnostic: material(s) not found in any library (falling back to the "
                                  "base/board material): carcass_material='Unobtainium', "
                                  "tall_front_material=\"Ebony's Best\""),
              std::string::npos)
        << entries.back();
}

TEST_F(Kitchen, AllDesignBodiesRootFirstThenEachOccurrence) {
    const auto all = m::_all_design_bodies(design);
    std::vector<std::string> names, keys;
    for (const auto& b : all) {
        names.push_back(b->name());
        keys.push_back(m::_occ_key(b));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Countertop_1", "Backsplash_Panel", "Shelf_Unit_Side", "Cabinet_Side_L",
                                               "Cabinet_Door_Upper", "Cabinet_Door_Upper_Glass",
                                               "Cabinet_Door_Upper_Alu_Frame", "Cabinet_Side_L", "Cabinet_Door_Lower",
                                               "Cabinet_Door_Upper", "Alu_Bottom_1"}));
    EXPECT_EQ(keys[0], "<root>");
    EXPECT_EQ(keys[3], hung->fullPathName());
    EXPECT_EQ(keys[10], tall->fullPathName());
    // A cabinet placed twice is listed twice, once through each placement.
    auto m2 = core::Matrix3D::create();
    m2->translation(core::Vector3D::create(0, 0, 300));
    auto copy = design->rootComponent()->occurrences()->addExistingComponent(hung->component(), m2);
    const auto twice = m::_all_design_bodies(design);
    ASSERT_EQ(twice.size(), all.size() + 4);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& again = twice[all.size() + i];
        EXPECT_NE(again, all[3 + i]);
        EXPECT_EQ(again->nativeObject(), all[3 + i]->nativeObject());
        EXPECT_EQ(m::_occ_key(again), copy->fullPathName());
    }
    // An empty design gives an empty list.
    app->documents()->add();
    EXPECT_TRUE(m::_all_design_bodies(fusion::Design::cast(app->activeProduct())).empty());
}

TEST_F(Kitchen, ResourcesFollowTheOneAddinRootThroughSymbolicLinks) {
    const auto base = morvel::test::unique_temp_dir("addin", tmp_.path());
    const auto real = base / "real";
    std::filesystem::create_directories(real / "resources" / "stone");
    std::filesystem::create_directories(real / "resources" / "materials");
    std::ofstream(real / "resources" / "stone" / "slab.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4);
    json lib = {{"format", "morvel-material-library"}, {"name", "Shop Linked"}, {"appearances", json::array()},
                {"materials", json::array()}};
    std::ofstream(real / "resources" / "materials" / "linked.adsklib") << lib.dump();
    std::filesystem::create_directory_symlink(real, base / "link");
    ::setenv("MORVEL_ADDIN_ROOT", (base / "link").c_str(), 1);
    const auto canonical = std::filesystem::canonical(real);
    EXPECT_EQ(m::_texture_file(m::StonePicture{"slab.jpg", std::nullopt}),
              (canonical / "resources" / "stone" / "slab.jpg").string());
    m::_load_bundled_material_libraries(app);
    auto loaded = app->materialLibraries()->itemByName("Shop Linked");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->path(), (canonical / "resources" / "materials" / "linked.adsklib").string());
    ::unsetenv("MORVEL_ADDIN_ROOT");
}

// -------------------------------------------------------- library finishes

TEST_F(Kitchen, LibraryFinishesAreUniqueSortedAndCapped) {
    EXPECT_TRUE(m::_library_finishes(app).empty());  // only the host's own libraries

    json many = json::array();
    for (int i = 0; i < 301; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Finish %03d", i);
        many.push_back(appearance(name, json::array({colour("generic_diffuse", "Color", i % 256, 0, 0)})));
    }
    load_library("Shop Many", many);
    auto list = m::_library_finishes(app);
    ASSERT_EQ(list.size(), 300u);
    EXPECT_EQ(list.front().name, "Finish 000");
    EXPECT_EQ(list.back().name, "Finish 299");
    EXPECT_EQ(m::_library_finishes(app, std::nullopt).size(), 301u);

    load_library("Shop Woods", json::array({appearance("oak", json::array({colour("c", "Color", 10, 20, 30)})),
                                            appearance("Walnut", json::array({colour("c", "Color", 1, 2, 3)})),
                                            appearance("Finish 000", json::array({colour("c", "Color", 9, 9, 9)}))}));
    load_library("Shop Unreadable", json::array({appearance("Zebra", json::array())}));
    host::test::MaterialProfile p;
    p.failing_appearances_library = "Shop Unreadable";
    host::test::set_material_profile(p);
    list = m::_library_finishes(app, std::nullopt);
    ASSERT_EQ(list.size(), 303u);
    EXPECT_EQ(list[0].name, "Finish 000");
    EXPECT_EQ(list[0].rgb, (m::Rgb{0, 0, 0}));  // the first library's record
    EXPECT_EQ(list[301].name, "Walnut");         // upper case sorts before lower case
    EXPECT_EQ(list[302].name, "oak");
    EXPECT_EQ(list[302].rgb, (m::Rgb{10, 20, 30}));
}

// A host list that hands back no object skips that entry; the gathering goes on.
TEST_F(Kitchen, MissingHostObjectsAreSkippedWhileGathering) {
    load_library("Shop Woods", json::array({appearance("Walnut", json::array({colour("c", "Color", 1, 2, 3)})),
                                            appearance("Oak", json::array({colour("c", "Color", 4, 5, 6)}))}));
    host::test::FaultRule no_item;
    no_item.effect = host::test::Effect::Null;
    no_item.nth = 1;
    no_item.member = "MaterialLibraries::item";
    const int lib_rule = host::test::add_fault(no_item);
    EXPECT_EQ(m::_library_finishes(app).size(), 2u);
    host::test::remove_fault(lib_rule);
    no_item.member = "Appearances::item";
    no_item.object_name = "Shop Woods";
    host::test::add_fault(no_item);
    const auto list = m::_library_finishes(app);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Oak");
    host::test::clear_faults();

    // No application or no design: nothing to gather.
    EXPECT_TRUE(m::_library_finishes(nullptr).empty());
    EXPECT_TRUE(m::_all_design_bodies(nullptr).empty());
}

TEST_F(Kitchen, AppearanceColourPrefersANamedNonBlackBaseColour) {
    struct Case {
        const char* name;
        json props;
        std::optional<m::Rgb> rgb;
    } cases[] = {
        {"textured black only", json::array({colour("generic_diffuse", "Color", 0, 0, 0, true)}), std::nullopt},
        {"named black beats unnamed grey",
         json::array({colour("generic_diffuse", "", 0, 0, 0), colour("tint", "Tint", 128, 128, 128)}),
         m::Rgb{0, 0, 0}},
        {"first of two equal scores",
         json::array({colour("a", "Albedo", 255, 255, 255), colour("b", "Color", 128, 128, 128)}),
         m::Rgb{255, 255, 255}},
        {"grey beats black of the same kind",
         json::array({colour("x", "Tint", 0, 0, 0), colour("y", "Sheen", 60, 60, 60)}), m::Rgb{60, 60, 60}},
        {"no colour property", json::array({{{"type", "float"}, {"id", "g"}, {"name", "Gloss"}, {"value", 0.5}}}),
         std::nullopt},
    };
    json apps = json::array();
    for (const auto& c : cases) apps.push_back(appearance(c.name, c.props));
    auto lib = load_library("Shop Colours", apps);
    for (const auto& c : cases)
        EXPECT_EQ(m::_appearance_rgb(lib->appearances()->itemByName(c.name)), c.rgb) << c.name;
}

// ------------------------------------------------------ drop-down selection

TEST_F(Kitchen, ThemeSelectionPicksExactNamesOnly) {
    auto& run = dialog();
    auto inputs = run.command()->commandInputs();
    auto selected = [&](const char* id) {
        auto item = core::DropDownCommandInput::cast(inputs->itemById(id))->selectedItem();
        return item ? item->name() : std::string("<none>");
    };
    m::_theme_fill_dropdowns(inputs,
                             m::ThemeRecord{{"carcass_finish", "white"},        // case differs: nothing
                                            {"front_finish", " Black"},         // blanks: nothing
                                            {"glass", "Frosted"},
                                            {"counter_material", std::nullopt},
                                            {"aluminum", "Bronze"}},
                             {{"carcass_finish", "cabBodyColor"},
                              {"front_finish", "doorFinishColor"},
                              {"glass", "glassColor"},
                              {"counter_material", "counterMaterial"},
                              {"aluminum", "cabinetHeight"},  // not a drop-down
                              {"carcass_material", "noSuchInput"}});
    EXPECT_EQ(selected("cabBodyColor"), "Light Gray");
    EXPECT_EQ(selected("doorFinishColor"), "Natural Wood");
    EXPECT_EQ(selected("glassColor"), "Frosted");
    EXPECT_EQ(selected("counterMaterial"), "Granite");
    // Two items of one name: the first is selected.
    auto dd = core::DropDownCommandInput::cast(inputs->itemById("glassColor"));
    dd->listItems()->add("Frosted", false);
    m::_select_dd_item(inputs, "glassColor", "Clear");
    m::_select_dd_item(inputs, "glassColor", "Frosted");
    EXPECT_EQ(dd->selectedItem()->index(), 1);
    close_dialog();
}

}  // namespace
