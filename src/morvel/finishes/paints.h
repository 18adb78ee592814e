// Paints made in the design: exact-colour appearances from the white
// template and textured stone appearances from the shipped pictures.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/geometry.h"
#include "morvel/finishes/material_lookup.h"
#include "morvel/pure/finish_catalog/swatches.h"

namespace morvel::materials {

// ------------------------------------------------------------- solid paints

// The design appearance "Morvel <name>" painted at `rgb` (its first three
// items, truncated toward zero), made from the white template; none when it
// cannot be made. An existing appearance of that name is returned unchanged.
Ptr<Appearance> _solid_color_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                        const std::string& name, const std::vector<double>& rgb);
Ptr<Appearance> _solid_color_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                        const std::string& name, const Rgb& rgb);

// True when the lower-cased "<id> <name>" of a colour property names a base colour.
bool _is_base_color_tag(std::string_view id, std::string_view name);

// ------------------------------------------------------------- stone paints

// What a stone finish needs to become a textured appearance: the picture's
// file name under resources/stone and its real-world tile size (cm; none or
// 0 means 100 cm).
struct StonePicture {
    std::string file;
    std::optional<double> tile_cm;
};

Ptr<Appearance> _texture_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                    const std::string& name, const StonePicture& entry);
std::optional<std::string> _texture_file(const StonePicture& entry);
Ptr<Appearance> _texture_stone_base(const Ptr<Application>& app);
bool _has_texture_color(const Ptr<Appearance>& appr);
bool _attach_texture(const Ptr<Appearance>& copy, const std::string& path, double tile_cm);
void _set_texture_scale(const Ptr<host::core::Texture>& tex, double tile_cm);

namespace detail {
// Forgets the stone base found by the library scan (the add-in was reloaded).
void reset_texture_base_cache();
}  // namespace detail

}  // namespace morvel::materials
