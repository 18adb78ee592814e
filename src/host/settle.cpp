/*
 * Keeps one process-wide list of distinct callbacks, which run in the order they were first asked
 * for.
 */
#include "host/settle.h"

#include <algorithm>
#include <vector>

namespace host::settle {

namespace {
std::vector<void (*)()>& pending() {
    static std::vector<void (*)()> v;
    return v;
}
}  // namespace

void before_next_call(void (*finish)()) {
    auto& v = pending();
    if (std::find(v.begin(), v.end(), finish) == v.end()) v.push_back(finish);
}

void run_pending() {
    auto& v = pending();
    if (v.empty()) return;
    // The list is emptied before the loop, so a callback that queues another leaves it for the
    // next run.
    const auto now = std::move(v);
    v.clear();
    for (auto finish : now) finish();
}

}  // namespace host::settle
