#include "morvel/pure/cam_rules/waste_map.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>

namespace morvel::machining_setup {

namespace {

double segment_distance(const util::Vec2& q, const util::Vec2& a, const util::Vec2& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(q[0] - a[0] - t * dx, q[1] - a[1] - t * dy);
}

}  // namespace

WasteMap::WasteMap(const std::vector<util::Ring>& outlines, double kerf_cm, const std::vector<std::vector<util::Vec2>>& paths,
                   double radius_cm, double cell_cm)
    : cell_(cell_cm) {
    std::optional<util::Box> all;
    for (const auto& r : outlines)
        if (const auto b = util::box_of(r)) all = all ? util::box_union(*all, *b) : *b;
    if (!all || cell_cm <= 0) return;
    // A margin of two cells past every kerf: the frame's waste round them all.
    // The grid is bounded: outlines spread wider than any board (a drawing's
    // stray coordinates) get coarser cells rather than a grid past memory.
    constexpr double kMaxCells = 64.0 * 1024 * 1024;
    const double w = (*all)[2] - (*all)[0] + 2 * (kerf_cm + 2 * cell_cm), h = (*all)[3] - (*all)[1] + 2 * (kerf_cm + 2 * cell_cm);
    if (!std::isfinite(w) || !std::isfinite(h)) return;
    if ((w / cell_cm + 1) * (h / cell_cm + 1) > kMaxCells) cell_cm = std::sqrt((w + cell_cm) * (h + cell_cm) / kMaxCells) * 1.01;
    cell_ = cell_cm;
    const double pad = kerf_cm + 2 * cell_cm;
    x0_ = (*all)[0] - pad, y0_ = (*all)[1] - pad;
    nx_ = static_cast<long>(std::ceil(((*all)[2] + pad - x0_) / cell_cm));
    ny_ = static_cast<long>(std::ceil(((*all)[3] + pad - y0_) / cell_cm));
    if (static_cast<double>(nx_) * static_cast<double>(ny_) > 4 * kMaxCells) {
        nx_ = ny_ = 0;
        return;
    }
    state_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_), 1);
    // The cells of the box b: columns i0..i1, rows j0..j1.
    auto span = [&](const util::Box& b) {
        return std::array<long, 4>{std::max(0L, static_cast<long>(std::floor((b[0] - x0_) / cell_))),
                                   std::min(nx_ - 1, static_cast<long>(std::ceil((b[2] - x0_) / cell_))),
                                   std::max(0L, static_cast<long>(std::floor((b[1] - y0_) / cell_))),
                                   std::min(ny_ - 1, static_cast<long>(std::ceil((b[3] - y0_) / cell_)))};
    };
    auto cx = [&](long i) { return x0_ + (i + 0.5) * cell_; };
    auto cy = [&](long j) { return y0_ + (j + 0.5) * cell_; };
    // Every cell of the box b whose centre `cut_at` says is cut.
    auto mark = [&](const util::Box& b, auto&& cut_at) {
        const auto [i0, i1, j0, j1] = span(b);
        for (long j = j0; j <= j1; ++j)
            for (long i = i0; i <= i1; ++i) {
                auto& s = state_[cell(i, j)];
                if (s && cut_at(util::Vec2{cx(i), cy(j)})) s = 0;
            }
    };
    for (const auto& r : outlines) {
        const auto b = util::box_of(r);
        if (!b || r.size() < 2) continue;
        const util::Box grown{(*b)[0] - kerf_cm, (*b)[1] - kerf_cm, (*b)[2] + kerf_cm, (*b)[3] + kerf_cm};
        const bool box_like = r.size() == 4 && std::abs(util::ring_area(r)) >= util::box_width(*b) * util::box_depth(*b) * (1 - 1e-9);
        if (box_like) {
            // A centre's offset from the box along one axis (0 inside), and
            // whether a centre so far off lies within the kerf. Beside an
            // edge the distance is the one offset itself (hypot(d, 0) is |d|
            // exactly): the root only off the corners.
            const auto off = [](double v, double lo, double hi) { return std::max({lo - v, 0.0, v - hi}); };
            const auto near = [&](double dx, double dy) {
                return dx == 0.0 || dy == 0.0 ? dx + dy <= kerf_cm + 1e-9 : std::hypot(dx, dy) <= kerf_cm + 1e-9;
            };
            const auto [i0, i1, j0, j1] = span(grown);
            for (long j = j0; j <= j1; ++j) {
                const double dy = off(cy(j), (*b)[1], (*b)[3]);
                // The centres inside the box's columns are one run (they
                // grow with i); on a row inside its rows all of them are cut.
                long ia = i0, ib = i1;
                if (dy == 0.0 && 0.0 <= kerf_cm + 1e-9) {
                    while (ia <= i1 && cx(ia) < (*b)[0]) ++ia;
                    while (ib >= ia && cx(ib) > (*b)[2]) --ib;
                } else {
                    ia = i1 + 1, ib = i1;
                }
                for (long i = i0; i <= i1; ++i) {
                    if (i == ia && ia <= ib) {
                        std::fill(state_.begin() + static_cast<std::ptrdiff_t>(cell(ia, j)),
                                  state_.begin() + static_cast<std::ptrdiff_t>(cell(ib, j)) + 1, std::uint8_t{0});
                        i = ib;
                        continue;
                    }
                    auto& s = state_[cell(i, j)];
                    if (s && near(off(cx(i), (*b)[0], (*b)[2]), dy)) s = 0;
                }
            }
            continue;
        }
        mark(grown, [&](const util::Vec2& q) {
            if (util::ring_contains(r, q)) return true;
            for (std::size_t k = 0; k < r.size(); ++k)
                if (segment_distance(q, r[k], r[(k + 1) % r.size()]) <= kerf_cm + 1e-9) return true;
            return false;
        });
    }
    for (const auto& path : paths)
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            const auto& a = path[k];
            const auto& c = path[k + 1];
            const util::Box b{std::min(a[0], c[0]) - radius_cm, std::min(a[1], c[1]) - radius_cm,
                              std::max(a[0], c[0]) + radius_cm, std::max(a[1], c[1]) + radius_cm};
            mark(b, [&](const util::Vec2& q) { return segment_distance(q, a, c) <= radius_cm + 1e-9; });
        }
    // Board the cuts close round (waste between neighbours whose kerfs meet
    // all round it) comes loose with the parts once they are cut out: it
    // holds nothing, as if cut. Board stays joined to the sheet through the
    // cells side by side from the map's rim, which lies beyond every kerf.
    // Board (1) side by side with a queued cell is marked `to` a row's run
    // at a time, each cell it takes handed to `met`; the runs of board in
    // the rows above and below the run are queued by their first cells.
    const std::size_t nx = static_cast<std::size_t>(nx_);
    std::vector<std::size_t> todo;
    auto spread = [&](std::uint8_t to, auto&& met) {
        auto queue_runs = [&](std::size_t from, std::size_t end) {
            for (std::size_t c = from; c < end; ++c)
                if (state_[c] == 1 && (c == from || state_[c - 1] != 1)) todo.push_back(c);
        };
        while (!todo.empty()) {
            const std::size_t k = todo.back();
            todo.pop_back();
            if (state_[k] != 1) continue;
            const std::size_t row = k - k % nx, row_end = row + nx;
            std::size_t a = k, b = k + 1;
            while (a > row && state_[a - 1] == 1) --a;
            while (b < row_end && state_[b] == 1) ++b;
            for (std::size_t c = a; c < b; ++c) state_[c] = to, met(c);
            if (row >= nx) queue_runs(a - nx, b - nx);
            if (row_end < state_.size()) queue_runs(a + nx, b + nx);
        }
    };
    for (long i = 0; i < nx_; ++i) todo.push_back(cell(i, 0)), todo.push_back(cell(i, ny_ - 1));
    for (long j = 0; j < ny_; ++j) todo.push_back(cell(0, j)), todo.push_back(cell(nx_ - 1, j));
    spread(2, [](std::size_t) {});
    // Board no chain reaches (1) is loose: each patch of it side by side is
    // one pocket, numbered as first met, its cells listed in cell order.
    {
        std::uint32_t n = 0;
        // The next loose cell found a word at a time: the map is mostly
        // parts and reached board, and a sheet holds millions of cells.
        for (std::size_t c = 0; c < state_.size(); ++c) {
            const void* next = std::memchr(state_.data() + c, 1, state_.size() - c);
            if (!next) break;
            c = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - state_.data());
            // Flooded as 3 while labelled, 0 once listed below.
            todo.push_back(c);
            spread(3, [&](std::size_t k) { pocket_.emplace_back(k, n); });
            ++n;
        }
        for (const auto& [c, label] : pocket_) state_[c] = 0;
        std::sort(pocket_.begin(), pocket_.end());
    }
    // Reached (2) stays board (1), the rest is cut (0): each cell halved,
    // eight cells a word (no cell's bit crosses into the next, all being 0
    // to 2).
    std::size_t k = 0;
    for (; k + 8 <= state_.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, state_.data() + k, 8);
        w = (w >> 1) & 0x7f7f7f7f7f7f7f7fULL;
        std::memcpy(state_.data() + k, &w, 8);
    }
    for (; k < state_.size(); ++k) state_[k] = state_[k] == 2 ? 1 : 0;
}

std::array<long, 4> WasteMap::window(const util::Vec2& p, double clear_cm) const {
    auto first = [&](double v, double o) { return static_cast<long>(std::ceil((v - clear_cm - o) / cell_ - 0.5)); };
    auto last = [&](double v, double o) { return static_cast<long>(std::floor((v + clear_cm - o) / cell_ - 0.5)); };
    long i0 = first(p[0], x0_), i1 = last(p[0], x0_), j0 = first(p[1], y0_), j1 = last(p[1], y0_);
    // At least the cell p lies in.
    if (i0 > i1) i0 = i1 = static_cast<long>(std::floor((p[0] - x0_) / cell_));
    if (j0 > j1) j0 = j1 = static_cast<long>(std::floor((p[1] - y0_) / cell_));
    return {std::max(i0, 0L), std::min(i1, nx_ - 1), std::max(j0, 0L), std::min(j1, ny_ - 1)};
}

std::vector<std::size_t> WasteMap::pockets(const util::Vec2& p, double clear_cm) const {
    std::vector<std::size_t> out;
    if (pocket_.empty()) return out;
    const auto [i0, i1, j0, j1] = window(p, clear_cm);
    for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i) {
            const auto it = std::lower_bound(pocket_.begin(), pocket_.end(), std::pair{cell(i, j), std::uint32_t{0}});
            if (it != pocket_.end() && it->first == cell(i, j)) out.push_back(it->second);
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool WasteMap::cut(const util::Vec2& p, double clear_cm) const {
    if (state_.empty()) return false;
    const auto [i0, i1, j0, j1] = window(p, clear_cm);
    for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i)
            if (state_[cell(i, j)] == 0) return true;
    return false;
}

}  // namespace morvel::machining_setup
