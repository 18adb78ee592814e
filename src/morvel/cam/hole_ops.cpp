/*
 * Turns the holes of a sheet into host operations. Feature records on the parts are pooled into
 * one list from which the diameters and depths are worked out, while circle edges are read from
 * the bodies themselves. Drilling operations take holes by a diameter window; the hinge pocket
 * takes explicit edges. Both fill an operation input first and add it to the setup last, so a
 * setting that does not take leaves a note, whereas an exception drops that operation with a
 * warning.
 */
#include "morvel/cam/hole_ops.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "morvel/cam/machining_setup.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/pocket_ops.h"
#include "morvel/pure/cam_rules/setup_plan.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;
using util::format;

namespace {

using detail::need;

// Every feature record of the sheet's parts, in one list.
util::OrderedJson sheet_feature_records(ReadCaches* caches, const SheetParts& parts) {
    // Records keep part order and, within a part, their own order. A part whose feature list is
    // absent or is not an array adds nothing.
    auto all = util::OrderedJson::array();
    for (const auto& [occ, box] : parts) {
        const auto tags = _part_tags(caches, occ);
        if (tags.feats && tags.feats->is_array())
            for (const auto& rec : *tags.feats) all.push_back(rec);
    }
    return all;
}

}  // namespace

rules::BoreClasses _split_drill_dias(ReadCaches* caches, const SheetParts& parts) {
    return rules::classify_tagged_features(sheet_feature_records(caches, parts));
}

std::map<double, double> _deepest_holes(ReadCaches* caches, const SheetParts& parts) {
    // Pooling the parts first makes each depth the maximum over the whole sheet, with no merging
    // of per-part results.
    return rules::deepest_holes(sheet_feature_records(caches, parts));
}

// The two counts are independent. Two parts with both records, one with just a nest record and one
// with neither give (3, 2).
std::pair<int, int> _count_tagged_parts(ReadCaches* caches, const SheetParts& parts) {
    int nest = 0, feats = 0;
    for (const auto& [occ, box] : parts) {
        const auto meta = _part_meta(caches, occ);
        if (meta->has_nest) ++nest;
        if (meta->feats.is_array() && !meta->feats.empty()) ++feats;
    }
    return {nest, feats};
}

std::vector<Ptr<fusion::BRepEdge>> _circular_edges_for_dias(ReadCaches* caches, const Bodies& bodies, const std::vector<double>& dias_cm) {
    // Wanted and measured diameters both go through round_mm, which is what makes exact lookup of
    // doubles in a set work: 0.50004 and 0.5 become the same key. The rounding stands outside the
    // try block so that its exception for a non-finite diameter reaches the caller.
    std::set<double> want;
    for (double d : dias_cm) want.insert(rules::round_mm(d));
    std::vector<Ptr<fusion::BRepEdge>> out;
    if (want.empty()) return out;
    for (const auto& body : bodies) {
        // Guarded per body: edges already pushed stay in the result when a later face of the same
        // body fails.
        try {
            const auto scan = _scan(caches, body);
            for (const auto& ff : scan->flat) {
                const auto loops = _face_loops(caches, ff.face);
                for (const auto& lr : *loops) {
                    const auto& segs = lr.segments();
                    for (std::size_t k = 0; k < segs.size(); ++k) {
                        if (segs[k].kind != "circle" || !want.count(rules::round_mm(segs[k].diameter))) continue;
                        // Segment k and edge k of the loop are taken to be the same piece, so
                        // segments() has to keep one entry per edge in the loop's order.
                        auto e = lr.loop->edges()->item(k);
                        // A null edge ends the reading of this body rather than putting a null
                        // into the result.
                        need(e, "circle edge");
                        out.push_back(e);
                    }
                }
            }
        } catch (const std::exception&) {
            log::step_failed("CAM: reading the circles of a part");  // the next body is read
        }
    }
    return out;
}

// ---- operations -----------------------------------------------------------------------

int _add_drill_ops(const Ptr<cam::Setup>& setup, const std::vector<double>& dias_cm, const DrillTools& drill_tools,
                   const std::string& label, util::Report& report, ParamMisses& misses,
                   const std::string& cycle_type,
                   const std::vector<double>& sheet_dias_cm) {
    std::vector<double> sheet_mm;
    // The diameters being drilled are added to those of the sheet, so they are kept apart from
    // each other even when the caller passes no sheet list. The list therefore also contains the
    // diameter whose window is being worked out.
    for (double d : sheet_dias_cm) sheet_mm.push_back(hole_mm(d));
    for (double d : dias_cm) sheet_mm.push_back(hole_mm(d));
    int n = 0;
    for (double d : dias_cm) {
        const double d_mm = hole_mm(d);
        const bool cup = cycle_type == "circular-pocket-milling";
        // Each diameter has its own guard, so one refused operation does not cost the remaining
        // ones.
        try {
            auto in = setup->operations()->createInput("drill");
            need(in, "drilling input");
            log::best_effort("CAM: naming a drilling operation", [&] { in->displayName(drill_op_name(d_mm, cup, label)); });
            ToolPtr tool;
            // The map compares doubles exactly: its keys must be the very values in dias_cm, not
            // ones that agree after rounding.
            if (auto it = drill_tools.find(d); it != drill_tools.end()) tool = it->second;
            if (tool) log::best_effort("CAM: giving a drilling operation its tool", [&] { in->tool(tool); });
            auto prm = in->parameters();
            need(prm, "drilling parameters");
            // With 5.0 and 5.1 mm on one sheet the windows meet at the midpoint, 5.05 mm, instead
            // of overlapping between 4.99 and 5.11 mm.
            const auto w = hole_window_mm(d_mm, sheet_mm);
            // Mode and bounds are each set in a statement of their own, so a host without the mode
            // still gets both bounds. Alternatives in a list are tried in order, which covers
            // hosts that use the other parameter names.
            const bool mode = _set_first(prm, {{"holeMode", "'diameter'"}, {"holeMode", "'sameDiameter'"},
                                               {"holeMode", "'diameters'"}}, &misses)
                                  .has_value();
            const bool lo = _set_first(prm, {{"holeDiameterMinimum", detail::mm(w.lo_mm)},
                                             {"holeDiameterMin", detail::mm(w.lo_mm)}}, &misses)
                                .has_value();
            const bool hi = _set_first(prm, {{"holeDiameterMaximum", detail::mm(w.hi_mm)},
                                             {"holeDiameterMax", detail::mm(w.hi_mm)}}, &misses)
                                .has_value();
            if (!mode || !lo || !hi)
                report.note(format("%s: \xC3\x98%gmm hole selection not fully set \xE2\x80\x94 pick the holes in the op "
                                       "dialog.",
                                       label, d_mm));
            // An empty cycle type short-circuits here and leaves the host's preset cycle
            // untouched, without a note.
            if (!cycle_type.empty() && !_assign_choice_by_name(prm, "cycleType", cycle_type, misses))
                report.note(format("%s: cup-mill cycle (%s) not set \xE2\x80\x94 set the cycle to circular pocket "
                                       "milling in the op.",
                                       label, cycle_type));
            if (cup) {
                // The rule works in centimetres and the parameter is written in millimetres, hence
                // the factor 10. Without a tool the rule still gives a depth: 0.35 cm is written
                // as 3.5 mm.
                const double lap_mm = rules::cup_incremental_cm(_tool_dia_cm(tool)) * 10.0;
                if (!_set_first(prm, {{"incrementalDepth", detail::mm(lap_mm)}}, &misses))
                    report.note(format("%s: cup incremental depth not settable \xE2\x80\x94 set %.1f mm in the op.",
                                           label, lap_mm));
            }
            _zero_stock(prm);
            // Everything above was set on the input, so this comes last. A null result throws,
            // which keeps the count to operations the host really returned.
            need(setup->operations()->add(in), "drilling operation");
            ++n;
        } catch (const std::exception&) {
            log::step_failed("CAM: a drilling operation");
            report.warn(format("%s: %s \xC3\x98%gmm op failed (%s).", label, cup ? "cup-mill" : "drill", d_mm,
                                   util::error_text(std::current_exception())));
        }
    }
    return n;
}

// Needs one of the pocket strategies on the host, and gives up with a note when there is none.
// Missing circles or a failed selection do not stop it: the operation is still added so that the
// user can pick the cups in it.
int _add_hinge_pockets(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const std::vector<double>& dias_cm,
                       const ToolPtr& tool, double bit_dia_cm, const std::string& label, util::Report& report,
                       std::optional<double> stepdown_cm) {
    try {
        auto in = detail::first_input(setup, {"pocket", "2d pocket", "pocket2d"});
        if (!in) {
            report.note(format("%s: no pocket op type on this build \xE2\x80\x94 hinge cups left undrilled.", label));
            return 0;
        }
        if (tool) log::best_effort("CAM: giving the hinge pockets their tool", [&] { in->tool(tool); });
        log::best_effort("CAM: naming the hinge pockets", [&] { in->displayName("Hinge pockets - " + label); });
        auto prm = in->parameters();
        need(prm, "pocket parameters");
        // A non-finite diameter throws in this call and ends in the handler below as a warning and
        // a result of 0.
        const auto circles = _circular_edges_for_dias(caches, bodies, dias_cm);
        if (!circles.empty()) {
            // A pocket reads "pockets", a contour "contours".
            if (!_select_chains(prm, circles, {"pockets", "contours"}))
                report.note(format("%s: hinge-cup geometry not auto-selected \xE2\x80\x94 pick the cups in the pocket "
                                       "op dialog.",
                                       label));
        } else {
            report.note(
                format("%s: hinge-cup circles not found \xE2\x80\x94 select them in the pocket op dialog.", label));
        }
        // An absent, zero or negative stepdown falls back to the bit diameter less 0.1 cm. The
        // lower limit keeps the result positive for thin bits: a 0.6 cm bit gives 0.5 cm, while
        // 0.12 cm would leave 0.02 cm and is raised to 0.05 cm.
        const double sd = stepdown_cm && *stepdown_cm > 0 ? *stepdown_cm : std::max(bit_dia_cm - 0.1, 0.05);
        // Best effort: if the depths do not take, the pocket is still added.
        log::best_effort("CAM: the hinge pockets' depths", [&] { detail::set_stepdown(prm, sd); });
        need(setup->operations()->add(in), "pocket operation");
        return 1;
    } catch (const std::exception&) {
        log::step_failed("CAM: the hinge pockets");
        report.warn(format("%s: hinge pocket op failed (%s).", label, util::error_text(std::current_exception())));
        return 0;
    }
}

}  // namespace morvel::machining_setup
