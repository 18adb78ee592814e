#include "morvel/cam/run_context.h"

#include <utility>

namespace morvel::machining_setup::detail {

void RunContext::enroll(CacheSpan span, std::function<void()> empty) {
    (span == CacheSpan::run ? run_caches_ : sheet_caches_).push_back(std::move(empty));
}

void RunContext::new_sheet() {
    for (const auto& empty : sheet_caches_) empty();
}

void RunContext::new_run() {
    for (const auto& empty : run_caches_) empty();
    new_sheet();
}

}  // namespace morvel::machining_setup::detail
