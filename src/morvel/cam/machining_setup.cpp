/*
 * Books the monotonic time between calls to named phases and turns the result into text. Each lap
 * charges the time since the previous one and moves the mark on. The total in both texts is read
 * afresh from the clock, so time after the last lap counts in the total but in no phase.
 */
#include "morvel/cam/machining_setup.h"

#include <algorithm>

#include "util/clock.h"
#include "util/format.h"

namespace morvel::machining_setup {

namespace detail {

Laps::Laps() {
    last = util::clock().monotonic();
    start = util::clock().monotonic();
}

void Laps::lap(std::string_view name) {
    const double now = util::clock().monotonic();
    auto it = std::find_if(t.begin(), t.end(), [&](const auto& e) { return e.first == name; });
    if (it == t.end()) it = t.insert(t.end(), {std::string(name), 0.0});
    it->second += now - last;
    last = now;
}

std::vector<std::pair<std::string, double>> Laps::ranked() const {
    auto r = t;
    // Sorts a copy, so t keeps its booking order for later laps and reports.
    std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return r;
}

std::vector<std::string> Laps::lines() const {
    const double total = util::clock().monotonic() - start;
    std::vector<std::string> out{util::format("TIMING (s): total %.1f", total)};
    for (const auto& [name, seconds] : ranked())
        out.push_back(util::format("  %-24s %7.2f  %4.0f %%", name, seconds, total != 0.0 ? 100.0 * seconds / total : 0.0));
    return out;
}

std::string Laps::summary(std::size_t top) const {
    const double total = util::clock().monotonic() - start;
    const auto r = ranked();
    std::string joined;
    for (std::size_t i = 0; i < r.size() && i < top; ++i) {
        if (i) joined += ", ";
        joined += util::format("%s %.1f s", r[i].first, r[i].second);
    }
    return util::format("Timing: %.1f s \xE2\x80\x94 %s.", total, joined);
}

}  // namespace detail

}  // namespace morvel::machining_setup
