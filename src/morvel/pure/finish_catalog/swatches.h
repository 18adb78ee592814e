// Colour chips of the finish and theme drop-downs: the colour-chip half of the
// materials module (namespace morvel::materials).
//
// A chip folder holds "16x16.png" and "32x32.png" of one picture: a solid
// colour for a finish, vertical stripes for a theme's palette. Folders are a
// cache on disk keyed by colour code, made once and reused.
//
// The cache lives in a folder of the current user only: on POSIX systems
// "morvel_swatches-<uid>" in the temporary folder, created owner-only (0700);
// a folder there that another user owns, or that is a symbolic link, is never
// used (the chip makers then answer the empty string: no icon).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvel/pure/finish_catalog/constants.h"

namespace morvel::materials {

using Rgb = morvel::finish_catalog::Rgb;

namespace detail {
// The theme keys whose finishes make a theme's palette chip, in order.
inline constexpr std::array<std::string_view, 8> PALETTE_KEYS = {
    "front_finish",         "upper_front_finish", "tall_front_finish", "glass_interior_finish",
    "open_interior_finish", "counter_finish",     "backsplash_finish", "carcass_finish"};

// The neutral chip colour, for a missing colour.
inline constexpr Rgb NEUTRAL_CHIP = {200, 200, 200};

// The PNG file of a chip of `size` pixels whose every row is `row_rgb`
// (three bytes per column). Throws std::invalid_argument for a bad size.
std::string png_bytes(const std::vector<Rgb>& row_rgb, int size);
// The colour code: six lower-case hexadecimal digits.
std::string colour_code(const Rgb& rgb);
// The per-user chip cache folder (created owner-only on first use).
// Throws std::runtime_error when it cannot be made or is not to be trusted.
std::filesystem::path chip_root();
}  // namespace detail

// Writes a solid chip. A channel outside 0..255 or a size below 1 throws
// before any file is touched; write failures throw std::runtime_error.
void _png_solid(const std::filesystem::path& path, int r, int g, int b, int size);
// Writes a striped chip, one stripe per colour, in order. An empty list throws
// before any file is touched.
void _png_stripes(const std::filesystem::path& path, const std::vector<Rgb>& rgbs, int size);

// The finish chip folder of a colour (none: the neutral grey); the empty
// string on any failure.
std::string _swatch_folder(const std::optional<Rgb>& rgb);
// The same for a colour given as loose channel values: any count but three, a
// fractional channel or one outside 0..255 gives the empty string; no values
// at all stand for the neutral grey.
std::string _swatch_folder(const std::vector<double>& channels);

// The palette chip folder of a list of colours (none entries are dropped); the
// empty string when no colour is left or on any failure.
std::string _palette_folder(const std::vector<std::optional<Rgb>>& rgbs);
std::string _palette_folder(const std::vector<Rgb>& rgbs);

// The representative colours of a theme: the chip colours of its palette keys'
// finishes, first occurrence only, at most max_colors.
std::vector<Rgb> _theme_palette_rgbs(const std::optional<morvel::constants::ThemeSettings>& theme,
                                     int max_colors = 4);

}  // namespace morvel::materials
