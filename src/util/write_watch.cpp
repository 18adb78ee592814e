/*
 * Keeps two registries of callbacks, one for files about to be put in place and one for
 * temporaries, and calls them on the writer's thread. Both share one mutex and one token counter.
 * A write watcher can refuse by returning a reason; a temporary watcher is only told.
 */
#include "util/write_watch.h"

#include <map>
#include <mutex>
#include <system_error>

#include "util/files.h"

namespace util {

namespace {

std::mutex watchers_mutex;
// Starts at 1, so 0 is never handed out and the unwatch functions can take it as "nothing
// registered".
std::size_t next_token = 1;
std::map<std::size_t, WriteWatcher>& watchers() {
    static std::map<std::size_t, WriteWatcher> all;
    return all;
}
std::map<std::size_t, TemporaryWatcher>& temporary_watchers() {
    static std::map<std::size_t, TemporaryWatcher> all;
    return all;
}

}  // namespace

std::size_t watch_writes(WriteWatcher watcher) {
    const std::lock_guard<std::mutex> hold(watchers_mutex);
    const std::size_t token = next_token++;
    watchers()[token] = std::move(watcher);
    return token;
}

void unwatch_writes(std::size_t token) {
    if (token == 0) return;
    const std::lock_guard<std::mutex> hold(watchers_mutex);
    watchers().erase(token);
}

std::string about_to_place(const std::filesystem::path& path, const std::filesystem::path& from) {
    // Nothing is put in place once a stop has begun: the stop ends the process.
    hold_if_stopping();
    try {
        std::error_code ec;
        const std::filesystem::path abs = std::filesystem::absolute(path, ec);
        // Held while the watchers run, so a watcher must not call back into this file: the mutex
        // is not recursive. In return, once unwatch_writes is back, its watcher is no longer
        // running.
        const std::lock_guard<std::mutex> hold(watchers_mutex);
        // Goes in token order, so the earliest registered is asked first; a refusal ends the loop
        // and later watchers do not hear of the path.
        for (const auto& [token, watcher] : watchers())
            if (std::string why = watcher(ec ? path : abs.lexically_normal(), from); !why.empty()) return why;
        return {};
    } catch (const std::exception& e) {
        return "cannot note " + path.string() + ": " + e.what();
    }
}

std::size_t watch_temporaries(TemporaryWatcher watcher) {
    const std::lock_guard<std::mutex> hold(watchers_mutex);
    const std::size_t token = next_token++;
    temporary_watchers()[token] = std::move(watcher);
    return token;
}

void unwatch_temporaries(std::size_t token) {
    if (token == 0) return;
    const std::lock_guard<std::mutex> hold(watchers_mutex);
    temporary_watchers().erase(token);
}

namespace {

void tell_temporary_watchers(const std::filesystem::path& path, bool made) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    const std::lock_guard<std::mutex> hold(watchers_mutex);
    // The path is normalised by its text alone ("/a/b/../c" becomes "/a/c"), and passed as given
    // when it cannot be made absolute.
    for (const auto& [token, watcher] : temporary_watchers()) watcher(ec ? path : abs.lexically_normal(), made);
}

}  // namespace

void temporary_coming(const std::filesystem::path& path) {
    hold_if_stopping();
    tell_temporary_watchers(path, false);
}

void temporary_made(const std::filesystem::path& path) { tell_temporary_watchers(path, true); }

}  // namespace util
