// Fixtures of the CAM preparation tests: a fresh host with a design and its
// CAM product (host::camtest::CamTest), parts made as the builders and the
// nest make them (panels, prisms from outlines, a filleted corner, a face
// tilted by a hair, bores from above and from the side), the caches the
// readers read through (emptied around every test), and the notes list the
// operations append to.
#pragma once

#include <string>
#include <vector>

#include "host/cam/test_support_cam.h"
#include "morvel/cam/op_params.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/cam/run_context.h"
#include "util/report.h"

namespace morvel::machining_test {

using host::Ptr;
namespace fusion = host::fusion;
namespace cam = host::cam;

class MachiningTest : public host::camtest::CamTest {
protected:
    void SetUp() override;
    void TearDown() override;
    nlohmann::json profile() const override { return profile_; }
    // A fresh host of this profile (a design, its CAM product) for the rest
    // of the test; the caches emptied.
    void restart(const nlohmann::json& profile);

    // A body whose outline is the polygon (x, y) on a plane at z0, `h` thick.
    Ptr<fusion::BRepBody> prism(const std::vector<toolpath_rules::Point>& outline, double z0, double h,
                                const std::string& name = "Prism");
    // A box panel; `name` names the body.
    Ptr<fusion::BRepBody> panel(double x0, double y0, double x1, double y1, double z0 = 0.0, double h = 1.8,
                                const std::string& name = "Panel");
    // A panel whose corner (x1, y0) is rounded with radius r.
    Ptr<fusion::BRepBody> filleted_panel(double x0, double y0, double x1, double y1, double r, double h = 1.8);
    // A 10 x 5 block 1.8 high whose bottom face rises by dz from x 0 to 10.
    Ptr<fusion::BRepBody> tilted_block(double dz);
    // A round hole of diameter d through the body's whole thickness, from above.
    void bore_through(const Ptr<fusion::BRepBody>& b, double cx, double cy, double d);
    // A round hole of diameter d into the body's y = 0 side, `depth` deep.
    void side_bore(const Ptr<fusion::BRepBody>& b, double cx, double cz, double d, double depth);
    // A slot into the body's y = 0 side from x0 to x1 and z0 to z1, `depth`
    // deep: a groove in the part's edge, material above and below it.
    void side_slot(const Ptr<fusion::BRepBody>& b, double x0, double x1, double z0, double z1, double depth);
    // A groove cut up from the underside (a dado or a routed pattern lying
    // face down), `depth` deep.
    void groove_from_below(const Ptr<fusion::BRepBody>& b, double x0, double y0, double x1, double y1, double depth);

    // A milling setup over the bodies, and a 2D contour input of it.
    Ptr<cam::Setup> sheet_setup(const std::vector<Ptr<fusion::BRepBody>>& bodies);
    Ptr<cam::OperationInput> contour_input(const Ptr<cam::Setup>& s);
    // A parameter's expression; "<none>" when it is missing.
    static std::string expr(const Ptr<cam::CAMParameters>& prm, const std::string& name);

    util::Report report;  // what the builders under test said
    machining_setup::ParamMisses misses;  // the settings they could not write
    machining_setup::ReadCaches caches;   // what the readers under test read through

private:
    nlohmann::json profile_ = nlohmann::json::object();
};

}  // namespace morvel::machining_test
