// The run context of CAM preparation: the register of the caches its
// readers keep. (What a run learns, its parameter misses among it, is the
// run's own: `CamRun` holds it and returns it.)
//
// Nothing read from the host outlives the command that read it (a host object
// is valid inside its command only, and a tool library edited between two
// runs must be seen by the next). Each reader keeps its cache in its own file
// as a `RunCache`, which enrolls with `detail::RUN` when it is first used; the
// context knows no cache's type, so it includes none of the readers.
// `new_run` empties everything in place (the containers stay the same
// objects) at the start and the end of every run; `new_sheet` empties the
// per-sheet caches before each sheet.
#pragma once

#include <functional>
#include <vector>

namespace morvel::machining_setup::detail {

// How long a cache holds what it read: the whole run, or one sheet of it.
enum class CacheSpan { run, sheet };

class RunContext {
public:
    // Enrolls the emptying of one cache; the cache calls it once, when it is
    // made. Caches of a span are emptied in the order they enrolled.
    void enroll(CacheSpan span, std::function<void()> empty);
    // Empties the per-sheet caches in place.
    void new_sheet();
    // Forgets everything of the run, in place and in this order: the run's
    // caches, then the per-sheet caches (`new_sheet`).
    void new_run();

private:
    std::vector<std::function<void()>> run_caches_;
    std::vector<std::function<void()>> sheet_caches_;
};

// The module's run context.
inline RunContext RUN;

// One reader's cache: a container (anything with clear()) that enrolls with
// RUN when it is made. Kept as a function-local static of its reader, it is
// made on first use, after RUN, and the context empties it in place.
template <class T>
class RunCache {
public:
    explicit RunCache(CacheSpan span) {
        RUN.enroll(span, [this] { value.clear(); });
    }
    RunCache(const RunCache&) = delete;
    RunCache& operator=(const RunCache&) = delete;

    T value;
};

}  // namespace morvel::machining_setup::detail
