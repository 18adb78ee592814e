#include "morvel/pure/plans/loops_apart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

namespace morvel::loops_apart {

namespace {

using Corner = std::pair<double, double>;

std::size_t root(std::vector<std::size_t>& up, std::size_t i) {
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
}

// Lines this short are no curve at all to the arrangement.
constexpr double DEGENERATE_CM = 1e-9;

struct Group {
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    std::size_t lines = 0;
    bool loop = true;  // a cycle of lines, so far
    std::vector<Corner> corners;
};

void grow(Box& box, double x, double y) {
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
}

// Not every corner on one line: the loop encloses some area.
bool spans_area(const std::vector<Corner>& c) {
    const Corner& o = c.front();
    const auto far = std::max_element(c.begin(), c.end(), [&](const Corner& p, const Corner& q) {
        return std::hypot(p.first - o.first, p.second - o.second) < std::hypot(q.first - o.first, q.second - o.second);
    });
    const double dx = far->first - o.first, dy = far->second - o.second, len = std::hypot(dx, dy);
    if (len <= DEGENERATE_CM) return false;
    for (const Corner& p : c)
        if (std::abs(dx * (p.second - o.second) - dy * (p.first - o.first)) / len > JOIN_CM) return true;
    return false;
}

}  // namespace

std::size_t count(const std::vector<Segment>& lines, const std::vector<Box>& other_curves) {
    // Corners are joined where lines share them exactly (a drawn sketch's
    // lines share their points); corners that only lie close stay apart, so
    // their loop is not counted.
    std::map<Corner, std::size_t> corner_of;
    std::vector<std::size_t> degree;
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Segment& l = lines[i];
        if (!std::isfinite(l[0][0]) || !std::isfinite(l[0][1]) || !std::isfinite(l[1][0]) || !std::isfinite(l[1][1])) {
            continue;
        }
        if (std::hypot(l[1][0] - l[0][0], l[1][1] - l[0][1]) <= DEGENERATE_CM) continue;
        std::size_t e[2];
        for (int k = 0; k < 2; ++k) {
            const Corner c = k == 0 ? Corner{l[0][0], l[0][1]} : Corner{l[1][0], l[1][1]};
            const auto [it, fresh] = corner_of.emplace(c, degree.size());
            if (fresh) degree.push_back(0);
            e[k] = it->second;
            ++degree[e[k]];
        }
        ends.push_back({e[0], e[1]});
        kept.push_back(i);
    }
    // Lines joined by their corners, one group per connected set.
    std::vector<std::size_t> up(degree.size());
    std::iota(up.begin(), up.end(), 0);
    for (const auto& [p, q] : ends) up[root(up, p)] = root(up, q);
    std::map<std::size_t, Group> groups;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        Group& g = groups[root(up, ends[k].first)];
        const Segment& l = lines[kept[k]];
        grow(g.box, l[0][0], l[0][1]);
        grow(g.box, l[1][0], l[1][1]);
        ++g.lines;
    }
    for (const auto& [c, i] : corner_of) {
        Group& g = groups[root(up, i)];
        g.corners.push_back(c);
        if (degree[i] != 2) g.loop = false;
    }
    // Boxes in order of their left side; a box meets those whose left side
    // lies before its right side and whose heights overlap.
    struct Item {
        Box box;
        const Group* group;  // null for a curve of another kind
        bool meets = false;
    };
    std::vector<Item> items;
    for (const auto& [_, g] : groups) items.push_back({g.box, &g});
    for (const Box& b : other_curves) items.push_back({b, nullptr});
    std::sort(items.begin(), items.end(), [](const Item& p, const Item& q) { return p.box[0] < q.box[0]; });
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size() && items[j].box[0] <= items[i].box[2] + JOIN_CM; ++j)
            if (items[j].box[1] <= items[i].box[3] + JOIN_CM && items[i].box[1] <= items[j].box[3] + JOIN_CM)
                items[i].meets = items[j].meets = true;
    std::size_t out = 0;
    for (const Item& it : items) {
        if (!it.group) continue;
        // A cycle has as many lines as corners, every corner of degree two.
        const bool loop = it.group->loop && it.group->lines == it.group->corners.size() && it.group->lines >= 3 &&
                          spans_area(it.group->corners);
        if (loop && !it.meets) ++out;
    }
    return out;
}

}  // namespace morvel::loops_apart
