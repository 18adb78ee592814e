/*
 * Turns the run's settings into writes of named host CAM parameters and tells the caller what
 * took. The small writers at the top each look a parameter up, write it and catch what the host
 * throws, so that the composite writers further down can run through a long list of settings
 * without one refusal ending the rest. Failures travel two ways: names go into the caller's
 * ParamMisses, and sentences for the user go into the report. Nothing is kept between calls; the
 * state lives in the host's parameters and in those two objects. Within a composite writer the
 * order matters, since a switch or mode is generally written before the values that depend on it.
 */
#include "morvel/cam/op_params.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/core/log.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::machining_setup {

namespace rules = toolpath_rules;

namespace detail {

// The unit is part of the text, so the number must already be in that unit: 10.0 gives "10.0 mm",
// and callers holding centimetres multiply by 10 first.
std::string mm(double v) { return util::repr(v) + " mm"; }
std::string cm(double v) { return util::repr(v) + " cm"; }
std::string count_text(double n) {
    // The bound keeps the cast below defined, because converting a double outside the range of
    // long long is undefined behaviour. NaN and the infinities are turned away here for the same
    // reason. Within the bound 2.9 gives "2" and -2.9 gives "-2".
    if (!std::isfinite(n) || std::abs(n) > 9.0e15) throw std::invalid_argument("a count that is no whole number: " + util::repr(n));
    return std::to_string(static_cast<long long>(std::trunc(n)));
}

}  // namespace detail

namespace {

// A choice value as an expression: between single quotes, an inner quote
// doubled as the host's expressions write it.
std::string quoted(const std::string& v) { return "'" + util::replace(v, "'", "''") + "'"; }

// A write that went through but could not be read back: it counts as set,
// and the log says that it was not verified (call inside a catch).
void unverified(const std::string& what) {
    log::get_logger().warning(log::exc_info, "CAM parameter " + what + " written but not verified (read-back failed)");
}

// Used to build log texts inside catch blocks, so it must not throw itself: a second exception
// there would leave the writer that is handling the first one.
std::string param_name(const Ptr<cam::CAMParameter>& p) {
    try {
        return p->name();
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: reading a parameter's name");
        return "?";
    }
}

}  // namespace

// ---- parameter writing ------------------------------------------------------------

std::optional<std::string> _set_first(const Ptr<cam::CAMParameters>& prm, const std::vector<Candidate>& candidates,
                                      ParamMisses* misses) {
    // A missing name, a refused expression and an exception all lead to the next candidate; the
    // first acceptance ends the search, so later names are left untouched.
    for (const auto& [name, expr] : candidates) {
        try {
            auto p = prm->itemByName(name);
            if (!p) continue;
            if (p->expression(expr)) return name;
        } catch (const std::exception&) {
            log::step_failed("CAM parameters: writing " + name + " = " + expr);
        }
    }
    // Only the canonical name is recorded, however many were tried. If bottomHeight_offset,
    // bottomHeight_value and bottomHeight all fail, the single miss is "bottomHeight_offset".
    if (misses) misses->add(candidates.empty() ? std::string("?") : candidates.front().first);
    return std::nullopt;
}

std::vector<ChoicePair> _choice_pairs(const Ptr<cam::CAMParameter>& p) {
    try {
        auto cv = cam::ChoiceParameterValue::cast(p->value());
        if (!cv) return {};
        const auto list = cv->getChoices();
        if (!list.ok || list.values.empty()) return {};
        // Names and values are matched by index, which means something only when both lists have
        // the same length. With 2 names and 3 values the names are dropped and each value is
        // paired with itself.
        const bool named = list.names.size() == list.values.size();
        std::vector<ChoicePair> out;
        for (std::size_t i = 0; i < list.values.size(); ++i)
            out.emplace_back(named ? list.names[i] : list.values[i], list.values[i]);
        return out;
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: reading the choices of " + param_name(p));
        return {};
    }
}

// Values in the order _choice_pairs gives them, and empty in the same cases, so an empty result
// does not tell a parameter that is no choice from one that could not be read.
std::vector<std::string> _choice_values(const Ptr<cam::CAMParameter>& p) {
    std::vector<std::string> out;
    for (const auto& [name, value] : _choice_pairs(p)) out.push_back(value);
    return out;
}

bool _assign_choice(const Ptr<cam::CAMParameter>& p, const std::string& value) {
    // Lowered once here and compared with lowered read-backs below, so a host that answers
    // "Profile" to "profile" still counts as holding the value.
    const std::string want = util::lower(value);
    Ptr<cam::ChoiceParameterValue> cv;
    try {
        // If this throws, cv stays null and the write goes through the expression instead of being
        // given up.
        cv = cam::ChoiceParameterValue::cast(p->value());
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: reading a choice value");
    }
    if (cv) {
        // A refusal is no answer: the read-back below decides.
        log::best_effort("CAM parameters: writing the choice " + value, [&] { cv->value(value); });
    } else {
        try {
            // Unlike the write through the choice value, a refusal here is final, and no read-back
            // follows.
            if (!p->expression(quoted(value))) return false;
        } catch (const std::exception&) {
            log::step_failed("CAM parameters: writing the choice " + value + " as an expression");
            return false;
        }
    }
    // The choice value is asked first. Only a non-empty answer decides; a null cast, an empty text
    // or an exception moves on to the expression below.
    try {
        auto again = cam::ChoiceParameterValue::cast(p->value());
        if (again) {
            const std::string now = again->value();
            if (!now.empty()) return util::lower(now) == want;
        }
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: reading back the choice " + value);
    }
    // The expression carries its quotes, so "'profile'" is stripped to "profile" before the
    // comparison. If this second reading throws as well, nothing contradicts the write and it is
    // taken as done.
    try {
        std::string text = util::strip(p->expression());
        text = util::strip(text, "'\"");
        return util::lower(text) == want;
    } catch (const std::exception&) {
        unverified(param_name(p) + " = " + quoted(value));
        return true;
    }
}

bool _assign_choice_by_name(const Ptr<cam::CAMParameters>& prm, const std::string& name, const std::string& value,
                            ParamMisses& misses) {
    // Stays false when the parameter is absent, when the lookup throws and when the read-back
    // shows another value, so all three end in the same recorded miss.
    bool ok = false;
    try {
        auto p = prm->itemByName(name);
        ok = p && _assign_choice(p, value);
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: looking up " + name);
    }
    if (!ok) misses.add(name);
    return ok;
}

bool _dump_wanted(const ParamMisses& misses) {
    if (!misses.empty()) return true;
    // getenv gives null for an unset variable, which must be turned into an empty text before a
    // std::string is built from it. Any other text than "0" switches the dump on, "false"
    // included.
    const char* v = std::getenv("MORVEL_CAM_DUMP");
    const std::string s = v ? v : "";
    return !s.empty() && s != "0";
}

// ---- operation parameter primitives ---------------------------------------------------

bool _set_bool_param(const Ptr<cam::CAMParameters>& prm, const std::string& name, bool value) {
    // Declared outside the try because the second attempt below needs it after the first has
    // failed.
    Ptr<cam::CAMParameter> p;
    try {
        p = prm->itemByName(name);
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: looking up " + name);
        return false;
    }
    if (!p) return false;
    // Two attempts in turn: a null cast, a refusal or an exception here falls through to the
    // expression. The result is what the host's write call answered; the value is not read back.
    try {
        auto b = cam::BooleanParameterValue::cast(p->value());
        if (b && b->value(value)) return true;
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: switching " + name + " through its value");
    }
    try {
        return p->expression(value ? "true" : "false");
    } catch (const std::exception&) {
        log::step_failed("CAM parameters: switching " + name + " through its expression");
        return false;
    }
}

// The switch and the three allowances are written independently, so an operation without the
// switch still gets zero lengths. Passing nullptr keeps absent allowances out of the misses, where
// they would otherwise ask for a parameter dump.
void _zero_stock(const Ptr<cam::CAMParameters>& prm) {
    _set_bool_param(prm, "useStockToLeave", false);
    _set_first(prm, {{"stockToLeave", "0 mm"}}, nullptr);
    _set_first(prm, {{"verticalStockToLeave", "0 mm"}}, nullptr);
    _set_first(prm, {{"restMaterialStockToLeave", "0 mm"}}, nullptr);
}

namespace {

// Turns a null or false answer from the host into an exception, so that one catch handles refusals
// and thrown errors alike. The text reaches the user through e.what() in the note.
[[noreturn]] void refused(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

// Both objects go back because the caller needs both: chains are added to sel, but they take
// effect only when sel is handed to applyCurveSelections on contours.
detail::ContourSelections detail::contour_selections(const Ptr<cam::CAMParameters>& prm) {
    auto param = prm->itemByName("contours");
    if (!param) refused("the operation has no contours parameter");
    auto contours = cam::CadContours2dParameterValue::cast(param->value());
    if (!contours) refused("contours holds no 2D contour geometry");
    auto sel = contours->getCurveSelections();
    if (!sel) refused("no curve selections");
    return {contours, sel};
}

bool _add_open_line_chains(const Ptr<cam::CAMParameters>& prm, const ChainLines& chain_lines, double ext_cm,
                           const std::string& label, util::Report& report, const std::string& what) {
    try {
        auto [contours, sel] = detail::contour_selections(prm);
        // Lives outside both loops, so twenty lines with refused extensions give one note and not
        // twenty.
        bool warned = false;
        for (const auto& chain : chain_lines) {
            for (const auto& ln : chain) {
                auto ch = sel->createNewChainSelection();
                if (!ch) refused("no chain selection could be made");
                if (!ch->inputGeometry({ln})) refused("a chain refused its sketch line");
                // An open pass stays open: true would close the line into a loop.
                log::best_effort("CAM open chains: isOpen", [&] { ch->isOpen(false); });
                // Skips only the extension step; the line's chain has already been added to sel.
                if (ext_cm == 0.0) continue;
                bool ok = false;
                try {
                    // Type and method are set before the lengths, and the && chain stops at the
                    // first refusal. A failure here costs only the extensions: the chain stays
                    // selected. An ext_cm of 0.5 appears in the note as 5 mm.
                    ok = ch->extensionType(cam::ExtensionTypes::DistanceExtensionType) &&
                         ch->extensionMethod(cam::ExtensionMethods::TangentExtensionMethod) &&
                         ch->startExtensionLength(ext_cm) && ch->endExtensionLength(ext_cm);
                } catch (const std::exception&) {
                    log::step_failed("CAM open chains: the chain's extensions");
                }
                if (!ok && !warned) {
                    report.note(util::format(
                        "%s: open-chain extensions not settable — set start/end extension ≈ %.0f mm per chain in the "
                        "%s op.",
                        label, ext_cm * 10, what));
                    warned = true;
                }
            }
        }
        // The one point where the chains reach the operation. An exception on any earlier line
        // jumps past it, so a partly built list is never applied.
        if (!contours->applyCurveSelections(sel)) refused("the host refused the selection");
        return true;
    } catch (const std::exception& e) {
        log::step_failed("CAM open chains of the " + what + " op");
        report.note(util::format("%s: %s geometry not auto-selected (%s) — pick the chains in the op dialog.", label,
                                     what, e.what()));
        return false;
    }
}

void _apply_contour_extras(const Ptr<cam::CAMParameters>& prm, double bit_dia_cm, std::optional<double> stepdown_cm,
                           std::optional<double> bottom_height_cm, std::optional<double> finish_passes,
                           const std::string& label, util::Report& report, ParamMisses& misses,
                           const ContourExtras& x) {
    // A tool diameter that is absent, zero or negative falls back to the bit. It feeds only the
    // compression rule; the default stepdown below uses bit_dia_cm directly.
    const double tool = x.tool_dia_cm && *x.tool_dia_cm > 0 ? *x.tool_dia_cm : bit_dia_cm;
    // Centimetres. With no explicit stepdown and no compression rule, a 0.6 cm bit gives 0.5 cm a
    // pass, and a 0.12 cm bit gives the floor of 0.05 cm, since 0.12 - 0.1 would leave only 0.02.
    double step;
    if (stepdown_cm && *stepdown_cm > 0)
        step = *stepdown_cm;
    else if (x.compression && x.cut_depth_cm && *x.cut_depth_cm > 0)
        step = rules::compression_stepdown_cm(tool, *x.cut_depth_cm);
    else
        step = std::max(bit_dia_cm - 0.1, 0.05);

    // True only when the switch and the stepdown both took. The stepdown is not tried if the
    // switch was refused, and a failure is noted without being recorded as a miss.
    bool depths = false;
    try {
        auto p = prm->itemByName("doMultipleDepths");
        auto b = p ? cam::BooleanParameterValue::cast(p->value()) : nullptr;
        if (b && b->value(true)) {
            auto s = prm->itemByName("maximumStepdown");
            depths = s && s->expression(detail::cm(step));
        }
    } catch (const std::exception&) {
        log::step_failed("CAM contour extras: multiple depths and stepdown");
    }
    if (!depths) report.note(label + ": multiple-depth / stepdown left at defaults.");

    _set_bool_param(prm, "orderByDepth", true);
    _set_bool_param(prm, "orderByIslands", false);
    _zero_stock(prm);

    // Tests whether the value is present, not its size, so a skin of 0.0 also takes this branch
    // and the explicit bottom height is then ignored. The mode goes first because the offset is
    // meant to count from the contour; the offset is written even if the mode did not take.
    if (x.skin_bottom_mm) {
        _assign_choice_by_name(prm, "bottomHeight_mode", "from contour", misses);
        if (!_set_first(prm, {{"bottomHeight_offset", detail::mm(*x.skin_bottom_mm)}}, &misses))
            report.note(util::format(
                "%s: onion-skin bottom not settable — set bottom height = contour + %s mm in the op.", label,
                *x.skin_bottom_mm));
    } else if (bottom_height_cm) {
        // The height arrives in centimetres and is written in millimetres: -0.05 becomes "-0.5
        // mm". Unlike the onion-skin branch, this one leaves the height's mode as it is.
        const std::string e = detail::mm(*bottom_height_cm * 10.0);
        if (!_set_first(prm, {{"bottomHeight_offset", e}, {"bottomHeight_value", e}, {"bottomHeight", e}}, &misses))
            report.note(label + ": bottom height not settable — set it in the op dialog.");
    }

    if (finish_passes && std::isfinite(*finish_passes) && *finish_passes > 0) {
        // Two names for the same switch, and either one is enough. The call stands to the left of
        // || so that the second name is written even when the first was accepted.
        bool ok = _set_bool_param(prm, "doMultipleFinishingPasses", true);
        ok = _set_bool_param(prm, "multipleFinishingPasses", true) || ok;
        const std::string n = detail::count_text(*finish_passes);
        auto hit = _set_first(prm, {{"numberOfFinishingStepovers", n},
                                    {"numberOfFinishingStepdowns", n},
                                    {"numberOfFinishingPasses", n}}, &misses);
        _set_bool_param(prm, "onlyFinishFinal", true);
        if (!hit || !ok)
            report.note(label +
                            ": finishing passes not fully set (param name differs on this build) — see "
                            "cam_op_params.txt, set in the op.");
    }

    // Every name in both lists is written, again with the call before the ||. The note appears
    // only if none of the seven was accepted; one success on either side suppresses it.
    bool lead_in = false, lead_out = false;
    for (const char* n : {"doLeadIn", "entry_useLeadIn", "leadIn"}) lead_in = _set_bool_param(prm, n, false) || lead_in;
    for (const char* n : {"doLeadOut", "sameLeadInLeadOut", "exit_useLeadOut", "leadOut"})
        lead_out = _set_bool_param(prm, n, false) || lead_out;
    if (!lead_in && !lead_out)
        report.note(label +
                        ": lead-in/out not disabled automatically (param name differs) — see cam_op_params.txt; turn "
                        "them off in the op Linking tab.");

    if (x.entry == "plunge") {
        _set_first(prm, {{"rampType", "'plunge'"}, {"ramp_rampType", "'plunge'"}, {"entry_rampType", "'plunge'"}},
                   &misses);
        _set_bool_param(prm, "doRamp", false);
    } else {
        // The verified write is tried first, and the quoted expressions only when it fails. The
        // miss from the first attempt stays recorded even if an expression is then accepted, while
        // the note appears only when both ways fail.
        if (!_assign_choice_by_name(prm, "rampType", "profile", misses) &&
            !_set_first(prm, {{"rampType", "'profile'"}, {"ramp_rampType", "'profile'"}, {"entry_rampType", "'profile'"}},
                        &misses))
            report.note(label +
                            ": ramp type not set to profile (param name differs) — see cam_op_params.txt; set it in "
                            "the op Ramp tab.");
        _set_bool_param(prm, "doRamp", true);
        _set_first(prm, {{"rampAngle", "10 deg"}}, &misses);
    }
    _assign_choice_by_name(prm, "compensation", "right", misses);
}

// ---- holding tabs -----------------------------------------------------------------------

bool _set_tab_positions(const Ptr<cam::CAMParameters>& prm, const std::vector<Ptr<fusion::SketchPoint>>& points) {
    Ptr<cam::CadObjectParameterValue> v;
    try {
        auto p = prm->itemByName("tabPositions");
        if (!p) return false;
        v = cam::CadObjectParameterValue::cast(p->value());
        if (!v) return false;
        // The points are copied into a vector of base pointers because the value takes general
        // objects, not sketch points.
        if (!v->value(std::vector<Ptr<host::core::Base>>(points.begin(), points.end()))) return false;
    } catch (const std::exception&) {
        log::step_failed("CAM tabs: selecting the tab positions");
        return false;
    }
    try {
        // Compares counts only: if 8 points were given and the host kept 6, the result is false
        // and _apply_tabs falls back to evenly spaced tabs.
        return v->value().size() == points.size();
    } catch (const std::exception&) {
        unverified(util::format("tabPositions (%d points)", static_cast<int>(points.size())));
        return true;
    }
}

// The caller must tell none from a number: none means the count was not written, while a number
// different from n means the host changed it.
std::optional<long long> _set_tabs_per_contour(const Ptr<cam::CAMParameters>& prm, int n) {
    Ptr<cam::CAMParameter> p;
    try {
        p = prm->itemByName("tabsPerContour");
        if (!p || !p->expression(std::to_string(n))) return std::nullopt;
    } catch (const std::exception&) {
        log::step_failed("CAM tabs: writing tabsPerContour");
        return std::nullopt;
    }
    try {
        auto v = cam::IntegerParameterValue::cast(p->value());
        // Caught just below on purpose, so a value of another type is treated like a failed
        // read-back: logged as unverified, with n returned.
        if (!v) throw std::runtime_error("tabsPerContour holds no count");
        return static_cast<long long>(util::round_half_even(static_cast<double>(v->value())));
    } catch (const std::exception&) {
        unverified("tabsPerContour = " + std::to_string(n));
        return n;
    }
}

TabMode _apply_tabs(const Ptr<cam::CAMParameters>& prm, bool enabled, double tab_width_cm, double tab_height_cm,
                    int tab_count, const std::string& label, util::Report& report, ParamMisses& misses,
                    const std::vector<Ptr<fusion::SketchPoint>>& tab_points, const std::string& tab_shape) {
    if (!enabled) return TabMode::none;
    // The answer is kept and judged only after shape, positioning and size have been written, so
    // those settings and their misses are handled even when the switch itself was refused.
    const bool on = _set_bool_param(prm, "group_tabs", true);
    // Triangular tabs let the cutter ramp over them instead of retracting,
    // which would mark the part edge at every tab.
    _assign_choice_by_name(prm, "tabShape", tab_shape == "triangular" ? "triangular" : "rectangular", misses);
    // Left on "distance", the host puts far too many tabs on a contour.
    const bool pos = _assign_choice_by_name(prm, "tabPositioning", "tabCount", misses);
    // Tab sizes arrive in centimetres; 0.6 becomes 6.0 and is written as "6.0 mm". The same two
    // values serve the notes below.
    const double w_mm = tab_width_cm * 10.0;
    const double h_mm = tab_height_cm * 10.0;
    _set_first(prm, {{"tabWidth", detail::mm(w_mm)}}, &misses);
    _set_first(prm, {{"tabHeight", detail::mm(h_mm)}}, &misses);
    if (!on) {
        report.note(label + ": holding tabs not enabled (param name differs) — turn Tabs on in the op.");
        return TabMode::none;
    }
    // Planned positions count only if the host kept all of them; otherwise control falls through
    // to the count-based tabs.
    if (!tab_points.empty() && _set_tab_positions(prm, tab_points)) {
        // The host adds count-based tabs on top of the positioned ones: none
        // of those, since no removal pass is drawn for them.
        const auto stuck = _set_tabs_per_contour(prm, 0);
        // Zero was asked for, so any other count read back is the number of extra tabs per
        // contour: a host that holds 1 gives a note of 1 extra. None is passed over without a
        // note.
        if (stuck && *stuck != 0)
            report.note(util::format(
                "%s: this build clamps tabs-per-contour to %d — expect %d extra tab(s) per contour beyond the planned "
                "positions; check them in simulation.",
                label, *stuck, *stuck));
        // The sheet's tabs are said once, with their removal (the tab
        // report); how the operation holds them is the diagnostic's.
        report.line(util::format(
            "  tabs of the operation: %d at the planned positions (every corner, %.0f cm from the corner along each "
            "edge; %.0f×%.0f mm %s)",
            static_cast<int>(tab_points.size()), rules::TAB_CORNER_OFFSET_CM, w_mm, h_mm, tab_shape));
        return TabMode::planned;
    }
    // Reached without planned points or after the host did not take them. With points given, two
    // notes can follow: one for the fallback and one for how the positioning ended up.
    _set_first(prm, {{"tabsPerContour", std::to_string(tab_count)}}, &misses);
    if (!tab_points.empty())
        report.note(util::format(
            "%s: planned tab positions not taken by this build — tabs fall back to %d evenly spaced.", label,
            tab_count));
    if (!pos)
        report.note(util::format(
            "%s: tab positioning stayed on \"distance\" (choice not set) — set it to tab-count = %d in the op, else "
            "you get too many tabs.",
            label, tab_count));
    else
        report.note(util::format("%s: holding tabs ON (%.0f×%.0f mm, %d per part, evenly spaced).", label, w_mm,
                                     h_mm, tab_count));
    // Returned even when the count or the positioning did not take; those failures show only in
    // the misses and notes.
    return TabMode::even;
}

}  // namespace morvel::machining_setup
