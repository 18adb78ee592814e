/*
 * Decides which legs of a fridge surround can be left out by comparing the fridge with the other
 * drawn rectangles. The scan carries a rectangle's four corners into the fridge's own frame, takes
 * their extent there, and tests it for contact with a side, for height and for overlap in depth. A
 * rectangle that passes the three tests sets the skip flag of its side. Flags and trace travel
 * together in the returned TallSides; nothing is kept between calls.
 */
#include "morvel/pure/plans/fridge_sides.h"

#include <algorithm>
#include <cmath>

#include "util/format.h"
#include "util/pyvalue.h"

namespace morvel::fridge_sides {

namespace {

constexpr double TOL = 2.0;
constexpr double LOG_NEAR = 15.0;

// Zero is turned into null like a missing value, so a dialog height of 0 is traced as None.
util::PyValue opt_num(const std::optional<double>& v) {
    if (!v || *v == 0.0) return nullptr;
    return util::fixed(*v, 1);
}

}  // namespace

std::string _fmt_vec(const std::optional<Vec3>& u) {
    if (!u) return "None";
    return "(" + util::fixed((*u)[0], 2) + "," + util::fixed((*u)[1], 2) + "," + util::fixed((*u)[2], 2) + ")";
}

TallSides _fridge_tall_neighbors(const std::vector<Drawn>& rect_iterations, std::size_t idx, const Vec3& pos,
                                 const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W, double D,
                                 std::optional<double> ui_height_cm, double fridge_h) {
    const Vec3 w = wdir.value_or(Vec3{1.0, 0.0, 0.0});
    const Vec3 d = ddir.value_or(Vec3{0.0, 1.0, 0.0});
    // A 200 cm fridge gives 160 cm, and a neighbour of exactly 160 is tall, since the test below
    // is >=.
    const double tall_thresh = 0.8 * fridge_h;
    TallSides out;
    out.log.push_back(util::format(
        "Fridge #%d smart-sides scan: W=%.1f D=%.1f origin=(%.1f,%.1f,%.1f) wdir=%s ddir=%s fridge_h=%.1f "
        "ui_h=%s tall_thresh=%.1f (of %d rects)",
        idx, W, D, pos[0], pos[1], pos[2], _fmt_vec(wdir), _fmt_vec(ddir), fridge_h, opt_num(ui_height_cm),
        tall_thresh, rect_iterations.size()));
    for (std::size_t j = 0; j < rect_iterations.size(); ++j) {
        if (j == idx) continue;
        const Drawn& drawn = rect_iterations[j];
        const util::DrawnRect& rt = drawn.rect;
        if (!rt.depth) continue;
        const double nw = rt.width, nd = *rt.depth;
        std::array<Vec3, 4> corners;
        // A turned footprint needs both directions; with one alone the rectangle is taken along
        // the world axes. Example: x = 160, y = 60, 60 x 60, wdir (0,-1,0), ddir (1,0,0) covers x
        // 160 to 220 and y 0 to 60.
        if (rt.wdir && rt.ddir) {
            const auto& a = *rt.wdir;
            const auto& b = *rt.ddir;
            const int ab[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    corners[k][c] = std::array{rt.x, rt.y, rt.z}[c] + ab[k][0] * nw * a[c] + ab[k][1] * nd * b[c];
        } else {
            corners = {Vec3{rt.x, rt.y, rt.z}, Vec3{rt.x + nw, rt.y, rt.z}, Vec3{rt.x + nw, rt.y + nd, rt.z},
                       Vec3{rt.x, rt.y + nd, rt.z}};
        }
        double nx0 = 1e300, nx1 = -1e300, ny0 = 1e300, ny1 = -1e300;
        for (const auto& c : corners) {
            const Vec3 r{c[0] - pos[0], c[1] - pos[1], c[2] - pos[2]};
            const double lx = r[0] * w[0] + r[1] * w[1] + r[2] * w[2];
            const double ly = r[0] * d[0] + r[1] * d[1] + r[2] * d[2];
            nx0 = std::min(nx0, lx);
            nx1 = std::max(nx1, lx);
            ny0 = std::min(ny0, ly);
            ny1 = std::max(ny1, ly);
        }
        // Negative when the two miss each other in depth. For D = 60 a neighbour at y 42 to 60
        // overlaps by 18, exactly 0.3 D, and still passes.
        const double depth_ov = std::min(ny1, D) - std::max(ny0, 0.0);
        // Having to reach beyond the side by more than TOL keeps out thin panels: one 2 cm thick,
        // flush right of a 60 cm fridge, ends at 62, which is not beyond 62.
        const bool on_left = std::fabs(nx1) < TOL && nx0 < -TOL;
        const bool on_right = std::fabs(nx0 - W) < TOL && nx1 > W + TOL;
        const char* side = on_left ? "left" : on_right ? "right" : nullptr;
        std::optional<std::string> n_kind;
        std::optional<double> eff_h;
        std::optional<bool> is_tall;
        bool near = false;
        if (side) {
            if (drawn.kind) n_kind = sketch_codes::kind_text(*drawn.kind);
            // A height of 0 counts as unset, so the dialog's height takes over.
            const std::optional<double> n_h = drawn.height_cm && *drawn.height_cm != 0.0 ? drawn.height_cm : std::nullopt;
            eff_h = n_h ? n_h : ui_height_cm;
            is_tall = drawn.kind == sketch_codes::CabinetKind::Fridge || drawn.kind == sketch_codes::CabinetKind::Tower ||
                      (eff_h && *eff_h >= tall_thresh);
            near = true;
        } else {
            near = std::min(std::fabs(nx0 - W), std::fabs(nx1)) < LOG_NEAR;
        }
        if (near) {
            // Each value named first: GCC 12 reads the temporaries of a
            // conditional of PyValues as possibly uninitialised.
            util::PyValue tall(nullptr);
            if (is_tall) tall = util::PyValue(*is_tall);
            out.log.push_back(util::format(
                "  nb#%d: lx=[%.1f,%.1f] ly=[%.1f,%.1f] depth_ov=%.1f (need>%.1f) side=%s kind=%s eff_h=%s tall=%s", j,
                nx0, nx1, ny0, ny1, depth_ov, 0.3 * D, side ? util::PyValue(side) : util::PyValue(nullptr),
                n_kind ? util::PyValue(*n_kind) : util::PyValue(nullptr),
                eff_h ? util::PyValue(util::fixed(*eff_h, 1)) : util::PyValue(nullptr), tall));
        }
        // These checks come after the trace, so a near neighbour turned down here still has its
        // line in the log.
        if (depth_ov < 0.3 * D) continue;
        if (!side) continue;
        if (!is_tall.value_or(false)) continue;
        if (on_left) out.skip_left = true;
        if (on_right) out.skip_right = true;
    }
    out.log.push_back(util::format(
        "Fridge #%d smart-sides result: skip_left=%s skip_right=%s -> build_left=%s build_right=%s", idx,
        out.skip_left, out.skip_right, !out.skip_left, !out.skip_right));
    return out;
}

}  // namespace morvel::fridge_sides
