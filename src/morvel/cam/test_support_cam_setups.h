// Fixtures of the setup driver's tests: nested layouts built as the nesting
// lays them out (board components holding their board body and the nested
// part bodies, each part with its nest and feature records), drilled,
// cupped and grooved as the builders make them; a run of the driver with its
// log folder in the test's own temporary folder and a fake clock, so that
// its cam_diagnostic.txt can be read back and compared.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvel/cam/setup_driver.h"
#include "morvel/cam/test_support_machining.h"
#include "testing/testing.h"
#include "util/clock.h"

namespace morvel::machining_test {

namespace ms = morvel::machining_setup;

class CamSetupsTest : public MachiningTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A nest layout occurrence under the root ("Nest - <stock>").
    Ptr<fusion::Occurrence> layout(const std::string& name);
    // Its board "Sheet_<n>": a 244 x 122 x 1.8 cm board body from (x0, 0).
    Ptr<fusion::Occurrence> board(const Ptr<fusion::Occurrence>& lay, int n, double x0 = 0.0);
    // A nested part body on the board: (x0, y0)..(x1, y1), 1.8 cm thick on
    // the board's top, with its nest record and the feature records given
    // (a JSON list, or none).
    Ptr<fusion::BRepBody> part(const Ptr<fusion::Occurrence>& board_occ, double x0, double y0, double x1, double y1,
                               const std::string& name, const std::string& features = "");
    // Bores and grooves from the part's top face.
    void drill(const Ptr<fusion::BRepBody>& b, double cx, double cy, double d, double depth);
    void groove(const Ptr<fusion::BRepBody>& b, double x0, double y0, double x1, double y1, double depth);

    // The demo sheet: a door with two hinge cups and a shelf-pin-bored side
    // 0.6 cm from it (one cutter apart), the side grooved along its length,
    // and a small rail.
    void demo_sheet(const Ptr<fusion::Occurrence>& board_occ, double x0 = 0.0);

    // A fresh host (MachiningTest::restart) whose only tool library holds
    // flat end mills and drills of these diameters (cm), numbered from 1.
    void tool_library(const std::vector<double>& mill_dias_cm,
                      const std::vector<double>& drill_dias_cm = {0.25, 0.5, 0.8});

    // Every sheet of the design's layouts, as the selection gives them.
    std::vector<ms::PickedSheet> sheets();

    // The options of the Prepare CAM command's dialog defaults.
    static ms::CamSetupOptions dialog_defaults();

    // Runs the driver over `picked`, nested at `gap_cm` (none: a nest that
    // says no gap); the log folder is this test's own.
    ms::CamSetupsResult run(const std::vector<ms::PickedSheet>& picked, const ms::CamSetupOptions& o,
                            std::optional<double> gap_cm = 0.6);
    // The diagnostic file the last run wrote ("" when there is none).
    std::string diagnostic() const;
    // The names of a setup's operations in tree order.
    std::vector<std::string> op_names(const Ptr<cam::Setup>& s) const;
    Ptr<cam::Setup> setup_named(const std::string& name) const;

    test::TempDir logs{"cam_setups_logs"};
    test::TempDir libraries{"cam_setups_libraries"};
    std::unique_ptr<test::ScopedEnv> log_env;
    std::shared_ptr<util::FakeClock> clock;
    std::unique_ptr<util::ScopedClock> clock_scope;
    Ptr<fusion::Occurrence> nest;

private:
    int libs_ = 0;
};

}  // namespace morvel::machining_test
