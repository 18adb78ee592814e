/*
 * Converts a cut gap to text and back without regard to the locale; from_record settles the form
 * of the text first, so that from_chars never sees a sign or an exponent.
 */
#include "orvane/cut_gap.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace orvane::cut_gap {

std::string record_text(CutGap gap) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, gap.cm()).ptr;
    return std::string(buf, end);
}

std::optional<CutGap> from_record(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    std::size_t points = 0;
    for (const char c : text) {
        if (c == '.') ++points;
        else if (c < '0' || c > '9') return std::nullopt;  // no sign, exponent or white space
    }
    // Refuses 1.2.3, .5 and 5. though from_chars reads the last two.
    if (points > 1 || text.front() == '.' || text.back() == '.') return std::nullopt;
    double cm = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), cm);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(cm)) return std::nullopt;
    // Both limits are included; a gap of 0 ends here.
    if (cm < NARROWEST.cm() || cm > WIDEST.cm()) return std::nullopt;
    return CutGap::from_cm(cm);
}

}  // namespace orvane::cut_gap
