// CTest label: host_model
// Material libraries, appearances and their properties, the library file
// format, finishes on bodies and the material profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/application.h"
#include "host/core/materials.h"
#include "host/fusion/test_support_model.h"
#include "testing/testing.h"
#include "util/files.h"

using namespace host::core;
using host::ErrorKind;
using host::HostError;
using host::Ptr;
namespace fs = std::filesystem;

namespace {

// Shared ground for the tests below. GoogleTest builds a new fixture object for each test, so the
// temporary folder is new each time, while the library collection is a singleton that outlives the
// fixture and has to be reset by hand. Tests reach the built-in libraries by position: item(0)
// holds the materials and the white template, item(1) is the separate appearance library, and a
// loaded file lands at index 2.
class MaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset must come before instance(), so that libs is the collection as the reset
        // leaves it. Exact counts such as 2 and 3 further down depend on starting with the
        // built-in libraries alone.
        host::testing_model::reset();
        libs = MaterialLibraries::instance();
    }
    Ptr<MaterialLibraries> libs;
    morvel::test::TempDir tmp{"materials"};
    // Initialised from tmp, and members are initialised in order of declaration, so tmp has to
    // stay above dir.
    fs::path dir = tmp.path();
};

TEST_F(MaterialsTest, BuiltInLibraryHoldsTheNamesTheAliasTablesUse) {
    ASSERT_EQ(libs->count(), 2u);
    EXPECT_EQ(libs->item(0)->name(), BUILTIN_LIBRARY_NAME);
    EXPECT_EQ(libs->item(1)->name(), BUILTIN_APPEARANCE_LIBRARY_NAME);
    EXPECT_EQ(host::core::Application::get()->materialLibraries(), libs);
    auto lib = libs->itemByName(BUILTIN_LIBRARY_NAME);
    // The names are exact keys, so renaming a built-in material fails here. ASSERT_TRUE on the
    // lookup ends the test before a null material is dereferenced for its appearance.
    for (const char* m : {"Glass", "Clear Glass", "Aluminum", "Stainless Steel", "Laminated Plywood", "Laminated MDF",
                          "Oak", "Birch Plywood", "Pine", "Walnut", "Maple", "Granite", "Marble", "Quartz", "Concrete"}) {
        auto mat = lib->materials()->itemByName(m);
        ASSERT_TRUE(mat) << m;
        EXPECT_TRUE(mat->appearance()) << m;
    }
    EXPECT_EQ(lib->materials()->itemByName("oak"), nullptr);  // exact names only
    for (const char* a : {"Paint - Enamel Glossy (White)", "Stainless Steel - Brushed", "Stainless Steel - Satin",
                          "Steel - Satin", "Aluminum - Satin", "Gray Tinted", "White", "Black", "Anthracite",
                          "Glass - Clear"})
        EXPECT_TRUE(lib->appearances()->itemByName(a)) << a;
    // The white template's colour properties are found by id or name.
    auto white = lib->appearances()->itemByName(std::string(WHITE_TEMPLATE_NAME));
    // Counts colour properties whose id contains "diffuse" or "base". ColorProperty::cast comes
    // first and drops properties of other kinds, and the || counts a property once even if both
    // words occur in its id.
    int colours = 0;
    for (auto& p : *white->appearanceProperties())
        if (ColorProperty::cast(p) && (p->id().find("diffuse") != std::string::npos || p->id().find("base") != std::string::npos))
            ++colours;
    EXPECT_EQ(colours, 2);
    // A stone with a connected texture and a real-world scale.
    Ptr<Appearance> stone;
    // Searches by part of the name and keeps the last match, so the test does not depend on the
    // full name of a granite appearance, but does need at least one.
    for (auto& a : *lib->appearances())
        if (a->name().find("Granite") != std::string::npos) stone = a;
    ASSERT_TRUE(stone);
    // Property, texture and scale are each reached through the one before. The ASSERT after each
    // step stops the test where the chain breaks instead of dereferencing null on the next line.
    auto c = ColorProperty::cast(stone->appearanceProperties()->itemById("generic_diffuse"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->hasConnectedTexture());
    auto tex = c->connectedTexture();
    ASSERT_TRUE(tex);
    auto scale = FloatProperty::cast(tex->properties()->itemById("texture_RealWorldScaleX"));
    ASSERT_TRUE(scale);
    EXPECT_GT(scale->value(), 0);
    // Library appearances cannot be deleted.
    EXPECT_THROW(white->deleteMe(), HostError);
}

// Follows one appearance from library to design to body. The library entry is the source, the copy
// belongs to the design, and the body wears its material's look until an appearance is set on it.
TEST_F(MaterialsTest, DesignAppearancesAndBodyFinishes) {
    auto design = host::fusion::Design::create();
    auto lib = libs->item(0);
    auto white = lib->appearances()->itemByName(std::string(WHITE_TEMPLATE_NAME));
    auto apps = design->appearances();
    auto copy = apps->addByCopy(white, "Morvel Paint Sage");
    EXPECT_EQ(apps->itemByName("Morvel Paint Sage"), copy);
    // Two different refusals: a name already used in the design's collection, and a copy into a
    // library's own collection, which is refused although "x" is unused there.
    EXPECT_THROW(apps->addByCopy(white, "Morvel Paint Sage"), HostError);
    EXPECT_THROW(lib->appearances()->addByCopy(white, "x"), HostError);
    // A copy is independent of its source.
    auto cp = ColorProperty::cast(copy->appearanceProperties()->itemById("generic_diffuse"));
    // The copy's red becomes 120 while the template still reads 246, so the two do not share a
    // property object or its value.
    EXPECT_TRUE(cp->value(Color::create(120, 140, 110, 255)));
    EXPECT_EQ(ColorProperty::cast(white->appearanceProperties()->itemById("generic_diffuse"))->value()->red(), 246);
    // 256 and -1 are the first whole numbers outside 0 to 255 on either side. Creation throws; the
    // value is not clamped.
    EXPECT_THROW(Color::create(256, 0, 0, 255), HostError);
    EXPECT_THROW(Color::create(0, -1, 0, 255), HostError);

    auto body = host::testing_model::box_body(design->rootComponent(), 0, 0, 1, 1, 0, 1);
    auto oak = lib->materials()->itemByName("Oak");
    // Material and appearance are two separate slots. Setting the appearance leaves the material
    // alone, and setting nullptr takes the override off, after which appearance() is null again
    // and the material is still Oak.
    EXPECT_TRUE(body->material(oak));
    EXPECT_EQ(body->material(), oak);
    EXPECT_EQ(body->appearance(), nullptr);  // shows the material's own appearance
    EXPECT_TRUE(body->appearance(copy));
    EXPECT_EQ(body->appearance(), copy);
    EXPECT_TRUE(body->appearance(copy));  // the same value again
    EXPECT_TRUE(body->appearance(nullptr));
    EXPECT_EQ(body->appearance(), nullptr);
    EXPECT_EQ(body->material(), oak);

    // The body's override was cleared above, so nothing wears the copy when it is deleted. The
    // copy handle still exists in the test afterwards, but a body refuses to take it.
    EXPECT_TRUE(copy->deleteMe());
    EXPECT_EQ(apps->itemByName("Morvel Paint Sage"), nullptr);
    EXPECT_THROW(body->appearance(copy), HostError);
    EXPECT_TRUE(apps->addByCopy(white, "Morvel Paint Sage"));  // the name is free again
}

TEST_F(MaterialsTest, TexturesTakeOnlyRealPictures) {
    auto design = host::fusion::Design::create();
    auto stone = libs->item(0)->appearances()->itemByName("Marble - Polished White");
    auto copy = design->appearances()->addByCopy(stone, "Morvel Stone");
    auto tex = ColorProperty::cast(copy->appearanceProperties()->itemById("generic_diffuse"))->connectedTexture();
    ASSERT_TRUE(tex);
    // The length is passed explicitly, as it is for the JPEG bytes below. There it is essential:
    // those contain a zero byte, and a string built without a length would end after four bytes
    // instead of ten.
    const std::string png("\x89PNG\r\n\x1a\n0000", 12);
    ASSERT_TRUE(util::atomic_write(dir / "stone.png", png));
    ASSERT_TRUE(util::atomic_write(dir / "stone.txt", "not a picture"));
    EXPECT_TRUE(tex->changeTextureImage((dir / "stone.png").string()));
    EXPECT_EQ(tex->imagePath(), (dir / "stone.png").string());
    ASSERT_TRUE(util::atomic_write(dir / "stone.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)));
    EXPECT_TRUE(tex->changeTextureImage((dir / "stone.jpg").string()));
    EXPECT_EQ(tex->imagePath(), (dir / "stone.jpg").string());
    // Goes back to the PNG so that the path before the two refused calls is known. A refusal
    // returns false without throwing and leaves this last accepted path in place.
    EXPECT_TRUE(tex->changeTextureImage((dir / "stone.png").string()));
    EXPECT_FALSE(tex->changeTextureImage((dir / "stone.txt").string()));
    // The extension is right but no file exists, so a plausible name is not enough.
    EXPECT_FALSE(tex->changeTextureImage((dir / "missing.png").string()));
    EXPECT_EQ(tex->imagePath(), (dir / "stone.png").string());
    // The library's own texture is untouched.
    auto orig = ColorProperty::cast(stone->appearanceProperties()->itemById("generic_diffuse"))->connectedTexture();
    EXPECT_NE(orig->imagePath(), (dir / "stone.png").string());
}

TEST_F(MaterialsTest, LibraryFilesLoadOnceAndBadFilesAreRefused) {
    // The smallest useful library: one appearance, and one material that refers to it by name. The
    // second property has no "name" and the colour has no alpha, so both may be left out.
    std::string text = R"({"format": "morvel-material-library", "name": "Shop Library",
      "appearances": [{"name": "Walnut Satin", "properties": [
        {"type": "color", "id": "generic_diffuse", "name": "Color", "value": [90, 60, 40]},
        {"type": "float", "id": "generic_glossiness", "value": 0.4}]}],
      "materials": [{"name": "Walnut Board", "appearance": "Walnut Satin"}]})";
    // The upper-case extension is deliberate input: load accepts it here, while the refused files
    // below use lower case and fail for their content.
    ASSERT_TRUE(util::atomic_write(dir / "shop.ADSKLIB", text));
    auto lib = libs->load((dir / "shop.ADSKLIB").string());
    ASSERT_TRUE(lib);
    EXPECT_EQ(libs->count(), 3u);
    EXPECT_EQ(libs->item(2), lib);
    EXPECT_EQ(libs->itemByName("Shop Library"), lib);
    auto m = lib->materials()->itemByName("Walnut Board");
    ASSERT_TRUE(m);
    // The name in the file is resolved to the very object in the library's appearance list, not to
    // a second one. The main colour comes from [90, 60, 40], hence green 60.
    EXPECT_EQ(m->appearance(), lib->appearances()->itemByName("Walnut Satin"));
    EXPECT_EQ(m->appearance()->main_color()->green(), 60);
    EXPECT_THROW(libs->load((dir / "shop.ADSKLIB").string()), HostError);  // already loaded
    // The library writes itself back in the same format.
    auto again = parse_material_library(material_library_text(*lib), "again");
    EXPECT_EQ(again->name(), "Shop Library");
    EXPECT_EQ(again->materials()->count(), 1u);

    // One refused file. The text is a raw pointer, so whatever it points to must live as long as
    // the loop; the reason is matched as a part of the message, not the whole.
    struct Bad {
        const char* name;
        const char* text;
        const char* reason;  // in the message, with the file's name
    };
    auto colour = [](const char* value) {
        return std::string(R"({"format": "morvel-material-library", "name": "B",
            "appearances": [{"name": "Paint", "properties": [{"type": "color", "value": )") + value + "}]}]}";
    };
    // Named strings because Bad keeps only their c_str(). The values probe different edges: 300 is
    // over the range, 255.9 must not be cut down to 255, 1e300 does not fit an int, -1 sits in the
    // alpha place and the last list is one component too long.
    const std::string c300 = colour("[300, 0, 0]"), c2559 = colour("[255.9, 0, 0]"), c1e300 = colour("[1e300, 0, 0]"),
                      cneg = colour("[0, 0, 0, -1]"), cfive = colour("[1, 2, 3, 4, 5]");
    for (const Bad& b : {Bad{"not json", "{ nope", "not JSON"}, Bad{"another format", R"({"format": "x", "name": "y"})", "not a material library"},
                         Bad{"no name", R"({"format": "morvel-material-library"})", "not a material library"},
                         Bad{"bad colour", c300.c_str(), "appearance 'Paint': a colour component must be a whole number from 0 to 255, not 300"},
                         Bad{"fraction", c2559.c_str(), "not 255.9"},
                         Bad{"huge", c1e300.c_str(), "not 1e+300"},
                         Bad{"negative alpha", cneg.c_str(), "not -1"},
                         Bad{"five components", cfive.c_str(), "[r, g, b] or [r, g, b, a]"},
                         Bad{"negative density", R"({"format": "morvel-material-library", "name": "B",
                              "materials": [{"name": "Lead", "density": -11.3}]})", "the density of material 'Lead' must be a number not below 0"},
                         // A value of the wrong type is refused naming its field.
                         Bad{"format a list", R"({"format": [], "name": "x"})", "(format: expected a text)"},
                         Bad{"name a number", R"({"format": "morvel-material-library", "name": 5})", "(name: expected a text)"},
                         Bad{"appearances an object", R"({"format": "morvel-material-library", "name": "B", "appearances": {}})",
                             "(appearances: expected a list)"},
                         Bad{"appearance a number", R"({"format": "morvel-material-library", "name": "B", "appearances": [7]})",
                             "(appearances[0]: expected an object)"},
                         Bad{"float value a text", R"({"format": "morvel-material-library", "name": "B",
                              "appearances": [{"name": "P", "properties": [{"type": "float", "value": "shiny"}]}]})",
                             "appearance 'P': appearances[0].properties[0].value: expected a number"},
                         Bad{"texture a number", R"({"format": "morvel-material-library", "name": "B",
                              "appearances": [{"name": "P", "properties": [{"type": "color", "value": [1, 2, 3], "texture": 4}]}]})",
                             "appearances[0].properties[0].texture: expected an object"},
                         Bad{"read-only a text", R"({"format": "morvel-material-library", "name": "B",
                              "appearances": [{"name": "P", "properties": [{"type": "string", "value": "s", "readOnly": "yes"}]}]})",
                             "appearances[0].properties[0].readOnly: expected true or false"},
                         Bad{"density a text", R"({"format": "morvel-material-library", "name": "B",
                              "materials": [{"name": "Lead", "density": "heavy"}]})", "(materials[0].density: expected a number)"},
                         Bad{"material appearance a list", R"({"format": "morvel-material-library", "name": "B",
                              "materials": [{"name": "Lead", "appearance": ["P"]}]})", "(materials[0].appearance: expected a text)"}}) {
        SCOPED_TRACE(b.name);
        // Each case writes a file named after itself, so the check on the file name below tells
        // whether the message speaks of this file.
        auto p = dir / (std::string(b.name) + ".adsklib");
        ASSERT_TRUE(util::atomic_write(p, b.text));
        // A try block instead of EXPECT_THROW because the message is inspected. ADD_FAILURE
        // records a file that loaded without ending the loop, so the remaining cases still run.
        try {
            libs->load(p.string());
            ADD_FAILURE() << "loaded";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(p.filename().string()), std::string::npos) << e.what();
        }
        // Two built-in libraries plus the shop library: a refused file leaves nothing half
        // registered behind.
        EXPECT_EQ(libs->count(), 3u);
    }
    EXPECT_THROW(libs->load((dir / "missing.adsklib").string()), HostError);
}

TEST_F(MaterialsTest, MaterialProfileSwitches) {
    host::test::MaterialProfile p;
    p.missing_white_template = true;
    p.failing_appearances_library = std::string(BUILTIN_APPEARANCE_LIBRARY_NAME);
    p.absent_color_flags = true;
    // The profile takes effect on libs, which was fetched before it was set. It hides the white
    // template alone, makes reading the second library's appearances throw although the library
    // itself is still found, and breaks the texture flag of colours.
    host::test::set_material_profile(p);
    EXPECT_EQ(libs->item(0)->appearances()->itemByName(std::string(WHITE_TEMPLATE_NAME)), nullptr);
    EXPECT_TRUE(libs->item(0)->appearances()->itemByName("White"));
    EXPECT_THROW(libs->item(1)->appearances(), HostError);
    auto c = ColorProperty::cast(libs->item(0)->appearances()->itemByName("White")->appearanceProperties()->item(0));
    try {
        c->hasConnectedTexture();
        ADD_FAILURE();
    } catch (const HostError& e) {
        // The kind matters, not just the throw: the flag behaves as a member that does not exist,
        // while value() on the same property keeps working.
        EXPECT_EQ(e.kind(), ErrorKind::NoSuchMember);
    }
    EXPECT_TRUE(c->value());
    // The collection is asked for again after the reset instead of going through libs, which was
    // taken before it.
    host::testing_model::reset();
    EXPECT_TRUE(MaterialLibraries::instance()->item(0)->appearances()->itemByName(std::string(WHITE_TEMPLATE_NAME)));
}

TEST_F(MaterialsTest, FaultRulesReachLibraryReads) {
    host::test::FaultRule r;
    // Rules address a call as "Class::method". The call chain below passes through other members
    // first, and the rule acts when it reaches this one.
    r.member = "Appearances::itemByName";
    r.effect = host::test::Effect::Throw;
    r.kind = ErrorKind::Failed;
    host::test::add_fault(r);
    EXPECT_THROW(libs->item(0)->appearances()->itemByName("White"), HostError);
    host::test::clear_faults();
    // Counters start from zero here, so the final count of 3 covers just the three item() calls
    // below and not the one made for the throwing read above.
    host::test::reset_counters();
    host::test::FaultRule n;
    n.member = "MaterialLibraries::item";
    n.effect = host::test::Effect::Null;
    // Counting starts at 1 and the rule hits that call alone: the first call answers, the second
    // gives null, the third answers again. The null call is counted too.
    n.nth = 2;
    host::test::add_fault(n);
    EXPECT_TRUE(libs->item(0));
    EXPECT_EQ(libs->item(0), nullptr);
    EXPECT_TRUE(libs->item(0));
    EXPECT_EQ(host::test::call_count("MaterialLibraries::item"), 3u);
}

}  // namespace
