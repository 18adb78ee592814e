#include "util/paths.h"

#include <cstdlib>
#include <sstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#include "util/files.h"

#ifndef MORVEL_SOURCE_DIR
#define MORVEL_SOURCE_DIR "."
#endif

namespace util {

namespace fs = std::filesystem;

namespace {
// The system's own search path for its standard programs (what the shell
// uses when PATH is unset); empty when the system gives none.
std::string system_path() {
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return {};
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}
}  // namespace

fs::path home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::current_path();
}

fs::path documents_dir() { return home_dir() / "Documents"; }

fs::path settings_dir(bool ensure) {
    fs::path p;
    if (const char* s = std::getenv("MORVEL_SETTINGS_DIR"); s && *s) {
        p = fs::path(s);
    } else {
        p = documents_dir() / "Morvel_Settings";
    }
    // A folder that cannot be made shows as a failed write into it.
    if (ensure) make_folders(p);
    return p;
}

fs::path log_dir() {
    if (const char* s = std::getenv("MORVEL_LOG_DIR"); s && *s) return fs::path(s);
    return documents_dir() / "Morvel_Logs";
}

fs::path addin_root() {
    fs::path p;
    if (const char* s = std::getenv("MORVEL_ADDIN_ROOT"); s && *s) {
        p = fs::path(s);
    } else {
        p = fs::path(MORVEL_SOURCE_DIR);
    }
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p) : c;
}

fs::path resources_dir() { return addin_root() / "resources"; }

std::filesystem::path find_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? std::string(path) : system_path());
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry is the current folder.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace util
