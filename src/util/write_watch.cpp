#include "util/write_watch.h"

#include <map>
#include <mutex>
#include <system_error>

namespace util {

namespace {

std::mutex watchers_mutex;
std::size_t next_token = 1;
std::map<std::size_t, WriteWatcher>& watchers() {
    static std::map<std::size_t, WriteWatcher> all;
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
    try {
        std::error_code ec;
        const std::filesystem::path abs = std::filesystem::absolute(path, ec);
        const std::lock_guard<std::mutex> hold(watchers_mutex);
        for (const auto& [token, watcher] : watchers())
            if (std::string why = watcher(ec ? path : abs.lexically_normal(), from); !why.empty()) return why;
        return {};
    } catch (const std::exception& e) {
        return "cannot note " + path.string() + ": " + e.what();
    }
}

}  // namespace util
