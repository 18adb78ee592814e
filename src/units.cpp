/*
 * Holds the current unit and the shop's sheet as process-wide state, and turns lengths into
 * display text. The unit is read from units.json on first use and then served from memory until
 * set_unit or reset_cache changes it. The sheet is held in memory only, so it must be set again in
 * each run.
 */
#include "units.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/numeric.h"
#include "util/paths.h"

namespace units {

namespace {

// Empty means not read yet, which is different from a stored Mm.
std::optional<Unit>& cached() {
    static std::optional<Unit> u;
    return u;
}

std::string trim_zeros(std::string s) {
    // Without a decimal point the zeros are digits of the number: "720" would shrink to "72".
    if (s.find('.') == std::string::npos) return s;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value can round to "-0.0", which is stripped to "-0" by now.
    if (s == "-0") s = "0";
    return s;
}

}  // namespace

Unit get_unit() {
    auto& c = cached();
    if (!c) {
        Unit unit = Unit::Mm;
        auto j = util::try_read_json_file(util::settings_dir() / "units.json", {.reject_bom = false, .max_depth = 8});
        if (j && j->is_object() && j->contains("unit") && (*j)["unit"].is_string())
            unit = of_code((*j)["unit"].get<std::string>()).value_or(Unit::Mm);
        // The fallback is cached too, so a missing or unusable file is not tried again on each
        // call.
        c = unit;
    }
    return *c;
}

util::WriteResult set_unit(Unit unit) {
    // Set before the write, so the outcome of the save can't affect it.
    cached() = unit;
    util::OrderedJson j = {{"unit", std::string(code(unit))}};
    auto dir = util::settings_dir(true);
    return util::atomic_write(dir / "units.json", util::compact_json(j));
}

std::string fusion_unit(Unit unit) { return std::string(code(unit)); }

namespace {

// The stock sheets offered, each written once; the first metric one and the
// 8 x 4 ft one are the defaults.
const std::vector<SheetPreset>& presets() {
    static const std::vector<SheetPreset> rows = {
        {"2440 x 1220 mm", 244.0, 122.0}, {"2500 x 1250 mm", 250.0, 125.0}, {"2800 x 2070 mm", 280.0, 207.0},
        {"3050 x 1220 mm", 305.0, 122.0}, {"8 x 4 ft", 243.84, 121.92},    {"10 x 5 ft", 304.8, 152.4},
    };
    return rows;
}
// Positions in presets(); reordering the rows there means changing these too.
constexpr std::size_t METRIC_DEFAULT = 0, IMPERIAL_DEFAULT = 4;

}  // namespace

namespace {

std::optional<std::pair<double, double>>& shop_sheet() {
    static std::optional<std::pair<double, double>> sheet;
    return sheet;
}

}  // namespace

std::pair<double, double> preset_sheet_cm(Unit unit) {
    const SheetPreset& p = presets()[unit == Unit::In ? IMPERIAL_DEFAULT : METRIC_DEFAULT];
    return {p.width_cm, p.height_cm};
}

std::pair<double, double> default_sheet_cm(Unit unit) {
    // The shop's sheet wins for every unit.
    if (const auto& shop = shop_sheet()) return *shop;
    return preset_sheet_cm(unit);
}

void set_shop_sheet_cm(std::optional<std::pair<double, double>> sheet_cm) {
    if (sheet_cm && !(std::isfinite(sheet_cm->first) && sheet_cm->first > 0 && std::isfinite(sheet_cm->second) &&
                      sheet_cm->second > 0))
        sheet_cm.reset();
    shop_sheet() = sheet_cm;
}

std::vector<SheetPreset> sheet_presets() { return presets(); }

std::string format_fraction_inches(double inches) {
    if (!std::isfinite(inches)) throw std::invalid_argument("not a finite length");
    // 1.09375 in is 17.5 sixteenths, a tie that goes to the even 18 and prints as "1 1/8"; 1.03125
    // in is 16.5, goes to 16 and prints as "1".
    double sixteenths = util::round_half_even(inches * 16.0, 0);
    long long n = static_cast<long long>(sixteenths);
    bool neg = n < 0;
    // The sign is taken off first, since / and % on a negative count would give a negative
    // remainder.
    if (neg) n = -n;
    long long whole = n / 16;
    long long num = n % 16;
    long long den = 16;
    // The test for zero ends the loop: 0 is even and halves to 0 for ever.
    while (num && num % 2 == 0) {
        num /= 2;
        den /= 2;
    }
    std::string out;
    if (whole && num) {
        out = std::to_string(whole) + " " + std::to_string(num) + "/" + std::to_string(den);
    } else if (num) {
        out = std::to_string(num) + "/" + std::to_string(den);
    } else {
        out = std::to_string(whole);
    }
    return (neg && n) ? "-" + out : out;
}

std::string format_measure(double value, Unit unit) {
    if (unit == Unit::In) return format_fraction_inches(value);
    return trim_zeros(util::fixed(value, row(unit).decimals));
}

void reset_cache() { cached().reset(); }

}  // namespace units
