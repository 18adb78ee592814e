#include "morvel/cam/nest_params.h"

#include <cmath>
#include <optional>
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

std::optional<double> usable(const std::optional<double>& v) {
    if (v && usable(*v)) return v;
    return std::nullopt;
}

std::optional<orvane::CutGap> usable(const std::optional<orvane::CutGap>& v) {
    if (v && usable(v->cm())) return v;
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
    state::_last_nest_cut_gap = cut_gap;
    state::_last_nest_margin_cm = margin_cm;
    try {
        const fs::path path = _nest_params_path();
        fs::create_directories(path.parent_path());
        const auto written = util::atomic_write(path, toolpath_rules::dump_nest_params(cut_gap, margin_cm));
        if (!written) log.warning("CAM: nest parameters not written to %s: %s", path.string(), written.error);
    } catch (const std::exception&) {
        morvel::log::step_failed("CAM: writing the nest parameters");
    }
}

toolpath_rules::NestParams load_nest_params() noexcept {
    if (state::_last_nest_cut_gap || state::_last_nest_margin_cm)
        return {usable(state::_last_nest_cut_gap), usable(state::_last_nest_margin_cm)};
    try {
        const fs::path path = _nest_params_path();
        std::error_code ec;
        if (!fs::exists(path, ec) && !ec) return {};  // no cut list has run yet
        return toolpath_rules::parse_nest_params(util::read_file(path));
    } catch (const std::exception&) {
        morvel::log::step_failed("CAM: reading the nest parameters");
        return {};
    }
}

}  // namespace morvel::machining_setup
