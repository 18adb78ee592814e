#include "orvane/saw_stages.h"

#include <algorithm>

#include "util/numeric.h"

namespace orvane::saw_stages {

std::vector<VisitStrip> visit_order(const Bin& bin) {
    std::vector<const Strip*> strips;
    for (const auto& s : bin.strips) strips.push_back(&s);
    std::stable_sort(strips.begin(), strips.end(), [](const Strip* a, const Strip* b) { return a->y < b->y; });
    std::vector<VisitStrip> out;
    out.reserve(strips.size());
    for (const Strip* s : strips) {
        VisitStrip vs{s, {}};
        std::vector<const Stack*> stacks;
        for (const auto& st : s->stacks) stacks.push_back(&st);
        std::stable_sort(stacks.begin(), stacks.end(),
                         [](const Stack* a, const Stack* b) { return stack_key(*a) < stack_key(*b); });
        for (const Stack* st : stacks) {
            VisitStack v{st, {}};
            for (const auto& it : st->items) v.items.push_back(&it);
            std::stable_sort(v.items.begin(), v.items.end(),
                             [](const Item* a, const Item* b) { return item_key(*a) < item_key(*b); });
            vs.stacks.push_back(std::move(v));
        }
        out.push_back(std::move(vs));
    }
    return out;
}

std::vector<nesting::CutRecord> number_cuts(std::vector<nesting::CutRecord> rips,
                                            std::vector<nesting::CutRecord> crosscuts,
                                            std::vector<nesting::CutRecord> trims) {
    std::vector<nesting::CutRecord> all = std::move(rips);
    all.insert(all.end(), crosscuts.begin(), crosscuts.end());
    all.insert(all.end(), trims.begin(), trims.end());
    int seq = 1;
    for (auto& c : all) c.seq = seq++;
    return all;
}

double utilization_fraction(const std::vector<nesting::Sheet>& sheets) {
    if (sheets.empty()) return 0.0;
    util::NeumaierSum used;
    util::NeumaierSum board;
    for (const auto& s : sheets)
        for (const auto& r : s.rectangles) used.add(r->width * r->height);
    for (const auto& s : sheets) board.add(s.width * s.height);
    if (board.value() == 0.0) return 0.0;
    return used.value() / board.value();
}

}  // namespace orvane::saw_stages
