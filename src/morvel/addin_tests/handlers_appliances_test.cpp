// CTest label: orchestrator
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "morvel/core/log.h"
#include "morvel/planning/handlers.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "util/text.h"

namespace fusion = host::fusion;
using host::Ptr;

namespace {

using morvel::test_orchestrator::Orchestrator;

// The appliance components of the run: the children of the one
// "Appliances" component under the root.
struct ApplianceTree : Orchestrator {
    std::vector<Ptr<fusion::Occurrence>> appliance_roots() const {
        std::vector<Ptr<fusion::Occurrence>> out;
        for (const auto& o : root->occurrences()->snapshot())
            if (o->component()->name() == "Appliances") out.push_back(o);
        return out;
    }
    std::vector<std::string> appliance_names() const {
        std::vector<std::string> out;
        for (const auto& a : appliance_roots())
            for (const auto& o : a->component()->occurrences()->snapshot()) out.push_back(o->component()->name());
        return out;
    }
    Ptr<fusion::Occurrence> appliance(const std::string& name) const {
        for (const auto& a : appliance_roots())
            for (const auto& o : a->component()->occurrences()->snapshot())
                if (o->component()->name() == name) return o;
        return nullptr;
    }
    std::string summary() const {
        const auto s = summaries();
        EXPECT_EQ(s.size(), 1u);
        return s.empty() ? std::string() : s[0].text;
    }
    Ptr<fusion::Occurrence> placed(const std::string& cabinet_name) const {
        for (const auto& o : root->occurrences()->snapshot())
            if (o->component()->name() == cabinet_name) return o;
        return nullptr;
    }
    // Builds the picked profiles of the sketches with the countertop off.
    void build(const std::vector<Ptr<fusion::Sketch>>& sketches, double microwave_h = 40.0) {
        auto& run = open();
        for (const auto& sk : sketches)
            for (std::size_t i = 0; i < sk->profiles()->count(); ++i) run.select("rectSel", sk->profiles()->item(i));
        run.set_check("batchCountertop", false);
        run.set_value("towerMicrowaveHeight", microwave_h);
        run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
        ASSERT_TRUE(run.ok());
    }
};

double volume_of(const Ptr<fusion::Component>& c, const std::string& body) {
    for (const auto& b : c->bRepBodies()->snapshot())
        if (b->name() == body) return b->volume();
    return -1.0;
}

// The oven and microwave cavities of a tower are filled once each, in one
// "Appliances" component, each placed by the tower's frame.
TEST_F(ApplianceTree, TowerGivesItsTwoAppliancesOnce) {
    build({rect_sketch("Tall", {{100, 40, 160, 98}}, {{"MO OV600 MW400 2200mm", {110, 60}}})});
    const std::string s = summary();
    EXPECT_TRUE(util::startswith(s, "Built 1 cabinet. Appliances placed: 2.")) << s;
    ASSERT_EQ(appliance_roots().size(), 1u);
    EXPECT_EQ(appliance_names(), (std::vector<std::string>{"Appliance_Oven_1", "Appliance_Microwave_2"}));
    auto tower = placed("Cabinet 1")->boundingBox();
    double floor = -1.0;
    for (const char* name : {"Appliance_Oven_1", "Appliance_Microwave_2"}) {
        SCOPED_TRACE(name);
        auto occ = appliance(name);
        ASSERT_TRUE(occ);
        EXPECT_GT(occ->component()->bRepBodies()->count(), 0u);
        // The slot's corner: inside the tower's sides, on its front face.
        auto t = occ->transform()->translation();
        EXPECT_NEAR(t->y(), 40.0, 1e-9);
        EXPECT_GT(t->x(), 100.0);
        EXPECT_LT(t->x(), 103.0);
        EXPECT_GT(t->z(), floor);
        floor = t->z();
        auto box = occ->boundingBox();
        EXPECT_GE(box->minPoint()->x(), tower->minPoint()->x() - 1e-6);
        EXPECT_LE(box->maxPoint()->x(), tower->maxPoint()->x() + 1e-6);
        EXPECT_LE(box->maxPoint()->z(), tower->maxPoint()->z() + 1e-6);
    }
}

// The dialog's "Library models" choice fills the slots from the model sets
// of resources/appliances: an OBJ oven as a mesh, a STEP microwave as a solid.
TEST_F(ApplianceTree, LibraryChoiceTakesModelsFromTheSets) {
    auto sk = rect_sketch("Tall", {{0, 0, 60, 58}}, {{"MO OV600 MW400 2200mm", {10, 20}}});
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.pick("applianceStyle", "Library models (resources/appliances)");
    run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(util::startswith(summary(), "Built 1 cabinet. Appliances placed: 2.")) << summary();
    auto oven = appliance("Appliance_Oven_1");
    ASSERT_TRUE(oven);
    ASSERT_EQ(oven->component()->meshBodies()->count(), 1u);
    EXPECT_EQ(oven->component()->meshBodies()->item(0)->name(), "Appliance_Oven_Model");
    EXPECT_EQ(oven->component()->bRepBodies()->count(), 0u);  // no stand-in parts
    auto mw = appliance("Appliance_Microwave_2");
    ASSERT_TRUE(mw);
    EXPECT_GT(mw->component()->bRepBodies()->count() + mw->component()->occurrences()->count(), 0u);
}

// The bundled kitchen with "Library models": every model of the shipped set
// fills its slot to within 2 cm. An OBJ is stretched to its slot; a STEP
// solid is imported at its own size, so the set's microwave is the size of
// the kitchen's tower cavity.
TEST_F(ApplianceTree, ShippedModelsFillTheBundledKitchensSlots) {
    fusion::openDesign(morvel::test::source_path("examples/kitchen.morvel.json"));
    design = fusion::Design::cast(host::core::Application::get()->activeProduct());
    ASSERT_TRUE(design);
    root = design->rootComponent();
    auto& run = open();
    // As a user picks them: every cabinet profile, and the room sketch's largest.
    for (const auto& sk : root->sketches()->snapshot()) {
        auto profs = sk->profiles();
        if (util::startswith(sk->name(), "Room")) {
            Ptr<fusion::Profile> room;
            for (std::size_t i = 0; i < profs->count(); ++i)
                if (!room || profs->item(i)->areaProperties()->area() > room->areaProperties()->area())
                    room = profs->item(i);
            run.select("roomSel", room);
            continue;
        }
        for (std::size_t i = 0; i < profs->count(); ++i) run.select("rectSel", profs->item(i));
    }
    run.pick("applianceStyle", "Library models (resources/appliances)");
    morvel::log::clear_recent_entries();
    ASSERT_TRUE(run.ok());
    // The slots as the appliance diagnostic lists them, in the order of the
    // appliance components' numbers.
    std::string diagnostic;
    for (const auto& e : morvel::log::recent_entries())
        if (e.find("Appliance diagnostic:") != std::string::npos) diagnostic = e;
    ASSERT_FALSE(diagnostic.empty());
    const std::regex line(R"(^  (\w+) +at \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\) w=([\d.]+) h=([\d.]+) d=([\d.]+)(.*)$)");
    std::set<std::string> filled;
    int n = 0;
    for (const auto& text : util::split(diagnostic, "\n")) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        ++n;
        const std::string kind = m[1];
        const std::string rest = m[8];
        if (rest.find("model=") == std::string::npos) continue;
        SCOPED_TRACE(text);
        EXPECT_EQ(rest.find("fascia"), std::string::npos) << "a fascia slot is boxed differently";
        filled.insert(kind);
        std::string name = "Appliance_" + kind + "_" + std::to_string(n);
        name[10] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[10])));
        auto occ = appliance(name);
        ASSERT_TRUE(occ) << name;
        // The slot's box in the world: its corner and axes are its
        // component's placement.
        const double size[3] = {std::stod(m[5]), std::stod(m[7]), std::stod(m[6])};  // along width, depth, up
        auto t = occ->transform();
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 3; ++r) {
                double v = t->getCell(r, 3);
                for (int a = 0; a < 3; ++a) v += t->getCell(r, a) * ((c >> a) & 1 ? size[a] : 0.0);
                lo[r] = std::min(lo[r], v);
                hi[r] = std::max(hi[r], v);
            }
        auto box = occ->boundingBox();
        ASSERT_TRUE(box);
        const double got_lo[3] = {box->minPoint()->x(), box->minPoint()->y(), box->minPoint()->z()};
        const double got_hi[3] = {box->maxPoint()->x(), box->maxPoint()->y(), box->maxPoint()->z()};
        for (int r = 0; r < 3; ++r) {
            // The diagnostic rounds to whole centimetres.
            EXPECT_NEAR(got_lo[r], lo[r], 2.0) << "axis " << r;
            EXPECT_NEAR(got_hi[r], hi[r], 2.0) << "axis " << r;
        }
    }
    EXPECT_EQ(filled, (std::set<std::string>{"dishwasher", "fridge", "microwave", "oven"}));
}

// A wall cabinet coded HOOD gets the opening cut through its bottom panel
// (the class forced by HOOD90 or chosen by the width, the cut kept inside
// the panel) and an integrated hood in the opening.
TEST_F(ApplianceTree, HoodWallCabinetGetsItsBottomCut) {
    struct Case {
        const char* code;
        double width, cut_w;
    } cases[] = {
        {"UP HOOD", 60, 52.4},
        {"UP HOOD90", 60, 54.0},  // the 90 cut, narrowed to keep 3 cm of panel each side
        {"UP HOOD", 90, 82.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.width));
        TearDown();
        SetUp();
        build({rect_sketch("Wall", {{0, 0, c.width, 35}}, {{c.code, {5, 10}}})});
        auto cab = cabinet("Cabinet 1");
        ASSERT_TRUE(cab);
        // Carcass 1.6 thick, back 0.6: the bottom is 35 - 0.6 deep.
        const double whole = c.width * 34.4 * 1.6;
        EXPECT_NEAR(volume_of(cab, "Cabinet_Base"), whole - c.cut_w * 29.6 * 1.6, 1e-6);
        EXPECT_EQ(appliance_names(), (std::vector<std::string>{"Appliance_Hood_integrated_1"}));
        auto hood = appliance("Appliance_Hood_integrated_1");
        ASSERT_TRUE(hood);
        auto box = hood->boundingBox();
        EXPECT_NEAR(box->maxPoint()->x() - box->minPoint()->x(), c.cut_w - 0.6, 1e-6);
        EXPECT_NEAR(box->minPoint()->y(), 2.5 + 0.3, 1e-6);
        EXPECT_LT(box->minPoint()->z(), 0.0);  // the filter and controls show under the cabinet
        EXPECT_TRUE(util::startswith(summary(), "Built 1 cabinet. Appliances placed: 1.")) << summary();
    }
}

// A hood over a hob: built into the wall cabinet coded HOOD above it,
// centred on the hob; free-hanging when no wall cabinet is there; left out,
// with a warning, when a wall cabinet without HOOD hangs in the way.
TEST_F(ApplianceTree, HoodOverTheHob) {
    struct Case {
        const char* wall;  // the wall cabinet's code, or none
        std::vector<std::string> appliances;
        const char* warning;
    } cases[] = {
        {"UP Z1450 HOOD", {"Appliance_Hob_1", "Appliance_Hood_integrated_2"}, nullptr},
        {nullptr, {"Appliance_Hob_1", "Appliance_Hood_2"}, nullptr},
        {"UP Z1450 2000mm", {"Appliance_Hob_1"},
         "Cabinet 2 hangs over the hob of Cabinet 1: no free-hanging hood is placed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wall ? c.wall : "no wall cabinet");
        TearDown();
        SetUp();
        auto base = rect_sketch("Base", {{20, 0, 80, 58}}, {{"ST750", {30, 20}}});
        if (c.wall)
            build({base, rect_sketch("Wall", {{0, 23, 120, 58}}, {{c.wall, {5, 30}}})});
        else
            build({base});
        EXPECT_EQ(appliance_names(), c.appliances);
        const std::string s = summary();
        if (c.warning)
            EXPECT_NE(s.find(c.warning), std::string::npos) << s;
        else
            EXPECT_EQ(s.find("hangs over"), std::string::npos) << s;
        if (c.appliances.size() < 2) continue;  // the hob in the countertop, no hood
        // Centred on the hob at x 50.
        auto hood = appliance(c.appliances.back());
        ASSERT_TRUE(hood);
        auto box = hood->boundingBox();
        EXPECT_NEAR((box->minPoint()->x() + box->maxPoint()->x()) / 2.0, 50.0, 1e-6);
        if (!c.wall) {  // the canopy hangs hood_clear (65) over the hob on the stone, flush with the back
            auto hob = appliance("Appliance_Hob_1");
            ASSERT_TRUE(hob);
            EXPECT_NEAR(box->minPoint()->z(), hob->boundingBox()->minPoint()->z() + 65.0 - 0.3, 1e-6);
            EXPECT_NEAR(box->maxPoint()->y(), 58.0, 1e-6);
        }
    }
}

// A fridge surround's recess, between its legs and under its top box, is
// filled with a fridge.
TEST_F(ApplianceTree, FridgeInItsSurround) {
    build({rect_sketch("Tall", {{200, 0, 270, 60}}, {{"F400 2200mm", {210, 20}}})});
    EXPECT_TRUE(util::startswith(summary(), "Built 1 cabinet. Appliances placed: 1.")) << summary();
    EXPECT_EQ(appliance_names(), (std::vector<std::string>{"Appliance_Fridge_1"}));
    auto fridge = appliance("Appliance_Fridge_1");
    ASSERT_TRUE(fridge);
    auto t = fridge->transform()->translation();
    EXPECT_NEAR(t->x(), 205.0, 1e-9);  // the left leg is 5 wide
    EXPECT_NEAR(t->z(), 0.0, 1e-9);
    auto box = fridge->boundingBox();
    EXPECT_GE(box->minPoint()->x(), 205.0 - 1e-6);
    EXPECT_LE(box->maxPoint()->x(), 265.0 + 1e-6);
    EXPECT_LE(box->maxPoint()->z(), 220.0 - 40.0 + 1e-6);  // under the 40 cm top box
}

// A slot the appliance builder cannot fill is named in the summary and the
// others are still placed; a failure of the appliance builder itself is
// named as failed while the cabinets stay built.
TEST_F(ApplianceTree, ApplianceFailuresAreNamedAndCabinetsStayBuilt) {
    build({rect_sketch("Tall", {{0, 0, 60, 58}}, {{"MO OV600 2200mm", {10, 20}}})}, 10.0);
    std::string s = summary();
    EXPECT_TRUE(util::startswith(s, "Built 1 cabinet. Appliances placed: 1.")) << s;
    EXPECT_NE(s.find("Appliance not placed: microwave: slot too small (("), std::string::npos) << s;

    TearDown();
    SetUp();
    host::test::FaultRule rule;
    rule.member = "Component::sketches";
    rule.object_name = "Appliance_Fridge_1";
    host::test::add_fault(rule);
    build({rect_sketch("Run", {{0, 0, 70, 60}, {70, 0, 130, 60}}, {{"F400 2200mm", {10, 20}}})});
    s = summary();
    EXPECT_TRUE(util::startswith(s, "Built 2 cabinets. 1 failed.")) << s;
    EXPECT_NE(s.find("Failed: the appliances: "), std::string::npos) << s;
    EXPECT_NE(s.find("injected failure"), std::string::npos) << s;
    for (const char* name : {"Cabinet 1", "Cabinet 2"}) EXPECT_GE(names(cabinet(name)).size(), 5u) << name;
}

// A tower that fails once its cavities exist gets no appliances: nothing is
// placed in a cabinet the summary counts as failed.
TEST_F(ApplianceTree, FailedTowerGetsNoAppliances) {
    host::test::FaultRule rule;
    rule.member = "Component::sketches";
    rule.object_name = "Cabinet 1";
    rule.nth = 12;  // past the tower's floors
    rule.from_nth = true;
    host::test::add_fault(rule);
    build({rect_sketch("Tall", {{0, 0, 60, 58}}, {{"MO OV600 MW400 2200mm", {10, 20}}})});
    const std::string s = summary();
    EXPECT_TRUE(util::startswith(s, "Built 0 cabinets. 1 failed.")) << s;
    EXPECT_GE(names(cabinet("Cabinet 1")).size(), 5u);  // the floors were made
    EXPECT_TRUE(appliance_names().empty());
}

// The standard's appliance section is read once for the build: a setting
// that is no number refuses it, and the hood openings and the appliances
// fail with its name while the cabinets are built.
TEST_F(ApplianceTree, ARefusedApplianceSettingFailsOnlyTheApplianceStages) {
    auto standard = morvel::standards::MORVEL_DEFAULT();
    standard["appliances"]["hood_cut_d"] = "deep";
    morvel::standards::set_active(standard);
    build({rect_sketch("Tall", {{0, 0, 60, 58}}, {{"MO OV600 MW400 2200mm", {10, 20}}}),
           rect_sketch("Wall", {{100, 0, 160, 35}}, {{"UP HOOD", {105, 10}}})});
    const std::string s = summary();
    const std::string why = "appliance setting 'hood_cut_d' is not a number: \"deep\"";
    EXPECT_TRUE(util::startswith(s, "Built 2 cabinets. 1 failed.")) << s;
    EXPECT_NE(s.find("Failed: the appliances: " + why), std::string::npos) << s;
    EXPECT_NE(s.find("Cabinet 2: the hood opening could not be planned: " + why), std::string::npos) << s;
    EXPECT_TRUE(appliance_roots().empty());
    EXPECT_NEAR(volume_of(cabinet("Cabinet 2"), "Cabinet_Base"), 60 * 34.4 * 1.6, 1e-6);  // no opening cut
}

// With "Place Appliances" off no appliance is placed and the summary counts
// none, while the hood opening is still cut.
TEST_F(ApplianceTree, PlaceAppliancesOff) {
    auto tall = rect_sketch("Tall", {{0, 0, 60, 58}}, {{"MO OV600 MW400 2200mm", {10, 20}}});
    auto wall = rect_sketch("Wall", {{100, 0, 160, 35}}, {{"UP HOOD", {105, 10}}});
    auto& run = open();
    run.select("rectSel", tall->profiles()->item(0));
    run.select("rectSel", wall->profiles()->item(0));
    run.set_check("batchAppliances", false);
    run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(appliance_roots().empty());
    EXPECT_EQ(summary().find("Appliances placed"), std::string::npos) << summary();
    EXPECT_NEAR(volume_of(cabinet("Cabinet 2"), "Cabinet_Base"), (60 * 34.4 - 52.4 * 29.6) * 1.6, 1e-6);
}

}  // namespace
