/*
 * Keeps the last used cut gap and edge margin in a JSON file for later sessions, and works out
 * which cut gap a nest was laid out with. Saving and loading share that file plus a margin held in
 * memory, which takes precedence over the file. For an existing nest, the gap recorded on the
 * layout is preferred, and measuring the spacing between parts is the fallback. Where several gaps
 * turn up, the smallest one wins.
 */
#include "morvel/cam/nest_params.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/pyvalue.h"

namespace morvel::machining_setup {

namespace fs = std::filesystem;

namespace {

bool usable(double v) { return std::isfinite(v) && v >= 0.0; }

// Turns an out-of-range value into an empty one, so callers have a single "no value" case to
// handle. Zero passes; -0.1, NaN and infinity don't.
std::optional<double> usable(const std::optional<double>& v) {
    if (v && usable(*v)) return v;
    return std::nullopt;
}

}  // namespace

fs::path _settings_dir() { return util::settings_dir(false); }

fs::path _nest_params_path() { return _settings_dir() / "nest_params.json"; }

void save_nest_params(orvane::CutGap cut_gap, double margin_cm) noexcept {
    auto& log = morvel::log::get_logger();
    if (!usable(cut_gap.cm()) || !usable(margin_cm)) {
        // An infinite bit or a negative side offset would seed the dialog;
        // the last good values stay.
        log.warning("CAM: nest parameters not saved: cut gap %s cm, edge margin %s cm (each must be a finite number "
                    "of at least 0)",
                    util::repr(cut_gap.cm()), util::repr(margin_cm));
        return;
    }
    // Set before the disk is touched, so the margin still holds for this session if the write
    // fails. The cut gap has no such copy here and comes back only through the file.
    state::_last_nest_margin_cm = margin_cm;
    try {
        const fs::path path = _nest_params_path();
        // An empty string means the folders are there; any text is an error, thrown to reach the
        // handler below.
        if (const std::string w = util::make_folders(path.parent_path()); !w.empty()) throw std::runtime_error(w);
        const auto written = util::atomic_write(path, toolpath_rules::dump_nest_params(cut_gap, margin_cm));
        if (!written) log.warning("CAM: nest parameters not written to %s: %s", path.string(), written.error);
    } catch (const std::exception&) {
        morvel::log::step_failed("CAM: writing the nest parameters");
    }
}

toolpath_rules::NestParams load_nest_params() noexcept {
    toolpath_rules::NestParams got;
    try {
        const fs::path path = _nest_params_path();
        std::error_code ec;
        // A missing file quietly leaves the defaults. If the check itself fails, the read is still
        // tried, so the error isn't mistaken for a missing file.
        if (fs::exists(path, ec) || ec) got = toolpath_rules::parse_nest_params(util::read_file(path));
    } catch (const std::exception&) {
        morvel::log::step_failed("CAM: reading the nest parameters");
        got = {};
    }
    // An unusable margin in memory clears the field rather than falling back to the one from the
    // file.
    if (state::_last_nest_margin_cm) got.margin_cm = usable(state::_last_nest_margin_cm);
    return got;
}

// ============================================================ the gap recorded with the nest

std::optional<orvane::CutGap> recorded_cut_gap(const Ptr<host::fusion::Occurrence>& layout) noexcept {
    try {
        if (!layout) return std::nullopt;
        const auto comp = layout->component();
        const auto a = comp ? comp->attributes()->itemByName(FEATURES_GROUP, orvane::feature_kinds::CUT_GAP_ATTRIBUTE)
                            : nullptr;
        if (!a) return std::nullopt;
        const std::string text = a->value();
        // An attribute that can't be parsed ends like a missing one, with an empty result, but is
        // logged first.
        if (auto gap = orvane::cut_gap::from_record(text)) return gap;
        morvel::log::get_logger().warning(
            "CAM: the cut gap recorded with %s is no gap (%s): its parts are measured instead", comp->name(),
            util::repr(text.substr(0, 40)));
    } catch (const std::exception&) {
        morvel::log::step_failed("CAM: reading a nest's recorded cut gap");
    }
    return std::nullopt;
}

// Sheets are measured one at a time, so parts on different sheets never form a pair. Pairs 0.7,
// 0.3 and 0.5 cm apart give 0.3; without any facing pair the result is empty.
std::optional<orvane::CutGap> measured_cut_gap(const std::vector<PickedSheet>& sheets) {
    std::optional<double> gap;
    for (const auto& sheet : sheets) {
        std::vector<std::optional<toolpath_rules::Box>> boxes;
        for (const auto& [part, bb] : sheet.parts) boxes.push_back(toolpath_rules::Box{bb[0], bb[1], bb[3], bb[4]});
        // Every facing pair under a gap wider than any sheet.
        for (const auto& pair : toolpath_rules::too_close_pairs(boxes, 1e4))
            if (!gap || pair.gap_cm < *gap) gap = pair.gap_cm;
    }
    if (!gap) return std::nullopt;
    return orvane::CutGap::from_cm(*gap);
}

std::optional<orvane::CutGap> nest_cut_gap(const std::vector<PickedSheet>& sheets) {
    std::optional<orvane::CutGap> gap;
    auto take = [&](std::optional<orvane::CutGap> g) {
        if (g && (!gap || g->cm() < gap->cm())) gap = g;
    };
    // Each layout is listed once, however many sheets share it, so its record is read once. A null
    // layout is listed too, and its sheets go on to be measured.
    std::vector<const NestLayout*> layouts;
    for (const auto& sheet : sheets)
        if (std::find(layouts.begin(), layouts.end(), sheet.lay.get()) == layouts.end())
            layouts.push_back(sheet.lay.get());
    std::vector<PickedSheet> unrecorded;
    for (const NestLayout* lay : layouts) {
        const auto recorded = lay ? recorded_cut_gap(lay->occ) : std::nullopt;
        if (recorded) {
            take(recorded);
            continue;
        }
        for (const auto& sheet : sheets)
            if (sheet.lay.get() == lay) unrecorded.push_back(sheet);
    }
    // One layout recorded at 0.8 cm and another measured at 0.5 cm give 0.5.
    if (!unrecorded.empty()) take(measured_cut_gap(unrecorded));
    return gap;
}

std::optional<orvane::CutGap> design_cut_gap(const Ptr<host::fusion::Design>& design) {
    // The records first: the parts are read only where a layout has none.
    std::optional<orvane::CutGap> gap;
    bool all_recorded = true, any = false;
    for (const auto& occ : design->rootComponent()->occurrences()->snapshot()) {
        const auto comp = occ ? occ->component() : nullptr;
        // A prefix test, case-sensitive: "Nest 2" counts, "My Nest" doesn't.
        if (!comp || comp->name().rfind("Nest", 0) != 0) continue;
        any = true;
        const auto recorded = recorded_cut_gap(occ);
        if (!recorded) all_recorded = false;
        else if (!gap || recorded->cm() < gap->cm()) gap = recorded;
    }
    // A single nest without a record discards the gap found so far, and nest_cut_gap starts again
    // over the gathered layouts, combining records and measurements. With no nest at all, the
    // result is empty.
    if (!any || all_recorded) return gap;
    std::vector<std::string> paths;
    for (const auto& lay : _gather_layouts(design))
        if (lay.occ) paths.push_back(lay.occ->fullPathName());
    return nest_cut_gap(_resolve_selection(design, paths));
}

}  // namespace morvel::machining_setup
