/*
 * Finds routed fields and groove floors on laid parts and turns them into pocket or slot
 * operations on a CAM setup. For routed fields, _tagged_route_parts gathers the parts with their
 * boxes on the sheet, and _add_route_ops uses those boxes, through _route_pocket_edges, to look up
 * the floors in the body. For grooves, _geometric_pockets measures the floors of one body, and
 * _add_geometric_pocket_ops takes a sheet's floors, groups them by depth and tool, and has
 * _add_one_pocket_op build one operation per group. On both paths the operation input is created
 * first, then given tool, geometry, heights and stepdown, and added to the setup last. The caches
 * serve the reads of scans, loops and records, while the report and the misses collect what did
 * not take.
 */
#include "morvel/cam/pocket_ops.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "host/core/geometry.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/part_records.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/core/log.h"
#include "orvane/feature_kinds.h"
#include "orvane/nest_frame.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/json.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;
using util::format;

namespace {

using detail::first_input;
using detail::need;
using detail::set_stepdown;

// The contour value of the first of the names the operation has.
Ptr<cam::CadContours2dParameterValue> contour_value(const Ptr<cam::CAMParameters>& prm,
                                                     const std::vector<std::string>& names) {
    // The order of the names is the order of preference. A name that is absent, holds another kind
    // of value or throws is passed over, so one bad name does not hide a usable one after it. Null
    // tells _select_pocket_faces that there is nowhere to put geometry.
    for (const auto& name : names) {
        try {
            auto p = prm->itemByName(name);
            if (!p) continue;
            if (auto cv = cam::CadContours2dParameterValue::cast(p->value())) return cv;
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the contour parameter " + name);
        }
    }
    return nullptr;
}

// These spellings must match the slot kinds that _add_one_pocket_op offers to first_input. A slot
// kind added there but not here would be handled as a pocket: other selection methods, no retract
// and clearance heights, and a warning about a fallback that did not happen.
bool is_slot_kind(const std::string& kind) { return kind == "slot" || kind == "slot2d" || kind == "2d slot"; }

}  // namespace

namespace detail {

Ptr<cam::OperationInput> first_input(const Ptr<cam::Setup>& setup, const std::vector<const char*>& kinds,
                                     std::string* used) {
    // A strategy can fail in two ways, by a null input or by an exception, and both lead on to the
    // next kind. The list therefore runs from the most wanted strategy to the last resort.
    for (const char* kind : kinds) {
        try {
            if (auto in = setup->operations()->createInput(kind)) {
                // Written only on success, so a caller's string keeps its old value when no kind
                // works. _add_one_pocket_op relies on this name to learn which strategy it really
                // got.
                if (used) *used = kind;
                return in;
            }
        } catch (const std::exception&) {
            log::step_failed(std::string("CAM: the strategy ") + kind);
        }
    }
    return nullptr;
}

void set_stepdown(const Ptr<cam::CAMParameters>& prm, double stepdown_cm) {
    // Both failures throw, and the callers in this file wrap the call in best_effort so that an
    // operation without the wanted stepdown is still finished and added. A new caller has to
    // decide for itself what a refusal means.
    if (!_set_bool_param(prm, "doMultipleDepths", true)) throw std::runtime_error("multiple depths not settable");
    if (!need(prm->itemByName("maximumStepdown"), "maximumStepdown")->expression(detail::cm(stepdown_cm)))
        throw std::runtime_error("the stepdown was refused");
}

}  // namespace detail

// ---- routed fields -------------------------------------------------------------------

namespace {

// A feature record's box placed on the sheet: its eight corners through the
// part's placement, from the laid body's box minimum corner. None when the
// record has no box of six finite numbers (lower corner first) or the nest
// record does not say how the part lies.
std::optional<WorldBox> placed_record_box(ReadCaches* caches, const Ptr<fusion::BRepBody>& body, const util::OrderedJson& nest,
                                          const util::OrderedJson& rec) {
    const auto b = rec.find("box");
    if (b == rec.end() || !b->is_array() || b->size() != 6) return std::nullopt;
    double v[6];
    for (std::size_t k = 0; k < 6; ++k) {
        if (!(*b)[k].is_number()) return std::nullopt;
        v[k] = (*b)[k].get<double>();
        if (!std::isfinite(v[k])) return std::nullopt;
    }
    // Swapped corners are rejected instead of being sorted. Equal values pass, so a box with no
    // height, such as one describing just a floor, is still usable.
    if (v[0] > v[3] || v[1] > v[4] || v[2] > v[5]) return std::nullopt;
    const auto placed = orvane::nest_frame::from_nest_record(nest);
    if (!placed) return std::nullopt;
    // The placement gives points relative to the laid body's own minimum corner, so the body's box
    // is needed to bring them to world coordinates. Without it the record yields no box.
    const auto scan = _scan(caches, body);
    if (!scan->box) return std::nullopt;
    // Starts inside out, with huge minimums and hugely negative maximums, so that the first corner
    // replaces all six values and no special first pass is needed.
    WorldBox out{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    // The three low bits of c choose between the lower and upper value on x, y and z: c = 5 is
    // binary 101 and takes v[3], v[1], v[5]. All eight corners go through the placement because a
    // turned part can bring a different corner to the minimum; placing just the two extreme
    // corners would not hold for every turn.
    for (int c = 0; c < 8; ++c) {
        const auto q = orvane::nest_frame::place_point(*placed, {(c & 1) ? v[3] : v[0], (c & 2) ? v[4] : v[1],
                                                                 (c & 4) ? v[5] : v[2]});
        for (int i = 0; i < 3; ++i) {
            // For example, a body whose box starts at x = 30 and a placed corner at x = 5 give a
            // world x of 35.
            const double w = (*scan->box)[i] + q[i];
            out[i] = std::min(out[i], w), out[i + 3] = std::max(out[i + 3], w);
        }
    }
    return out;
}

}  // namespace

std::vector<RoutePart> _tagged_route_parts(ReadCaches* caches, const std::vector<Ptr<fusion::BRepBody>>& bodies,
                                           const std::vector<Part>* occs) {
    std::vector<RoutePart> out;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The try covers a whole body. Since the part is pushed only after its last record, a
        // malformed record drops the body even if an earlier route record was good, and the search
        // goes on with the next body.
        try {
            // Starting from an empty list lets a body without feature records fall through the
            // checks below as simply not routed, with no exception and no log entry.
            util::OrderedJson feats = util::OrderedJson::array();
            // The index test guards against a list of occurrences shorter than the bodies; bodies
            // beyond its end are read from their attributes. When an occurrence exists but has no
            // feature records, the attribute is not consulted as a second source.
            if (occs && i < occs->size()) {
                const auto tags = _part_tags(caches, (*occs)[i]);
                if (tags.feats) feats = *tags.feats;
            } else if (auto a = _morvel_attr(bodies[i], orvane::feature_kinds::FEATURES_ATTRIBUTE)) {
                auto parsed = util::parse_json(a->value());
                if (!parsed.is_null()) feats = std::move(parsed);
            }
            if (!feats.is_array()) throw std::invalid_argument("feature records that are not a list");
            std::optional<RoutePart> part;
            for (const auto& rec : feats) {
                if (!rec.is_object()) throw std::invalid_argument("a feature record that is not an object");
                const auto t = rec.find("type");
                if (t == rec.end() || !t->is_string() ||
                    orvane::feature_kinds::kind_of(t->get_ref<const std::string&>()) != orvane::feature_kinds::Kind::Route)
                    continue;
                if (!part) {
                    const auto prof = rec.find("edge_profile");
                    part = RoutePart{bodies[i], prof != rec.end() && prof->is_string() ? prof->get<std::string>() : "", {}};
                }
                // Placing the box is kept apart from the reading of the record: if it fails, the
                // part stays routed and loses only this box. A part left with no boxes gets no
                // floor seeds later, but _add_route_ops still makes its operation and notes that
                // the face was not found.
                log::best_effort("CAM: placing a route record's box", [&] {
                    util::OrderedJson nest;
                    if (occs && i < occs->size()) {
                        if (const auto tags = _part_tags(caches, (*occs)[i]); tags.nest) nest = *tags.nest;
                    } else if (auto a = _morvel_attr(bodies[i], orvane::feature_kinds::NEST_ATTRIBUTE)) {
                        nest = util::parse_json(a->value());
                    }
                    if (auto box = placed_record_box(caches, bodies[i], nest, rec)) part->boxes.push_back(*box);
                });
            }
            if (part) out.push_back(std::move(*part));
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the route record of a part");  // not a routed part
        }
    }
    return out;
}

std::vector<Ptr<fusion::BRepEdge>> _route_pocket_edges(ReadCaches* caches, const Ptr<fusion::BRepBody>& body,
                                                       const std::vector<WorldBox>& boxes) {
    std::vector<Ptr<fusion::BRepEdge>> seeds;
    if (boxes.empty()) return seeds;
    constexpr double slack = 0.05;
    // The two boxes are laid out differently. A flat face has four numbers, minimum x and y then
    // maximum x and y, with its height in z, while a WorldBox has six, so index 2 of the face is
    // compared with index 3 of the box. With a box from x = 10 to 40, a face from 9.97 to 40.02 is
    // inside the slack, and one reaching 40.06 is not.
    const auto in_a_box = [&](const detail::FlatFace& ff) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const WorldBox& b) {
            return ff.box[0] >= b[0] - slack && ff.box[1] >= b[1] - slack && ff.box[2] <= b[3] + slack &&
                   ff.box[3] <= b[4] + slack && ff.z >= b[2] - slack && ff.z <= b[5] + slack;
        });
    };
    try {
        const auto scan = _scan(caches, body);
        if (!scan->box) return seeds;
        const double zb = (*scan->box)[2], zt = (*scan->box)[5];
        for (const auto& ff : scan->flat) {
            // Drops the part's own top and bottom faces, which could otherwise pass the box test
            // when a record's box reaches the surface of the part.
            if (std::abs(ff.z - zb) < 0.001 || std::abs(ff.z - zt) < 0.001) continue;
            if (!in_a_box(ff)) continue;
            const auto loops = _face_loops(caches, ff.face);
            // Only outer loops give a seed. The inner loop around an island in the field is not
            // sent to the operation by this function.
            for (const auto& lr : *loops)
                if (lr.outer && lr.n > 0) seeds.push_back(lr.seed());
        }
    } catch (const std::exception&) {
        log::step_failed("CAM: finding a routed floor");  // what was found stays
    }
    return seeds;
}

int _add_route_ops(ReadCaches* caches, const Ptr<cam::Setup>& setup, const std::vector<RoutePart>& route_parts, const ToolPtr& tool,
                   double bit_dia_cm, const std::string& label, util::Report& report, ParamMisses& misses) {
    int n = 0;
    for (const auto& part : route_parts) {
        const auto& body = part.body;
        const std::string& profile = part.profile;
        const std::string edge = route_note_profile(profile);
        // Each part has its own try, so a host failure on one front becomes a warning and the
        // remaining fronts still get their operations.
        try {
            auto in = first_input(setup, {"pocket", "2d pocket", "pocket2d"});
            // This last resort is called directly, not through first_input, so an exception from
            // it goes to the catch below and is reported as a failed route pocket for this part.
            if (!in) in = setup->operations()->createInput("contour2d");
            need(in, "pocket input");
            if (tool) log::best_effort("CAM: giving a route pocket its tool", [&] { in->tool(tool); });
            log::best_effort("CAM: naming a route pocket", [&] { in->displayName(route_op_name(profile, label)); });
            auto prm = in->parameters();
            need(prm, "pocket parameters");
            const auto seeds = _route_pocket_edges(caches, body, part.boxes);
            if (!seeds.empty()) {
                // A pocket reads its geometry from "pockets", a contour from
                // "contours": the floor goes to the one this operation has.
                if (!_select_chains(prm, seeds, {"pockets", "contours"}))
                    report.note(format("%s: routed-pocket geometry not auto-selected \xE2\x80\x94 pick the inner frame "
                                           "in the op dialog (edge: %s).",
                                           label, edge));
            } else {
                report.note(format("%s: routed pocket face not found \xE2\x80\x94 select it in the op dialog (edge "
                                       "profile: %s).",
                                       label, edge));
            }
            _assign_choice_by_name(prm, "topHeight_mode", "from stock top", misses);
            _set_first(prm, {{"topHeight_offset", "0 mm"}}, &misses);
            // The bottom is taken from the selected contour, which is why the geometry is chosen
            // before the heights are set. A refusal is a warning and not a note, because the depth
            // of the cut would then rest on whatever the operation has by default.
            if (!_assign_choice_by_name(prm, "bottomHeight_mode", "from contour", misses))
                report.warn(format("%s: \xE2\x9A\xA0 the routed-pocket BOTTOM HEIGHT could not be pinned to the pocket "
                                       "face \xE2\x80\x94 check it before cutting (edge: %s).",
                                       label, edge));
            _set_first(prm, {{"bottomHeight_offset", "0 mm"}}, &misses);
            // A 0.6 cm bit steps down 0.5 cm at a time. For a 0.12 cm bit the subtraction leaves
            // 0.02 cm, and the lower limit raises it to 0.05 cm; without that limit a bit of 0.1
            // cm or less would give a zero or negative step.
            log::best_effort("CAM: a route pocket's depths", [&] { set_stepdown(prm, std::max(bit_dia_cm - 0.1, 0.05)); });
            _zero_stock(prm);
            // Adding comes last because everything above edits the input. The count grows only
            // after the host has returned an operation, so n does not include a part that failed
            // on the way.
            need(setup->operations()->add(in), "route pocket");
            ++n;
        } catch (const std::exception&) {
            log::step_failed("CAM: a route pocket");
            report.warn(format("%s: route pocket op failed (%s).", label, util::error_text(std::current_exception())));
        }
    }
    return n;
}

// ---- groove floors ------------------------------------------------------------------

namespace {

// The z of a face's normal at a point on it; none when the host cannot
// give it (the failure logged as `what`).
std::optional<double> normal_z(const Ptr<fusion::BRepFace>& face, const char* what) {
    std::optional<double> nz;
    log::best_effort(what, [&] {
        // One point is enough for the faces handled here, since a plane has the same normal all
        // over. The value stays empty both when the host reports failure and when the read throws,
        // so callers must treat empty as unknown and not as a direction.
        auto [ok, v] = detail::need(face->evaluator(), "face evaluator")->getNormalAtPoint(face->pointOnFace());
        if (ok && v) nz = v->z();
    });
    return nz;
}

// The flat face of the part that closes a groove face's open side: for a
// floor facing up, a face above it facing down over its box; for a ceiling
// facing down, a face below it facing up. Only faces strictly between the
// part's top and bottom count; boxes must overlap by more than a hair.
bool closed_over(const std::vector<detail::FlatFace>& flat, const detail::FlatFace& at, bool up, double z0, double z1) {
    constexpr double kHair = 1e-3;  // cm
    for (const auto& o : flat) {
        if (o.face == at.face) continue;
        // In a part from z = 0 to 1.8 with an upward floor at 0.6, only faces between 0.601 and
        // 1.799 can be its roof. Seen from that roof at 1.2, with up false, only faces between
        // 0.001 and 1.199 count. The hair keeps faces at practically the same height from covering
        // each other.
        if (up ? (o.z <= at.z + kHair || o.z >= z1 - kHair) : (o.z >= at.z - kHair || o.z <= z0 + kHair)) continue;
        // The overlap is measured on x and on y, and both must exceed the hair. Boxes running from
        // 0 to 10 and from 10 to 14 merely touch, with an overlap of 0, so neighbouring faces do
        // not count as covering.
        if (std::min(o.box[2], at.box[2]) - std::max(o.box[0], at.box[0]) <= kHair ||
            std::min(o.box[3], at.box[3]) - std::max(o.box[1], at.box[1]) <= kHair)
            continue;
        // The normal is read last, after the height and overlap tests, because it is a call into
        // the host and most useful only for the few faces that remain. The face covers the groove
        // only if it faces the opposite way.
        const auto nz = normal_z(o.face, "CAM: the normal of a face over a groove floor");
        if (nz && rules::floor_opens_up(*nz) != up) return true;
    }
    return false;
}

}  // namespace

GeometricPockets _geometric_pockets(ReadCaches* caches, const Ptr<fusion::BRepBody>& body, double min_depth_cm) {
    GeometricPockets out;
    try {
        const auto scan = _scan(caches, body);
        if (!scan->box) return out;
        const double z0 = (*scan->box)[2], z1 = (*scan->box)[5];
        // A part no thicker than the minimum depth cannot hold a floor that passes the limits
        // below, so its faces are not examined.
        if (z1 - z0 <= min_depth_cm) return out;
        for (const auto& ff : scan->flat) {
            try {
                const double depth = z1 - ff.z;
                // With the default 0.15 and a part from z = 0 to 1.8, a floor must lie above 0.15
                // and below 1.65. The part's own top and bottom faces fall out by the same test.
                if (depth <= min_depth_cm || ff.z <= z0 + min_depth_cm) continue;
                bool bore = false;
                log::best_effort("CAM: the bore test of a floor", [&] {
                    bore = rules::looks_like_bore_floor(ff.box[2] - ff.box[0], ff.box[3] - ff.box[1], ff.face->area());
                });
                if (bore) continue;
                auto geo = ff.face->geometry();
                if (!geo || geo->surfaceType() != host::core::SurfaceTypes::PlaneSurfaceType) continue;
                // Points at an element of *loops and not at a copy, so it may be used only while
                // loops is in scope, which is the rest of this iteration.
                const detail::LoopRec* outer = nullptr;
                const auto loops = _face_loops(caches, ff.face);
                for (const auto& lr : *loops)
                    if (lr.outer && lr.n > 0) {
                        outer = &lr;
                        break;
                    }
                if (!outer) continue;
                int n_straight = 0, n_arcs = 0;
                // Anything that is not a line is counted as an arc, including other curve kinds. A
                // slot floor with two rounded ends gives n_straight = 2 and n_arcs = 2.
                for (const auto& s : outer->segments()) (s.kind == "line" ? n_straight : n_arcs) += 1;
                const double w = outer->box ? (*outer->box)[2] - (*outer->box)[0] : 0.0;
                const double h = outer->box ? (*outer->box)[3] - (*outer->box)[1] : 0.0;
                if (!rules::is_groove_floor(n_straight, n_arcs, w, h)) continue;
                // A floor whose normal cannot be read may face the table: it
                // is left out, never machined from above.
                const auto nz = normal_z(ff.face, "CAM: the normal of a groove floor");
                if (!nz) {
                    ++out.n_unread;
                    continue;
                }
                // A floor with the part's own material over it (a slot in
                // the part's edge, roof and floor both flat) cannot be
                // reached from above: a pocket down to it would cut through
                // the roof. Its roof is the same slot seen from below, so it
                // counts once, here, with the floor.
                const bool up = rules::floor_opens_up(*nz);
                // This test comes before the downward count, so that the roof of an edge slot is
                // not also entered in n_down. Only the upward half of the pair raises n_shut,
                // which makes one slot count once although both of its faces pass through here.
                if (closed_over(scan->flat, ff, up, z0, z1)) {
                    if (up) ++out.n_shut;
                    continue;
                }
                if (!up) {
                    ++out.n_down;
                    continue;
                }
                // For a part top at z = 1.8, a floor at z = 1.0 whose loop measures 40 by 0.6 is
                // stored with depth 0.8 and width 0.6. The narrower side is kept because it limits
                // the diameter of the tool.
                out.floors.push_back({ff.face, depth, std::min(w, h)});
            } catch (const std::exception&) {
                log::step_failed("CAM: reading a groove floor");  // that face only
            }
        }
    } catch (const std::exception&) {
        log::step_failed("CAM: scanning a part for grooves");
    }
    // Runs even after a failed scan, so floors found before the failure are returned in the same
    // order as usual.
    std::stable_sort(out.floors.begin(), out.floors.end(),
                     [](const GrooveFloor& a, const GrooveFloor& b) { return a.depth_cm > b.depth_cm; });
    return out;
}

// ---- groove geometry ----------------------------------------------------------------

std::optional<std::string> _select_pocket_faces(const Ptr<cam::CAMParameters>& prm,
                                                const std::vector<Ptr<fusion::BRepFace>>& faces,
                                                const std::vector<std::string>& param_names,
                                                const std::vector<std::string>& methods) {
    if (faces.empty()) return std::nullopt;
    const auto cv = contour_value(prm, param_names);
    if (!cv) return std::nullopt;
    // Each method is all or nothing up to the apply call: a refused face throws before
    // applyCurveSelections, and the next method begins with its own call to getCurveSelections. A
    // method name that matches neither branch is skipped without a log entry.
    for (const auto& method : methods) {
        try {
            if (method == "pocket" || method == "face") {
                auto sel = cv->getCurveSelections();
                need(sel, "curve selections");
                for (const auto& f : faces) {
                    bool ok = false;
                    if (method == "pocket") {
                        auto s = sel->createNewPocketSelection();
                        ok = s && s->inputGeometry({f});
                    } else {
                        auto s = sel->createNewFaceContourSelection();
                        ok = s && s->inputGeometry({f});
                    }
                    if (!ok) throw std::runtime_error("a floor face was not taken");
                }
                if (!cv->applyCurveSelections(sel)) throw std::runtime_error("the selections were refused");
                return method;
            }
            if (method == "chain") {
                auto sel = cv->getCurveSelections();
                need(sel, "curve selections");
                int made = 0;
                for (const auto& f : faces) {
                    Ptr<fusion::BRepLoop> outer;
                    for (const auto& lp : f->loops()->snapshot())
                        if (lp->isOuter()) {
                            outer = lp;
                            break;
                        }
                    if (!outer || outer->edges()->count() == 0) continue;
                    std::vector<Ptr<host::core::Base>> edges;
                    for (const auto& e : outer->edges()->snapshot()) edges.push_back(e);
                    auto ch = sel->createNewChainSelection();
                    need(ch, "chain selection");
                    if (!ch->inputGeometry(edges)) throw std::runtime_error("the chain did not take its edges");
                    log::best_effort("CAM: closing a groove chain", [&] { ch->isOpen(true); });
                    ++made;
                }
                // No face offered an outer loop with edges, so there is nothing to apply and the
                // next method, if there is one, gets its turn.
                if (made == 0) continue;
                if (!cv->applyCurveSelections(sel)) throw std::runtime_error("the selections were refused");
                return method;
            }
        } catch (const std::exception&) {
            log::step_failed("CAM: selecting groove floors by " + method);  // the next method
        }
    }
    return std::nullopt;
}

bool _select_chains(const Ptr<cam::CAMParameters>& prm, const std::vector<Ptr<fusion::BRepEdge>>& seeds,
                    const std::vector<std::string>& param_names) {
    if (seeds.empty()) return false;
    // The way of selecting is fixed here and the parameter varies, the reverse of
    // _select_pocket_faces, which settles on one parameter and varies the method. If a parameter
    // refuses even one seed, nothing is applied to it and the next name is tried with the full
    // list.
    for (const auto& name : param_names) {
        try {
            auto p = prm->itemByName(name);
            if (!p) continue;
            auto cv = cam::CadContours2dParameterValue::cast(p->value());
            if (!cv) continue;
            auto sel = cv->getCurveSelections();
            need(sel, "curve selections");
            for (const auto& e : seeds) {
                auto ch = sel->createNewChainSelection();
                need(ch, "chain selection");
                if (!ch->inputGeometry({e})) throw std::runtime_error("the chain did not take its edge");
            }
            if (!cv->applyCurveSelections(sel)) throw std::runtime_error("the selections were refused");
            return true;
        } catch (const std::exception&) {
            log::step_failed("CAM: selecting chains in " + name);  // the next name
        }
    }
    return false;
}

// ---- groove operations -----------------------------------------------------------------

int _add_geometric_pocket_ops(ReadCaches* caches, const Ptr<cam::Setup>& setup, const std::vector<GroovePart>& parts, const ToolPtr& tool,
                              double bit_dia_cm, const std::string& label, util::Report& report, ParamMisses& misses) {
    if (parts.empty()) return 0;
    const auto candidates = _library_tool_candidates(caches, {"flat end mill"});
    // Depth key -> the floors of that depth, in the order of `parts`.
    std::map<double, std::vector<const GroovePart*>, std::greater<double>> by_depth;
    // The map holds pointers into parts, so that vector must stay unchanged while the groups are
    // in use. The rounded key brings together floors whose depths differ only by measuring noise:
    // 0.80001 and 0.8 both land under 0.8.
    for (const auto& g : parts) by_depth[groove_depth_key(g.depth_cm)].push_back(&g);
    int n = 0;
    for (const auto& [depth, floors] : by_depth) {
        std::vector<std::pair<std::size_t, double>> features;
        // The key handed to the planner is the position within this depth's floors, not within
        // parts. The groups hand the same keys back, and they may be used only to index floors in
        // this pass of the loop.
        for (std::size_t k = 0; k < floors.size(); ++k) features.emplace_back(k, floors[k]->width_cm);
        const auto plan = rules::slot_tool_plan(features, candidates, rules::SLOT_CLEARANCE_CM, bit_dia_cm);
        for (const auto& [k, width] : plan.unmachinable) {
            report.warn(format("%s: \xE2\x9A\xA0 a %.1f mm wide groove (%.1f mm deep) has NO tool small enough in the "
                                   "libraries \xE2\x80\x94 it was NOT machined. Add a smaller end mill, or cut it by hand.",
                                   label, width * 10, depth * 10));
            report.line(format("  !! groove %.1f mm wide x %.1f mm deep: no end mill fits \xE2\x80\x94 NOT machined",
                                       width * 10, depth * 10));
        }
        for (const auto& g : plan.groups) {
            // Tool and diameter fall back separately: a group without a tool gets the cutout tool,
            // and a group with diameter 0 gets the cutout bit's diameter.
            const ToolPtr group_tool = g.tool ? *g.tool : tool;
            const double dia = g.dia_cm ? g.dia_cm : bit_dia_cm;
            std::vector<Ptr<fusion::BRepFace>> faces;
            std::vector<double> raw_widths;
            for (auto k : g.keys) {
                faces.push_back(floors[k]->floor_face);
                raw_widths.push_back(floors[k]->width_cm);
            }
            const auto widths = groove_widths(raw_widths);
            report.line(format("  groove(s) %s mm wide x %.1f mm deep x %d floor(s) -> \xC3\x98%.1f mm%s end mill, "
                                       "%s strategy",
                                       groove_width_text(widths, dia), depth * 10, faces.size(), dia * 10,
                                       g.tool ? "" : " (CUTOUT bit)", g.strategy));
            n += _add_one_pocket_op(setup, faces, group_tool, dia, depth, label, report, misses, g.strategy, widths);
        }
    }
    return n;
}

int _add_one_pocket_op(const Ptr<cam::Setup>& setup, const std::vector<Ptr<fusion::BRepFace>>& seeds,
                       const ToolPtr& tool, double bit_dia_cm, double depth_cm, const std::string& label, util::Report& report,
                       ParamMisses& misses, const std::string& strategy, const std::vector<double>& widths_cm) {
    // The slot list ends with the pocket kinds, so a host without a slot strategy still yields an
    // operation. The name in used then shows that a fallback took place.
    const std::vector<const char*> kinds =
        strategy == "slot" ? std::vector<const char*>{"slot", "slot2d", "2d slot", "pocket2d", "pocket", "2d pocket", "contour2d"}
                           : std::vector<const char*>{"pocket2d", "pocket", "2d pocket", "contour2d"};
    std::string used;
    auto in = first_input(setup, kinds, &used);
    if (!in) {
        report.note(format("%s: no pocket strategy available on this build \xE2\x80\x94 the %.1f mm groove(s) were NOT "
                               "machined; cut them by hand.",
                               label, depth_cm * 10));
        return 0;
    }
    try {
        if (strategy == "slot" && !is_slot_kind(used))
            report.warn(format("%s: \xE2\x9A\xA0 the SLOT strategy is unavailable on this build \xE2\x80\x94 the "
                                   "exact-fit \xC3\x98%.1f mm groove op fell back to a 2D pocket, which may refuse to "
                                   "generate with a bit the same width as the groove. Verify it, or add a smaller end mill.",
                                   label, bit_dia_cm * 10));
        if (tool) log::best_effort("CAM: giving a groove operation its tool", [&] { in->tool(tool); });
        log::best_effort("CAM: naming a groove operation",
                         [&] { in->displayName(groove_op_name(widths_cm, depth_cm, bit_dia_cm, strategy, label)); });
        auto prm = in->parameters();
        need(prm, "groove parameters");
        // From here on the choice of geometry and heights follows what the host made, not what was
        // asked for. With strategy "slot" and used "pocket2d", slot_op is false: the pocket
        // methods are tried and the retract block is skipped, while the name and the stepdown
        // still use the requested strategy.
        const bool slot_op = is_slot_kind(used);
        const auto how = _select_pocket_faces(prm, seeds, {"pockets", "contours"},
                                              slot_op ? std::vector<std::string>{"face", "chain"}
                                                      : std::vector<std::string>{"pocket", "face", "chain"});
        // Without geometry the operation is still made, like a routed field
        // whose floor was not found: the note sends the user to it.
        if (!how)
            report.note(format("%s: groove geometry not auto-selected \xE2\x80\x94 pick the groove floor(s) in the %.1f "
                                   "mm pocket op.",
                                   label, depth_cm * 10));
        else if (*how == "chain" && !slot_op)
            report.note(format("%s: groove boundary went in as a closed edge chain (pocket-face selection unavailable on "
                                   "this build) \xE2\x80\x94 verify the boundary in the groove op before cutting.",
                                   label));
        const bool top = _assign_choice_by_name(prm, "topHeight_mode", "from stock top", misses);
        _set_first(prm, {{"topHeight_offset", "0 mm"}}, &misses);
        const bool bottom = _assign_choice_by_name(prm, "bottomHeight_mode", "from contour", misses);
        _set_first(prm, {{"bottomHeight_offset", "0 mm"}}, &misses);
        // At most one of the two messages is given. An unpinned bottom outranks an unpinned top
        // because it decides how deep the tool goes.
        if (!bottom)
            report.warn(format("%s: \xE2\x9A\xA0 the %.1f mm groove op's BOTTOM HEIGHT could not be pinned to the groove "
                                   "floor \xE2\x80\x94 CHECK IT before cutting, a wrong default cuts the groove through the "
                                   "part.",
                                   label, depth_cm * 10));
        else if (!top)
            report.note(format("%s: the %.1f mm groove op's top height stayed at the build default \xE2\x80\x94 verify it "
                                   "starts at the stock top.",
                                   label, depth_cm * 10));
        log::best_effort("CAM: a groove operation's depths",
                         [&] { set_stepdown(prm, rules::groove_stepdown_cm(bit_dia_cm, depth_cm, strategy)); });
        // The inner single quotes belong to the value: these parameters take an expression, and
        // text in an expression has to be quoted.
        _set_first(prm, {{"rampType", "'plunge'"}, {"ramp_rampType", "'plunge'"}, {"entry_rampType", "'plunge'"}},
                   &misses);
        _set_bool_param(prm, "doRamp", false);
        if (slot_op) {
            // The offset is written only if the mode was accepted, since 15 mm measured from some
            // other reference would be a different height. The clearance below follows the same
            // rule.
            const bool retract = _assign_choice_by_name(prm, "retractHeight_mode", "from stock top", misses) &&
                                 _set_first(prm, {{"retractHeight_offset", "15 mm"}}, &misses).has_value();
            // Measured from the retract height, so it depends on the setting above: 15 mm plus 10
            // mm puts the clearance 25 mm over the stock top.
            const bool clearance = _assign_choice_by_name(prm, "clearanceHeight_mode", "from retract height", misses) &&
                                   _set_first(prm, {{"clearanceHeight_offset", "10 mm"}}, &misses).has_value();
            if (!retract || !clearance)
                report.note(format("%s: the slot op's retract/clearance heights could not all be pinned (retract = stock "
                                       "top + 15 mm, clearance = retract + 10 mm) \xE2\x80\x94 check the Heights tab if the "
                                       "safe-distance warning returns.",
                                       label));
        }
        _zero_stock(prm);
        need(setup->operations()->add(in), "groove operation");
        // Reported after the add, so that these lines describe an operation that exists in the
        // setup. An exception before that point leads to the warning below and a return of 0.
        if (how)
            report.line(format("    groove geometry selected via %s (%d floor face(s))",
                                   *how == "pocket" ? "PocketSelection"
                                   : *how == "face" ? "FaceContourSelection"
                                                    : "CLOSED edge chain",
                                   seeds.size()));
        else
            report.line(format("    groove geometry NOT selected (%d floor face(s)) \xE2\x80\x94 op made without it",
                                   seeds.size()));
        return 1;
    } catch (const std::exception&) {
        log::step_failed("CAM: a groove operation");
        report.warn(format("%s: groove pocket op failed (%s).", label, util::error_text(std::current_exception())));
        return 0;
    }
}

}  // namespace morvel::machining_setup
