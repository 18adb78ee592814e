// CTest label: host_cam
// The CAM product, tool libraries, setups, operations, typed parameters and
// curve selections of the headless host, with the profile keys that reach
// the callers' fallbacks and the generation futures on the injected clock.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "host/cam/expression.h"
#include "host/cam/test_support_cam.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/cam/cam_dump.h"
#include "host/core/controls.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"

namespace {

using namespace host::camtest;
using host::ErrorKind;
using host::HostError;
using host::cam::detail::parse_expression;

constexpr double kPi = 3.14159265358979323846;

// Uses EXPECT because the ASSERT macros return nothing and so do not compile in a function with a
// result. A missing name is reported here with its text, and the null handle still goes back to
// the caller.
Ptr<CAMParameter> param(const Ptr<CAMParameters>& p, const std::string& name) {
    auto x = p->itemByName(name);
    EXPECT_TRUE(x) << name;
    return x;
}

// ---- expressions ------------------------------------------------------------------

TEST(CamExpressions, AreReadNeverEvaluated) {
    // An expression is one literal: a number with an optional known unit, a quoted text, or a
    // truth value. Arithmetic such as 2 + 3 mm is refused as a whole and not computed or cut
    // short. The number stays in the unit it was written in, so 4.89 mm gives 4.89; the conversion
    // to cm belongs to the parameters and is tested there.
    struct Case {
        const char* text;
        bool taken;
        double number;
        const char* unit;
    };
    // The accepted rows cover outer spaces, a unit joined to its number, a sign and an exponent.
    // The refused ones include 1e999, which is well formed but too large for a double, and the
    // words for values that are not finite.
    const Case cases[] = {
        {"4.89 mm", true, 4.89, "mm"},
        {"0.7000000000000001 mm", true, 0.7000000000000001, "mm"},
        {"10 deg", true, 10, "deg"},
        {"-1 cm", true, -1, "cm"},
        {" 2.0cm ", true, 2, "cm"},
        {"15", true, 15, ""},
        {"1e-05 cm", true, 1e-05, "cm"},
        {"5 parsec", false, 0, ""},
        {"nan mm", false, 0, ""},
        {"inf", false, 0, ""},
        {"1e999 mm", false, 0, ""},
        {"2 + 3 mm", false, 0, ""},
        {"mm", false, 0, ""},
        {"", false, 0, ""},
    };
    // Numbers are compared exactly and not within a tolerance, so 0.7000000000000001 must come
    // through with its last digit.
    for (const auto& c : cases) {
        auto e = parse_expression(c.text);
        EXPECT_EQ(e.has_value(), c.taken) << c.text;
        // With no result there is nothing to look into, and a case taken against expectation has
        // already been reported by the line above.
        if (!e || !c.taken) continue;
        EXPECT_EQ(e->number, c.number) << c.text;
        EXPECT_EQ(e->unit, c.unit) << c.text;
    }
    // Texts and truth values.
    EXPECT_EQ(parse_expression("'o''neil'")->text, "o'neil");
    EXPECT_EQ(parse_expression("'from contour'")->text, "from contour");
    EXPECT_EQ(parse_expression("''")->text, "");
    EXPECT_TRUE(parse_expression("true")->boolean);
    EXPECT_FALSE(parse_expression("'open"));
    EXPECT_FALSE(parse_expression("'a' 'b'"));
    // Truth values are lower case only; the capitalised form is refused.
    EXPECT_FALSE(parse_expression("True"));
    EXPECT_EQ(host::cam::detail::quoted("o'neil"), "'o''neil'");
}

// ---- the product ---------------------------------------------------------------------

TEST(CamProduct, IsMadeByTheManufactureWorkspaceAndFoundAfterOnePump) {
    // Activating the workspace reports success at once, but the product can be found only after
    // events have been pumped. Both sides of the doEvents call are checked, since a caller that
    // looks too early must get null and not a half-made product.
    host::test::reset();
    auto app = host::core::Application::get();
    auto doc = app->activeDocument();
    EXPECT_FALSE(CAM::cast(app->activeProduct()));  // the design
    EXPECT_FALSE(doc->products()->itemByProductType("CAMProductType"));
    ASSERT_TRUE(app->userInterface()->workspaces()->itemById("CAMEnvironment")->activate());
    EXPECT_FALSE(doc->products()->itemByProductType("CAMProductType"));
    host::core::doEvents();
    auto product = doc->products()->itemByProductType("CAMProductType");
    auto cam = CAM::cast(product);
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->productType(), "CAMProductType");
    // The active product changes from the design to the CAM product with the switch, so code that
    // needs the design has to fetch it beforehand.
    EXPECT_EQ(app->activeProduct(), product);
    EXPECT_EQ(cam->setups()->count(), 0u);
    // A second activation keeps the one product.
    app->userInterface()->workspaces()->itemById("CAMEnvironment")->activate();
    host::core::doEvents();
    EXPECT_EQ(doc->products()->itemByProductType("CAMProductType"), product);
    // Everything the product handed out goes with the host.
    auto setups = cam->setups();
    host::test::reset();
    EXPECT_FALSE(cam->isValid());
    // A handle that outlives its host can still be asked isValid, which answers false, while
    // another call on it throws InvalidObject.
    EXPECT_EQ(error_kind([&] { setups->count(); }), ErrorKind::InvalidObject);

    // Under this profile the activation and the pump run as before and yet no product appears,
    // which is the case callers must handle by testing for null.
    host::test::reset(nlohmann::json{{"cam_unavailable", true}});
    app = host::core::Application::get();
    app->userInterface()->workspaces()->itemById("CAMEnvironment")->activate();
    host::core::doEvents();
    EXPECT_FALSE(app->activeDocument()->products()->itemByProductType("CAMProductType"));
    host::test::reset();
}

// ---- tool libraries --------------------------------------------------------------------

struct LibraryFile {
    morvel::test::TempDir dir{"cam_tools"};
    // Writing a name a second time replaces the file; the reopening test uses that to change a
    // library under an existing path.
    std::filesystem::path write(const std::string& name, const std::string& text) {
        auto p = dir / name;
        EXPECT_TRUE(util::atomic_write(p, text));
        return p;
    }
};

// The pieces are joined without escaping: the name must hold no quote or backslash, and `tools`
// must be the finished JSON objects separated by commas.
std::string library_text(const std::string& name, const std::string& tools) {
    return "{\"format\": \"morvel-tool-library\", \"name\": \"" + name + "\", \"tools\": [" + tools + "]}";
}

// Pins the shipped library position by position, because callers pick tools by index: slot_job
// takes item 3, the flat end mill of 0.6 cm. The last row has the same type and diameter as that
// one, so the two together do not identify a tool; the number, which is the index plus one, does.
TEST(CamTools, TheShippedLibraryHoldsElevenToolsWithFeedsAndFlutes) {
    host::test::reset();
    auto libs = CAMManager::get()->libraryManager()->toolLibraries();
    auto urls = libs->childAssetURLs(libs->urlByLocation(LibraryLocations::HostLibraryLocation));
    ASSERT_EQ(urls.size(), 1u);
    auto lib = libs->toolLibraryAtURL(urls[0]);
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->count(), 11u);
    // Type and diameter in cm, in the library's order.
    const std::vector<std::pair<std::string, double>> want = {
        {"flat end mill", 0.3}, {"flat end mill", 0.4}, {"flat end mill", 0.5}, {"flat end mill", 0.6},
        {"flat end mill", 0.8}, {"flat end mill", 1.2}, {"drill", 0.25},        {"drill", 0.5},
        {"drill", 0.8},         {"drill", 3.5},         {"flat end mill", 0.6}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        auto prm = lib->item(i)->parameters();
        EXPECT_EQ(StringParameterValue::cast(prm->itemByName("tool_type")->value())->value(), want[i].first);
        EXPECT_DOUBLE_EQ(FloatParameterValue::cast(prm->itemByName("tool_diameter")->value())->value(), want[i].second);
        EXPECT_EQ(IntegerParameterValue::cast(prm->itemByName("tool_number")->value())->value(),
                  static_cast<std::int64_t>(i + 1));
        for (const char* feed : {"tool_spindleSpeed", "tool_feedCutting", "tool_feedPlunge", "tool_fluteLength"})
            EXPECT_GT(FloatParameterValue::cast(prm->itemByName(feed)->value())->value(), 0) << feed;
        EXPECT_FALSE(StringParameterValue::cast(prm->itemByName("tool_description")->value())->value().empty());
    }
    // Valid indexes run from 0 to 10. One past the end gives null and does not throw.
    EXPECT_FALSE(lib->item(11));
    EXPECT_EQ(libs->childAssetURLs(urls[0]).size(), 0u);  // no descent into a library
}

// Follows three configured paths: a good library, a file in another format and a file that does
// not exist. All three are listed as URLs, so listing tells nothing about whether a library can be
// opened.
TEST(CamTools, LocalLibrariesComeFirstAndEachOpenIsCounted) {
    LibraryFile files;
    // Three tools with rising gaps: complete, with its diameter as text, and without a diameter.
    auto a = files.write("a.json", library_text("Shop", R"({"tool_type": "flat end mill", "tool_diameter": 0.635,
        "tool_number": 21, "tool_description": "1/4 in upcut"},
        {"tool_type": "flat end mill", "tool_diameter": "6 mm"},
        {"tool_type": "engraver"})"));
    auto bad = files.write("b.json", "{\"format\": \"something else\"}");
    host::test::reset(nlohmann::json{{"local_tool_libraries", {a.string(), bad.string(), (files.dir / "gone.json").string()}}});
    auto libs = CAMManager::get()->libraryManager()->toolLibraries();
    auto local = libs->childAssetURLs(libs->urlByLocation(LibraryLocations::LocalLibraryLocation));
    ASSERT_EQ(local.size(), 3u);
    EXPECT_EQ(local[0]->toString(), "file://" + a.string());
    auto lib = libs->toolLibraryAtURL(local[0]);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->name(), "Shop");
    ASSERT_EQ(lib->count(), 3u);
    // A diameter given as text is no number; a missing parameter is missing.
    EXPECT_FALSE(FloatParameterValue::cast(lib->item(1)->parameters()->itemByName("tool_diameter")->value()));
    EXPECT_FALSE(lib->item(2)->parameters()->itemByName("tool_diameter"));
    // No tool library, no file.
    EXPECT_EQ(error_kind([&] { libs->toolLibraryAtURL(local[1]); }), ErrorKind::Failed);
    EXPECT_FALSE(libs->toolLibraryAtURL(local[2]));
    // The throwing open and the null one count like the good one: three calls so far. The two
    // reopenings below bring it to five.
    EXPECT_EQ(host::test::call_count("ToolLibraries::toolLibraryAtURL"), 3u);
    // Reopening an unchanged file gives the same tools; a changed one new ones.
    EXPECT_EQ(libs->toolLibraryAtURL(local[0])->item(0), lib->item(0));
    auto old_tool = lib->item(0);
    files.write("a.json", library_text("Shop", R"({"tool_type": "drill", "tool_diameter": 0.5})"));
    auto again = libs->toolLibraryAtURL(local[0]);
    EXPECT_NE(again, lib);
    // Tools of the earlier content become invalid once the changed file is opened, so handles must
    // be fetched again from the new library.
    EXPECT_FALSE(old_tool->isValid());
    EXPECT_EQ(again->count(), 1u);
    EXPECT_EQ(host::test::call_count("ToolLibraries::toolLibraryAtURL"), 5u);
    host::test::reset();
}

// ---- setups and operations ----------------------------------------------------------------

class CamObjects : public CamTest {};

// Handles are compared directly: asking twice for the same setup, operation, parameter or value
// must give an equal handle, whichever way it is reached.
TEST_F(CamObjects, SetupsAndOperationsKeepIdentityOrderAndIds) {
    auto body = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
    auto s = setup({body});
    EXPECT_EQ(cam->setups()->item(0), s);
    EXPECT_EQ(cam->setups()->itemByName("Setup1"), s);
    ASSERT_TRUE(s->name("Sheet 1"));
    EXPECT_EQ(cam->setups()->itemByName("Sheet 1"), s);
    std::vector<Ptr<Operation>> ops;
    // Six operations, so that the reversal below has moves left over when one of them is refused.
    for (int i = 0; i < 6; ++i) {
        auto in = s->operations()->createInput("drill");
        in->displayName("Op " + std::to_string(i));
        ops.push_back(s->operations()->add(in));
    }
    EXPECT_EQ(s->operations()->item(2), ops[2]);
    EXPECT_EQ(s->allOperations()->item(2), ops[2]);
    EXPECT_EQ(ops[2]->parentSetup(), s);
    EXPECT_EQ(ops[2]->parameters(), ops[2]->parameters());
    EXPECT_EQ(ops[2]->parameters()->itemByName("holeMode"), ops[2]->parameters()->itemByName("holeMode"));
    EXPECT_EQ(ops[2]->parameters()->itemByName("holeMode")->value(), ops[2]->parameters()->itemByName("holeMode")->value());
    // A set drops duplicates, so equal sizes mean that no two operations share an id.
    std::set<std::int64_t> ids;
    for (const auto& o : ops) ids.insert(o->operationId());
    EXPECT_EQ(ids.size(), ops.size());
    EXPECT_EQ(StringParameterValue::cast(ops[0]->parameters()->itemByName("strategy")->value())->value(), "drill");
    // The strategy can be read as a parameter but is fixed once the operation exists; a write is
    // refused even though the value itself names a known strategy.
    EXPECT_EQ(error_kind([&] { ops[0]->parameters()->itemByName("strategy")->expression("'slot'"); }), ErrorKind::Refused);

    // Reverse the tree as the tool-block ordering does (one move before the
    // first, then each after its predecessor); the fifth move is refused and
    // the four made before it stay.
    host::test::add_fault({.member = "Operation::moveAfter", .nth = 4, .effect = host::test::Effect::Refuse});
    int moves = ops[5]->moveBefore(ops[0]) ? 1 : 0;
    // Traced by number: 5 goes before 0, giving 5 0 1 2 3 4; then 4, 3 and 2 each follow their
    // predecessor, giving 5 4 3 2 0 1. The move of 1 is refused by returning false, the loop
    // stops, and 0 stays ahead of 1. Nothing is rolled back.
    for (int i = 4; i >= 0; --i) {
        if (!ops[i]->moveAfter(ops[i + 1])) break;
        ++moves;
    }
    EXPECT_EQ(moves, 4);
    std::vector<std::string> names;
    for (const auto& o : *s->operations()) names.push_back(o->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Op 5", "Op 4", "Op 3", "Op 2", "Op 0", "Op 1"}));
    // Rules stay in force until cleared, so they are removed before the test goes on to moves of
    // its own.
    host::test::clear_faults();

    // Moves stay within a setup.
    auto other = setup({body});
    // An operation of a second setup on the same body, so that only the setup differs when the
    // move is refused.
    auto stranger = other->operations()->add(other->operations()->createInput("slot"));
    EXPECT_EQ(error_kind([&] { ops[0]->moveBefore(stranger); }), ErrorKind::InvalidArgument);
    // Unknown strategies.
    EXPECT_EQ(error_kind([&] { s->operations()->createInput("2d adaptive"); }), ErrorKind::Unsupported);
    // Deleting a setup takes its operations and parameters with it.
    auto prm = ops[1]->parameters();
    ASSERT_TRUE(s->deleteMe());
    EXPECT_FALSE(ops[1]->isValid());
    EXPECT_EQ(error_kind([&] { prm->count(); }), ErrorKind::InvalidObject);
    EXPECT_EQ(cam->setups()->count(), 1u);
    // A setup whose bodies are all gone is an orphan.
    EXPECT_EQ(other->models()->count(), 1u);
    // The setup itself outlives its body. The deleted body drops out of the model list, so a count
    // of 0 is how a caller recognises the orphan.
    body->deleteMe();
    EXPECT_EQ(other->models()->count(), 0u);
}

// Works on the parameters of an input that is not yet added, which are typed and checked like
// those of an operation.
TEST_F(CamObjects, ParametersAreTypedByKind) {
    auto s = setup({panel(root, 0, 0, 10, 10, 0, 1.8, "P")});
    auto in = s->operations()->createInput("contour2d");
    auto prm = in->parameters();
    // Lengths hold cm, angles radians, counts whole numbers; each kind
    // refuses the others' expressions.
    struct Case {
        const char* name;
        const char* expr;
        bool taken;
    };
    // The rows build on each other, since a refused row must leave what an accepted one wrote.
    // tabsPerContour takes 4 and then refuses 4.5 and 4 mm, so 4 is still there afterwards;
    // compensation keeps 'left' after refusing 'sideways' and the unquoted word.
    const Case cases[] = {
        {"maximumStepdown", "4.89 mm", true},     {"maximumStepdown", "10 deg", false},
        {"maximumStepdown", "'5 mm'", false},     {"rampAngle", "10 deg", true},
        {"rampAngle", "2 mm", false},             {"tabsPerContour", "4", true},
        {"tabsPerContour", "4.5", false},         {"tabsPerContour", "4 mm", false},
        {"doRamp", "true", true},                 {"doRamp", "1", false},
        {"compensation", "'left'", true},         {"compensation", "'sideways'", false},
        {"compensation", "left", false},          {"bottomHeight_offset", "-1 mm", true},
        {"bottomHeight_offset", "nan mm", false}, {"contours", "'edge'", false},
    };
    for (const auto& c : cases) {
        auto p = param(prm, c.name);
        const std::string before = p->expression();
        // A refused expression throws, so the absence of an error kind means that it was taken.
        const bool taken = !error_kind([&] { p->expression(c.expr); });
        EXPECT_EQ(taken, c.taken) << c.name << " = " << c.expr;
        if (!taken) {
            EXPECT_EQ(p->expression(), before) << c.name;  // a refused write changes nothing
        }
    }
    // Values come back in the internal units whatever the expression used: 4.89 mm is 0.489 cm, 10
    // deg is 10 * pi / 180 radians and -1 mm is -0.1 cm. The expression keeps its original text.
    EXPECT_DOUBLE_EQ(FloatParameterValue::cast(param(prm, "maximumStepdown")->value())->value(), 0.489);
    EXPECT_DOUBLE_EQ(FloatParameterValue::cast(param(prm, "rampAngle")->value())->value(), 10 * kPi / 180);
    EXPECT_DOUBLE_EQ(FloatParameterValue::cast(param(prm, "bottomHeight_offset")->value())->value(), -0.1);
    EXPECT_EQ(IntegerParameterValue::cast(param(prm, "tabsPerContour")->value())->value(), 4);
    EXPECT_EQ(ChoiceParameterValue::cast(param(prm, "compensation")->value())->value(), "left");
    EXPECT_EQ(param(prm, "maximumStepdown")->expression(), "4.89 mm");  // stored as written
    // Values written through the value objects.
    auto choice = ChoiceParameterValue::cast(param(prm, "tabShape")->value());
    // Writing through a value object reports refusal by returning false, where writing an
    // expression throws. Either way the previous choice remains, and the expression then shows it
    // in quotes.
    EXPECT_TRUE(choice->value("triangular"));
    EXPECT_FALSE(choice->value("round"));
    EXPECT_EQ(choice->value(), "triangular");
    EXPECT_EQ(param(prm, "tabShape")->expression(), "'triangular'");
    auto list = choice->getChoices();
    EXPECT_TRUE(list.ok);
    EXPECT_EQ(list.values, (std::vector<std::string>{"triangular", "rectangular"}));
    // A fault's value stands for a build whose lists disagree or fail.
    host::test::add_fault({.member = "ChoiceParameterValue::getChoices", .count = 1,
                           .effect = host::test::Effect::Value,
                           .value = {{"ok", true}, {"names", {"A", "B"}}, {"values", {"a", "b", "c"}}}});
    list = choice->getChoices();
    EXPECT_TRUE(list.ok);
    EXPECT_EQ(list.names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(list.values, (std::vector<std::string>{"a", "b", "c"}));
    host::test::add_fault({.member = "ChoiceParameterValue::getChoices", .count = 1,
                           .effect = host::test::Effect::Value, .value = {{"ok", false}}});
    EXPECT_FALSE(choice->getChoices().ok);
    // The rule is used up, so the real list with its two choices is back.
    EXPECT_EQ(choice->getChoices().values.size(), 2u);
    // The first read returns the injected text with stray spaces, and the second the stored one.
    // The fault changes what is read and not what the parameter holds.
    host::test::add_fault({.member = "CAMParameter::expression", .count = 1, .effect = host::test::Effect::Value,
                           .value = " ' triangular ' "});
    EXPECT_EQ(param(prm, "tabShape")->expression(), " ' triangular ' ");
    EXPECT_EQ(param(prm, "tabShape")->expression(), "'triangular'");
    auto flag = BooleanParameterValue::cast(param(prm, "group_tabs")->value());
    EXPECT_TRUE(flag->value(true));
    EXPECT_EQ(param(prm, "group_tabs")->expression(), "true");
    // Casting to the wrong kind gives null, so the cast doubles as a test of the parameter's type.
    EXPECT_FALSE(FloatParameterValue::cast(param(prm, "group_tabs")->value()));
    // NaN is turned down by the value object as well, matching the refusal of nan mm as an
    // expression.
    EXPECT_FALSE(FloatParameterValue::cast(param(prm, "maximumStepdown")->value())->value(std::nan("")));
    // Iteration gives the catalogue's order, with expressions.
    std::vector<std::string> names;
    for (const auto& p : *prm) names.push_back(p->name());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "strategy");
    EXPECT_EQ(names[1], "contours");
    EXPECT_FALSE(prm->itemByName("noSuchParameter"));
}

// Selections are edited in a list that is detached from the operation. getCurveSelections hands
// out a new list each time, and only applyCurveSelections writes one back.
TEST_F(CamObjects, CurveSelectionsAreReadAfreshAndTypeChecked) {
    auto body = panel(root, 0, 0, 10, 10, 0, 1.8, "P");
    auto s = setup({body});
    auto in = s->operations()->createInput("contour2d");
    auto v = CadContours2dParameterValue::cast(in->parameters()->itemByName("contours")->value());
    ASSERT_TRUE(v);
    EXPECT_FALSE(CadContours2dParameterValue::cast(in->parameters()->itemByName("tabPositions")->value()));
    auto sel = v->getCurveSelections();
    auto ch = sel->createNewChainSelection();
    EXPECT_TRUE(ch->inputGeometry({bottom_edge(body)}));
    // A chain takes edges and refuses a body; a pocket refuses an edge.
    EXPECT_EQ(error_kind([&] { ch->inputGeometry({body}); }), ErrorKind::InvalidArgument);
    EXPECT_EQ(error_kind([&] { sel->createNewPocketSelection()->inputGeometry({bottom_edge(body)}); }),
              ErrorKind::InvalidArgument);
    EXPECT_TRUE(ch->isOpen(true));
    EXPECT_TRUE(ch->extensionType(ExtensionTypes::DistanceExtensionType));
    EXPECT_TRUE(ch->startExtensionLength(0.3));
    // A negative length is refused by returning false, without throwing.
    EXPECT_FALSE(ch->endExtensionLength(-1));
    // Nothing reaches the operation before the selections are applied.
    EXPECT_EQ(v->getCurveSelections()->count(), 0u);
    EXPECT_TRUE(v->applyCurveSelections(sel));
    auto back = v->getCurveSelections();
    // Two, because the pocket selection made above stays in the list although its geometry was
    // refused. Creating a selection adds it at once, before it has any geometry.
    ASSERT_EQ(back->count(), 2u);
    auto c0 = ChainSelection::cast(back->item(0));
    ASSERT_TRUE(c0);
    EXPECT_TRUE(c0->isOpen());
    EXPECT_DOUBLE_EQ(c0->startExtensionLength(), 0.3);
    EXPECT_EQ(c0->inputGeometry(), (std::vector<Ptr<Base>>{bottom_edge(body)}));
    EXPECT_TRUE(PocketSelection::cast(back->item(1)));
    // A later read is a new list: changing it changes nothing until applied.
    back->clear();
    EXPECT_EQ(v->getCurveSelections()->count(), 2u);
    // Even two reads in a row give different lists, so handles of selections must not be compared
    // to find out whether anything changed.
    EXPECT_NE(v->getCurveSelections(), v->getCurveSelections());
}

// Uses a board of 100 by 40 by 1.8 cm set away from the world origin, so a mix-up of axes, corner
// or offset shows in the numbers. The result is compared as the text of work_frame.
TEST_F(CamObjects, WorkCoordinatesComeFromTheWcsParameters) {
    auto body = panel(root, 10, 20, 110, 60, 0, 1.8, "Board");  // a landscape board
    // Its first edge along +x and one vertical edge, as the board's body has them.
    Ptr<fusion::BRepEdge> along_x, along_x_back, up;
    // Picks the first edge of each kind by its own direction: the thresholds of 99 match the sides
    // of 100 cm, and any edge with a height above 1 is vertical. An edge's direction matters here
    // because it becomes the direction of an axis.
    for (const auto& e : body->edges()->snapshot()) {
        auto l = host::core::Line3D::cast(e->geometry());
        const double dx = l->endPoint()->x() - l->startPoint()->x(), dz = l->endPoint()->z() - l->startPoint()->z();
        if (!along_x && dx > 99) along_x = e;
        if (!along_x_back && dx < -99) along_x_back = e;
        if (!up && std::abs(dz) > 1) up = e;
    }
    ASSERT_TRUE(along_x && up);
    // Which way the vertical edge runs depends on how the body was built, so it is measured and
    // flipz is set to make Z point up in either case.
    const bool up_is_up = host::core::Line3D::cast(up->geometry())->endPoint()->z() > 0.9;
    struct Case {
        std::vector<std::pair<std::string, std::string>> params;
        std::vector<std::pair<std::string, std::vector<Ptr<Base>>>> axes;
        std::string frame;  // the text of work_frame, or the start of its reason
    };
    const std::string flipz = up_is_up ? "false" : "true";
    // In the second row the sides grow by 1 cm and the top by 0.2, so the origin is (10 - 1, 20 -
    // 1, 1.8 + 0.2) = (9, 19, 2) and the stock measures 102 by 42 by 2. Point 'top 9' is the
    // opposite top corner, 'bottom 5' the middle of the underside. With Y along world +x and Z up,
    // X = Y x Z points to -y, so the corner with the least X and Y lies at (10, 60). An edge that
    // runs backwards with flipY gives the same frame.
    const std::vector<Case> cases = {
        {{}, {}, "origin (0.0, 0.0, 0.0) x (1.0, 0.0, 0.0) y (0.0, 1.0, 0.0) z (0.0, 0.0, 1.0) stock (10.0, 20.0, 0.0) - (110.0, 60.0, 1.8)"},
        {{{"wcs_origin_mode", "'stockPoint'"}, {"job_stockOffsetSides", "10 mm"}, {"job_stockOffsetTop", "2 mm"}},
         {},
         "origin (9.0, 19.0, 2.0) x (1.0, 0.0, 0.0) y (0.0, 1.0, 0.0) z (0.0, 0.0, 1.0) stock (0.0, 0.0, -2.0) - (102.0, 42.0, 0.0)"},
        {{{"wcs_origin_mode", "'stockPoint'"}, {"wcs_origin_boxPoint", "'top 9'"}},
         {},
         "origin (110.0, 60.0, 1.8) x (1.0, 0.0, 0.0) y (0.0, 1.0, 0.0) z (0.0, 0.0, 1.0) stock (-100.0, -40.0, -1.8) - (0.0, 0.0, 0.0)"},
        {{{"wcs_origin_mode", "'stockPoint'"}, {"wcs_origin_boxPoint", "'bottom 5'"}},
         {},
         "origin (60.0, 40.0, 0.0) x (1.0, 0.0, 0.0) y (0.0, 1.0, 0.0) z (0.0, 0.0, 1.0) stock (-50.0, -20.0, 0.0) - (50.0, 20.0, 1.8)"},
        // Y along the board's long side: X then runs along the model's -y.
        {{{"wcs_origin_mode", "'stockPoint'"}, {"wcs_orientation_mode", "'axesZY'"}, {"wcs_orientation_flipZ", flipz}},
         {{"wcs_orientation_axisZ", {up}}, {"wcs_orientation_axisY", {along_x}}},
         "origin (10.0, 60.0, 1.8) x (0.0, -1.0, 0.0) y (1.0, 0.0, 0.0) z (0.0, 0.0, 1.0) stock (0.0, 0.0, -1.8) - (40.0, 100.0, 0.0)"},
        {{{"wcs_origin_mode", "'stockPoint'"}, {"wcs_orientation_mode", "'axesZY'"}, {"wcs_orientation_flipZ", flipz},
          {"wcs_orientation_flipY", "true"}},
         {{"wcs_orientation_axisZ", {up}}, {"wcs_orientation_axisY", {along_x_back}}},
         "origin (10.0, 60.0, 1.8) x (0.0, -1.0, 0.0) y (1.0, 0.0, 0.0) z (0.0, 0.0, 1.0) stock (0.0, 0.0, -1.8) - (40.0, 100.0, 0.0)"},
        {{{"wcs_orientation_mode", "'axesZY'"}}, {}, "no work coordinates: the work coordinate axes are not set"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Every row gets a setup of its own, so its parameters start from their defaults and not
        // from the row before.
        auto in = cam->setups()->createInput(OperationTypes::MillingOperation);
        in->models({body});
        auto s = cam->setups()->add(in);
        for (const auto& [k, v] : cases[i].params) set(s->parameters(), k, v);
        for (const auto& [k, v] : cases[i].axes)
            ASSERT_TRUE(CadObjectParameterValue::cast(s->parameters()->itemByName(k)->value())->value(v));
        const std::string frame = host::test::work_frame(s);
        // Only as much of the frame's text is compared as the row gives, which lets the last row
        // state just the start of its reason.
        EXPECT_EQ(frame.substr(0, cases[i].frame.size()), cases[i].frame);
    }
}

// ---- profile keys --------------------------------------------------------------------------

// A fresh host under `profile` with a design, a panel, its CAM product and one
// setup of that panel.
struct Fresh {
    Ptr<CAM> cam;
    Ptr<fusion::Component> root;
    Ptr<fusion::BRepBody> body;
    Ptr<Setup> setup;
};
// The order is needed. The profile has to be in place before anything is built, and the root
// component is taken from the design while that is still the active product, because activating
// the CAM workspace replaces it. The product can be found only after the pump.
Fresh fresh(const nlohmann::json& profile) {
    host::test::reset(profile);
    Fresh f;
    auto app = host::core::Application::get();
    f.root = fusion::Design::cast(app->activeProduct())->rootComponent();
    f.body = panel(f.root, 0, 0, 20, 10, 0, 1.8, "P");
    app->userInterface()->workspaces()->itemById("CAMEnvironment")->activate();
    host::core::doEvents();
    f.cam = CAM::cast(app->activeDocument()->products()->itemByProductType("CAMProductType"));
    // The model is passed as a collection and not as a plain list, because one of the profiles
    // refuses the list form and this function must work under each of them.
    auto c = host::core::ObjectCollection::create();
    c->add(f.body);
    auto in = f.cam->setups()->createInput(OperationTypes::MillingOperation);
    in->models(c);
    f.setup = f.cam->setups()->add(in);
    return f;
}

// Each call makes a new input, so two calls give separate parameters. A check that writes and then
// reads back has to keep one parameter handle.
Ptr<CAMParameters> contour_params(const Fresh& f) {
    return f.setup->operations()->createInput("contour2d")->parameters();
}

// Each row turns on one deviation of the host and shows both what stops working and what a caller
// can use in its place. The host is rebuilt for every row, so no deviation reaches the next one.
TEST(CamProfiles, EachCamKeyReachesItsFallback) {
    struct Case {
        const char* profile;
        std::function<void(const Fresh&)> check;
    };
    const Case cases[] = {
        {R"({"cam_param_names": {"holeDiameterMinimum": "holeDiameterMin", "job_stockOffsetTop": "job_stockOffsetTops"}})",
         [](const Fresh& f) {
             // A renamed parameter is missing under its usual name and present under the new one.
             // The key works for operation and setup parameters alike, so both are looked up.
             auto prm = f.setup->operations()->createInput("drill")->parameters();
             EXPECT_FALSE(prm->itemByName("holeDiameterMinimum"));
             ASSERT_TRUE(prm->itemByName("holeDiameterMin"));
             EXPECT_FALSE(f.setup->parameters()->itemByName("job_stockOffsetTop"));
             EXPECT_TRUE(f.setup->parameters()->itemByName("job_stockOffsetTops"));
         }},
        {R"({"cam_params_removed": ["tabPositions", "compensationType"]})",
         [](const Fresh& f) {
             // Removed parameters have no other name to try, so lookup gives null; their
             // neighbours are still there.
             auto prm = contour_params(f);
             EXPECT_FALSE(prm->itemByName("tabPositions"));
             EXPECT_FALSE(prm->itemByName("compensationType"));
             EXPECT_TRUE(prm->itemByName("tabsPerContour"));
         }},
        {R"({"cam_booleans_refused": true})",
         [](const Fresh& f) {
             auto p = contour_params(f)->itemByName("doRamp");
             // The refusal is quiet: false comes back and the value stays false. Writing the same
             // thing as an expression gets through.
             EXPECT_FALSE(BooleanParameterValue::cast(p->value())->value(true));
             EXPECT_FALSE(BooleanParameterValue::cast(p->value())->value());
             EXPECT_TRUE(p->expression("true"));  // the callers' fallback
             EXPECT_TRUE(BooleanParameterValue::cast(p->value())->value());
         }},
        {R"({"tabs_per_contour_min_one": true})",
         [](const Fresh& f) {
             auto p = contour_params(f)->itemByName("tabsPerContour");
             // Zero is accepted and then read back as 1, so success of the write does not prove
             // that tabs are off.
             EXPECT_TRUE(p->expression("0"));
             EXPECT_EQ(IntegerParameterValue::cast(p->value())->value(), 1);
         }},
        {R"({"cad_objects_kept": 1})",
         [](const Fresh& f) {
             auto sk = f.root->sketches()->add(f.root->xYConstructionPlane());
             auto a = sk->sketchPoints()->add(host::core::Point3D::create(1, 1, 0));
             auto b = sk->sketchPoints()->add(host::core::Point3D::create(2, 1, 0));
             auto v = CadObjectParameterValue::cast(contour_params(f)->itemByName("tabPositions")->value());
             // Two points are given, the write reports success, and one is kept. Only reading the
             // value back reveals the loss.
             EXPECT_TRUE(v->value({a, b}));
             EXPECT_EQ(v->value().size(), 1u);
         }},
        {R"({"compensation_type_refused": true})",
         [](const Fresh& f) {
             auto p = contour_params(f)->itemByName("compensationType");
             // Neither way of writing gets through here, in contrast to the refused booleans: the
             // expression throws and the value object returns false.
             EXPECT_EQ(error_kind([&] { p->expression("'off'"); }), ErrorKind::Refused);
             EXPECT_FALSE(ChoiceParameterValue::cast(p->value())->value("off"));
         }},
        {R"({"box_point_words": true})",
         [](const Fresh& f) {
             auto p = f.setup->parameters()->itemByName("wcs_origin_boxPoint");
             // The box points are named in words instead of numbers. A caller can find out from
             // the list of choices before writing, since the numbered form throws.
             auto values = ChoiceParameterValue::cast(p->value())->getChoices().values;
             EXPECT_EQ(std::count(values.begin(), values.end(), "top 1"), 0);
             EXPECT_EQ(std::count(values.begin(), values.end(), "top front left"), 1);
             EXPECT_EQ(error_kind([&] { p->expression("'top 1'"); }), ErrorKind::InvalidArgument);
         }},
        {R"({"cam_choices": {"wcs_origin_mode": ["modelOrigin", "stockBoxPoint"]}})",
         [](const Fresh& f) {
             auto p = f.setup->parameters()->itemByName("wcs_origin_mode");
             // The replaced list counts for writing too: the usual choice is no longer taken and
             // the substitute is.
             EXPECT_TRUE(error_kind([&] { p->expression("'stockPoint'"); }));
             EXPECT_TRUE(p->expression("'stockBoxPoint'"));
         }},
        {R"({"cam_strategies": ["drill", "2d slot"]})",
         [](const Fresh& f) {
             // The profile's list replaces the built-in one, so the usual name throws and the
             // listed spelling works.
             EXPECT_EQ(error_kind([&] { f.setup->operations()->createInput("slot"); }), ErrorKind::Unsupported);
             EXPECT_TRUE(f.setup->operations()->createInput("2d slot"));
         }},
        {R"({"unknown_strategy": "null"})",
         [](const Fresh& f) { EXPECT_FALSE(f.setup->operations()->createInput("pocket")); }},
        {R"({"choices_kept_silently": true})",
         [](const Fresh& f) {
             auto p = contour_params(f)->itemByName("rampType");
             EXPECT_TRUE(p->expression("'smooth'"));
             EXPECT_EQ(p->expression(), "'plunge'");  // the old choice stays: read back to know
             EXPECT_TRUE(ChoiceParameterValue::cast(p->value())->value("smooth"));
             EXPECT_EQ(ChoiceParameterValue::cast(p->value())->value(), "plunge");
         }},
        {R"({"setup_models_list_refused": true})",
         [](const Fresh& f) {
             auto in = f.cam->setups()->createInput(OperationTypes::MillingOperation);
             // The list form throws and the collection form works on the same input, so a caller
             // can try one and fall back to the other without making a new input.
             EXPECT_TRUE(error_kind([&] { in->models(std::vector<Ptr<Base>>{f.body}); }));
             auto c = host::core::ObjectCollection::create();
             c->add(f.body);
             EXPECT_TRUE(in->models(c));
         }},
        {R"({"chain_drops_multiple_lines": true})",
         [](const Fresh& f) {
             auto sk = f.root->sketches()->add(f.root->xYConstructionPlane());
             auto l1 = sk->sketchCurves()->sketchLines()->addByTwoPoints(host::core::Point3D::create(0, 0, 0),
                                                                          host::core::Point3D::create(5, 0, 0));
             // Starts at the end point of the first line, so the two are joined and form one chain
             // of lines.
             auto l2 = sk->sketchCurves()->sketchLines()->addByTwoPoints(l1->endSketchPoint(),
                                                                          host::core::Point3D::create(5, 5, 0));
             auto v = CadContours2dParameterValue::cast(contour_params(f)->itemByName("contours")->value());
             auto sel = v->getCurveSelections();
             auto two = sel->createNewChainSelection();
             // The write reports success but the selection stays empty when it is given two lines;
             // a single line is kept. A caller that must cope puts each line into its own
             // selection and reads it back.
             EXPECT_TRUE(two->inputGeometry({l1, l2}));
             EXPECT_TRUE(two->inputGeometry().empty());
             auto one = sel->createNewChainSelection();
             EXPECT_TRUE(one->inputGeometry({l1}));
             EXPECT_EQ(one->inputGeometry().size(), 1u);
         }},
        {R"({"suffix_repeated_names": true})",
         [](const Fresh& f) {
             f.setup->name("Sheet");
             auto in = f.cam->setups()->createInput(OperationTypes::MillingOperation);
             auto second = f.cam->setups()->add(in);
             second->name("Sheet");
             // The write itself succeeds under another name than the one asked for, so looking the
             // setup up by the requested name would find the first one.
             EXPECT_EQ(second->name(), "Sheet (1)");
         }},
        {R"({"generation_throws": true, "generate_all_throws": true})",
         [](const Fresh& f) {
             // Both calls throw in place of returning a future, so there is nothing to poll.
             EXPECT_EQ(error_kind([&] { f.cam->generateToolpath(f.setup); }), ErrorKind::Failed);
             EXPECT_EQ(error_kind([&] { f.cam->generateAllToolpaths(true); }), ErrorKind::Failed);
         }},
        {R"({"no_tool_libraries": true})",
         [](const Fresh&) {
             EXPECT_EQ(error_kind([] { CAMManager::get()->libraryManager()->toolLibraries(); }), ErrorKind::Unsupported);
         }},
        {R"({"dropped_library_locations": ["LocalLibraryLocation"]})",
         [](const Fresh&) {
             auto libs = CAMManager::get()->libraryManager()->toolLibraries();
             // The location exists as a constant but asking for its URL throws, while the other
             // location still answers.
             EXPECT_TRUE(error_kind([&] { libs->urlByLocation(LibraryLocations::LocalLibraryLocation); }));
             EXPECT_TRUE(libs->urlByLocation(LibraryLocations::HostLibraryLocation));
         }},
        {R"({"library_location_by_name_misses": ["HostLibraryLocation"]})",
         [](const Fresh&) {
             // Here only the lookup by name misses, giving no value, and it does not throw.
             EXPECT_FALSE(libraryLocationByName("HostLibraryLocation"));
             EXPECT_EQ(libraryLocationByName("LocalLibraryLocation"), LibraryLocations::LocalLibraryLocation);
         }},
    };
    for (const auto& c : cases) {
        // Adds the profile to any failure message from the check, which otherwise would not tell
        // which row failed.
        SCOPED_TRACE(c.profile);
        c.check(fresh(nlohmann::json::parse(c.profile)));
    }
    // Puts the default profile back, so the last row's deviation does not carry over into the next
    // test.
    host::test::reset();
}

// ---- generation on the clock -------------------------------------------------------------------

struct Generated {
    Fresh f;
    Ptr<Operation> op;
};
// Builds a job that can generate a toolpath. The recess runs from y = 4 to 4.6, so it is 0.6 cm
// wide, just the diameter of the tool at index 3. It is 0.5 deep from the top at 1.8, which puts
// its floor at 1.3, the height used to pick the face. The recess must be cut before that face can
// be selected.
Generated slot_job(const nlohmann::json& profile) {
    Generated g{fresh(profile), nullptr};
    recess(g.f.body, 2, 4, 18, 4.6, 1.8, 0.5);
    auto in = g.f.setup->operations()->createInput("slot");
    auto libs = CAMManager::get()->libraryManager()->toolLibraries();
    auto lib = libs->toolLibraryAtURL(libs->childAssetURLs(libs->urlByLocation(LibraryLocations::HostLibraryLocation))[0]);
    in->tool(lib->item(3));  // 6 mm
    auto v = CadContours2dParameterValue::cast(in->parameters()->itemByName("pockets")->value());
    auto sel = v->getCurveSelections();
    sel->createNewFaceContourSelection()->inputGeometry({face_at(g.f.body, 1.3)});
    // Without this step the operation would be added with an empty selection, since the list is
    // detached.
    v->applyCurveSelections(sel);
    g.op = g.f.setup->operations()->add(in);
    return g;
}

TEST(CamGeneration, FuturesCompleteByPollsByTimeOrNever) {
    {
        auto g = slot_job(nlohmann::json{{"generation_polls", 3}});
        auto fut = g.f.cam->generateToolpath(g.op);
        EXPECT_EQ(fut->numberOfOperations(), 1);
        // The third poll completes the generation. Asking the operation for its toolpath in
        // between does not count as a poll, otherwise the next line would already see it done.
        EXPECT_FALSE(fut->isGenerationCompleted());
        EXPECT_FALSE(fut->isGenerationCompleted());
        EXPECT_FALSE(g.op->hasToolpath());
        EXPECT_TRUE(fut->isGenerationCompleted());
        EXPECT_EQ(fut->numberOfCompleted(), 1);
        EXPECT_TRUE(g.op->hasToolpath());
        EXPECT_TRUE(g.op->isToolpathValid());
    }
    {
        auto clock = std::make_shared<util::FakeClock>();
        // Installed before the job is made, so that the host runs on the fake clock from its reset
        // onwards.
        util::ScopedClock scoped(clock);
        auto g = slot_job(nlohmann::json{{"generation_seconds", 900}});
        auto fut = g.f.cam->generateToolpath(g.f.setup);
        // 899.5 s is just short of the 900 asked for, and the half second below reaches it
        // exactly, so the limit itself counts as done. Both numbers are exact in binary, which
        // keeps the sum free of rounding.
        clock->sleep(899.5);
        EXPECT_FALSE(fut->isGenerationCompleted());
        EXPECT_FALSE(g.op->hasToolpath());
        clock->sleep(0.5);
        // The host finishes whether or not anyone asks.
        EXPECT_TRUE(g.op->hasToolpath());
        EXPECT_TRUE(fut->isGenerationCompleted());
    }
    {
        auto g = slot_job(nlohmann::json{{"generation_never", true}});
        auto fut = g.f.cam->generateToolpath(g.op);
        // Polling does not wear the generation down; a caller needs a limit of its own.
        for (int i = 0; i < 50; ++i) EXPECT_FALSE(fut->isGenerationCompleted());
        EXPECT_EQ(fut->numberOfCompleted(), 0);
        EXPECT_FALSE(g.op->hasToolpath());
    }
    host::test::reset();
}

// A toolpath stays after its inputs change but is no longer valid. With an empty profile the
// generation is complete as soon as generateToolpath returns, so no polling is needed.
TEST(CamGeneration, AChangeAfterGenerationMakesTheToolpathInvalid) {
    auto g = slot_job(nlohmann::json::object());
    auto& cam = g.f.cam;
    // The order counts: the fourth change takes the tool away, and the loop puts it back for the
    // fifth. Besides parameters, the list covers the tool, the setup's stock and the body itself.
    const std::vector<std::function<void()>> changes = {
        [&] { g.op->parameters()->itemByName("maximumStepdown")->expression("2 mm"); },
        [&] { BooleanParameterValue::cast(g.op->parameters()->itemByName("doRamp")->value())->value(true); },
        [&] {
            auto v = CadContours2dParameterValue::cast(g.op->parameters()->itemByName("pockets")->value());
            // Applies the very same selections again; that alone counts as a change.
            v->applyCurveSelections(v->getCurveSelections());
        },
        [&] { g.op->tool(nullptr); },
        [&] { g.f.setup->parameters()->itemByName("job_stockOffsetSides")->expression("1 mm"); },
        [&] { bore(g.f.body, 10, 8, 0.5, 1.8, 1); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // The previous change left the operation without a tool, and the generation below has to
        // succeed again before the next change can be judged.
        if (i == 4) {
            auto libs = CAMManager::get()->libraryManager()->toolLibraries();
            g.op->tool(libs->toolLibraryAtURL(libs->childAssetURLs(libs->urlByLocation(LibraryLocations::HostLibraryLocation))[0])->item(3));
        }
        cam->generateToolpath(g.op);
        // Each round must start from a valid toolpath, otherwise the check after the change would
        // pass for the wrong reason. The reason text explains a failed generation.
        ASSERT_TRUE(g.op->isToolpathValid()) << host::test::toolpath_reason(g.op);
        changes[i]();
        EXPECT_TRUE(g.op->hasToolpath());
        EXPECT_FALSE(g.op->isToolpathValid());
    }
    // Regenerating the invalid ones only.
    auto second = g.f.setup->operations()->add(g.f.setup->operations()->createInput("drill"));
    (void)second;
    // Two operations are due: the slot, made invalid by the last change, and the drill, which has
    // not been generated at all.
    auto fut = cam->generateAllToolpaths(true);
    EXPECT_EQ(fut->numberOfOperations(), 2);
    host::test::reset();
}

}  // namespace
