/*
 * Builds nested sheets in a host design, writes a tool library for them, runs the CAM setup driver
 * over them and reads back what it made. A test calls `tool_library` first, since that restarts
 * the host, then makes a layout, stores it in `nest` and fills its boards with parts. `sheets`
 * turns `nest` into picks for `run`, whose log folder and clock `SetUp` has put in place. Lengths
 * are in cm, and parts lie on the board's top, from z 1.8 to 3.6.
 */
#include "morvel/cam/test_support_cam_setups.h"

#include "host/cam/test_support_cam.h"
#include "host/core/application.h"
#include "host/fusion/test_support_model.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/sheet_picks.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"

namespace morvel::machining_test {

void CamSetupsTest::SetUp() {
    MachiningTest::SetUp();
    log_env = std::make_unique<test::ScopedEnv>("MORVEL_LOG_DIR", logs.path().string());
    clock = std::make_shared<util::FakeClock>();
    clock_scope = std::make_unique<util::ScopedClock>(clock);
}

// Lets go in the reverse order of `SetUp`, so that the base fixture tears down after the fake
// clock and the log folder setting are gone.
void CamSetupsTest::TearDown() {
    clock_scope.reset();
    log_env.reset();
    MachiningTest::TearDown();
}

// Does not set `nest`: the test stores the result there before it calls `sheets`.
Ptr<fusion::Occurrence> CamSetupsTest::layout(const std::string& name) {
    auto o = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    o->component()->name(name);
    return o;
}

Ptr<fusion::Occurrence> CamSetupsTest::board(const Ptr<fusion::Occurrence>& lay, int n, double x0) {
    auto b = lay->component()->occurrences()->addNewComponent(host::core::Matrix3D::create());
    b->component()->name("Sheet_" + std::to_string(n));
    host::testing_model::box_body(b->component(), x0, 0, x0 + 244, 122, 0, 1.8, "Sheet_" + std::to_string(n) + "_Board");
    return b;
}

Ptr<fusion::BRepBody> CamSetupsTest::part(const Ptr<fusion::Occurrence>& board_occ, double x0, double y0, double x1,
                                          double y1, const std::string& name, const std::string& features) {
    auto b = host::testing_model::box_body(board_occ->component(), x0, y0, x1, y1, 1.8, 1.8, name);
    // The record holds the part's own box moved to the origin, not its place on the board: a door
    // from (2, 2) to (62, 42) gets bmax (60, 40, 1.8).
    const util::OrderedJson rec{{"rotated", false}, {"turns", 0}, {"name", name},
                                {"bmin", {0.0, 0.0, 0.0}}, {"bmax", {x1 - x0, y1 - y0, 1.8}}};
    b->attributes()->add("morvel.features", "nest", util::compact_json(rec));
    // Without feature records the attribute is left off altogether, not written empty.
    if (!features.empty()) b->attributes()->add("morvel.features", "features", features);
    return b;
}

void CamSetupsTest::drill(const Ptr<fusion::BRepBody>& b, double cx, double cy, double d, double depth) {
    // 3.6 is the part's top: 1.8 of board plus 1.8 of part. A bore 1.3 deep thus ends at z 2.3,
    // still inside the part.
    host::camtest::bore(b, cx, cy, d, 3.6, depth);
}

void CamSetupsTest::groove(const Ptr<fusion::BRepBody>& b, double x0, double y0, double x1, double y1, double depth) {
    host::camtest::recess(b, x0, y0, x1, y1, 3.6, depth);
}

void CamSetupsTest::demo_sheet(const Ptr<fusion::Occurrence>& board_occ, double x0) {
    auto door = part(board_occ, x0 + 2, 2, x0 + 62, 42, "Door",
                     R"([{"type": "hinge_cup", "dia": 3.5}, {"type": "hinge_cup", "dia": 3.5},
                         {"type": "hinge_pilot", "dia": 0.25}])");
    drill(door, x0 + 4.4, 12, 3.5, 1.3);
    drill(door, x0 + 4.4, 32, 3.5, 1.3);
    drill(door, x0 + 8.0, 12, 0.25, 1.0);
    // The door ends at x0 + 62, so the side starts 0.6 from it, the same gap that `run` takes by
    // default.
    auto side = part(board_occ, x0 + 62.6, 2, x0 + 142.6, 32, "Side", R"([{"type": "shelf_pin", "dia": 0.5}])");
    for (double x : {x0 + 70.0, x0 + 90.0, x0 + 110.0}) drill(side, x, 8, 0.5, 1.2);
    groove(side, x0 + 64.6, 24, x0 + 140.6, 24.6, 0.8);
    part(board_occ, x0 + 2, 60, x0 + 22, 68, "Rail");
}

void CamSetupsTest::tool_library(const std::vector<double>& mill_dias_cm, const std::vector<double>& drill_dias_cm) {
    nlohmann::json tools = nlohmann::json::array();
    // One count runs through both lists: with a single mill, the three default drills become tools
    // 2 to 4.
    int n = 0;
    for (double d : mill_dias_cm)
        tools.push_back({{"tool_number", ++n}, {"tool_type", "flat end mill"}, {"tool_diameter", d},
                         {"tool_description", util::format("%g mm flat end mill", d * 10)}, {"tool_feedCutting", 500},
                         {"tool_feedPlunge", 150}});
    for (double d : drill_dias_cm)
        tools.push_back({{"tool_number", ++n}, {"tool_type", "drill"}, {"tool_diameter", d},
                         {"tool_description", util::format("%g mm drill", d * 10)}, {"tool_feedCutting", 100},
                         {"tool_feedPlunge", 100}});
    // The counter gives each call a file of its own, so a second library in the same test does not
    // overwrite the first.
    const auto file = libraries.path() / ("tools" + std::to_string(++libs_) + ".json");
    const nlohmann::json lib{{"format", "morvel-tool-library"}, {"name", "Test Tools"}, {"tools", tools}};
    if (!util::atomic_write(file, lib.dump())) throw std::runtime_error("cannot write " + file.string());
    restart({{"local_tool_libraries", {file.string()}}, {"dropped_library_locations", {"HostLibraryLocation"}}});
}

// Picks by the full path of `nest` alone, so `nest` must be set.
std::vector<ms::PickedSheet> CamSetupsTest::sheets() { return ms::_resolve_selection(design, {nest->fullPathName()}); }

ms::CamSetupOptions CamSetupsTest::dialog_defaults() {
    ms::CamSetupOptions o;
    o.stepdown_cm = 0.0;
    o.bottom_height_cm = morvel::toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM;
    o.hinge_mode = ms::HingeCut::Pocket;
    o.onion_skin_cm = 0.04;
    o.compression = false;
    o.common_line = true;
    o.entry = "plunge";
    return o;
}

ms::CamSetupsResult CamSetupsTest::run(const std::vector<ms::PickedSheet>& picked, const ms::CamSetupOptions& o,
                                       std::optional<double> gap_cm) {
    std::error_code ec;
    // Clears the last run's file, so that `diagnostic` cannot return old text when this run writes
    // none. With `ec`, a file that is not there does not throw.
    std::filesystem::remove(logs.path() / "cam_diagnostic.txt", ec);
    return ms::_create_cam_setups(host::core::Application::get(), picked, 0.0,
                                  gap_cm ? std::optional(orvane::CutGap::from_cm(*gap_cm)) : std::nullopt, o);
}

std::string CamSetupsTest::diagnostic() const {
    try {
        return util::read_file(logs.path() / "cam_diagnostic.txt");
    } catch (const std::exception&) {
        // A file that cannot be read gives the same "" as an empty one.
        return "";
    }
}

std::vector<std::string> CamSetupsTest::op_names(const Ptr<cam::Setup>& s) const {
    std::vector<std::string> out;
    for (const auto& op : *s->operations()) out.push_back(op->name());
    return out;
}

Ptr<cam::Setup> CamSetupsTest::setup_named(const std::string& name) const { return cam->setups()->itemByName(name); }

}  // namespace morvel::machining_test
