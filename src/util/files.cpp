#include "util/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "util/text.h"

namespace util {

namespace fs = std::filesystem;

WriteResult atomic_write(const fs::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    try {
        fs::path dir = path.parent_path();
        if (dir.empty()) dir = ".";
        if (path.filename().empty()) return {false, "no file name in " + path.string()};
        fs::path tmp = dir / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                              std::to_string(counter++));
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return {false, "cannot create " + tmp.string() + ": " + std::strerror(errno)};
        auto fail = [&](const std::string& what) {
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return WriteResult{false, what + " " + path.string() + ": " + std::strerror(err)};
        };
        // Keep the permissions of the file being replaced.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail("cannot write");
            }
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(fd) != 0) return fail("cannot flush");
        if (::close(fd) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            return {false, "cannot write " + path.string() + ": " + std::strerror(err)};
        }
        if (::rename(tmp.c_str(), path.c_str()) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            return {false, "cannot replace " + path.string() + ": " + std::strerror(err)};
        }
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

std::string read_file(const fs::path& path) {
    // A folder opens like a file here and reads as nothing: say what it is.
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw std::runtime_error("cannot read " + path.string() + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return ss.str();
}

std::string safe_name(std::string_view name, std::string_view fallback, char replacement, std::size_t max_bytes) {
    std::string out;
    for (char32_t c : utf8_decode(name)) {
        bool bad = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == '/' || c == '\\' || c == '<' || c == '>' ||
                   c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
        if (bad) {
            out += replacement;
        } else {
            out += utf8_encode(c);
        }
    }
    out = strip(out, " .");
    if (out.size() > max_bytes) {
        out = utf8_prefix(out, max_bytes);
        while (out.size() > max_bytes) out = utf8_prefix(out, utf8_length(out) - 1);
        out = strip(out, " .");
    }
    if (out.empty() || out == "." || out == "..") return std::string(fallback);
    // Reserved device names, with or without an extension.
    std::string stem = upper(out.substr(0, out.find('.')));
    static const char* reserved[] = {"CON", "PRN", "AUX", "NUL"};
    bool is_reserved = false;
    for (const char* r : reserved)
        if (stem == r) is_reserved = true;
    if (stem.size() == 4 && (startswith(stem, "COM") || startswith(stem, "LPT")) && stem[3] >= '0' && stem[3] <= '9')
        is_reserved = true;
    if (is_reserved) {
        auto dot = out.find('.');
        out.insert(dot == std::string::npos ? out.size() : dot, "_");
    }
    return out;
}

}  // namespace util
