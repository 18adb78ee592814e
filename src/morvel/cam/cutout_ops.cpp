/*
 * Builds the 2D contour operations that cut a sheet's parts free: the cutout, the passes that take
 * off tabs or an onion skin, and the common-line cut. The builders share one path: contour_input
 * makes the input, seed edges or sketch lines become chain selections, heights and other settings
 * are written, and the input joins the setup at the end. A refused selection costs a note and the
 * operation is still made, for the user to complete; an exception elsewhere ends the builder with
 * a warning and 0 or false. `report` and `misses` gather the outcome across calls.
 */
#include "morvel/cam/cutout_ops.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <regex>
#include <stdexcept>

#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/part_records.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/core/log.h"
#include "trade/body_names.h"
#include "util/format.h"
#include "util/json.h"
#include "util/text.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;
using detail::need;

// The area of the box around the body, not of its outline, so a part with a large opening counts
// in full. The box is read as two corners, x and y of the one and then of the other: 0, 0, 60, 40
// gives 2400. The absolute value makes the order of the corners irrelevant.
double _body_area_cm2(ReadCaches* caches, const Ptr<fusion::BRepBody>& b) {
    auto bx = _body_xy_bbox(caches, b);
    // Infinity still compares under `<`; a NaN here would break the ordering that the sort in
    // smallest_first relies on.
    if (!bx) return std::numeric_limits<double>::infinity();
    return std::abs(((*bx)[2] - (*bx)[0]) * ((*bx)[3] - (*bx)[1]));
}

namespace {

using Edges = std::vector<Ptr<fusion::BRepEdge>>;

// A runtime_error, so that the builders' handlers for std::exception turn it into a note or a
// warning with this text at hand.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A new 2D contour input of the setup, with the tool and name given (both
// best effort: a refusal costs nothing). `tool_refused` tells the caller
// that the host would not take the tool.
Ptr<cam::OperationInput> contour_input(const Ptr<cam::Setup>& setup, const Ptr<cam::Tool>& tool,
                                       const std::string& name, bool* tool_refused = nullptr) {
    // The host may refuse an unknown strategy by throwing or by giving back null. The check below
    // turns the second into the first, so the callers have one kind of failure to handle.
    auto in = need(setup->operations(), "operations")->createInput("contour2d");
    if (!in) fail("this host has no contour2d strategy");
    // No tool given is not a refusal: the operation is made without one and the flag stays as it
    // was. The flag is set here but not cleared, so the caller must start it at false.
    if (tool) {
        // Starts false so that a call that throws counts as a refusal just like one that returns
        // false.
        bool ok = false;
        log::best_effort("CAM operation: assigning the tool", [&] { ok = in->tool(tool); });
        if (!ok && tool_refused) *tool_refused = true;
    }
    log::best_effort("CAM operation: naming " + name, [&] { in->displayName(name); });
    return in;
}

// Bodies by ascending footprint, equal ones in their given order; the key is
// computed once per body.
Bodies smallest_first(ReadCaches* caches, const Bodies& bodies) {
    std::vector<std::pair<double, Ptr<fusion::BRepBody>>> keyed;
    for (const auto& b : bodies) keyed.emplace_back(_body_area_cm2(caches, b), b);
    // Compares the areas alone. The pair's own `<` would go on to compare the body pointers of
    // equal parts, and the cutting order of two 600 cm² parts would then no longer follow the
    // order they were given in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Bodies out;
    for (auto& [area, b] : keyed) out.push_back(std::move(b));
    return out;
}

// One closed chain per seed edge (the edge stands for its loop), then, when
// given, one open chain per sketch line with tangent extensions (each line's
// isOpen and extensions best effort); then applied. Throws on failure.
void select_loops(const Ptr<cam::CAMParameters>& prm, const Edges& edges, const ChainLines& open = {},
                  double open_ext_cm = 0.0) {
    // The chains are collected in `sel` and handed over in one call at the end, so a throw part
    // way through leaves that call unmade.
    auto [contours, sel] = detail::contour_selections(prm);
    for (const auto& e : edges) {
        auto ch = sel->createNewChainSelection();
        if (!ch || !ch->inputGeometry({e})) fail("a chain refused its seed edge");
    }
    for (const auto& chain : open)
        for (const auto& ln : chain) {
            auto ch = sel->createNewChainSelection();
            if (!ch || !ch->inputGeometry({ln})) fail("a chain refused its sketch line");
            log::best_effort("CAM operation: an open chain's isOpen", [&] { ch->isOpen(false); });
            log::best_effort("CAM operation: an open chain's extensions", [&] {
                ch->extensionType(cam::ExtensionTypes::DistanceExtensionType);
                ch->extensionMethod(cam::ExtensionMethods::TangentExtensionMethod);
                // The same length at both ends, in cm. With the default of 0.0 the pass is as long
                // as the drawn line.
                ch->startExtensionLength(open_ext_cm);
                ch->endExtensionLength(open_ext_cm);
            });
        }
    // A refusal comes back as false, not as an exception. Unchecked, the operation would count as
    // complete and the user would not be told to pick its geometry by hand.
    if (!contours->applyCurveSelections(sel)) fail("the host refused the selection");
}

// The seed edges of one operation, one per loop: each body's outer seeds
// (smallest footprint first) followed, with `openings`, by its through
// openings; then, with `openings`, the openings of `inner_only`. The number
// of opening seeds goes to `inner_count`.
// A nested part as the board's labels name it, "cabinet / part", from the
// nest record the cut list left on its body; without one, its body's name
// less the nesting's "_Nested" and turn ("_R90") ending.
std::string part_name_of(const Ptr<fusion::BRepBody>& b) {
    // The match must cover the whole name, so just a final ending is taken off:
    // "Bottom_Nested_R90" and "Bottom_Nested" both give "Bottom", while a name with other text
    // after "_Nested" stays as it is. Static, so the pattern is compiled once.
    static const std::regex nested("(.+?)_Nested(_R[0-9]+)?");
    std::string name, cabinet;
    try {
        // Read before the record, so that the body's name is already in place if reading or
        // parsing the record throws.
        name = b->name();
        if (const auto attr = _morvel_attr(b, "nest")) {
            const auto rec = util::parse_json(attr->value());
            // An empty or non-text name in the record is passed over and the body's name stands.
            if (auto it = rec.find("name"); it != rec.end() && it->is_string() && !it->get<std::string>().empty())
                name = it->get<std::string>();
            if (auto it = rec.find("cabinet"); it != rec.end() && it->is_string()) cabinet = it->get<std::string>();
        }
    } catch (const std::exception&) {
        log::step_failed("CAM cutout: reading a part's name");
    }
    std::smatch m;
    // Runs on the record's name as well as on the body's. str() copies the matched text before
    // `name`, which the match points into, is overwritten.
    if (std::regex_match(name, m, nested)) name = m[1].str();
    // Keeps the notes readable when neither source gave a name: the label is then "Part", with the
    // cabinet in front if that is known.
    if (name.empty()) name = "Part";
    // The part as the shop says it ("Cabinet 3 / Top"), not by its body's name.
    const std::string said = body_names::spoken(name);
    // The cabinet goes in front unless the name already holds it: "Bottom" of "Cabinet 12" becomes
    // "Cabinet 12 / Bottom", while "Cabinet 12 Bottom" is not given it twice. The test looks at
    // the name as read, not at its spoken form.
    return !cabinet.empty() && name.find(cabinet) == std::string::npos ? cabinet + " / " + said : said;
}

// The order of the result is the order in which the chains are made. `bodies` are sorted by
// footprint, but `inner_only` bodies follow in the order given, and their outer loops are left
// out. Without `openings` that second list is not looked at. `inner_count` and `holders` may be
// null.
Edges loop_seeds(ReadCaches* caches, const Bodies& bodies, const Bodies& inner_only, bool openings, std::size_t* inner_count = nullptr,
                 std::vector<std::string>* holders = nullptr) {
    Edges edges;
    std::size_t inner = 0;
    auto add_openings = [&](const Ptr<fusion::BRepBody>& b, const detail::BottomSeeds& s) {
        edges.insert(edges.end(), s.inner_through.begin(), s.inner_through.end());
        inner += s.inner_through.size();
        // A part is named once however many openings it has, in the order the parts are first met.
        // A part with two openings and another with one give a count of 3 but two names. Two
        // bodies with the same label share one entry.
        if (holders && !s.inner_through.empty()) {
            const std::string name = part_name_of(b);
            if (std::find(holders->begin(), holders->end(), name) == holders->end()) holders->push_back(name);
        }
    };
    for (const auto& b : smallest_first(caches, bodies)) {
        const auto s = _bottom_profile_edges(caches, b);
        edges.insert(edges.end(), s->outer.begin(), s->outer.end());
        if (openings) add_openings(b, *s);
    }
    if (openings)
        for (const auto& b : inner_only) add_openings(b, *_bottom_profile_edges(caches, b));
    // Written on a result of zero too, so the caller need not rely on the value it passed in.
    if (inner_count) *inner_count = inner;
    return edges;
}

// Heights "from contour" with the offsets of the tab band.
void write_band(const Ptr<cam::CAMParameters>& prm, double top_mm, double bottom_mm, ParamMisses& misses) {
    // The chains lie on the parts' bottom profile, so "from contour" counts both offsets from the
    // underside, upwards positive. Tabs of 0.5 cm give 6.0 and -1.0: the tool works from 6 mm
    // above the underside to 1 mm below it.
    _assign_choice_by_name(prm, "topHeight_mode", "from contour", misses);
    _set_first(prm, {{"topHeight_offset", detail::mm(top_mm)}}, &misses);
    _assign_choice_by_name(prm, "bottomHeight_mode", "from contour", misses);
    _set_first(prm, {{"bottomHeight_offset", detail::mm(bottom_mm)}}, &misses);
}

// The last steps of the band operations: the compensation ("off": the tool
// centre on the chains, else that side), no stock to leave, tabs off, a
// single depth, no lead-in, lead-out or ramp; then the input joins the setup.
void finish_band_op(const Ptr<cam::Setup>& setup, const Ptr<cam::OperationInput>& in,
                    const Ptr<cam::CAMParameters>& prm, const std::string& compensation, ParamMisses& misses) {
    // Two separate host settings: one switches the compensation off, the other picks its side.
    // Just one of them is written here, so with "off" the side keeps the host's value, and with a
    // side the type does.
    if (compensation == "off")
        _assign_choice_by_name(prm, "compensationType", "off", misses);
    else
        _assign_choice_by_name(prm, "compensation", compensation, misses);
    // Stock to leave would hold the tool off the part's edge, and a stub of tab or skin would
    // remain there.
    _zero_stock(prm);
    // Tabs above all must be off: a pass that removes tabs or skin would otherwise leave new ones
    // in the same band. These writes are not given `misses`.
    for (const char* n : {"group_tabs", "doMultipleDepths", "doLeadIn", "doLeadOut", "doRamp"})
        _set_bool_param(prm, n, false);
    // A null from add means no operation was made. It has to throw here, or the builder would go
    // on to return 1.
    need(need(setup->operations(), "operations")->add(in), "operation");
}

std::string no_geometry_note(const std::string& label, const std::string& display) {
    return util::format(
        "%s: \"%s\" had no geometry to cut — the op was NOT created (nothing was skipped; every part is machined by "
        "another op).",
        label, display);
}

}  // namespace

// ---- tab removal ---------------------------------------------------------------------

int _add_tab_removal_op(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const Ptr<cam::Tool>& tool,
                        double tab_height_cm, const std::string& label, util::Report& report, ParamMisses& misses,
                        double cutout_bottom_mm) {
    // The whole body lies inside the try, because the callers build several operations in a row
    // and count on a return value instead of an exception.
    try {
        auto in = contour_input(setup, tool, op_kinds::prefix(op_kinds::Op::TabRemoval) + " - " + label);
        auto prm = need(in->parameters(), "operation parameters");
        Edges seeds;
        // The seeds follow the order of `bodies`; this pass does not sort by footprint as the
        // cutout does. Openings are left alone because the cutout gives its tabs to outer loops.
        for (const auto& b : bodies) {
            const auto s = _bottom_profile_edges(caches, b);
            seeds.insert(seeds.end(), s->outer.begin(), s->outer.end());
        }
        if (seeds.empty()) {
            report.note(label + ": tab-removal band pass had no perimeter to follow — the op was NOT created.");
            return 0;
        }
        // Has a handler of its own so that a failed selection does not reach the outer one. The
        // heights and settings below are still written, and the user has just the perimeters left
        // to pick.
        try {
            select_loops(prm, seeds);
        } catch (const std::exception&) {
            log::step_failed("CAM tab removal: selecting the perimeters");
            report.note(label + ": tab-removal geometry not auto-selected — pick the part perimeters in the op.");
        }
        const auto [top, bottom] = rules::tab_band_mm(tab_height_cm);
        // The lower offset is the deeper one. With a band bottom of -1.0, a cutout bottom of -0.5
        // leaves -1.0, and one of -2.5 takes the band down to -2.5. Without this, tabs left by a
        // deeper cutout would not be cut through to their foot.
        write_band(prm, top, std::min(bottom, cutout_bottom_mm), misses);
        finish_band_op(setup, in, prm, "right", misses);
        return 1;
    } catch (const std::exception& e) {
        log::step_failed("CAM tab removal of " + label);
        report.warn(util::format("%s: tab-removal op failed (%s).", label, e.what()));
        return 0;
    }
}

int _add_tab_removal_chains_op(const Ptr<cam::Setup>& setup, const ChainLines& chain_lines, const Ptr<cam::Tool>& tool,
                               double /*tab_width_cm*/, double tab_height_cm, double /*tool_dia_cm*/,
                               const std::string& label, util::Report& report, ParamMisses& misses,
                               const TabRemovalChains& opt) {
    // Stands before the try because the handler needs it too, for the log and the warning.
    const std::string what = util::lower(opt.display);
    try {
        auto in = contour_input(setup, tool, opt.display + " - " + label);
        auto prm = need(in->parameters(), "operation parameters");
        // A refused selection is noted inside this call and does not throw, so the operation is
        // still made. The extension is 0.0.
        _add_open_line_chains(prm, chain_lines, 0.0, label, report, what);
        const auto [top, bottom] = rules::tab_band_mm(tab_height_cm);
        write_band(prm, top, std::min(bottom, opt.cutout_bottom_mm), misses);
        finish_band_op(setup, in, prm, opt.compensation, misses);
        // The sheet's tab report says its tabs and their passes, once.
        return 1;
    } catch (const std::exception& e) {
        log::step_failed("CAM " + what + " of " + label);
        report.warn(util::format("%s: %s op failed (%s).", label, what, e.what()));
        return 0;
    }
}

// ---- the contour cutout ------------------------------------------------------------------

bool _add_contour_op(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const Ptr<cam::Tool>& tool, double bit_dia_cm,
                     const std::string& label, util::Report& report, ParamMisses& misses, const ContourCutout& opt) {
    try {
        // Set by contour_input when the host would not take the tool. That costs a note and not
        // the operation, since a tool can still be chosen in it.
        bool tool_refused = false;
        auto in = contour_input(setup, tool, opt.display + " - " + label, &tool_refused);
        if (tool_refused) report.note(label + ": could not assign the tool.");
        auto prm = need(in->parameters(), "operation parameters");
        // With tabs the openings belong to a tab-free operation of their own.
        std::size_t inner_count = 0;
        std::vector<std::string> holders;  // the parts the openings lie in
        const Edges edges = loop_seeds(caches, bodies, opt.inner_only_bodies, !opt.tabs, &inner_count, &holders);
        // Looks at the list of chains, not at the lines in them: a list of empty chains passes and
        // gives an operation without a selection.
        if (edges.empty() && opt.open_chain_lines.empty()) {
            report.note(no_geometry_note(label, opt.display));
            return false;
        }
        // The note on the openings stands inside this try, after the selection, so it is not
        // written for openings that were not selected. On a failure the user reads the other note
        // instead, and the operation is still finished below.
        try {
            select_loops(prm, edges, opt.open_chain_lines, opt.open_ext_cm);
            // The openings are named by the parts they lie in: a hood's
            // cut-out in a wall cabinet's bottom as much as a sink's.
            if (inner_count != 0)
                report.note(util::format(
                    "%s: %d interior opening(s) (in %s) added to the cutout — verify inside/outside compensation "
                    "in the op.",
                    label, static_cast<int>(inner_count), util::join(holders, ", ")));
        } catch (const std::exception&) {
            log::step_failed("CAM cutout: selecting the geometry");
            report.note(label +
                            ": contour geometry not auto-selected — pick the part bottom profiles in the op dialog.");
        }
        _apply_contour_extras(prm, bit_dia_cm, opt.stepdown_cm, opt.bottom_height_cm, opt.finish_passes, label, report,
                              misses,
                              {.tool_dia_cm = opt.tool_dia_cm,
                               .cut_depth_cm = opt.cut_depth_cm,
                               .compression = opt.compression,
                               .skin_bottom_mm = opt.skin_bottom_mm,
                               .entry = opt.entry});
        // The setting is tried just when the option asks for it. A failure is worth a note of its
        // own besides `misses`, because the tool would run beside the line instead of on it.
        if (opt.compensation_off && !_assign_choice_by_name(prm, "compensationType", "off", misses))
            report.note(util::format(
                "%s: compensationType=off not settable — set it to \"Off\" in the %s op or it will offset sideways "
                "off the tool-center chains.",
                label, opt.display));
        const TabMode mode = _apply_tabs(prm, opt.tabs, opt.tab_width_cm, opt.tab_height_cm, opt.tab_count, label,
                                         report, misses, opt.tab_points, opt.tab_shape);
        // The caller's record is written once the tabs have been dealt with. If the builder
        // returns before this, for want of geometry or after a failure, the record keeps the value
        // the caller put there.
        if (opt.tab_mode) *opt.tab_mode = mode;
        need(need(setup->operations(), "operations")->add(in), "operation");
        return true;
    } catch (const std::exception& e) {
        log::step_failed("CAM cutout of " + label);
        report.warn(util::format("%s: contour op failed (%s).", label, e.what()));
        return false;
    }
}

// ---- the skin finish ---------------------------------------------------------------------

int _add_skin_finish_op(ReadCaches* caches, const Ptr<cam::Setup>& setup, const Bodies& bodies, const Ptr<cam::Tool>& tool,
                        const std::string& label, util::Report& report, ParamMisses& misses, double skin_cm,
                        const SkinFinish& opt) {
    try {
        auto in = contour_input(setup, tool, opt.display + " - " + label);
        auto prm = need(in->parameters(), "operation parameters");
        // Openings too: this pass has no tabs.
        const Edges edges = loop_seeds(caches, bodies, opt.inner_only_bodies, true);
        // A pass with nothing to follow would be made, counted and then cut
        // nothing: as the cutout does, it is not created.
        if (edges.empty() && opt.open_chain_lines.empty()) {
            report.note(no_geometry_note(label, opt.display));
            return 0;
        }
        // With open lines alone there are no loops to select, and the failure note about
        // perimeters would make no sense.
        if (!edges.empty()) {
            try {
                select_loops(prm, edges);
            } catch (const std::exception&) {
                log::step_failed("CAM skin finish: selecting the loops");
                report.note(label + ": skin-finish geometry not auto-selected — pick the part perimeters in the op.");
            }
        }
        if (!opt.open_chain_lines.empty())
            _add_open_line_chains(prm, opt.open_chain_lines, opt.open_ext_cm, label, report, util::lower(opt.display));
        // The second value is the top of the finishing band: the skin's thickness plus 1 mm. A
        // skin of 0.04 cm gives 1.4 mm, one of 0.1 cm gives 2.0 mm.
        const double finish_top_mm = rules::onion_bands_mm(skin_cm).second;
        _assign_choice_by_name(prm, "topHeight_mode", "from contour", misses);
        _set_first(prm, {{"topHeight_offset", detail::mm(finish_top_mm)}}, &misses);
        // Zero is treated like none, and the host's bottom height stays. Another value is turned
        // from cm to mm, so -0.05 is written as -0.5 mm.
        if (opt.bottom_height_cm && *opt.bottom_height_cm != 0) {
            _assign_choice_by_name(prm, "bottomHeight_mode", "from contour", misses);
            _set_first(prm, {{"bottomHeight_offset", detail::mm(*opt.bottom_height_cm * 10.0)}}, &misses);
        }
        finish_band_op(setup, in, prm, opt.compensation_off ? "off" : "right", misses);
        return 1;
    } catch (const std::exception& e) {
        log::step_failed("CAM skin finish of " + label);
        report.warn(util::format("%s: skin-finish op failed (%s).", label, e.what()));
        return 0;
    }
}

// ---- common line -----------------------------------------------------------------------------

int _add_common_line_op(const Ptr<cam::Setup>& setup, const ChainLines& chain_lines, const Ptr<cam::Tool>& tool,
                        double tool_dia_cm, const std::string& label, util::Report& report, ParamMisses& misses,
                        const CommonLineCut& opt) {
    try {
        // This prefix brings its own space, hence "- " here where the other builders write " - ";
        // the name comes out as "Common line - S".
        auto in = contour_input(setup, tool, op_kinds::prefix(op_kinds::Op::CommonLine) + "- " + label);
        auto prm = need(in->parameters(), "operation parameters");
        // Used for the wording of the note alone. A tool of 0.6 cm gives 0.4 cm, told as 4 mm.
        const double ext = rules::common_line_extension_cm(tool_dia_cm);
        // No extension is asked of the host, because the lines are already drawn past their ends;
        // adding one would lengthen each pass twice.
        _add_open_line_chains(prm, chain_lines, 0.0, label, report, "common line");
        // Matters more here than in a cutout around a part: the line runs midway between two
        // facing edges, and a sideways offset would cut into one part and leave stock on the
        // other.
        if (!_assign_choice_by_name(prm, "compensationType", "off", misses))
            report.note(label +
                            ": compensationType=off not settable — the common-line pass would offset sideways; set it "
                            "to \"Off\" in the op or delete the op.");
        // The stepdown may be reckoned from another diameter than the extension: with a bit of 0.8
        // cm and a tool of 0.6 cm the stepdown follows 0.8, while the note still tells the 4 mm
        // that belong to 0.6.
        const double bit = opt.bit_dia_cm && *opt.bit_dia_cm != 0 ? *opt.bit_dia_cm : tool_dia_cm;
        _apply_contour_extras(prm, bit, opt.stepdown_cm, opt.bottom_height_cm, 0.0, label, report, misses,
                              {.tool_dia_cm = tool_dia_cm,
                               .cut_depth_cm = opt.cut_depth_cm,
                               .compression = opt.compression,
                               .skin_bottom_mm = opt.skin_bottom_mm,
                               .entry = opt.entry});
        // The count is fixed at 1, for one tab on each centreline; `tabs` decides whether it is
        // used.
        _apply_tabs(prm, opt.tabs, opt.tab_width_cm, opt.tab_height_cm, 1, label, report, misses, opt.tab_points,
                    opt.tab_shape);
        need(need(setup->operations(), "operations")->add(in), "operation");
        // Written after the add, so that a failed operation leaves the warning without this note.
        // The number counts the chains: one chain of two lines is told as one pass, though it is
        // selected line by line.
        report.note(util::format(
            "%s: common line — %d centerline pass(es) each cutting two facing edges at once (compensation off, drawn "
            "%.0f mm past each end).",
            label, static_cast<int>(chain_lines.size()), ext * 10.0));
        return 1;
    } catch (const std::exception& e) {
        log::step_failed("CAM common line of " + label);
        report.warn(util::format("%s: common-line op failed (%s).", label, e.what()));
        return 0;
    }
}

}  // namespace morvel::machining_setup
