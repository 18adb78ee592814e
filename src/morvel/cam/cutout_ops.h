// CAM preparation: the cut-out operations of a sheet.
//
// Each builder creates one host 2D contour operation ("contour2d") in the
// sheet's setup: it makes the operation input first, writes its tool, name
// and parameters, and adds it to the setup as its last step, so an input
// dropped on the way leaves the setup unchanged. The name is
// "<display> - <sheet label>". Geometry is the parts' bottom profile seeds
// (one closed chain per loop, smallest part first) and the guide sketch's
// lines (one open chain per line). No host failure reaches the caller: a
// failure before the input is added becomes one note (and a warning with its
// trail in the log) and a result of 0 / false; naming and the tool are best
// effort.
//
// The notes of each builder are listed in docs/cam.md.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/cam/cam.h"
#include "host/fusion/brep.h"
#include "morvel/cam/guide_sketch.h"
#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/cam/op_params.h"
#include "util/json.h"

namespace morvel::machining_setup {

class ReadCaches;

using Bodies = std::vector<Ptr<fusion::BRepBody>>;
using TabPoints = std::vector<Ptr<fusion::SketchPoint>>;

// The XY footprint of the body's box in cm²; +inf without a box (it sorts
// last).
double _body_area_cm2(ReadCaches* caches, const Ptr<fusion::BRepBody>& b);

// Every operation builder notes what did not take in `report` and adds the
// names of the settings it could not write to `misses` (op_params.h).

// ---- tab removal ---------------------------------------------------------------------

// The band pass: the outer bottom perimeters of `bodies` (their openings are
// not re-cut), tabs off, one depth, no leads or ramp, from 1 mm above the
// tab height down to 1 mm below the part bottom, compensation "right"; it
// severs tabs the host spread evenly. 1 when added, 0 otherwise (no
// perimeter among the bodies: nothing is created).
// `cutout_bottom_mm` is the cut-outs' bottom offset (mm, negative below the
// underside): the band goes no shallower than it.
int _add_tab_removal_op(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const Ptr<cam::Tool>& tool,
                        double tab_height_cm, const std::string& label, util::Report& report, ParamMisses& misses,
                        double cutout_bottom_mm = 0.0);

struct TabRemovalChains {
    // "off" for tool-centre lines, else a compensation side.
    std::string compensation = "right";
    std::string display = op_kinds::prefix(op_kinds::Op::TabRemoval);
    // The cut-outs' bottom offset, mm: the band goes no shallower than it.
    double cutout_bottom_mm = 0.0;
};
// The chain pass: one short open pass per guide-sketch line drawn about a
// planned tab, no extension (the drawn line is the whole pass), in the same
// band as the band pass. `tab_width_cm` and `tool_dia_cm` are taken and not
// read: the sheet's tab report tells the passes. 1 when added.
int _add_tab_removal_chains_op(const Ptr<cam::Setup>& setup, const ChainLines& chain_lines, const Ptr<cam::Tool>& tool,
                               double tab_width_cm, double tab_height_cm, double tool_dia_cm, const std::string& label,
                               util::Report& report, ParamMisses& misses, const TabRemovalChains& opt = {});

// ---- the contour cutout ------------------------------------------------------------------

struct ContourCutout {
    std::optional<double> stepdown_cm;
    std::optional<double> bottom_height_cm;
    std::optional<double> finish_passes;  // 0 / none: none
    bool tabs = false;
    double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    double tab_height_cm = toolpath_rules::TAB_HEIGHT_DEFAULT_CM;
    int tab_count = 4;
    TabPoints tab_points;
    // The caller's record of the tab mode the contour reached.
    TabMode* tab_mode = nullptr;
    std::string tab_shape = "triangular";
    // Open tool-centre chains of the guide sketch; empty is none.
    ChainLines open_chain_lines;
    double open_ext_cm = 0.0;
    std::optional<double> tool_dia_cm;
    std::optional<double> cut_depth_cm;
    bool compression = false;
    std::optional<double> skin_bottom_mm;
    std::string display = op_kinds::prefix(op_kinds::Op::Cutout);
    // Parts whose through openings only join the operation (without tabs).
    Bodies inner_only_bodies;
    std::string entry = "ramp";
    bool compensation_off = false;
};
// Cuts the parts out: each body's outer bottom profile, smallest footprint
// first (small parts lose the vacuum's hold first), followed, without tabs,
// by its through openings and those of `inner_only_bodies`; then the open
// chains, one selection per line with tangent extensions of open_ext_cm. The
// contour extras, compensation off when asked, and the tabs. True when
// added; false, with a note, when there is nothing to cut or a step fails.
bool _add_contour_op(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const Ptr<cam::Tool>& tool, double bit_dia_cm,
                     const std::string& label, util::Report& report, ParamMisses& misses,
                     const ContourCutout& opt = {});

// ---- the skin finish ---------------------------------------------------------------------

struct SkinFinish {
    std::optional<double> bottom_height_cm;  // none or 0: the host's
    Bodies inner_only_bodies;
    ChainLines open_chain_lines;
    double open_ext_cm = 0.0;
    bool compensation_off = false;
    std::string display = op_kinds::prefix(op_kinds::Op::SkinFinish);
};
// Frees parts that the onion-skin cutouts left on a skin of `skin_cm`: the
// same geometry as the cutout (outer loops and openings, smallest first; the
// openings of `inner_only_bodies`; the open lines), machining only the band
// from 1 mm above the skin down to the part bottom, in one depth, without
// tabs, leads or ramp. 1 when added; 0 when there is no geometry at all (no
// operation, the "had no geometry" note) or a step fails.
int _add_skin_finish_op(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const Ptr<cam::Tool>& tool,
                        const std::string& label, util::Report& report, ParamMisses& misses, double skin_cm,
                        const SkinFinish& opt = {});

// ---- common line -----------------------------------------------------------------------------

struct CommonLineCut {
    std::optional<double> stepdown_cm;
    std::optional<double> cut_depth_cm;
    bool compression = false;
    std::optional<double> bit_dia_cm;  // none or 0: the tool's diameter
    bool tabs = false;
    TabPoints tab_points;
    double tab_width_cm = toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    double tab_height_cm = toolpath_rules::TAB_HEIGHT_DEFAULT_CM;
    std::string tab_shape = "triangular";
    std::string entry = "ramp";
    std::optional<double> skin_bottom_mm;
    // The bottom offset, cm (negative: below the underside); none: the host's.
    std::optional<double> bottom_height_cm;
};
// The one operation of a sheet that carries its centreline passes: one open
// chain per line of the centreline chains (drawn past both ends of their
// shared span already), compensation off, full depth by the cutout's
// stepdown rule, and with `tabs` one tab per centreline. 1 when added.
int _add_common_line_op(const Ptr<cam::Setup>& setup, const ChainLines& chain_lines, const Ptr<cam::Tool>& tool,
                        double tool_dia_cm, const std::string& label, util::Report& report, ParamMisses& misses,
                        const CommonLineCut& opt = {});

}  // namespace morvel::machining_setup
