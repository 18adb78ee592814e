// The add-in's own finish library: flat colours sampled from a panel maker's
// catalogue, ten stone pictures, and the colour arithmetic that relates any
// colour to them (sRGB to L*a*b*, CIEDE2000, nearest finishes, matching).
//
// Pure data and arithmetic: no host, no files. Every accessor builds fresh
// values from constant tables, so a caller may change what it gets.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morvel::finish_catalog {

// 8-bit sRGB colour (red, green, blue), each 0..255.
using Rgb = std::array<int, 3>;
// An sRGB colour on the 0..255 scale with real channels (not clamped).
using Srgb = std::array<double, 3>;
// A CIE 1976 L*a*b* colour.
using Lab = std::array<double, 3>;

inline constexpr std::string_view LIBRARY_NAME = "Morvel Finish Library";
inline constexpr int RENDER_MIN = 16;
inline constexpr int RENDER_MAX = 248;
inline constexpr double STONE_TILE_CM = 100.0;
inline constexpr double MATCH_LIMIT = 6.5;
inline constexpr double MATCH_TIE = 0.5;
inline constexpr std::array<std::string_view, 3> STONE_KINDS = {"marble", "travertine", "granite"};

// One flat finish as the catalogue stores it: (name, ref, rgb, kind).
struct EntryTuple {
    std::string_view name;
    std::string_view ref;
    Rgb rgb;
    std::string_view kind;
};

struct Collection {
    std::string_view id;
    std::string_view title;
    std::string_view source;
    std::vector<EntryTuple> entries;
};

// One stone picture as the catalogue stores it: (name, file, rgb, kind, source).
struct StoneTuple {
    std::string_view name;
    std::string_view file;
    Rgb rgb;
    std::string_view kind;
    std::string_view source;
};

// The six collections in catalogue order (82 entries).
const std::vector<Collection>& COLLECTIONS();
// The ten stone pictures in order.
const std::vector<StoneTuple>& STONE_TEXTURES();

struct FinishEntry {
    std::string name;
    std::string ref;
    Rgb rgb{};
    Rgb render_rgb{};
    std::string kind;
    std::string collection;
    bool operator==(const FinishEntry&) const = default;
};

struct StoneEntry {
    std::string name;
    std::string file;
    Rgb rgb{};
    std::string kind;
    std::string source;
    // Real-world edge length of one picture tile; every catalogue picture has
    // STONE_TILE_CM. Other tables may leave it out.
    std::optional<double> tile_cm;
    bool operator==(const StoneEntry&) const = default;
};

std::vector<StoneEntry> stone_textures();
std::vector<std::pair<std::string, Rgb>> stone_items();
std::vector<std::string> stone_names();
// Keys in picture order.
std::vector<std::pair<std::string, StoneEntry>> stone_by_name();

std::vector<FinishEntry> finishes();
// Finish name -> measured colour, in catalogue order.
std::vector<std::pair<std::string, Rgb>> swatch_rgb();
// Finish name -> render colour, in catalogue order.
std::vector<std::pair<std::string, Rgb>> render_rgb();
std::vector<std::pair<std::string, Rgb>> finish_items();
std::vector<std::string> names();
// Exact name first, then ignoring case and surrounding blanks.
std::optional<FinishEntry> lookup(const std::optional<std::string_view>& name);

// Channels truncated toward zero, then held within RENDER_MIN..RENDER_MAX.
std::vector<int> _clamp(const std::vector<double>& rgb);
Rgb _clamp(const Rgb& rgb);

// ---- colour difference and matching ----------------------------------------

Lab srgb_to_lab(const Srgb& rgb);
// Any component count other than three throws std::invalid_argument.
Lab srgb_to_lab(const std::vector<double>& rgb);
double delta_e2000_lab(const Lab& lab1, const Lab& lab2);
double delta_e2000(const Srgb& rgb1, const Srgb& rgb2);

inline Srgb to_srgb(const Rgb& c) { return {double(c[0]), double(c[1]), double(c[2])}; }

// A stone picture in a ranking: the picture entry plus collection "stone".
struct StonePick : StoneEntry {
    std::string collection = "stone";
};

// One member of a ranking: a finish entry or a stone picture.
using PoolEntry = std::variant<FinishEntry, StonePick>;
const std::string& entry_name(const PoolEntry& e);
const Rgb& entry_rgb(const PoolEntry& e);
const std::string& entry_kind(const PoolEntry& e);
const std::string& entry_collection(const PoolEntry& e);

using Ranked = std::vector<std::pair<double, PoolEntry>>;

struct NearestOptions {
    std::optional<std::set<std::string>> kinds = std::nullopt;        // none: every kind
    std::optional<std::set<std::string>> collections = std::nullopt;  // none: every collection
    bool include_stone = false;
    int n = 1;
};
Ranked nearest(const Srgb& rgb, const NearestOptions& opts = {});

// Matt: collection "supermatt" or "ecomatt", or the word "matt" in the name.
bool is_matt(const std::optional<std::string>& name, const std::optional<std::string>& collection);
bool is_matt(const FinishEntry& e);
bool is_matt(const PoolEntry& e);

struct Match {
    std::string name;
    double de = 0.0;
    bool operator==(const Match&) const = default;
};

struct MatchOptions {
    bool stone = false;
    std::optional<std::string> name_hint = std::nullopt;
    double limit = MATCH_LIMIT;
    double tie = MATCH_TIE;
};
std::optional<Match> library_match(const Srgb& rgb, const MatchOptions& opts = {});

namespace detail {
// The flat-colour choice of library_match over an already ranked list: the
// nearest entry within limit, replaced by the first matt entry within tie.
std::optional<Match> choose_flat(const Ranked& ranked, double limit, double tie);
// The stone choice: a picture of the kind the hint names, else the nearest.
std::optional<Match> choose_stone(const Ranked& pics, std::string_view hint, double limit);
}  // namespace detail

}  // namespace morvel::finish_catalog
