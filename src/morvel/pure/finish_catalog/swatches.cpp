/*
 * Draws colour chips as 16 and 32 pixel PNG pictures, keeps them in a cache below the temporary
 * folder and hands back the name of the folder that holds the pair. A request is checked, its
 * colours become a hexadecimal folder key, and an existing complete folder under that key is
 * returned without drawing. Otherwise both pictures are encoded in memory, written to a temporary
 * folder and renamed into place. Helpers report trouble by throwing or by an empty name, and the
 * folder functions turn both into an empty name. A separate function picks the distinct colours of
 * a theme that a striped chip can show.
 */
#include "morvel/pure/finish_catalog/swatches.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "util/files.h"

namespace morvel::materials {

namespace fs = std::filesystem;

namespace {

// The sizes have to agree with the file names 16x16.png and 32x32.png, which complete() looks for.
constexpr int kSmall = 16;
constexpr int kLarge = 32;

// PNG stores its numbers with the highest byte first, whatever the machine's own order: 16 becomes
// 00 00 00 10.
void put_u32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 24) & 0xFF));
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// The length field counts the data alone, while the checksum covers type and data. IEND, for
// example, has length 0 but a checksum over its four letters.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body.append(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    out.append(body);
    // uLong can be 64 bits wide, whereas the checksum field has exactly 32.
    put_u32(out, static_cast<std::uint32_t>(crc & 0xFFFFFFFFu));
}

// Must run before a colour is encoded or turned into a key: both keep just the low eight bits, so
// 256 would silently become 0 and share a folder with another colour.
void check_colour(const Rgb& c) {
    for (int v : c)
        if (v < 0 || v > 255) throw std::invalid_argument("colour channel out of 0..255: " + std::to_string(v));
}

// Three whole channels 0..255 from loose values, or an error.
Rgb channels_to_rgb(const std::vector<double>& ch) {
    if (ch.size() != 3) throw std::invalid_argument("a colour has three channels, not " + std::to_string(ch.size()));
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double v = ch[i];
        // Fractions are refused, not rounded. The finite test is needed for infinity, which equals
        // its own truncation and would otherwise pass as a whole number.
        if (!std::isfinite(v) || std::trunc(v) != v) throw std::invalid_argument("colour channel is not an integer");
        if (v < 0 || v > 255) throw std::invalid_argument("colour channel out of 0..255");
        out[i] = static_cast<int>(v);
    }
    return out;
}

#ifndef _WIN32
// A folder we may use: a real directory (not a link) owned by this user.
bool ours(const fs::path& dir) {
    struct stat st {};
    // lstat describes a link itself instead of its target, so a link to a directory does not pass
    // as a directory.
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}
#endif

// An entry counts only when both of its pictures are there.
bool complete(const fs::path& dir) {
    // The error_code forms turn a missing file or an unreadable folder into false instead of an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(dir / "16x16.png", ec) && fs::is_regular_file(dir / "32x32.png", ec);
}

// Makes the chip folder `key` under the cache: both pictures are written into
// a fresh temporary folder which is then renamed into place, so a chip folder
// is either complete or absent; a folder that lost a picture is made again.
std::string make_chip_folder(const std::string& key, const std::vector<Rgb>& colours, bool stripes) {
    const fs::path root = detail::chip_root();
    const fs::path dir = root / key;
    std::error_code ec;
#ifndef _WIN32
    struct stat st {};
    bool stale = false;
    // A failing lstat is taken to mean that there is no such folder yet, and the chip is made from
    // scratch.
    if (::lstat(dir.c_str(), &st) == 0) {
        if (!ours(dir)) return {};
        if (complete(dir)) return dir.string();
        stale = true;  // a half-made entry: made again below
    }
    // The temporary folder sits beside its destination, so the rename stays within one file
    // system. mkdtemp replaces the six X in place with a unique ending, so callers making the same
    // chip at once do not write into each other's folder.
    std::string tmpl = (root / (key + ".tmp-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return {};
    const fs::path tmp = tmpl;
#else
    const bool stale = fs::is_directory(dir, ec) && !complete(dir);
    if (fs::is_directory(dir, ec) && !stale) return dir.string();
    const fs::path tmp = root / (key + ".tmp");
    // The temporary name is fixed here, and create_directory returns false for a folder that
    // exists, so leftovers have to go first.
    fs::remove_all(tmp, ec);
    if (!fs::create_directory(tmp, ec)) return {};
#endif
    try {
        if (stripes) {
            _png_stripes(tmp / "16x16.png", colours, kSmall);
            _png_stripes(tmp / "32x32.png", colours, kLarge);
        } else {
            const Rgb& c = colours.front();
            _png_solid(tmp / "16x16.png", c[0], c[1], c[2], kSmall);
            _png_solid(tmp / "32x32.png", c[0], c[1], c[2], kLarge);
        }
    } catch (...) {
        // Cleans up before passing the error on, so a failed write leaves no temporary folder
        // behind in the cache.
        fs::remove_all(tmp, ec);
        throw;
    }
    // The incomplete folder goes only after its replacement is fully written. It has to go before
    // the rename, which cannot replace a folder that still has files in it.
    if (stale) fs::remove_all(dir, ec);
    fs::rename(tmp, dir, ec);
    if (ec) {
        // Another caller made the same chip meanwhile: theirs serves.
        fs::remove_all(tmp, ec);
        std::error_code ec2;
        if (!fs::is_directory(dir, ec2)) return {};
    }
    return dir.string();
}

}  // namespace

namespace detail {

// Two digits per channel, so {213, 211, 210} gives d5d3d2. The fixed width keeps keys unambiguous
// when several codes are joined.
std::string colour_code(const Rgb& rgb) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int v : rgb) {
        out.push_back(hex[(v >> 4) & 0xF]);
        out.push_back(hex[v & 0xF]);
    }
    return out;
}

std::string png_bytes(const std::vector<Rgb>& row_rgb, int size) {
    if (size < 1) throw std::invalid_argument("chip size must be at least one pixel");
    if (row_rgb.size() != static_cast<std::size_t>(size)) throw std::invalid_argument("row length differs from size");
    // Each PNG row starts with a filter byte; 0 means the pixels follow unfiltered. A 16 pixel row
    // thus takes 1 + 48 = 49 bytes.
    std::string row(1, '\0');
    for (const auto& c : row_rgb)
        for (int v : c) row.push_back(static_cast<char>(v));
    std::string raw;
    raw.reserve(row.size() * size);
    for (int y = 0; y < size; ++y) raw += row;

    // compressBound gives the worst case for the buffer; compress2 then overwrites packed_len with
    // the real length, to which the string is cut below.
    uLongf packed_len = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_len, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("chip image could not be compressed");
    packed.resize(packed_len);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_u32(ihdr, static_cast<std::uint32_t>(size));
    put_u32(ihdr, static_cast<std::uint32_t>(size));
    // Bit depth 8 and colour type 2 (red, green, blue without alpha), then the standard
    // compression and filter methods and no interlacing.
    ihdr.append({'\x08', '\x02', '\x00', '\x00', '\x00'});
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

fs::path chip_root() {
    const fs::path base = fs::temp_directory_path();
#ifdef _WIN32
    // The temporary folder is the user's own on Windows.
    const fs::path dir = base / "morvel_swatches";
    fs::create_directories(dir);
    return dir;
#else
    const uid_t uid = ::geteuid();
    // The user id in the name keeps users who share one temporary folder out of each other's
    // cache.
    const fs::path dir = base / ("morvel_swatches-" + std::to_string(uid));
    // An existing entry is no error at this point; the checks below decide whether it can be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("chip folder cannot be created: " + dir.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::runtime_error("chip folder cannot be read: " + dir.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error("chip folder is not a folder: " + dir.string());
    if (st.st_uid != uid) throw std::runtime_error("chip folder belongs to another user: " + dir.string());
    // 077 selects the group and other bits: a folder with 0755 leaves 055 and is narrowed to 0700,
    // one with 0700 is left alone.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("chip folder rights cannot be narrowed: " + dir.string());
    return dir;
#endif
}

}  // namespace detail

void _png_solid(const fs::path& path, int r, int g, int b, int size) {
    const Rgb c{r, g, b};
    check_colour(c);
    if (size < 1) throw std::invalid_argument("chip size must be at least one pixel");
    const std::string bytes = detail::png_bytes(std::vector<Rgb>(static_cast<std::size_t>(size), c), size);
    if (auto w = util::atomic_write(path, bytes); !w) throw std::runtime_error(w.error);
}

void _png_stripes(const fs::path& path, const std::vector<Rgb>& rgbs, int size) {
    if (rgbs.empty()) throw std::invalid_argument("a striped chip needs at least one colour");
    for (const auto& c : rgbs) check_colour(c);
    if (size < 1) throw std::invalid_argument("chip size must be at least one pixel");
    const long n = static_cast<long>(rgbs.size());
    std::vector<Rgb> row;
    row.reserve(static_cast<std::size_t>(size));
    // Spreads the colours evenly by integer division: three colours over 16 pixels get 6, 5 and 5
    // columns. With more colours than pixels some are skipped.
    for (long x = 0; x < size; ++x) row.push_back(rgbs[static_cast<std::size_t>(std::min(n - 1, x * n / size))]);
    const std::string bytes = detail::png_bytes(row, size);
    if (auto w = util::atomic_write(path, bytes); !w) throw std::runtime_error(w.error);
}

// The chip folders are a nicety of the drop-down lists: a chip that cannot be
// made (a full disk, a foreign cache folder) gives the empty name and the item
// shows no icon. This pure module has no log; the reason is not kept.
std::string _swatch_folder(const std::optional<Rgb>& rgb) {
    try {
        // No colour still gives a chip, the neutral one; an out-of-range colour gives the empty
        // name instead.
        const Rgb c = rgb.value_or(detail::NEUTRAL_CHIP);
        check_colour(c);
        return make_chip_folder(detail::colour_code(c), {c}, false);
    } catch (const std::exception&) {
        return {};  // no chip (see the note above _swatch_folder)
    }
}

std::string _swatch_folder(const std::vector<double>& channels) {
    try {
        // An empty list means no colour was set and leads to the neutral chip, while any other
        // count than three is an error and gives the empty name.
        if (channels.empty()) return _swatch_folder(std::optional<Rgb>{});
        return _swatch_folder(std::optional<Rgb>(channels_to_rgb(channels)));
    } catch (const std::exception&) {
        return {};  // no chip (see the note above _swatch_folder)
    }
}

std::string _palette_folder(const std::vector<std::optional<Rgb>>& rgbs) {
    try {
        std::vector<Rgb> colours;
        for (const auto& c : rgbs)
            if (c) colours.push_back(*c);
        if (colours.empty()) return {};
        // The prefix keeps a striped chip apart from a solid one of the same colour: pd5d3d2
        // against d5d3d2. Order and repeats are part of the key because they change the picture.
        std::string key = "p";
        for (const auto& c : colours) {
            check_colour(c);
            key += detail::colour_code(c);
        }
        return make_chip_folder(key, colours, true);
    } catch (const std::exception&) {
        return {};  // no chip (see the note above _swatch_folder)
    }
}

std::string _palette_folder(const std::vector<Rgb>& rgbs) {
    return _palette_folder(std::vector<std::optional<Rgb>>(rgbs.begin(), rgbs.end()));
}

std::vector<Rgb> _theme_palette_rgbs(const std::optional<morvel::constants::ThemeSettings>& theme, int max_colors) {
    std::vector<Rgb> out;
    if (!theme) return out;
    // The order of PALETTE_KEYS decides the order of the stripes and which colours survive the
    // cap.
    for (std::string_view key : detail::PALETTE_KEYS) {
        auto it = theme->find(std::string(key));
        // Keys that the theme lacks or leaves unset are passed over, as are values for which
        // swatch_rgb gives no colour.
        if (it != theme->end() && it->second) {
            if (auto c = morvel::constants::swatch_rgb(*it->second))
                if (std::find(out.begin(), out.end(), *c) == out.end()) out.push_back(*c);
        }
        // Counts the colours collected, not the keys visited, so repeated or skipped ones do not
        // use up the allowance.
        if (static_cast<int>(out.size()) >= max_colors) break;
    }
    return out;
}

}  // namespace morvel::materials
