#include "morvel/pure/construction/slide_spacer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "util/format.h"

namespace morvel::slide_spacer {

namespace {

constexpr double EPS = 1e-9;

std::string mm(double cm) { return util::format("%g", std::round(cm * 1000.0) / 100.0); }

}  // namespace

double Stack::thickness() const { return std::accumulate(layers.begin(), layers.end(), 0.0); }

bool Stack::fills() const { return !layers.empty() && std::abs(difference()) <= FILL_TOLERANCE_CM + EPS; }

Stack stack_for(double gap, const std::vector<double>& stocked) {
    Stack best{gap, {}};
    if (!(gap > NO_SPACER_CM)) return best;
    std::vector<double> stock;
    for (double t : stocked)
        if (std::isfinite(t) && t > 0.0) stock.push_back(t);
    std::sort(stock.begin(), stock.end(), std::greater<>());
    stock.erase(std::unique(stock.begin(), stock.end(), [](double a, double b) { return std::abs(a - b) < EPS; }),
                stock.end());
    if (stock.empty()) return best;
    // Every stack of up to MAX_LAYERS, thickest layer first (a handful of
    // stocks: a few hundred stacks at most). A stack that fills the gap
    // beats one that does not; among those that fill it, the thinnest, then
    // the one of fewer layers; among those that do not, the thickest.
    bool best_fills = false;
    double best_t = 0.0;
    std::vector<double> cur;
    const std::function<void(std::size_t, double)> walk = [&](std::size_t from, double t) {
        if (!cur.empty()) {
            const bool fills = t >= gap - FILL_TOLERANCE_CM - EPS;
            bool better;
            if (fills != best_fills || best.layers.empty())
                better = fills || best.layers.empty();
            else if (fills)
                better = t < best_t - EPS || (std::abs(t - best_t) <= EPS && cur.size() < best.layers.size());
            else
                better = t > best_t + EPS;
            if (better) {
                best.layers = cur;
                best_t = t;
                best_fills = fills;
            }
            if (fills) return;  // a layer more only thickens it
        }
        if (cur.size() == static_cast<std::size_t>(MAX_LAYERS)) return;
        for (std::size_t i = from; i < stock.size(); ++i) {
            cur.push_back(stock[i]);
            walk(i, t + stock[i]);
            cur.pop_back();
        }
    };
    walk(0, 0.0);
    return best;
}

std::string describe(const Stack& s) {
    if (s.layers.empty()) return "none";
    std::string text = mm(s.thickness()) + " mm";
    if (s.layers.size() == 1) return text;
    std::string parts;
    for (double t : s.layers) parts += (parts.empty() ? "" : " + ") + mm(t);
    return text + " (" + parts + " mm)";
}

}  // namespace morvel::slide_spacer
