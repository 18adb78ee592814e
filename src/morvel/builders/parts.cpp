/*
 * Builds door leaves, drawers and handle channels as host solids, and keeps a feature record of
 * bores and pockets on the bodies they are cut into. A leaf is built standing on the floor plane,
 * then bored, its hinge plates drilled into the carcass panel beside it, and last lifted into
 * place with its records. Plate positions are matched against the line bores and shelf pins
 * already recorded on that panel, so shelves have to be bored before the doors are hung. The
 * caller's list of bodies is the shared state: finished parts are appended to it and carcass
 * panels are looked up in it by name. Failures are largely caught where they happen and logged or
 * shown, so bodies made before one stay in the model.
 */
#include "morvel/builders/parts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <tuple>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/features.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/finishes/materials.h"
#include "trade/body_names.h"
#include "morvel/pure/construction/front_sizing.h"
#include "morvel/pure/construction/gola.h"
#include "util/numeric.h"
#include "morvel/pure/construction/mouldline.h"
#include "morvel/pure/construction/system32.h"
#include "morvel/pure/standards_store/hinge_kinds.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/paths.h"

namespace morvel::builders {


namespace {

using detail::P;
using detail::real;

using host::core::ObjectCollection;
using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using host::fusion::Sketch;
namespace s32 = morvel::system32;
namespace hk = morvel::hinge_kinds;



using detail::offset_plane;

// Every profile of a sketch in one collection.
Ptr<ObjectCollection> all_profiles(const Ptr<Sketch>& sk) {
    // Taking the whole collection lets one extrude feature cut a full set of holes. A sketch with
    // no closed region gives an empty collection, so callers make sure beforehand that at least
    // one circle was drawn.
    auto coll = ObjectCollection::create();
    auto profs = sk->profiles();
    for (std::size_t i = 0; i < profs->count(); ++i) coll->add(profs->item(i));
    return coll;
}

// The normal component of an origin plane along its own axis, 1.0 when it is
// zero or cannot be read.
double normal_sign(const Ptr<ConstructionPlane>& plane, int axis) {
    try {
        auto n = plane->geometry()->normal();
        // The component itself is returned, not just its sign. Callers divide a model position by
        // it to get the offset along the plane's normal: for a plane facing -y, y = 3.7 becomes an
        // offset of -3.7. That division is why zero is replaced by 1.0.
        double v = axis == 0 ? n->x() : axis == 1 ? n->y() : n->z();
        return v == 0.0 ? 1.0 : v;
    } catch (const std::exception&) {
        return 1.0;
    }
}

// A plane parallel to the component's XZ plane through y.
Ptr<ConstructionPlane> plane_at_y(const Ptr<Component>& comp, double y) {
    // Dividing by the normal keeps the result at the wanted y whichever way the origin plane
    // faces: with a normal of -1, y = -1.8 gives an offset of 1.8 against the axis, which is again
    // y = -1.8.
    auto xz = comp->xZConstructionPlane();
    return offset_plane(comp, xz, y / normal_sign(xz, 1));
}

using detail::first_body;

using detail::truthy;

// ---- the hinge panel of a leaf and what its plate face holds

struct HingePanel {
    // Null when no panel qualifies; callers test this before using the face, which then still
    // holds its 0.0 default.
    Ptr<BRepBody> body;
    double face = 0.0;  // x of its door-side face
};

// The carcass panel a leaf hangs on: a side, divider or leg (by name, never a
// door) at least 10 cm tall that reaches from the lowest cup to the highest
// and whose x-span holds the leaf's hinge edge within `reach` cm: the side
// under an overlay leaf's edge, the divider a leaf is hinged on, the side
// behind the face-frame stile a framed leaf overlays. Of several, the one
// nearest the edge; of equally near ones, the first.
HingePanel hinge_panel(const Bodies& bodies, bool hinge_on_left, double door_x0, double door_x1, double lo_cup,
                       double hi_cup, double reach = 1.0) {
    // Works in model heights, so callers add the leaf's lift to the cup heights before asking. The
    // name test drops doors and unnamed or null entries first; the cheaper geometric limits
    // follow.
    HingePanel best;
    double best_gap = 0.0;
    const double edge = hinge_on_left ? door_x0 : door_x1;
    for (const auto& b : bodies) {
        try {
            if (!body_names::hinge_panel(b ? b->name() : "")) continue;
            auto bb = b->boundingBox();
            auto mn = bb->minPoint(), mx = bb->maxPoint();
            if (mx->z() - mn->z() < 10.0) continue;
            if (mn->z() > lo_cup || mx->z() < hi_cup) continue;
            // Zero while the edge lies within the panel's x-span, otherwise the distance to its
            // nearer face. A divider from 29.1 to 30.9 with a leaf edge at 29.7 gives -0.6 and
            // -1.2, so the gap is 0; an edge at 31.5 gives 0.6, still inside the default reach.
            const double gap = std::max({0.0, mn->x() - edge, edge - mx->x()});
            if (gap > reach) continue;
            // A leaf hinged on its left has the panel to its left, so the plate face is the
            // panel's high-x side, and the reverse for a right hinge. The strict comparison is
            // what keeps the first of two equally near panels.
            if (!best.body || gap < best_gap) best = {b, hinge_on_left ? mx->x() : mn->x()}, best_gap = gap;
        } catch (const std::exception&) {
            log::step_failed("Reading a body for the hinge panel");  // it is no candidate
        }
    }
    return best;
}

// Two hinges of a kind keep HINGE_BACK_MARGIN of material between the
// lengths they take along the hinged edge, and at the leaf's ends.
constexpr double hinges_apart(const hk::HingeKind& kind) { return 2 * kind.half_length + HINGE_BACK_MARGIN; }
// Along the edge the layout reads margin, hinge, margin, hinge, margin. Two hinges therefore need
// four half lengths and three margins, which is the sum that two_hinges works out from this value
// and hinges_apart.
constexpr double hinge_from_end(const hk::HingeKind& kind) { return kind.half_length + HINGE_BACK_MARGIN; }
// The shortest hinged edge two hinges of the kind fit on, clear of each other.
constexpr double two_hinges(const hk::HingeKind& kind) { return 2 * hinge_from_end(kind) + hinges_apart(kind); }
// How far a kind's cup reaches in from the hinged edge: the narrowest leaf,
// across that edge, that holds it (none for a hinge that bores no cup).
constexpr double cup_reach(const hk::HingeKind& kind) { return kind.cup ? kind.from_edge + kind.cup->dia / 2 : 0.0; }

// Hinge positions along a hinged edge `span` long, from its start: the first
// and the last 12.5 in from the ends, the rest evenly between. None where two
// hinges do not fit clear of each other (a leaf that low is not hung).
std::vector<double> cup_spread(double span, const hk::HingeKind& kind) {
    // A leaf under 37.5 cm (the upper leaf of a door split at a mid-height
    // channel, a low wall unit's) keeps its two cups a third of its height
    // apart rather than letting them meet; a lower one keeps them just clear
    // of each other about its middle.
    const double EDGE_INSET = std::min(12.5, span / 3.0);
    // The inset is 12.5 for a span of 37.5 or more and a third of the span below that: a 60 cm
    // edge gets 12.5, a 30 cm edge gets 10, putting two cups at 10 and 20.
    const int n = hk::hinge_count(span);
    const double apart = hinges_apart(kind);
    if (n == 2) {
        // Three outcomes for two hinges, in this order: the normal inset if it leaves them far
        // enough apart, nothing if even the tightest layout does not fit, and otherwise the
        // tightest layout centred on the edge. The small tolerance lets a leaf of exactly the
        // shortest length through.
        if (span - 2 * EDGE_INSET >= apart) return {EDGE_INSET, span - EDGE_INSET};
        if (span + 1e-9 < two_hinges(kind)) return {};
        return {(span - apart) / 2, (span + apart) / 2};
    }
    // The first and last positions keep the inset and the gaps between are equal: three hinges on
    // a 100 cm edge get a step of 37.5 and stand at 12.5, 50 and 87.5. Dividing by n - 1 relies on
    // there being at least two hinges.
    const double step = (span - 2 * EDGE_INSET) / (n - 1);
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(EDGE_INSET + i * step);
    return out;
}

// A pocket record of the part of `box` that lies in the body: a cutting tool
// that reaches past the panel cuts only the panel, and its record says so.
features::FeatureRecord body_pocket(const Ptr<BRepBody>& body, features::Kind kind, util::WorldBox box) {
    // Clamps each axis to the body's bounds. A channel tool reaching from x -60 to 60 is recorded
    // on a side 1.8 thick as 0 to 1.8. A box that misses the body altogether comes out with its
    // low corner above its high one, a shape lies_on turns down.
    auto bb = body->boundingBox();
    const double lo[3] = {bb->minPoint()->x(), bb->minPoint()->y(), bb->minPoint()->z()};
    const double hi[3] = {bb->maxPoint()->x(), bb->maxPoint()->y(), bb->maxPoint()->z()};
    for (int k = 0; k < 3; ++k) {
        box[k] = std::max(box[k], lo[k]);
        box[k + 3] = std::min(box[k + 3], hi[k]);
    }
    return features::pocket(kind, box);
}

// In centimetres, and also used when comparing depths and diameters. Positions go through sums and
// plane offsets, so exact equality would miss holes that are the same one.
constexpr double ON = 1e-6;  // two positions this close are one

// Whether the box of pocket record `r` lies on `body`: inside its box and
// with room on every axis.
bool lies_on(const Ptr<BRepBody>& body, const features::FeatureRecord& r) {
    auto bb = body->boundingBox();
    const double lo[3] = {bb->minPoint()->x(), bb->minPoint()->y(), bb->minPoint()->z()};
    const double hi[3] = {bb->maxPoint()->x(), bb->maxPoint()->y(), bb->maxPoint()->z()};
    const auto& box = r["box"];
    // Compares the record with the body as it stands at the time of the call, so the answer can
    // change once a cut has altered the body's bounds. _cut_gola_top_recess depends on that.
    for (int k = 0; k < 3; ++k) {
        const double a = box[static_cast<std::size_t>(k)].get<double>(), b = box[static_cast<std::size_t>(k + 3)].get<double>();
        if (b - a < ON || a < lo[k] - ON || b > hi[k] + ON) return false;
    }
    return true;
}

// Gate for at() and for reading the diameter, which would throw on a record of another shape.
// Pockets have no centre and clamped frame hinges carry no diameter, so neither counts as a
// drilled hole.
bool is_drill(const features::FeatureRecord& r) {
    return r.is_object() && r.contains("center") && r["center"].is_array() && r["center"].size() == 3 &&
           r.contains("dia") && r["dia"].is_number();
}

// Axis 0 is x, 1 is y and 2 is z. Call it on records that passed is_drill, since it does not look
// whether a centre is there.
double at(const features::FeatureRecord& r, int k) { return r["center"][static_cast<std::size_t>(k)].get<double>(); }

// A drill record that opens on `face` of a panel `thick` thick: drilled from
// it, or through the panel from the other face.
bool opens_on(const features::FeatureRecord& r, double face, double thick) {
    // A divider from 29.1 to 30.9 bored through from 29.1 is also open at 30.9: the centres differ
    // by 1.8, but its depth of 1.8 reaches the panel's thickness. A record without a depth counts
    // as 0 deep, so it can match by its face alone.
    return std::abs(at(r, 0) - face) < ON || r.value("depth", 0.0) >= thick - ON;
}

// The heights of the column holes open on `face` in the row at `row_y` that
// nothing else uses: the panel's line bores there, ascending.
std::vector<double> free_column(const std::vector<features::FeatureRecord>& recs, double face, double thick,
                                double row_y) {
    // Holes already taken by a plate do not show up, because _bore_plate_holes changes their type
    // from line bore to hinge plate. That is how the second leaf hung on a divider finds the first
    // leaf's holes gone from the column.
    std::vector<double> out;
    for (const auto& r : recs)
        if (is_drill(r) && features::kind_of(r) == features::Kind::LineBore && opens_on(r, face, thick) &&
            std::abs(at(r, 1) - row_y) < ON)
            out.push_back(at(r, 2));
    std::sort(out.begin(), out.end());
    return out;
}

// The heights of the shelf pins in the row at `row_y`, on either face: a
// plate's hole there would take a shelf's pin.
std::vector<double> row_pins(const std::vector<features::FeatureRecord>& recs, double row_y) {
    // Unlike free_column this asks neither for the face nor for the depth, so a pin drilled from
    // the far side of a divider counts as well.
    std::vector<double> out;
    for (const auto& r : recs)
        if (is_drill(r) && features::kind_of(r) == features::Kind::ShelfPin && std::abs(at(r, 1) - row_y) < ON)
            out.push_back(at(r, 2));
    std::sort(out.begin(), out.end());
    return out;
}

// A cup moved clear of a shelf keeps this far from its leaf's ends.
constexpr double CUP_END_CLEAR_CM = 5.0;

using detail::apply_finishes;

}  // namespace

// ---------------------------------------------------------------- layout

PanelFaceRects _panel_face_rects(double x0, double x1, double z0, double z1, sketch_codes::PanelStyle style, double rail_w,
                                 double tenon, double panel_gap, double route_margin) {
    // Pure layout in the leaf's front view, with no bodies made. A face too small for the wanted
    // style returns with neither style nor rectangles filled in, so callers branch on the returned
    // style and not on the one they asked for.
    const double w = x1 - x0, h = z1 - z0;
    PanelFaceRects r;
    using sketch_codes::PanelStyle;
    if (style == PanelStyle::Shaker) {
        // An opening of more than 1 cm has to remain between the rails in both directions. With 7
        // cm rails a leaf 15 cm wide is turned down and one of 15.5 is framed.
        if (w <= 2 * rail_w + 1.0 || h <= 2 * rail_w + 1.0) return r;
        const double ix0 = x0 + rail_w, ix1 = x1 - rail_w, iz0 = z0 + rail_w, iz1 = z1 - rail_w;
        r.style = PanelStyle::Shaker;
        r.stiles = {{{x0, x0 + rail_w}, {x1 - rail_w, x1}}};
        r.rails = {{{z0, z0 + rail_w}, {z1 - rail_w, z1}}};
        // Boxes hold low x, low z, high x, high z. _build_panel_face reads them by index, so the
        // order matters there.
        r.opening = util::Box{ix0, iz0, ix1, iz1};
        // The field panel reaches into the frame by the tenon less a gap for movement on each
        // side. An opening from 10 to 40 with a 1.0 tenon and a 0.2 gap gives a panel from 9.2 to
        // 40.8.
        r.panel = util::Box{(ix0 - tenon) + panel_gap, (iz0 - tenon) + panel_gap, (ix1 + tenon) - panel_gap,
                            (iz1 + tenon) - panel_gap};
        return r;
    }
    if (style == PanelStyle::MdfRouted) {
        // Same rule as for the frame, with the route margin in place of the rail width: more than
        // 1 cm of field must be left inside the margins.
        if (w <= 2 * route_margin + 1.0 || h <= 2 * route_margin + 1.0) return r;
        r.style = PanelStyle::MdfRouted;
        r.pocket = util::Box{x0 + route_margin, z0 + route_margin, x1 - route_margin, z1 - route_margin};
    }
    return r;
}

// ---------------------------------------------------------------- primitives

Ptr<ConstructionPlane> PartsBuilderMixin::_plane_z(const Ptr<Component>& comp, const Ptr<Base>& base_plane, double dz) {
    return offset_plane(comp, base_plane, dz);
}

// The rectangle is low and high corner in the sketch plane, and the body grows from that plane by
// the height. The new body is not put on any list, so the caller appends it where it is a real
// part. An empty name leaves the host's own name in place, as for groove cutters, and null means
// the extrude gave no body.
Ptr<BRepBody> PartsBuilderMixin::_rect_body(const Ptr<Component>& comp, const Ptr<Base>& plane,
                                            const std::string& sketch_name, const SketchRect& rect, double height,
                                            const std::string& body_name) {
    auto sk = comp->sketches()->add(plane);
    sk->name(sketch_name);
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(rect[0], rect[1]), P(rect[2], rect[3]));
    auto ex = comp->features()->extrudeFeatures();
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, real(height));
    auto body = first_body(ex->add(in));
    if (!body) return nullptr;
    if (!body_name.empty()) body->name(body_name);
    return body;
}

// One move feature carries the whole set, so a leaf and its glass stay together. The records are
// shifted after the move has been added: if the host refuses the move and throws, bodies and
// records both stay at the old height.
void PartsBuilderMixin::_lift_bodies(const Ptr<Component>& comp, const Bodies& movers, double dz) {
    auto coll = ObjectCollection::create();
    for (const auto& b : movers) coll->add(b);
    auto m = host::core::Matrix3D::create();
    m->translation(host::core::Vector3D::create(0, 0, dz));
    auto moves = comp->features()->moveFeatures();
    moves->add(moves->createInput(coll, m));
    // The holes and routes cut into a body move with it; so do their records.
    for (const auto& b : movers) features::shift(b, 0.0, 0.0, dz);
}

// The tool body is used up by the cut, so its pointer is not to be used afterwards and it must not
// stand on the list of parts.
void PartsBuilderMixin::_cut_into(const Ptr<Component>& comp, const Ptr<BRepBody>& target, const Ptr<BRepBody>& tool) {
    auto coll = ObjectCollection::create();
    coll->add(tool);
    auto combines = comp->features()->combineFeatures();
    auto in = combines->createInput(target, coll);
    in->isKeepToolBodies(false);
    in->operation(FeatureOperations::CutFeatureOperation);
    combines->add(in);
}

void PartsBuilderMixin::_set_length_param(const Ptr<Design>& design, const std::string& name, double value_cm,
                                          units::Unit unit, const std::string& comment) {
    auto params = design->userParameters();
    // Parameters belong to the design and not to a component, so a second cabinet with the same
    // name overwrites the value of the first. An existing parameter keeps its unit and comment;
    // those arguments count only when it is created. The value is in centimetres whichever unit is
    // shown.
    if (auto p = params->itemByName(name)) {
        p->value(value_cm);
        return;
    }
    params->add(name, real(value_cm), units::fusion_unit(unit), comment);
}

// ---------------------------------------------------------------- hinge cups

void PartsBuilderMixin::_tell_unhung(const Ptr<Component>& comp, const Ptr<BRepBody>& leaf, double span,
                                     const hinge_kinds::HingeKind& kind) {
    // Prints the minimum from two_hinges, the limit cup_spread tests against, so the note and the
    // decision agree. _hang_side_leaf uses it before calling _bore_hinge_holes, which keeps a leaf
    // from being reported twice.
    add_job_warning(util::format("Note: %s: %s is %s cm along its hinged edge, under the %s cm two hinges need clear "
                                 "of each other: it is built as a fixed front, hung on no hinge",
                                 comp->name(), leaf->name(), util::fixed(span, 1), util::fixed(two_hinges(kind), 1)));
}

// Returns the cup centres as x and z in the leaf's position before it is lifted. An empty result
// tells the caller that the leaf has no hinges, and _hang_side_leaf then drills no plates for it.
CupCentres PartsBuilderMixin::_bore_hinge_holes(const Ptr<Component>& comp, const Ptr<BRepBody>& door_body,
                                                double door_x_offset, double door_width, double door_height,
                                                const HingeBoring& options) {
    const hk::HingeKind& kind = hk::of(options.kind);
    // Thrown outside the try block, so it reaches the caller instead of the message below. It
    // marks a wrong call: hinges that take no cup are handled in _hang_side_leaf before this
    // point.
    if (!kind.cup || !kind.pilots) throw std::logic_error("_bore_hinge_holes: a hinge that bores no cup");
    const hk::Bore& cup = *kind.cup;
    const hk::Pilots& pilots = *kind.pilots;
    // A leaf narrower across its hinged edge than the cup reaches in from it
    // cannot hold a cup: bored, the cup would run out past the far edge and
    // its pocket through what is left of the board. It is hung on nothing.
    const double across = options.hinge_mode == HingeMount::Top ? door_height : door_width;
    // A flap is hinged along its top, so the size across the hinged edge is its height; for a door
    // it is the width. With cups 3.5 across centred 2.25 from the edge, the leaf needs 4.0.
    if (across < cup_reach(kind) - 1e-9) {
        add_job_warning(util::format("Note: %s: %s is %s cm across its hinged edge, under the %s cm a hinge cup takes "
                                     "in from that edge: it is built as a fixed front, hung on no hinge",
                                     comp->name(), door_body->name(), util::fixed(across, 2),
                                     util::fixed(cup_reach(kind), 1)));
        return {};
    }
    try {
        CupCentres cups, screws;
        if (options.hinge_mode == HingeMount::Top) {
            // For a flap the cups spread along the width in one row below the top edge, and the
            // screw pilots lie further down, away from the hinged edge. Heights handed in through
            // cup_zs are not used in this mode.
            const double z = door_height - kind.from_edge;
            for (double s : cup_spread(door_width, kind)) cups.emplace_back(door_x_offset + s, z);
            for (auto [cx, cz] : cups) {
                screws.emplace_back(cx + pilots.along, cz - pilots.inward);
                screws.emplace_back(cx - pilots.along, cz - pilots.inward);
            }
        } else {
            const bool left = options.hinge_on_left;
            // The cup column is measured in from whichever edge carries the hinge. A leaf at x 1.8
            // that is 56.4 wide, with cups 2.25 in, has them at 4.05 on the left or 55.95 on the
            // right.
            const double hx = left ? door_x_offset + kind.from_edge : door_x_offset + door_width - kind.from_edge;
            // Heights given by the caller win, since they may have been moved to suit the panel's
            // hole column; the usual spread is the fallback.
            for (double z : options.cup_zs ? *options.cup_zs : cup_spread(door_height, kind)) cups.emplace_back(hx, z);
            const double px = left ? hx + pilots.inward : hx - pilots.inward;
            for (auto [cx, cz] : cups) {
                (void)cx;
                screws.emplace_back(px, cz + pilots.along);
                screws.emplace_back(px, cz - pilots.along);
            }
        }
        const std::string leaf = door_body->name();
        if (cups.empty()) {
            _tell_unhung(comp, door_body, options.hinge_mode == HingeMount::Top ? door_width : door_height, kind);
            return {};
        }
        // Bores never reach through the leaf: a thin leaf keeps HINGE_BACK_MARGIN behind them.
        double cup_depth = cup.depth, pilot_depth = pilots.bore.depth;
        if (options.thickness && *options.thickness > 0) {
            const double limit = *options.thickness - HINGE_BACK_MARGIN;
            // Leaves before a sketch is made, so the leaf stays unbored and unrecorded. The empty
            // result also keeps plate holes out of the panel.
            if (limit <= 0.0) {
                log::get_logger().warning("Hinge holes not bored in %s: the leaf is only %.2f cm thick", leaf,
                                          *options.thickness);
                return {};
            }
            // Cup and pilot are limited separately but to the same depth, and either of them being
            // too deep brings the warning. The limited values go into the records too, so these
            // agree with what is cut.
            if (cup_depth > limit || pilot_depth > limit) {
                log::get_logger().warning(
                    "Hinge cup depth of %s clamped to %.2f cm: the leaf is %.2f cm thick", leaf,
                    std::min(cup_depth, limit), *options.thickness);
                cup_depth = std::min(cup_depth, limit);
                pilot_depth = std::min(pilot_depth, limit);
            }
        }
        // The holes start on the leaf's back face and run toward -y into it.
        Ptr<ConstructionPlane> plane = options.back_y == 0.0 ? comp->xZConstructionPlane()
                                                               : plane_at_y(comp, options.back_y);
        auto ex = comp->features()->extrudeFeatures();
        auto bore = [&](const CupCentres& pts, double radius, double depth, const std::string& sketch_name) {
            auto sk = comp->sketches()->add(plane);
            sk->name(sketch_name);
            auto circles = sk->sketchCurves()->sketchCircles();
            // On the XZ plane the sketch's second axis runs against model z, so a height is drawn
            // with its sign turned. A cup at z 12.5 is placed at -12.5 in the sketch.
            for (auto [x, z] : pts) circles->addByCenterRadius(P(x, -z, 0), radius);
            auto in = ex->createInput(all_profiles(sk), FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, real(-depth));
            // Limits the cut to this leaf. Without it the extrude could also take material from
            // other bodies that lie in its path.
            in->participantBodies({door_body});
            ex->add(in);
        };
        // Cups and pilots differ in diameter and depth, so each set gets its own sketch and cut.
        bore(cups, cup.dia / 2, cup_depth, leaf + "_Hinge_Cup_Bores");
        bore(screws, pilots.bore.dia / 2, pilot_depth, leaf + "_Hinge_Screw_Pilots");
        // Written after both cuts have gone through, so a failure on the way leaves no record of
        // holes that are missing. The centres lie on the back face where the drill enters; heights
        // are those before the lift, and _lift_bodies shifts them later.
        std::vector<features::FeatureRecord> records;
        for (auto [x, z] : cups) records.push_back(features::drill(cup.record, {x, options.back_y, z}, cup.dia, cup_depth));
        for (auto [x, z] : screws)
            records.push_back(features::drill(pilots.bore.record, {x, options.back_y, z}, pilots.bore.dia, pilot_depth));
        features::record(door_body, records);
        return cups;
    } catch (const std::exception& e) {
        message_box(std::string("Hinge hole boring failed: ") + e.what() + "\n" + util::current_trace());
        // From outside, a failed boring looks like a leaf without hinges, so no plate holes are
        // drilled opposite it.
        return {};
    }
}

// ---------------------------------------------------------------- mounting plates

namespace {

// The cup heights of a side-hinged leaf `h` tall (from its bottom edge) whose
// plates go on the panel at its hinge edge: where that panel's line-bored
// column runs in the plate row on the plate face and the plate spacing is its
// pitch, each cup moves (at most PLATE_MAX_MOVE_CM) so that both plate holes
// are column holes; otherwise the usual heights. `lift` is the leaf's move
// after boring, so the panel's column is met where the leaf will hang.
std::vector<double> plate_cup_heights(const Bodies& bodies, bool hinge_on_left, double x0, double x1, double h,
                                      double lift, double reach, const build_standard::System32& holes,
                                      const hk::HingeKind& kind) {
    auto zs = cup_spread(h, kind);
    try {
        if (!holes.plate_holes || zs.empty()) return zs;
        const double front = holes.front_line;
        const double spacing = holes.plate_spacing;
        std::vector<double> hung;
        // Cup heights come in measured from the leaf's bottom, while the panel's holes are in
        // model heights. For a leaf dropped by 1.8 the cup at 12.5 is compared with the column at
        // 10.7, and the result is turned back at the end.
        for (double z : zs) hung.push_back(z + lift);
        const auto [lo, hi] = std::minmax_element(hung.begin(), hung.end());
        // The reach has to be the one later given to _bore_plate_holes; a different one could
        // match the cups to one panel and drill the plates into another.
        const HingePanel hp = hinge_panel(bodies, hinge_on_left, x0, x1, *lo, *hi, reach);
        if (!hp.body) return zs;
        auto bb = hp.body->boundingBox();
        // The row is measured back from the panel's own front edge, not from y = 0, so it still
        // fits a panel that starts further back. The thickness is needed to tell bores that go
        // right through.
        const double row_y = bb->minPoint()->y() + front, thick = bb->maxPoint()->x() - bb->minPoint()->x();
        const auto recs = features::stored(hp.body);
        // The last two bounds give the model heights between which a cup moved clear of a shelf
        // may stand, both shifted by the lift like the cup heights themselves.
        const auto moved =
            s32::cups_on_column(hung, free_column(recs, hp.face, thick, row_y), spacing, s32::PLATE_MAX_MOVE_CM,
                                row_pins(recs, row_y), lift + CUP_END_CLEAR_CM, lift + h - CUP_END_CLEAR_CM);
        // Cups moved onto the column keep clear of each other and of the
        // leaf's ends, or none moves.
        for (std::size_t i = 0; i < moved.size(); ++i)
            if ((i + 1 < moved.size() && std::abs(moved[i + 1] - moved[i]) < hinges_apart(kind) - 1e-9) ||
                moved[i] < lift + hinge_from_end(kind) - 1e-9 || moved[i] > lift + h - hinge_from_end(kind) + 1e-9)
                return zs;
        // Reached once the moved cups have passed the spacing and end checks together; one that
        // fails sends back the usual heights for the whole leaf. With column holes at 10.55 and
        // 13.75 and a plate spacing of 3.2, a cup at 12.5 moves to 12.15, midway between them.
        for (std::size_t i = 0; i < zs.size(); ++i) zs[i] = moved[i] - lift;
    } catch (const std::exception&) {
        log::get_logger().warning("Hinge cups kept off the line-bored column:\n%s", util::current_trace());
    }
    return zs;
}

}  // namespace

// Cup heights are expected as they hang, lift included. The work goes in this order: find the
// panel, claim shared holes, clear row holes out of the way, store the edited records, cut the new
// holes and append their records.
void PartsBuilderMixin::_bore_plate_holes(const Ptr<Component>& comp, const Bodies& bodies, bool hinge_on_left,
                                          double door_x0, double door_x1, const std::vector<double>& cup_zs,
                                          double reach) {
    try {
        if (cup_zs.empty()) return;
        const auto& holes = standard().system32;
        if (!holes.plate_holes) return;
        const double dia = holes.hole_dia;
        const double depth = holes.hole_depth;
        const double front = holes.front_line;
        const double spacing = holes.plate_spacing;
        const double lo_cup = *std::min_element(cup_zs.begin(), cup_zs.end());
        const double hi_cup = *std::max_element(cup_zs.begin(), cup_zs.end());

        const HingePanel hp = hinge_panel(bodies, hinge_on_left, door_x0, door_x1, lo_cup, hi_cup, reach);
        const Ptr<BRepBody> panel = hp.body;
        const double face = hp.face;
        if (!panel) return;
        auto bb = panel->boundingBox();
        const double row_y = bb->minPoint()->y() + front;
        // The row has to lie at least one hole diameter in front of the panel's back edge. On a
        // panel too shallow for that the plates are left out without a note.
        if (row_y > bb->maxPoint()->y() - dia) return;
        const double zmin = bb->minPoint()->z(), zmax = bb->maxPoint()->z();
        const double thick = bb->maxPoint()->x() - bb->minPoint()->x();
        // Points from the plate face into the panel. A leaf hinged on the left uses the panel's
        // high-x face, so its holes run toward -x.
        const double dir = hinge_on_left ? -1.0 : 1.0;
        // A plate hole on a line bore of the panel's column open on the plate
        // face (drilled from it, or through from the other face) is that hole:
        // drilled once, recorded once as a plate hole. One that would meet
        // another hole on either face (a shelf pin, another leaf's plate on
        // the far face of a divider) is left out.
        auto recs = features::stored(panel);
        // Set when an existing record is retyped or dropped. New holes do not set it, because they
        // are appended separately at the end.
        bool changed = false;
        auto same_spot = [&](const features::FeatureRecord& r, double hz) {
            if (!is_drill(r) || features::kind_of(r) != features::Kind::LineBore) return false;
            // Besides the position the diameter has to agree and the bore be at least as deep as a
            // plate hole needs. A shallower or differently sized bore is not shared; it falls
            // through to the collision test instead.
            return std::abs(at(r, 1) - row_y) < ON && std::abs(at(r, 2) - hz) < ON && opens_on(r, face, thick) &&
                   std::abs(r["dia"].get<double>() - dia) < ON && r.value("depth", 0.0) >= depth - ON;
        };
        auto meets = [&](const features::FeatureRecord& r, double hz) {
            if (!is_drill(r)) return false;
            // Measured in the panel's plane without regard to the face, so holes from opposite
            // sides count against each other. A full diameter of material must stay between the
            // rims: with 0.5 holes the limit is 1.0, so a bore at 10.55 meets a plate hole at
            // 10.0, while one at 13.75 is clear of a hole at 15.0.
            const double d = std::hypot(at(r, 1) - row_y, at(r, 2) - hz);
            return d < dia / 2 + r["dia"].get<double>() / 2 + dia;
        };
        // Holes placed from the component's YZ origin plane (frames invariant).
        auto plane = offset_plane(comp, comp->yZConstructionPlane(), face);
        auto sk = comp->sketches()->add(plane);
        sk->name(panel->name() + "_Hinge_Plate_Holes");
        std::vector<double> bored;
        auto circles = sk->sketchCurves()->sketchCircles();
        for (double cz : cup_zs) {
            // The two holes lie half the spacing below and above the cup: a cup at 12.5 with a 5
            // cm plate asks for 10.0 and 15.0.
            auto [a, b] = s32::plate_holes(cz, spacing);
            for (double hz : {a, b}) {
                // The whole circle has to lie within the panel's height. A hole over the end is
                // skipped alone, and the other hole of the pair is still tried.
                if (hz - dia / 2 < zmin || hz + dia / 2 > zmax) continue;
                auto shared = std::find_if(recs.begin(), recs.end(), [&](const auto& r) { return same_spot(r, hz); });
                if (shared != recs.end()) {
                    (*shared)["type"] = std::string(orvane::feature_kinds::name(features::Kind::HingePlate));
                    // Changing the type is the whole job here: the hole already exists, so nothing
                    // is drawn or cut. It also takes the hole out of the free column for the next
                    // leaf.
                    changed = true;
                    continue;
                }
                // The plate is the hanging: a shelf-pin or line-bore hole in
                // its way gives way (filled back and its record dropped, with a
                // note); another leaf's plate keeps its place.
                std::vector<std::size_t> hits;
                // Indexes are collected in ascending order, which the erasing further down depends
                // on.
                for (std::size_t k = 0; k < recs.size(); ++k)
                    if (meets(recs[k], hz)) hits.push_back(k);
                // True as well when there are no hits, so a hole with nothing in its way goes
                // straight on to being drawn.
                const bool rows_only = std::all_of(hits.begin(), hits.end(), [&](std::size_t k) {
                    const auto kind = features::kind_of(recs[k]);
                    return kind == features::Kind::ShelfPin || kind == features::Kind::LineBore;
                });
                // Tested before a fill is made. If one of the holes met belongs to another plate,
                // the pins and bores also met stay as they are.
                if (!rows_only) {
                    add_job_warning(util::format(
                        "Warning: %s: a mounting-plate hole at z %.2f was left out: it would meet another hole of %s",
                        comp->name(), hz, panel->name()));
                    continue;
                }
                // Runs from the highest index down so that erasing does not shift those still to
                // come: with hits at 2 and 5, dropping 5 first leaves 2 where it was.
                for (auto k = hits.rbegin(); k != hits.rend(); ++k) {
                    // Refers into the list itself, so it is valid up to the erase at the end of
                    // this pass; the note and the pin test have to come before that.
                    const auto& r = recs[*k];
                    const double cx = at(r, 0), hole_depth = r.value("depth", 0.0);
                    auto fill = comp->sketches()->add(offset_plane(comp, comp->yZConstructionPlane(), cx));
                    fill->name(panel->name() + "_Row_Hole_Fill");
                    fill->sketchCurves()->sketchCircles()->addByCenterRadius(P(-at(r, 2), at(r, 1), 0),
                                                                             r["dia"].get<double>() / 2);
                    auto ex = comp->features()->extrudeFeatures();
                    auto in = ex->createInput(all_profiles(fill), FeatureOperations::JoinFeatureOperation);
                    // The fill starts where the old hole was drilled and runs inward, the half of
                    // the panel holding the centre giving the direction. In a panel from 0 to 1.8
                    // a hole opening at 1.8 is filled toward 0. One recorded 1.1 deep in a 0.3
                    // panel gets a 0.3 fill.
                    const double into = cx > 0.5 * (bb->minPoint()->x() + bb->maxPoint()->x()) ? -1.0 : 1.0;
                    // No deeper than the panel: a hole drilled through a thin
                    // panel is filled through it, not past its far face.
                    in->setDistanceExtent(false, real(into * std::min(hole_depth, thick)));
                    in->participantBodies({panel});
                    ex->add(in);
                    const bool pin = features::kind_of(r) == features::Kind::ShelfPin;
                    add_job_warning(util::format("Note: %s: the %s hole at z %.2f of %s is left out: a mounting plate "
                                                 "takes its place%s",
                                                 comp->name(), pin ? "shelf-pin" : "line-bore", at(r, 2), panel->name(),
                                                 pin ? ", so the shelf on it rests on three pins" : ""));
                    recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(*k));
                    changed = true;
                }
                // Drawn now but cut after the loop, when the fills are done. Cutting at once would
                // let a later fill close part of a new hole. As on the hinge sketch, the height is
                // drawn negated, here on the first axis.
                circles->addByCenterRadius(P(-hz, row_y, 0), dia / 2);
                bored.push_back(hz);
            }
        }
        // Comes before the new records are appended, because writing this older list afterwards
        // would lose them. It also comes before the early return, since a leaf whose holes are all
        // shared changes records and cuts nothing.
        if (changed) features::store(panel, recs);
        if (sk->profiles()->count() == 0) return;
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(all_profiles(sk), FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, real(dir * depth));
        in->participantBodies({panel});
        ex->add(in);
        std::vector<features::FeatureRecord> records;
        // One record for each height really drawn; shared and skipped holes are not in this list.
        // The centre lies on the plate face, where opens_on expects it.
        for (double hz : bored) records.push_back(features::drill(features::Kind::HingePlate, {face, row_y, hz}, dia, depth));
        features::record(panel, records);
    } catch (const std::exception&) {
        // The error goes to the log and the leaf keeps its cups, so a failure here does not stop
        // the door from being built.
        log::get_logger().warning("Hinge plate holes skipped:\n%s", util::current_trace());
    }
}

// ---------------------------------------------------------------- hanging a leaf

std::size_t PartsBuilderMixin::_hang_side_leaf(const Ptr<Component>& comp, const Bodies& bodies,
                                               const Ptr<BRepBody>& leaf, double x, double w, double h,
                                               bool hinge_left, double lift, double thickness, bool alu_frame,
                                               double back_y) {
    // A leaf that gets plates takes its hinge heights from the panel's column
    // first, so plate holes and line bores agree.
    const bool plates = standard().system32.plate_holes;
    // A leaf on a face frame (its back face ahead of the carcass) overlays the
    // frame's stile: its plates go on the side behind it.
    double reach = back_y < 0.0 ? FRAME_STILE_REACH_CM : 1.0;
    // A frameless leaf stopped short of the end it hinges on (clear of the
    // fronts at a corner) stands off the panel there: its plates go on that
    // panel all the same, each on a packer that makes up the distance, and a
    // line says how thick.
    double packer = 0.0;
    std::string packed_on;
    // Aluminium frames and boards take different hinges. The same kind has to be used for the
    // spread, the cup position and the spacing checks, so it is picked once here.
    const hk::HingeKind& kind = hk::for_leaf(alu_frame);
    // A framed leaf has its own wider reach and is left out here, as is one too short for two
    // hinges. The spread gives the lowest and highest hinge, which the panel has to cover once the
    // leaf is lifted.
    if (const auto spread = cup_spread(h, kind); plates && back_y >= 0.0 && !spread.empty()) {
        const auto [lo, hi] = std::minmax_element(spread.begin(), spread.end());
        if (!hinge_panel(bodies, hinge_left, x, x + w, *lo + lift, *hi + lift, reach).body) {
            const HingePanel off = hinge_panel(bodies, hinge_left, x, x + w, *lo + lift, *hi + lift, PACKER_REACH_CM);
            // Counted from the panel's door-side face to the leaf's hinged edge. A left-hinged
            // leaf starting at 5.0 beside a face at 1.8 stands 3.2 off. It stays 0 when the wider
            // search finds no panel.
            const double gap = off.body ? (hinge_left ? x - off.face : off.face - (x + w)) : 0.0;
            if (gap > reach) {
                // Widened for the steps below too, so that the cup heights and the plate holes are
                // worked out on the panel found here. Otherwise they would search with the short
                // reach and find nothing.
                reach = PACKER_REACH_CM;
                packer = gap;
                packed_on = off.body->name();
            }
        }
    }
    // Measured from the leaf's bottom edge. Without plates there is no column to agree with, so
    // the plain spread serves.
    const std::vector<double> heights =
        plates ? plate_cup_heights(bodies, hinge_left, x, x + w, h, lift, reach, standard().system32, kind)
               : cup_spread(h, kind);
    if (heights.empty()) {
        _tell_unhung(comp, leaf, h, kind);
        return 0;
    }
    std::vector<double> zs;
    if (!kind.cup) {
        // A hinge that takes no cup (a frame hinge, clamped into the
        // profile) is recorded at each hinge height on the leaf's back face.
        // Its record bores nothing (no diameter, no depth); the order counts it.
        const double hx = hinge_left ? x + kind.from_edge : x + w - kind.from_edge;
        std::vector<features::FeatureRecord> records;
        for (double z : heights) {
            features::FeatureRecord r;
            r["type"] = std::string(orvane::feature_kinds::name(kind.record));
            r["center"] = {hx, back_y, z};
            records.push_back(std::move(r));
            // The leaf's record keeps the height before the lift, because _lift_bodies will shift
            // it, while the carcass panel does not move and needs the height after it.
            zs.push_back(z + lift);
        }
        try {
            features::record(leaf, records);
        } catch (const std::exception&) {
            log::get_logger().warning("Frame hinges of %s not recorded:\n%s", leaf->name(), util::current_trace());
            return 0;
        }
    } else {
        // Heights are passed in so the cups stand where the plates were planned. What comes back
        // are the cups really bored, and the plate heights are taken from those.
        const auto cups = _bore_hinge_holes(comp, leaf, x, w, h,
                                            {.hinge_on_left = hinge_left,
                                             .kind = kind.id,
                                             .back_y = back_y,
                                             .thickness = thickness,
                                             .cup_zs = heights});
        for (auto [cx, cz] : cups) {
            (void)cx;
            zs.push_back(cz + lift);
        }
    }
    // An empty list means the leaf could not be bored, and then neither the panel is drilled nor
    // packers asked for.
    if (!zs.empty() && plates) _bore_plate_holes(comp, bodies, hinge_left, x, x + w, zs, reach);
    // Worded in centimetres for the distance and whole millimetres for the packer: 3.2 cm off the
    // panel asks for 32 mm packers.
    if (!zs.empty() && packer > 0.0)
        add_job_warning(util::format("Note: %s: %s stands %s cm off %s, which it hangs on: fit its hinges' mounting "
                                     "plates on %s mm packers",
                                     comp->name(), leaf->name(), util::fixed(packer, 1), packed_on,
                                     util::format("%ld", std::lround(packer * 10.0))));
    // The count of hinges the leaf hangs on, 0 for a fixed front.
    return zs.size();
}

// ---------------------------------------------------------------- aluminium and glass

Ptr<BRepBody> PartsBuilderMixin::_create_alu_glass_door_body(
    const Ptr<Component>& comp, const Ptr<Base>& sketch_plane, const Ptr<BRepBody>& door_body, double door_x_offset,
    double door_width, double door_height, double door_thickness, double profile_width, const std::string& door_name,
    Bodies& bodies, double front_y_offset) {
    const auto sketches = comp->sketches();
    const auto extrudes = comp->features()->extrudeFeatures();
    const auto planes = comp->constructionPlanes();
    const double interior_w = door_width - 2.0 * profile_width;
    const double interior_h = door_height - 2.0 * profile_width;
    // Returns before the frame is cut, so the body stays a solid slab and the caller gets no pane.
    // create_cabinet_door looks for a narrower profile beforehand to avoid this.
    if (interior_w <= 0 || interior_h <= 0) return nullptr;
    auto plane_at = [&](double d) {
        auto in = planes->createInput();
        in->setByOffset(sketch_plane, real(d));
        return planes->add(in);
    };
    const double xa = door_x_offset + profile_width, xb = door_x_offset + door_width - profile_width;
    // The leaf's back face lies at y = front_y_offset (0 on a frameless carcass).
    auto cut_sk = sketches->add(plane_at(profile_width));
    // The cut takes the full thickness, starts one profile width above the floor and is as tall as
    // the interior, so a bar of one profile width remains on all four sides. A 60 x 70 leaf with 2
    // cm bars is opened 56 x 66.
    cut_sk->name(door_name + "_Alu_Frame_Interior_Cut");
    cut_sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(xa, front_y_offset - door_thickness),
                                                                P(xb, front_y_offset));
    auto cut = extrudes->createInput(cut_sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    cut->setDistanceExtent(false, real(interior_h));
    cut->participantBodies({door_body});
    extrudes->add(cut);

    constexpr double GLASS_THICKNESS = 0.4;
    // The pane sits in the middle of the frame's depth. For a leaf 2 cm thick with its back at y 0
    // the middle is -1.0 and the glass runs from -1.2 to -0.8.
    const double mid = front_y_offset - door_thickness / 2.0;
    auto glass_sk = sketches->add(plane_at(profile_width));
    glass_sk->name(door_name + "_Glass_Panel_Profile");
    glass_sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(xa, mid - GLASS_THICKNESS / 2),
                                                                  P(xb, mid + GLASS_THICKNESS / 2));
    auto in = extrudes->createInput(glass_sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, real(interior_h));
    auto pane = first_body(extrudes->add(in));
    if (!pane) return nullptr;
    pane->name(door_name + "_Glass");
    try {
        auto libs = host::core::Application::get()->materialLibraries();
        bool found = false;
        for (std::size_t i = 0; i < libs->count() && !found; ++i) {
            auto mats = libs->item(i)->materials();
            // The names are tried in this order within one library before the next library is
            // opened, so the first library holding one of them decides. If none does, the pane
            // keeps the material it was created with.
            for (const char* n : {"Glass", "Clear Glass", "Glass (Clear)", "Glass - Clear"}) {
                if (auto m = mats->itemByName(n)) {
                    pane->material(m);
                    found = true;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        log::get_logger().warning("Glass material of %s not set:\n%s", pane->name(), util::current_trace());
    }
    // The pane is listed here and the frame is not; create_cabinet_door appends the frame itself
    // once the leaf has been hung and lifted.
    bodies.push_back(pane);
    return pane;
}

// ---------------------------------------------------------------- routed MDF

void PartsBuilderMixin::_cut_route_pocket(const Ptr<Component>& comp, const Ptr<BRepBody>& slab, double ix0,
                                          double ix1, double iz0, double iz1, double front_face_y, double depth) {
    try {
        auto plane = plane_at_y(comp, front_face_y);
        auto sk = comp->sketches()->add(plane);
        sk->name("Door_Route_Profile");
        // The corners are given in model coordinates and converted, so this sketch needs no turned
        // signs whichever way its axes run.
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(sk->modelToSketchSpace(P(ix0, front_face_y, iz0)),
                                                                sk->modelToSketchSpace(P(ix1, front_face_y, iz1)));
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        // Extends by the depth to both sides of the front face. The outer half runs through air
        // and the inner half cuts the pocket, so the result does not depend on which way the plane
        // faces.
        in->setSymmetricExtent(real(depth), false);
        in->participantBodies({slab});
        ex->add(in);
    } catch (const std::exception&) {
        log::get_logger().warning("Route pocket not cut:\n%s", util::current_trace());
    }
}

std::filesystem::path PartsBuilderMixin::_mouldlines_dir() { return util::resources_dir() / "mouldlines"; }

MdfRouteResult PartsBuilderMixin::_apply_mdf_route_to_door(const Ptr<Component>& comp, const Ptr<BRepBody>& door_body, double x0,
                                                 double x1, double z0, double z1, double y_front,
                                                 const std::string& profile_name, const MdfRouteOptions& options) {
    const auto& styles = constants::MDF_MOULDLINES;
    try {
        // A name from the style table stands for its profile file; a name not in the table is
        // taken as the file name itself. For the recess the caller's choice comes first, then the
        // style's, and a profile outside the table gets one.
        std::string file = profile_name;
        std::optional<bool> recess = options.recess;
        auto it = std::find_if(styles.begin(), styles.end(), [&](const auto& e) { return e.first == profile_name; });
        if (it != styles.end()) file = it->second.file;
        if (!recess) recess = it != styles.end() ? it->second.recess : true;

        const double W = x1 - x0, H = z1 - z0;
        const double m = options.offset ? *options.offset : standard().door.mdf.route_margin;
        // Answers with an error text and not an exception, so the caller can log the reason and
        // cut its flat field instead.
        if (W <= 2 * m + 1.0 || H <= 2 * m + 1.0) {
            return {.error = util::format("door too small to frame (%.1f x %.1f)", W, H)};
        }
        // Only a plain base name of a profile file in the profile folder is read.
        mouldline::BitProfile prof;
        try {
            prof = mouldline::load_named_profile(_mouldlines_dir(), file);
        } catch (const mouldline::ProfileError& e) {
            return {.error = e.what()};
        }
        double vscale = 1.0;
        // At least 0.15 cm stays behind the deepest point. A profile 1.9 deep in a 1.8 leaf is
        // scaled by 1.65 / 1.9, about 0.87, and cuts 1.65. The lower limit of 0.05 keeps the scale
        // above zero on very thin leaves.
        if (options.thickness && *options.thickness != 0 && prof.depth_cm > *options.thickness - 0.15)
            vscale = std::max((*options.thickness - 0.15) / prof.depth_cm, 0.05);
        const double cut_depth = prof.depth_cm * vscale;

        auto front_plane = plane_at_y(comp, y_front);
        auto path_sk = comp->sketches()->add(front_plane);
        path_sk->name(door_body->name() + "_Route_Path");
        auto _sp = [&](const Ptr<Sketch>& sk, double px, double pz) { return sk->modelToSketchSpace(P(px, y_front, pz)); };
        auto lines = path_sk->sketchCurves()->sketchLines();
        // Each line starts at the end point object of the one before, and the last closes on the
        // first line's start. Lines drawn to equal coordinates alone would not be joined, and the
        // path is chained from the first line through those joints.
        auto l1 = lines->addByTwoPoints(_sp(path_sk, x0 + m, z0 + m), _sp(path_sk, x1 - m, z0 + m));
        auto l2 = lines->addByTwoPoints(l1->endSketchPoint(), _sp(path_sk, x1 - m, z1 - m));
        auto l3 = lines->addByTwoPoints(l2->endSketchPoint(), _sp(path_sk, x0 + m, z1 - m));
        lines->addByTwoPoints(l3->endSketchPoint(), l1->startSketchPoint());
        auto path = comp->features()->createPath(l1, true);

        auto yz = comp->yZConstructionPlane();
        // The first path line runs along x from this corner, so a plane at right angles to x at
        // its start holds the cutter's section square to the path.
        auto bit_plane = offset_plane(comp, yz, (x0 + m) / normal_sign(yz, 0));
        auto bit_sk = comp->sketches()->add(bit_plane);
        bit_sk->name(door_body->name() + "_Route_Bit");
        auto _bp = [&](const mouldline::Point& uv) {
            // The profile's first coordinate runs up from the path line, into the field, and its
            // second through the leaf's thickness. The second alone is scaled, so a thin leaf gets
            // a shallower moulding of the same width.
            return bit_sk->modelToSketchSpace(P(x0 + m, y_front + uv.y * vscale, z0 + m + uv.x));
        };
        auto curves = bit_sk->sketchCurves();
        for (const auto& seg : prof.segments) {
            if (seg.kind == "line")
                curves->sketchLines()->addByTwoPoints(_bp(seg.points.at(0)), _bp(seg.points.at(1)));
            else
                curves->sketchArcs()->addByThreePoints(_bp(seg.points.at(0)), _bp(seg.points.at(1)),
                                                       _bp(seg.points.at(2)));
        }
        auto profs = bit_sk->profiles();
        // A profile whose segments do not join up leaves no region to sweep. The returned text
        // gives the count of segments and the name, which helps to tell a broken profile from a
        // host failure.
        if (profs->count() == 0) {
            return {.error = util::format("bit cross-section formed no closed profile (%d segments from %s)",
                                          static_cast<int>(prof.segments.size()), profile_name)};
        }
        // The segments may enclose several regions; the largest is taken as the cutter. If the
        // areas cannot be read, the first one is used and the carving goes on.
        auto chosen = profs->item(0);
        try {
            double best = chosen->areaProperties()->area();
            for (std::size_t i = 1; i < profs->count(); ++i) {
                double a = profs->item(i)->areaProperties()->area();
                if (a > best) best = a, chosen = profs->item(i);
            }
        } catch (const std::exception&) {
            chosen = profs->item(0);
            log::get_logger().warning("Route bit areas unreadable, the first region is swept:\n%s",
                                      util::current_trace());
        }
        auto sweeps = comp->features()->sweepFeatures();
        auto sw = sweeps->createInput(chosen, path, FeatureOperations::CutFeatureOperation);
        sw->participantBodies({door_body});
        sweeps->add(sw);

        if (*recess) {
            // The recess begins where the cutter's reach ends, so the moulding runs down to the
            // field without a ridge. With a margin of 5 and a reach of 1.5 it starts 6.5 in from
            // each edge. Where no field is left between the two sides it is skipped.
            const double inset = m + prof.reach_cm;
            if (inset < W / 2.0 && inset < H / 2.0) {
                auto rsk = comp->sketches()->add(front_plane);
                rsk->name(door_body->name() + "_Route_Recess");
                rsk->sketchCurves()->sketchLines()->addTwoPointRectangle(_sp(rsk, x0 + inset, z0 + inset),
                                                                         _sp(rsk, x1 - inset, z1 - inset));
                if (rsk->profiles()->count() > 0) {
                    auto ex = comp->features()->extrudeFeatures();
                    auto in = ex->createInput(rsk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                    in->setSymmetricExtent(real(cut_depth), false);
                    in->participantBodies({door_body});
                    ex->add(in);
                }
            }
        }
        if (options.chamfer) {
            // Collected after the sweep, from the body as it is now. An edge counts when both its
            // ends lie on the front face and share one of the leaf's four outer lines, so the
            // edges of the moulding inside are passed over.
            auto edges = ObjectCollection::create();
            auto near = [](double a, double b) { return std::abs(a - b) <= 0.001; };
            auto all = door_body->edges();
            for (std::size_t i = 0; i < all->count(); ++i) {
                auto e = all->item(i);
                auto a = e->startVertex()->geometry(), b = e->endVertex()->geometry();
                if (!near(a->y(), y_front) || !near(b->y(), y_front)) continue;
                bool on = (near(a->x(), x0) && near(b->x(), x0)) || (near(a->x(), x1) && near(b->x(), x1)) ||
                          (near(a->z(), z0) && near(b->z(), z0)) || (near(a->z(), z1) && near(b->z(), z1));
                if (on) edges->add(e);
            }
            if (edges->count() > 0) {
                auto ch = comp->features()->chamferFeatures();
                auto in = ch->createInput(edges, true);
                in->setToEqualDistance(real(0.2));
                ch->add(in);
            }
        }
        // Hiding the sketches is cosmetic, so a failure is logged for each one and the finished
        // carving still counts.
        for (const auto& sk : {path_sk, bit_sk}) {
            try {
                sk->isVisible(false);
            } catch (const std::exception&) {
                log::get_logger().warning("Route sketch %s not hidden:\n%s", sk->name(), util::current_trace());
            }
        }
        return {.carved = true};
    } catch (const std::exception&) {
        // The trace travels in the result as well as in the log. Callers see it as not carved and
        // cut the flat field.
        MdfRouteResult failed{.error = util::current_trace()};
        log::get_logger().error("MDF route (in-place) failed:\n%s", failed.error);
        return failed;
    }
}

namespace {

// A carving that fails leaves the flat routed field; the log keeps why.
bool carved_or_told(const MdfRouteResult& carving, const std::string& body) {
    // A result that is neither carved nor carries an error is passed on as false without a log
    // line.
    if (!carving && !carving.error.empty())
        log::get_logger().warning("MDF route of %s not carved, the flat routed field is cut: %s", body.c_str(),
                                  carving.error.c_str());
    return carving.carved;
}

}  // namespace

MdfRouteResult PartsBuilderMixin::_route_mdf_leaf(const Ptr<Component>& comp, const Ptr<BRepBody>& slab, double x, double w,
                                        double h, double y_face, const std::string& edge_profile, double thickness) {
    const double m = standard().door.mdf.route_margin;
    const double depth = standard().door.mdf.route_depth;
    // A leaf with no room for the route stays a plain slab: nothing is cut and no route is
    // recorded. The empty result carries no error, so nothing is logged either.
    if (w <= 2 * m + 1.0 || h <= 2 * m + 1.0) return {};
    // The height runs from 0 because the leaf still stands on the floor plane. Routing after the
    // lift would put the moulding at the wrong height.
    auto carving = _apply_mdf_route_to_door(comp, slab, x, x + w, 0.0, h, y_face, edge_profile, {.thickness = thickness});
    if (!carved_or_told(carving, slab->name())) _cut_route_pocket(comp, slab, x + m, x + w - m, m, h - m, y_face, depth);
    // Recorded once, whichever way the field was made, from the front face into the leaf. The box
    // is that of the margins, so it is the same for a moulding and a flat pocket.
    features::record(slab, {features::route({x + m, y_face, m, x + w - m, y_face + depth, h - m}, edge_profile, depth)});
    return carving;
}

// ---------------------------------------------------------------- panel faces

PanelFaceResult PartsBuilderMixin::_build_panel_face(const Ptr<Design>& design, const Ptr<Component>& comp,
                                                     const Ptr<Base>& sketch_plane, const std::string& name,
                                                     double x0, double x1, double z_base, double height,
                                                     double y_face, double thickness, sketch_codes::PanelStyle panel_style,
                                                     Bodies& bodies, const PanelFaceExtras& extras) {
    (void)design;
    // Gathers the created pieces and the one that takes the hinges. If a step throws, the pieces
    // made up to then are still returned.
    PanelFaceResult out;
    try {
        auto sketches = comp->sketches();
        auto extrudes = comp->features()->extrudeFeatures();
        auto planes = comp->constructionPlanes();
        // One rectangle, one named body.
        auto _mk = [&](const std::string& nm, double mx0, double mx1, double mz0, double mzh, double my0,
                       double my1) -> Ptr<BRepBody> {
            // Pieces of half a millimetre or less across or high are not built, so callers of this
            // helper have to expect null.
            if (mx1 - mx0 <= 0.05 || mzh <= 0.05) return nullptr;
            Ptr<Base> plane = sketch_plane;
            // The base plane is used directly for pieces that start at the floor; the others get a
            // plane of their own at their height.
            if (std::abs(mz0) >= 1e-6) {
                auto in = planes->createInput();
                in->setByOffset(sketch_plane, real(mz0));
                plane = planes->add(in);
            }
            auto sk = sketches->add(plane);
            sk->name(nm + "_Profile");
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(mx0, my0), P(mx1, my1));
            auto in = extrudes->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
            in->setDistanceExtent(false, real(mzh));
            auto b = first_body(extrudes->add(in));
            if (!b) return nullptr;
            b->name(nm);
            // On the caller's list straight away, and in the result too so a leaf can be lifted as
            // a set. create_cabinet_door therefore must not append a framed leaf a second time.
            bodies.push_back(b);
            out.created.push_back(b);
            return b;
        };
        // The face given is the back of the leaf, against the carcass; the visible front lies one
        // thickness further toward -y.
        const double z1 = z_base + height, yb = y_face - thickness;
        const auto& shaker = standard().door.shaker;
        const double rail_w = shaker.rail_w;
        const double tenon = shaker.tenon;
        const double panel_gap = shaker.panel_gap;
        const double setback = shaker.panel_setback;
        const double panel_thick = shaker.panel_thick;
        const double margin = standard().door.mdf.route_margin;
        const double route_depth = standard().door.mdf.route_depth;
        auto rects = _panel_face_rects(x0, x1, z_base, z1, panel_style, rail_w, tenon, panel_gap, margin);
        if (rects.style == sketch_codes::PanelStyle::Shaker) {
            const auto& st = *rects.stiles;
            const auto& ra = *rects.rails;
            const auto& op = *rects.opening;
            const auto& pa = *rects.panel;
            // The stiles run the full height and the rails fit between them, from the opening's
            // low x to its high x, so no two frame pieces overlap at the corners.
            auto left = _mk(name + "_Stile_L", st[0].first, st[0].second, z_base, height, yb, y_face);
            auto right = _mk(name + "_Stile_R", st[1].first, st[1].second, z_base, height, yb, y_face);
            _mk(name + "_Rail_Bottom", op[0], op[2], ra[0].first, ra[0].second - ra[0].first, yb, y_face);
            _mk(name + "_Rail_Top", op[0], op[2], ra[1].first, ra[1].second - ra[1].first, yb, y_face);
            // The field is set back from the leaf's back face by the setback and is thinner than
            // the frame, so it gets its own pair of y limits.
            _mk(name + "_Field", pa[0], pa[2], pa[1], pa[3] - pa[1], y_face - setback - panel_thick, y_face - setback);
            // Cups go into the stile on the hinge side. If that one was too small to be built, the
            // other stands in.
            out.hinge_target = extras.hinge_left ? (left ? left : right) : (right ? right : left);
        } else if (rects.style == sketch_codes::PanelStyle::MdfRouted) {
            const auto& pk = *rects.pocket;
            auto slab = _mk(name, x0, x1, z_base, height, yb, y_face);
            if (slab) {
                if (!carved_or_told(_apply_mdf_route_to_door(comp, slab, x0, x1, z_base, z1, yb,
                                                             extras.edge_profile, {.thickness = thickness}),
                                    name))
                    _cut_route_pocket(comp, slab, pk[0], pk[2], pk[1], pk[3], yb, route_depth);
                features::record(
                    slab, {features::route({pk[0], yb, pk[1], pk[2], yb + route_depth, pk[3]}, extras.edge_profile,
                                           route_depth)});
                out.hinge_target = slab;
            }
        } else {
            // Serves plain slabs and also a framed or routed style that found no room for its
            // opening.
            out.hinge_target = _mk(name, x0, x1, z_base, height, yb, y_face);
        }
    } catch (const std::exception&) {
        message_box("Panel face error:\n" + util::current_trace());
    }
    return out;
}

// ---------------------------------------------------------------- door leaves

std::optional<Bodies> PartsBuilderMixin::create_cabinet_door(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                             double cab_width, double cab_height, double cab_depth,
                                                             double cab_thickness, units::Unit unit,
                                                             Bodies& bodies, const DoorOptions& o) {
    (void)cab_depth;
    (void)cab_thickness;
    try {
        // Without a component of its own the door goes into the root. The plane has to be that
        // component's floor plane, because the bores are placed from origin planes and not from
        // the plane passed in.
        auto comp = o.comp ? o.comp : design->rootComponent();
        // Cups and plate holes are placed from the component's origin planes.
        detail::require_floor_plane(comp, sketch_plane, "create_cabinet_door");
        const double top_gap = o.top_gap_override ? *o.top_gap_override : standard().reveals.door_top_gap;
        const double side_gap = standard().reveals.door_side_gap;
        const std::string prefix = o.name_prefix && !o.name_prefix->empty() ? *o.name_prefix : "Cabinet_Door";
        auto [leaves, drop] = front_sizing::door_leaves(cab_width, cab_height, o.is_double, o.is_upper, o.x_base,
                                                        side_gap, 0.6, top_gap, o.single_hinge_left, prefix);
        // Taken from the first leaf, though a pair gives two. The call with at() throws on an
        // empty list, which ends in the message and the empty return below.
        _set_length_param(design, "Door_Width", leaves.at(0).width, unit, "Individual door width");
        _set_length_param(design, "Door_Height", leaves.at(0).height, unit, "Cabinet door height");
        // A leaf too small for glass between its profiles is framed in the
        // narrow profile, or built solid where even that leaves no pane.
        bool alu = o.door_style == sketch_codes::DoorMaterial::AluGlass;
        double profile = o.alu_profile_width;
        if (alu) {
            const auto& first = leaves.at(0);
            const auto fits = front_sizing::alu_profile_for(first.width, first.height, profile);
            // True when another width is needed and also when none fits, as an empty optional
            // differs from any number. The two cases part at the end of this block: a narrower
            // profile is adopted, or the leaf becomes a solid one.
            if (fits != profile) {
                const bool many = leaves.size() > 1;
                const char* what =
                    o.hinge_mode == HingeMount::Top ? (many ? "flaps" : "flap") : (many ? "doors" : "door");
                add_job_warning(util::format(
                    "%s: a %ld mm aluminium profile leaves no glass in its %s, %s cm wide and %s cm high: %s",
                    comp->name(), std::lround(profile * 10.0), what, util::fixed(first.width, 1),
                    util::fixed(first.height, 1),
                    fits ? util::format("%s framed in %ld mm profile", many ? "they are" : "it is",
                                        std::lround(*fits * 10.0))
                         : std::string(many ? "they are built solid, with no glass"
                                            : "it is built solid, with no glass")));
                if (fits) profile = *fits;
                else alu = false;
            }
        }
        // Leaves are modelled and bored at floor level and raised by this at the end. The panel
        // they hang on does not move, so the hinge functions are told the lift beforehand.
        const double lift = drop + o.z_base;
        // A leaf on a face frame hangs on plates on the side behind the frame.
        const bool plates = o.hinge_mode == HingeMount::Side;
        Bodies result;
        for (const auto& leaf : leaves) {
            const double x = leaf.x, w = leaf.width, h = leaf.height;
            Bodies parts;
            Ptr<BRepBody> target;
            // Glass wins over a framed face: an aluminium leaf is built as a frame even when the
            // panel style asks for stiles and rails.
            const bool shaker = o.panel_style == sketch_codes::PanelStyle::Shaker && !alu;
            if (shaker) {
                auto face = _build_panel_face(design, comp, sketch_plane, leaf.name, x, x + w, 0.0, h,
                                              o.front_y_offset, o.door_thickness, o.panel_style, bodies,
                                              {.edge_profile = o.edge_profile, .hinge_left = leaf.hinge_left});
                parts = face.created;
                target = face.hinge_target;
                // A flap's cups lie in its top rail, not in a stile.
                if (o.hinge_mode == HingeMount::Top)
                    for (const auto& b : parts)
                        if (b->name() == leaf.name + "_Rail_Top") target = b;
            } else {
                const double y0 = o.front_y_offset - o.door_thickness;
                auto body = _rect_body(comp, sketch_plane, leaf.name + "_Profile", {x, y0, x + w, o.front_y_offset}, h);
                // The leaf is left out of both lists and the next one is still built.
                if (!body) continue;
                Ptr<BRepBody> pane;
                if (alu) {
                    body->name(leaf.name + "_Alu_Frame");
                    pane = _create_alu_glass_door_body(comp, sketch_plane, body, x, w, h, o.door_thickness, profile,
                                                       leaf.name, bodies, o.front_y_offset);
                } else {
                    body->name(leaf.name);
                }
                if (o.panel_style == sketch_codes::PanelStyle::MdfRouted && !alu)
                    _route_mdf_leaf(comp, body, x, w, h, y0, o.edge_profile, o.door_thickness);
                parts.push_back(body);
                if (pane) parts.push_back(pane);
                target = body;
            }
            // Hanging comes before the lift and before the leaf joins the list of bodies. The
            // bores are worked out at floor level, and the list searched for a hinge panel does
            // not hold this leaf yet, apart from framed pieces already appended.
            if (target && plates) {
                _hang_side_leaf(comp, bodies, target, x, w, h, leaf.hinge_left, lift, o.door_thickness, alu,
                                o.front_y_offset);
            } else if (target && alu) {
                // Hung as a flap, the 2 cm profile takes no cup.
                log::get_logger().info("Hinge cups not bored in the aluminium frame %s", target->name());
            } else if (target) {
                // Flaps get cups but no plate holes, as the plates belong to side-hung leaves. A
                // framed flap is bored in its top rail, chosen above.
                _bore_hinge_holes(comp, target, x, w, h,
                                  {.hinge_on_left = leaf.hinge_left, .hinge_mode = o.hinge_mode,
                                   .back_y = o.front_y_offset, .thickness = o.door_thickness});
            }
            // Comes after boring and routing so that the records written on the leaf move with it.
            // A leaf that stays at floor level gets no move feature.
            if (lift != 0.0 && !parts.empty()) _lift_bodies(comp, parts, lift);
            if (target) {
                // Pieces of a framed leaf went onto the list when they were made. The result holds
                // one body per leaf, the one that takes the hinges, which for a framed leaf is a
                // stile or the top rail and not the whole door.
                if (!shaker) bodies.push_back(target);
                result.push_back(target);
            }
        }
        return result;
    } catch (const std::exception& e) {
        message_box(std::string("Door creation failed: ") + e.what());
        // Nothing is undone: leaves finished before the failure stay in the model and on the list.
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- door style and leaf count

std::pair<sketch_codes::PanelStyle, std::string> PartsBuilderMixin::_door_panel_style(const BuildChoices& choices,
                                                                         const TextOv& text_ov) {
    // Starts from the settings; what was written in the drawing's texts replaces them, style and
    // edge profile independently. A missing edge profile falls back to the default one.
    sketch_codes::PanelStyle panel_style = choices.panel_style;
    std::string edge_profile = choices.mdf_edge_profile.value_or(std::string(constants::MDF_DOOR_DEFAULT));
    if (text_ov.from_texts) {
        if (text_ov.door_panel_style) panel_style = *text_ov.door_panel_style;
        if (detail::written(text_ov.mdf_profile)) edge_profile = *text_ov.mdf_profile;
    }
    return {panel_style, edge_profile};
}

// Passes no fixed count and the automatic door type, so the width limit and the force flag settle
// the answer.
bool PartsBuilderMixin::_smart_door_is_double(double cab_width, bool force_double) {
    return build_choices::hangs_pair(std::nullopt, build_choices::DoorType::Smart, cab_width, force_double,
                                     standard().door.smart_single_max_cm);
}

// ---------------------------------------------------------------- the door step

void PartsBuilderMixin::_add_cabinet_doors(const Ptr<Design>& design, const BuildChoices& choices,
                                           const Ptr<Base>& sketch_plane, const Ptr<Component>& cab_comp,
                                           double cab_width, double cab_height, double cab_depth,
                                           double cab_thickness, units::Unit unit, bool is_upper,
                                           Bodies& bodies, const DoorStepOptions& o) {
    const auto& text_ov = o.text_ov;
    const bool have_ov = text_ov.from_texts;
    // A given count overrules the setting either way: 0 builds no doors though the setting asks
    // for them, and 2 builds them though it does not.
    if (o.force_count ? *o.force_count <= 0 : !choices.cabinet_door) return;
    const bool is_double =
        build_choices::hangs_pair(o.force_count, choices.door_type, cab_width, have_ov && detail::written(text_ov.sink),
                                  standard().door.smart_single_max_cm);
    bool has_gola = choices.gola;
    if (have_ov && text_ov.gola) has_gola = *text_ov.gola;
    const double door_thickness_val = choices.door_thickness;
    sketch_codes::DoorMaterial _door_style = choices.door_material;
    double _alu_prof_w = build_choices::alu_profile_cm(choices.alu_profile);
    std::optional<bool> _hinge_left;
    if (have_ov) {
        // The written profile width is read together with a written door style; alone it changes
        // nothing.
        if (detail::written(text_ov.door_style)) {
            _door_style = *text_ov.door_style;
            if (detail::written(text_ov.alu_profile_w)) _alu_prof_w = *text_ov.alu_profile_w;
        }
        _hinge_left = text_ov.hinge_left;
    }
    auto [_panel_style, _edge_profile] = _door_panel_style(choices, text_ov);
    // Overrides in the step's options come last and win over both the settings and the texts.
    if (o.panel_style_override) _panel_style = *o.panel_style_override;
    if (o.edge_profile_override) _edge_profile = *o.edge_profile_override;
    const double _gh = standard().gola.height, _gvis = standard().gola.front_visible;
    std::optional<double> _gola_z;
    if (have_ov) _gola_z = text_ov.gola_z_cm;
    const bool _split_gola = has_gola && o.do_top_gola && _gola_z && *_gola_z > _gh + 1.0 &&
                             *_gola_z < cab_height - 1.0;
    // Cleared unless the channel really splits the door, with room below it and more than 1 cm
    // above. Otherwise the height would travel on to create_cabinet_top_gola and put the channel
    // there instead of under the top.
    if (!_split_gola) _gola_z.reset();
    DoorOptions _door_kw{.is_double = is_double,
                         .door_thickness = door_thickness_val,
                         .is_upper = is_upper,
                         .comp = cab_comp,
                         .door_style = _door_style,
                         .alu_profile_width = _alu_prof_w,
                         .x_base = o.x_base + o.trim_left,
                         .single_hinge_left = _hinge_left,
                         .panel_style = _panel_style,
                         .edge_profile = _edge_profile};
    // Trims narrow the span on both sides, while the left one alone moves the start. A 60 cm
    // cabinet trimmed 2 left and 3 right gets 55 cm of doors starting 2 further in.
    const double door_span = cab_width - o.trim_left - o.trim_right;
    auto& log = log::get_logger();
    if (!_split_gola) {
        const double _door_gap = gola::door_top_gap(cab_thickness, _gvis);
        if (has_gola)
            log.info("Gola diagnostic: door top gola h=%.2f vis=%.2f -> top_gap=%.2f (door top rides %.2f into the "
                     "channel)",
                     _gh, _gvis, _door_gap, _gh - _gvis);
        auto kw = _door_kw;
        // Without a channel the override stays empty and the standard's own gap applies in
        // create_cabinet_door.
        if (has_gola) kw.top_gap_override = _door_gap;
        create_cabinet_door(design, sketch_plane, door_span, cab_height, cab_depth, cab_thickness, unit, bodies,
                            kw);
    } else {
        auto [_lo_top, _up_bot] = gola::split_door_edges(*_gola_z, _gh, _gvis);
        log.info("Gola diagnostic: split door gola gz=%.1f h=%.2f vis=%.2f -> lower top=%.2f upper bottom=%.2f "
                 "(visible=%.2f)",
                 *_gola_z, _gh, _gvis, _lo_top, _up_bot, _up_bot - _lo_top);
        auto lower = _door_kw;
        // The lower leaf is built as if the cabinet ended at the channel's top, and this gap
        // brings its edge down into the grip. A channel top at 100 with a leaf edge at 97 gives a
        // gap of 3.
        lower.top_gap_override = *_gola_z - _lo_top;
        lower.name_prefix = "Cabinet_Door_Lower";
        create_cabinet_door(design, sketch_plane, door_span, *_gola_z, cab_depth, cab_thickness, unit, bodies,
                            lower);
        // A wall unit's leaves hang below their carcass by the drop; the
        // upper leaf of a split starts at its edge all the same, so that
        // it keeps clear of the channel the lower one is gripped by.
        const double drop = is_upper ? front_sizing::UPPER_DROP : 0.0;
        auto upper = _door_kw;
        // create_cabinet_door lowers a wall unit's leaf by the drop, and adding it here cancels
        // that. With an edge at 100 and a drop of 1.8 the base is 101.8 and the leaf ends up at
        // 100. The height passed on is reduced by the same amount.
        upper.z_base = _up_bot + drop;
        upper.name_prefix = "Cabinet_Door_Upper";
        create_cabinet_door(design, sketch_plane, door_span, cab_height - _up_bot - drop, cab_depth, cab_thickness,
                            unit, bodies, upper);
    }
    apply_finishes(choices, design, bodies);
    if (has_gola && o.do_top_gola) {
        auto _left_b = detail::find_body(bodies, "Cabinet_Left_Side");
        auto _right_b = detail::find_body(bodies, "Cabinet_Right_Side");
        auto _top_b = detail::find_body(bodies, "Cabinet_Top");
        Bodies _side_bs;
        if (_left_b) _side_bs.push_back(_left_b);
        if (_right_b) _side_bs.push_back(_right_b);
        // The channel is cut into the sides, so without one there is nothing to do. The panels are
        // looked up by name, which means the carcass has to be on the list already.
        if (_side_bs.empty()) return;
        // With a split door the channel runs at mid height and leaves the top alone, so no top
        // panel is passed.
        create_cabinet_top_gola(design, sketch_plane, cab_width, cab_height, cab_thickness, _side_bs,
                                {.top_body = _split_gola ? nullptr : _top_b, .comp = cab_comp, .gola_top_z = _gola_z});
    }
}

// ---------------------------------------------------------------- gola top recess and J channel

void PartsBuilderMixin::_cut_gola_top_recess(const Ptr<Component>& target_comp, const Ptr<BRepBody>& top_body,
                                             double cab_width, double cab_height, double cab_thickness,
                                             double gola_depth, double x0, std::optional<double> x1) {
    if (!top_body) return;
    try {
        auto plane = offset_plane(target_comp, target_comp->xYConstructionPlane(), cab_height - cab_thickness);
        auto sk = target_comp->sketches()->add(plane);
        sk->name("Gola_Top_Recess_Profile");
        // Without an end given the recess runs to the cabinet's full width, starting from x0.
        const double xr = x1 ? *x1 : cab_width;
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, 0), P(xr, gola_depth));
        auto ex = target_comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, real(cab_thickness));
        in->participantBodies({top_body});
        // The recess as the uncut panel holds it: after the cut a strip taken
        // along the panel's whole length is no recess but a narrower panel.
        const auto rec = body_pocket(top_body, features::Kind::Gola, {x0, 0.0, cab_height - cab_thickness, xr, gola_depth, cab_height});
        ex->add(in);
        // Asked after the cut on purpose. If the strip went along the whole front, the panel now
        // begins at the recess's depth and the recorded box, which starts at y 0, lies outside it.
        // A recess over part of the length leaves the panel's bounds unchanged and is recorded.
        if (lies_on(top_body, rec))
            features::record(top_body, {rec});
        else
            log::get_logger().warning("Gola: the top-panel recess x[%.1f, %.1f] takes the panel's whole length; the "
                                      "panel's outline carries it, no recess recorded",
                                      x0, xr);
        log::get_logger().info("Gola diagnostic: top-panel recess y[0, %.2f] x[%.1f, %.1f] (profile sits on the top "
                               "panel)",
                               gola_depth, x0, xr);
    } catch (const std::exception&) {
        // The host throws when a cut meets no material, for instance where the strip is already
        // gone. That counts as done, so it is logged as information.
        log::get_logger().info("Gola diagnostic: top-panel recess skipped (already cut or no material)");
    }
}

void PartsBuilderMixin::create_cabinet_top_gola(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                double cab_width, double cab_height, double cab_thickness,
                                                const Bodies& side_bodies, const TopGolaOptions& o) {
    try {
        auto target = o.comp ? o.comp : design->rootComponent();
        auto ex = target->features()->extrudeFeatures();
        const double d = standard().gola.depth, h = standard().gola.height;
        const auto [x0, x1] = o.x_span ? *o.x_span : std::pair<double, double>{0.0, cab_width};
        log::get_logger().info("Gola diagnostic: top gola h=%.2f d=%.2f span x[%.1f, %.1f] of W=%.1f top_z=%s", h, d,
                               x0, x1, cab_width,
                               o.gola_top_z ? util::format("%.1f", *o.gola_top_z) : std::string("top"));
        // A height handed in marks the top of a channel at mid height. Otherwise the channel hangs
        // directly below the top panel.
        const double chan_top = o.gola_top_z ? *o.gola_top_z : cab_height - cab_thickness;
        const double gola_z_bottom = chan_top - h;
        auto sk = target->sketches()->add(offset_plane(target, sketch_plane, gola_z_bottom));
        sk->name("Gola_Side_Panels_Cut");
        auto lines = sk->sketchCurves()->sketchLines();
        // A side is notched when the span reaches into it. In a 60 cm cabinet with 1.8 sides a
        // span from 30 to 60 notches the right side and leaves the left one whole.
        if (x0 < cab_thickness) lines->addTwoPointRectangle(P(0, 0), P(cab_thickness, d));
        if (x1 > cab_width - cab_thickness) lines->addTwoPointRectangle(P(cab_width - cab_thickness, 0), P(cab_width, d));
        auto profs = sk->profiles();
        // The notches are separate regions, so each gets a cut of its own, limited to the side
        // panels.
        for (std::size_t i = 0; i < profs->count(); ++i) {
            auto in = ex->createInput(profs->item(i), FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, real(h));
            in->participantBodies(side_bodies);
            ex->add(in);
        }
        if (o.top_body) {
            auto tsk = target->sketches()->add(offset_plane(target, sketch_plane, cab_height - cab_thickness));
            tsk->name("Gola_Top_Panel_Cut");
            tsk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, 0), P(x1, d));
            if (tsk->profiles()->count() > 0) {
                auto in = ex->createInput(tsk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                in->setDistanceExtent(false, real(cab_thickness));
                in->participantBodies({o.top_body});
                ex->add(in);
            }
        }
    } catch (const std::exception&) {
        message_box("Cabinet Gola Handle Error:\n" + util::current_trace());
    }
}

// ---------------------------------------------------------------- aluminium drawers

GolaGrid PartsBuilderMixin::create_aluminum_drawers(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                    double cab_width, double cab_height, double cab_depth,
                                                    double cab_thickness, Bodies& bodies,
                                                    const AluDrawerOptions& o) {
    (void)cab_depth;
    GolaGrid grid;
    try {
        auto target = o.comp ? o.comp : design->rootComponent();
        auto piece = [&](const std::string& sketch_name, const std::string& body_name, double x0, double y0,
                         double x1, double y1, double z, double h) {
            return _rect_body(target, offset_plane(target, sketch_plane, z), sketch_name, {x0, y0, x1, y1}, h,
                              body_name);
        };
        // Back heights for the bottom, middle and top drawer, in the order of the loop. Two
        // configurations replace the set; any other keeps this one.
        std::array<double, 3> back_h_list = {18.0, 15.0, 6.8};
        if (o.config_type == sketch_codes::AluConfig::PGG) back_h_list = {15.0, 15.0, 6.8};
        else if (o.config_type == sketch_codes::AluConfig::PHH) back_h_list = {18.0, 18.0, 6.8};
        constexpr double alu_panel_thickness = 1.6;
        const double inner_cab_width = cab_width - 2 * cab_thickness;
        const double bottom_width = inner_cab_width - 8.0, back_width = inner_cab_width - 9.2;
        // The box is centred between the sides. For a 60 cm cabinet with 1.8 sides the inside is
        // 56.4, the bottom 48.4 wide starting at 5.8, and the back 47.2 wide starting at 6.4.
        const double bottom_x_start = o.x_base + cab_thickness + (inner_cab_width - bottom_width) / 2;
        const double back_x_start = o.x_base + cab_thickness + (inner_cab_width - back_width) / 2;
        const double front_x0 = o.front_x_start ? *o.front_x_start : o.x_base + 0.3;
        const double front_x1 = o.front_x_end ? *o.front_x_end : o.x_base + cab_width - 0.3;
        const double g = standard().gola.height, v = standard().gola.front_visible;
        auto fronts = gola::alu_front_bands(cab_height, cab_thickness, g, v);
        std::vector<double> z_list = fronts.z_list, front_h_list = fronts.front_h_list;
        const double dt = o.door_thickness, sl = o.slider_length;
        const char* names[3] = {"Bottom", "Middle", "Top"};
        for (int i = 0; i < 3; ++i) {
            const std::string band = names[i];
            auto [draw_z, draw_h] = fronts.bands.at(i);
            // The lowest box rests half a centimetre above the carcass bottom, the others 2 above
            // their band's start. Bottom panel and back are added to this for the sink test: from
            // 30 with a 15 back the box reaches 46.6, so a bowl floor at 45 makes the front a
            // fixed one.
            const double bot_z_abs = i == 0 ? z_list[0] + cab_thickness + 0.5 : z_list[i] + 2.0;
            // Under a sink's bowl: the front alone, fixed, as a sink
            // cabinet's false front; no bottom or back, which would run
            // through the bowl.
            const bool fixed =
                o.bowl_floor && bot_z_abs + alu_panel_thickness + back_h_list[i] > *o.bowl_floor + 1e-9;
            const std::string front = fixed ? "Sink_Front_Panel_" + std::to_string(i + 1) : "Alu_Front_" + band;
            auto slab = piece(fixed ? front + "_Profile" : "Alu_" + band + "_Front_Profile", front, front_x0, -dt,
                              front_x1, 0.0, draw_z, draw_h);
            if (o.panel_style == sketch_codes::PanelStyle::Shaker) {
                // The slab was made in any case, so it is removed before the framed face takes
                // over its name and place. It was not listed yet, so no stale entry stays behind.
                if (slab) slab->deleteMe();
                _build_panel_face(design, target, sketch_plane, front, front_x0, front_x1, draw_z,
                                  draw_h, 0.0, dt, sketch_codes::PanelStyle::Shaker, bodies, {.edge_profile = o.edge_profile});
            } else if (slab) {
                bodies.push_back(slab);
                if (o.panel_style == sketch_codes::PanelStyle::MdfRouted) {
                    const double m = standard().door.mdf.route_margin;
                    const double d = standard().door.mdf.route_depth;
                    // A carving that fails leaves the flat routed field, as on a door leaf.
                    if (!carved_or_told(_apply_mdf_route_to_door(target, slab, front_x0, front_x1, draw_z,
                                                                 draw_z + draw_h, -dt, o.edge_profile,
                                                                 {.thickness = dt}),
                                        slab->name()))
                        _cut_route_pocket(target, slab, front_x0 + m, front_x1 - m, draw_z + m, draw_z + draw_h - m,
                                          -dt, d);
                    features::record(slab, {features::route({front_x0 + m, -dt, draw_z + m, front_x1 - m, -dt + d,
                                                             draw_z + draw_h - m},
                                                            o.edge_profile, d)});
                }
            }
            if (fixed) {
                add_job_warning(util::format(
                    "Warning: %s: drawer %d of the aluminium set is built as a fixed front, with no box: the sink's "
                    "bowl stands where its box would run",
                    target->name(), i + 1));
                // Skips bottom and back alone. The front is already built, and the band heights
                // returned for the channels do not change.
                continue;
            }
            if (auto b = piece("Alu_" + band + "_Bottom_Profile", "Alu_Bottom_" + band, bottom_x_start, 0.0,
                               bottom_x_start + bottom_width, sl, bot_z_abs, alu_panel_thickness))
                bodies.push_back(b);
            const double back_z_start = bot_z_abs + alu_panel_thickness;
            // The back stands on the bottom panel, so it starts one panel thickness higher, and
            // takes the last panel thickness of the runner length.
            if (auto b = piece("Alu_" + band + "_Back_Profile", "Alu_Back_" + band, back_x_start,
                               sl - alu_panel_thickness, back_x_start + back_width, sl, back_z_start,
                               back_h_list[i]))
                bodies.push_back(b);
        }
        std::string pairs;
        for (auto [bz, bh] : fronts.bands)
            pairs += util::format("%s(%s, %s)", pairs.empty() ? "" : ", ", util::round_half_even(bz, 2),
                                  util::round_half_even(bz + bh, 2));
        log::get_logger().info("Gola diagnostic: alu front bands H=%.2f t=%.2f gola_h=%.2f visible=%.2f bands=%s",
                               cab_height, cab_thickness, g, v, "[" + pairs + "]");
        // The band starts and heights are handed back because the channels in the sides have to
        // line up with the fronts.
        grid.z_list = std::move(z_list);
        grid.front_h_list = std::move(front_h_list);
        return grid;
    } catch (const std::exception&) {
        message_box("Aluminum Drawer Error:\n" + util::current_trace());
        // An empty grid makes create_gola_cutouts skip its work, so a failed drawer set does not
        // lead to channels at made-up heights.
        return {};
    }
}

// ---------------------------------------------------------------- gola channels in the side panels

void PartsBuilderMixin::create_gola_cutouts(const Ptr<Design>& design, const Bodies& side_bodies, double cab_width,
                                            double cab_height, double cab_thickness,
                                            const std::vector<double>& z_list,
                                            const std::vector<double>& front_h_list, const GolaCutOptions& o) {
    // A snapshot for the log, taken before and after each cut. A body that can no longer be read
    // is noted with a placeholder, so the logging itself does not stop the cutting.
    auto _side_state = [&]() {
        std::vector<std::tuple<std::string, double, std::string>> out;
        for (const auto& b : side_bodies) {
            try {
                auto bb = b->boundingBox();
                auto lo = bb->minPoint(), hi = bb->maxPoint();
                auto r = [](double x) { return util::round_half_even(x, 2); };
                out.emplace_back(b->name(), r(b->volume()),
                                 util::format("(%s, %s, %s, %s, %s, %s)", r(lo->x()), r(lo->y()), r(lo->z()),
                                              r(hi->x()), r(hi->y()), r(hi->z())));
            } catch (const std::exception&) {
                out.emplace_back("<stale>", -1.0, "None");
            }
        }
        return out;
    };
    auto state_text = [](const std::vector<std::tuple<std::string, double, std::string>>& st) {
        std::string t;
        for (const auto& [n, v, box] : st)
            t += util::format("%s('%s', %s, %s)", t.empty() ? "" : ", ", n, v, box);
        return "[" + t + "]";
    };
    auto list_text = [](const std::vector<double>& v) {
        std::string t;
        for (double x : v) t += util::format("%s%s", t.empty() ? "" : ", ", x);
        return "[" + t + "]";
    };
    try {
        auto& log = log::get_logger();
        const double h = standard().gola.height, d = standard().gola.depth;
        log.info("Gola diagnostic: create_gola_cutouts v3-knobs h=%.2f d=%.2f W=%.2f H=%.2f t=%.2f z_list=%s "
                 "h_list=%s sides=%s",
                 h, d, cab_width, cab_height, cab_thickness, list_text(z_list), list_text(front_h_list),
                 state_text(_side_state()));
        if (z_list.empty() || front_h_list.empty()) {
            log.warning("Gola diagnostic: SKIP — empty z_list/front_h_list");
            return;
        }
        auto target = o.comp ? o.comp : design->rootComponent();
        // The tool's centre and reach along x: the whole carcass from x = 0, or
        // the compartment's own range.
        double centre = 0.0, reach = cab_width;
        if (o.x_range) {
            // The reach counts from the centre to both sides, so a range from 30 to 60 gives a
            // tool from 15 to 75. It has to pass the compartment's edges to go right through its
            // two panels; other bodies are spared because the sides alone take part.
            centre = (o.x_range->first + o.x_range->second) / 2.0;
            reach = o.x_range->second - o.x_range->first;
        }
        auto yz = target->yZConstructionPlane();
        Ptr<Base> plane = yz;
        if (centre != 0.0) plane = offset_plane(target, yz, centre / normal_sign(yz, 0));
        auto sk = target->sketches()->add(plane);
        sk->name("Gola_Cutout_Profile");
        auto _mpt = [&](double my, double mz) { return sk->modelToSketchSpace(P(centre, my, mz)); };
        // One channel sits directly on top of the first front and the other below the top panel.
        // For a 72 cm cabinet with a 1.8 top and a 5.7 channel the upper one starts at 64.5.
        const double mid_z = z_list[0] + front_h_list[0];
        auto lines = sk->sketchCurves()->sketchLines();
        lines->addTwoPointRectangle(_mpt(0.0, mid_z), _mpt(d, mid_z + h));
        const double top_z = cab_height - cab_thickness - h;
        lines->addTwoPointRectangle(_mpt(0.0, top_z), _mpt(d, top_z + h));
        const std::size_t n = sk->profiles()->count();
        log.info("Gola diagnostic: comp=%s mid_z=%.2f top_z=%.2f profiles=%d", target->name(), mid_z, top_z,
                 static_cast<int>(n));
        if (n == 0) log.warning("Gola diagnostic: sketch produced NO profiles — nothing to cut");
        auto ex = target->features()->extrudeFeatures();
        // Each channel is cut in its own try block, so a failure in one is logged and the other is
        // still attempted.
        for (std::size_t i = 0; i < n; ++i) {
            auto before = _side_state();
            try {
                auto in = ex->createInput(sk->profiles()->item(i), FeatureOperations::CutFeatureOperation);
                in->setSymmetricExtent(real(reach), false);
                in->participantBodies(side_bodies);
                ex->add(in);
                auto after = _side_state();
                std::string t;
                for (std::size_t k = 0; k < before.size() && k < after.size(); ++k)
                    t += util::format("%s'%s %.2f→%.2f'", t.empty() ? "" : ", ", std::get<0>(before[k]),
                                      std::get<1>(before[k]), std::get<1>(after[k]));
                log.info("Gola diagnostic: cut #%d OK; side volumes: %s", static_cast<int>(i), "[" + t + "]");
            } catch (const std::exception&) {
                log.error("Gola diagnostic: cut #%d FAILED\n%s", static_cast<int>(i), util::current_trace());
            }
        }
        // The boxes use the tool's full reach, and body_pocket trims them to each panel, so a
        // side's record shows the channel across its own thickness.
        for (const auto& b : side_bodies)
            features::record(b, {body_pocket(b, features::Kind::Gola, {centre - reach, 0.0, mid_z, centre + reach, d, mid_z + h}),
                                 body_pocket(b, features::Kind::Gola, {centre - reach, 0.0, top_z, centre + reach, d, top_z + h})});
        // The top panel is recessed over the same range as the channels, so beside a compartment
        // its front edge stays whole.
        if (o.x_range)
            _cut_gola_top_recess(target, o.top_body, cab_width, cab_height, cab_thickness, d, o.x_range->first,
                                 o.x_range->second);
        else
            _cut_gola_top_recess(target, o.top_body, cab_width, cab_height, cab_thickness, d);
    } catch (const std::exception&) {
        const std::string trace = util::current_trace();
        log::get_logger().error("Gola diagnostic: create_gola_cutouts FAILED\n%s", trace);
        message_box("Gola Cutout Error:\n" + trace);
    }
}

// ---------------------------------------------------------------- wooden drawers

void PartsBuilderMixin::create_drawers(const Ptr<Design>& design, const Ptr<Base>& sketch_plane, double cab_width,
                                       double cab_height, double cab_depth, double cab_thickness, int drawer_count,
                                       double drawer_ply, double drawer_base_ply, double groove_height,
                                       double drawer_spacing, double slides_thickness, double drawer_height,
                                       double drawer_width, double drawer_depth, Bodies& bodies,
                                       const DrawerOptions& o) {
    try {
        auto target = o.comp ? o.comp : design->rootComponent();
        // A custom depth of 0 counts as not given.
        const double wanted = o.custom_drawer_depth && *o.custom_drawer_depth != 0.0 ? *o.custom_drawer_depth
                                                                                     : drawer_depth;
        // One board thickness stays free at the back of the carcass, and a further limit can
        // shorten the box more. In a 56 cm cabinet of 1.8 board a wanted 60 becomes 54.2.
        double D = std::min(wanted, cab_depth - cab_thickness);
        if (o.max_depth) D = std::min(D, *o.max_depth);
        // Checked before a body is made. The exception is caught at the end of this function and
        // shown, so an impossible size leaves the model untouched.
        if (drawer_count > 0 && (drawer_height <= 0.0 || drawer_width <= 2 * drawer_ply || D <= 2 * drawer_ply))
            throw std::invalid_argument(util::format(
                "drawer box %.2f x %.2f x %.2f cm has no room for its %.2f cm walls", drawer_width, D,
                drawer_height, drawer_ply));
        const double x0 = o.x_base + cab_thickness + slides_thickness;
        front_sizing::FrontStack stack;
        double fx0 = 0.0, fw = 0.0;
        if (o.create_front_panels) {
            stack = front_sizing::drawer_front_stack(drawer_count, cab_height,
                                                     standard().reveals.drawer_front_top_gap,
                                                     o.front_panel_spacing);
            fx0 = o.front_x_start ? *o.front_x_start : o.x_base;
            fw = o.front_panel_width ? *o.front_panel_width : cab_width;
        }
        // A negative count is taken as no boxes.
        const front_sizing::BoxStack stacked{std::max(drawer_count, 0), drawer_height, drawer_spacing};
        // Where each box's front stands, bottom and height: its own slab, or
        // the front another builder makes for it (gola fronts, whose heights
        // follow the grip channels, not the boxes' stack).
        std::vector<std::pair<double, double>> places;
        // Bands from the caller are used when there is exactly one per drawer. A list of another
        // length is ignored, and the boxes then have no fronts to be fitted to.
        if (o.create_front_panels)
            for (int n = 0; n < drawer_count; ++n) places.emplace_back(stack.zs[n], stack.height);
        else if (std::ssize(o.front_bands) == drawer_count)
            places = o.front_bands;
        // A box pulls out with its front, so it stands behind that front (or,
        // behind a face frame, within the frame's opening it passes through):
        // a stack packed from the floor (many drawers, no spacing between the
        // boxes) would put a lower box behind the front above it, and one
        // spread over the carcass a top box above its gola front. Each box
        // that would is moved into its own band, and cut to it where the band
        // is lower than the box; the others keep their place.
        const auto at =
            front_sizing::boxes_behind(stacked, cab_thickness, places, cab_thickness, cab_height - cab_thickness);
        // Uses the place and height after fitting to the fronts. A box floor at 40 with a height
        // of 12 reaches 52 and gives way to a bowl whose floor is at 50.
        auto under_bowl = [&](int n) { return o.bowl_floor && at[n].floor + at[n].height > *o.bowl_floor + 1e-9; };
        // Goes through the resized boxes before the building loop, so a box with no room throws
        // before any part exists. Those under the bowl are passed over since no box is made for
        // them.
        for (int n = 0; n < drawer_count; ++n) {
            if (!at[n].sized || under_bowl(n)) continue;
            // The height has to be more than twice the groove height: with the groove 1.2 up, a
            // box cut down to 2.4 is turned down.
            if (!(at[n].height > 2 * groove_height))
                throw std::invalid_argument(util::format(
                    "drawer %d's %s leaves no room for its box (%.2f cm)", n + 1,
                    o.bands_are_frame ? "face-frame opening" : "front", at[n].height));
            add_job_warning(util::format("Warning: %s: drawer box %d is built %.1f cm tall, so that it %s",
                                         target->name(), n + 1, at[n].height,
                                         o.bands_are_frame ? "passes between the face frame's rails"
                                                           : "stands behind its own front"));
        }
        // Drawer n's front, its face styled or a slab.
        auto front_panel = [&](int n, const std::string& base) {
            if (o.panel_style != sketch_codes::PanelStyle::Slab) {
                _build_panel_face(design, target, sketch_plane, base, fx0, fx0 + fw, stack.zs.at(n), stack.height, 0.0,
                                  o.door_thickness, o.panel_style, bodies, {.edge_profile = o.edge_profile});
            } else if (auto b = _rect_body(target, _plane_z(target, sketch_plane, stack.zs.at(n)), base + "_Profile",
                                           {fx0, -o.door_thickness, fx0 + fw, 0.0}, stack.height, base)) {
                bodies.push_back(b);
            }
        };
        for (int n = 0; n < drawer_count; ++n) {
            const std::string tag = "Drawer_" + std::to_string(n + 1);
            const double zf = at[n].floor;
            // Under a sink's bowl: the front alone, fixed, as a sink
            // cabinet's false front; no box, which would run through the bowl.
            if (under_bowl(n)) {
                add_job_warning(o.no_fronts ? util::format("Warning: %s: drawer %d is not built, and no front stands "
                                                           "in its place: the sink's bowl stands where its box would "
                                                           "run, and its drawers are built with no fronts (NFP)",
                                                           target->name(), n + 1)
                                            : util::format("Warning: %s: drawer %d is built as a fixed front, with no "
                                                           "box: the sink's bowl stands where its box would run",
                                                           target->name(), n + 1));
                if (o.create_front_panels) front_panel(n, "Sink_Front_Panel_" + std::to_string(n + 1));
                // Collected as drawer numbers from 1, the form build_drawer_gola_fronts compares
                // with. For gola drawers this function therefore runs first and its list is passed
                // on.
                if (o.fixed_fronts) o.fixed_fronts->push_back(n + 1);
                continue;
            }
            const auto box = front_sizing::drawer_box(x0, drawer_width, D, drawer_ply, drawer_base_ply,
                                                      groove_height, at[n].height);
            auto plane = _plane_z(target, sketch_plane, zf);
            std::map<std::string, Ptr<BRepBody>> walls;
            for (const auto& w : box.walls) {
                auto b = _rect_body(target, plane, tag + "_" + w.suffix + "_Profile", w.rect, w.height,
                                    tag + "_" + w.suffix);
                if (!b) continue;
                // Walls are drawn on the box's floor plane, and those that start higher are moved
                // up afterwards.
                if (w.lift != 0.0) _lift_bodies(target, {b}, w.lift);
                // Kept by suffix so that the groove loop can find the wall it has to cut.
                walls[w.suffix] = b;
                bodies.push_back(b);
            }
            // The base and the groove cutters share this plane and the same thickness, so the base
            // fills its grooves exactly in height.
            auto gplane = _plane_z(target, sketch_plane, zf + groove_height);
            if (auto b = _rect_body(target, gplane, tag + "_Base_Profile", box.bottom, drawer_base_ply, tag + "_Base"))
                bodies.push_back(b);
            for (const auto& g : box.grooves) {
                auto cutter = _rect_body(target, gplane, tag + "_" + g.suffix + "_Groove_Cutter", g.rect,
                                         drawer_base_ply);
                if (!cutter) continue;
                // Needs the wall to have been built: a groove naming a missing one throws and ends
                // the drawers with the message below. The cutter is used up here, which is why it
                // was neither named nor listed.
                _cut_into(target, walls.at(g.suffix), cutter);
            }
            if (o.create_front_panels) front_panel(n, tag + "_Front_Panel");
        }
    } catch (const std::exception& e) {
        message_box(util::format("Drawer creation failed: %s\n%s", std::string(e.what()), util::current_trace()));
    }
}

// ---------------------------------------------------------------- gola drawer fronts

void PartsBuilderMixin::build_drawer_gola_fronts(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                 const Ptr<Component>& cab_comp, double cab_width,
                                                 double cab_height, double cab_thickness, int drawer_count,
                                                 double door_thickness, const Bodies& side_bodies, Bodies& bodies,
                                                 const GolaFrontOptions& o) {
    (void)design;
    try {
        const double gh = standard().gola.height, gd = standard().gola.depth,
                     vis = standard().gola.front_visible;
        auto ex = cab_comp->features()->extrudeFeatures();
        // Null entries are dropped so the cuts get real bodies. With none left the fronts are
        // still built, without channels.
        Bodies sides;
        for (const auto& b : side_bodies)
            if (b) sides.push_back(b);
        const double fx0 = o.front_x_start ? *o.front_x_start : o.x_base;
        const double fx1 = o.front_x_end ? *o.front_x_end : o.x_base + cab_width;
        // A front with no width, or no drawers, ends the work quietly, as does a layout that
        // leaves the fronts no height.
        if (fx1 - fx0 <= 0 || drawer_count < 1) return;
        auto layout = gola::wood_front_layout(cab_height, cab_thickness, drawer_count, gh, vis);
        if (layout.f_h <= 0) return;
        std::string pairs, chans;
        for (auto [bz, bh] : layout.bands)
            pairs += util::format("%s(%s, %s)", pairs.empty() ? "" : ", ", util::round_half_even(bz, 2),
                                  util::round_half_even(bz + bh, 2));
        for (double c : layout.chans)
            chans += util::format("%s%s", chans.empty() ? "" : ", ", util::round_half_even(c, 2));
        log::get_logger().info(
            "Gola diagnostic: wooden front bands H=%.2f t=%.2f gola_h=%.2f visible=%.2f bands=%s channels=%s",
            cab_height, cab_thickness, gh, vis, "[" + pairs + "]", "[" + chans + "]");
        // The channel tool stands in the middle of the part being fronted and
        // reaches its width to each side, so a compartment's own panels are cut.
        const double centre = o.x_base + cab_width / 2.0;
        auto yz = cab_comp->yZConstructionPlane();
        Ptr<ConstructionPlane> chan_plane;
        for (int i = 0; i < drawer_count; ++i) {
            auto [bottom, height] = layout.bands.at(i);
            const std::string stem = o.name_prefix + "_" + std::to_string(i + 1);
            // A drawer with no box under a sink's bowl: a fixed front.
            const bool fixed = std::find(o.fixed_fronts.begin(), o.fixed_fronts.end(), i + 1) != o.fixed_fronts.end();
            const std::string front = fixed ? "Sink_Front_Panel_" + std::to_string(i + 1) : stem + "_Front_Panel";
            auto sk = cab_comp->sketches()->add(offset_plane(cab_comp, sketch_plane, bottom));
            sk->name(front + "_Profile");
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(fx0, -door_thickness), P(fx1, 0));
            auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
            in->setDistanceExtent(false, real(height));
            if (auto b = first_body(ex->add(in))) {
                b->name(front);
                bodies.push_back(b);
            }
            if (!sides.empty()) {
                // Made at the first channel and used again for the others, so a cabinet without
                // sides gets no spare plane.
                if (!chan_plane) chan_plane = offset_plane(cab_comp, yz, centre / normal_sign(yz, 0));
                auto csk = cab_comp->sketches()->add(chan_plane);
                csk->name(stem + "_Gola_Profile");
                // The layout gives one channel per drawer, looked up with the same index as its
                // front.
                const double zc = layout.chans.at(i);
                csk->sketchCurves()->sketchLines()->addTwoPointRectangle(
                    csk->modelToSketchSpace(P(centre, 0, zc)), csk->modelToSketchSpace(P(centre, gd, zc + gh)));
                auto cin = ex->createInput(csk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                cin->setSymmetricExtent(real(cab_width), false);
                cin->participantBodies(sides);
                ex->add(cin);
            }
        }
        // Runs once after the fronts and channels, over the range that was fronted, and does
        // nothing when no top panel was given.
        _cut_gola_top_recess(cab_comp, o.top_body, cab_width, cab_height, cab_thickness, gd, o.x_base,
                             o.x_base + cab_width);
    } catch (const std::exception&) {
        log::get_logger().error("Gola drawer fronts failed:\n%s", util::current_trace());
    }
}

}  // namespace morvel::builders
