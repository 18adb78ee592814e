/*
 * Partitions boxes into connected groups by a depth-first walk that uses the pairwise touch test
 * as its only link between boxes.
 */
#include "morvel/pure/construction/countertop.h"

#include <algorithm>

namespace morvel::countertop {

bool boxes_touch(const util::WorldBox& a, const util::WorldBox& b, double tol) {
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated comparison so that a NaN coordinate makes the boxes count as apart.
        if (!(a[axis] - tol <= b[axis + 3])) return false;
        if (!(b[axis] - tol <= a[axis + 3])) return false;
    }
    return true;
}

std::vector<std::vector<int>> group_touching(const std::vector<util::WorldBox>& boxes, double tol) {
    const int n = static_cast<int>(boxes.size());
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < n; ++i) {
        if (seen[i]) continue;
        std::vector<int> stack = {i}, comp;
        seen[i] = true;
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            comp.push_back(k);
            for (int j = 0; j < n; ++j) {
                if (!seen[j] && boxes_touch(boxes[k], boxes[j], tol)) {
                    // Marked when pushed rather than when popped, so a box with several touching
                    // neighbours enters the stack once.
                    seen[j] = true;
                    stack.push_back(j);
                }
            }
        }
        // The stack yields indices in visiting order; the groups themselves need no sort, since
        // each starts from its lowest unseen index.
        std::sort(comp.begin(), comp.end());
        groups.push_back(std::move(comp));
    }
    return groups;
}

}  // namespace morvel::countertop
