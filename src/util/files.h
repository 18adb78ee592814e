// Files the user keeps are written whole or not at all, and file names made
// from design names are safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace util {

struct WriteResult {
    bool ok = false;
    std::string error;  // empty when ok
    explicit operator bool() const { return ok; }
};

// Writes bytes to a temporary file in the same folder, flushes it and renames
// it over `path`. On any failure the old file is untouched, the temporary is
// removed, and the reason is returned. Never throws.
WriteResult atomic_write(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; throws std::runtime_error with the reason (a folder
// is an error: "cannot read PATH: it is a folder").
std::string read_file(const std::filesystem::path& path);

// A file-name component made from a design name: path separators, control
// characters and the characters <>:"|?* become `replacement`; leading and
// trailing spaces and dots are dropped; "", "." and ".." become `fallback`;
// reserved device names (CON, NUL, COM1, ...) get a trailing underscore; the
// result is at most max_bytes bytes of UTF-8, cut at a character boundary.
std::string safe_name(std::string_view name, std::string_view fallback = "untitled",
                      char replacement = '_', std::size_t max_bytes = 120);

}  // namespace util
