/*
 * Makes the paints a design needs by copying a library appearance into it under a prefixed name,
 * then colouring the copy or attaching a stone picture to it. Both makers first return a paint
 * that already carries the name, and delete a copy that did not take its look, so that a later
 * call does not find it as finished. Stone pictures go on the white template first and on a
 * textured stone appearance second. The names of that stone appearance are kept in file-level
 * state, so the libraries are not scanned again for each paint.
 */
#include "morvel/finishes/paints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/core/log.h"
#include "util/numeric.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::materials {

namespace core = host::core;
namespace fs = std::filesystem;

using namespace detail;  // the helpers the finish modules share

namespace {

// Calls `paint(cp)` on every base-colour property of `appr` that is not
// read-only, each in a guard of its own (a failure skips that property only);
// `paint` answers whether the property took the new look. True when at least
// one did. A failure reading the property list ends the walk and passes on.
template <class F>
bool paint_base_colors(const Ptr<Appearance>& appr, F&& paint) {
    // Stays true once one property has taken the look, even if others fail or refuse.
    bool any = false;
    auto props = appr->appearanceProperties();
    const std::size_t n = props->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto cp = core::ColorProperty::cast(props->item(i));
        if (!cp) continue;
        if (!tag_is_base_color(property_tag(cp))) continue;
        try {
            // A host without the read-only member counts the property as writable; other failures
            // skip this property with a log line.
            if (or_absent([&] { return cp->isReadOnly(); }, false)) continue;
            if (paint(cp)) any = true;
        } catch (const std::exception&) {
            morvel::log::step_failed("Painting a base-colour property");
        }
    }
    return any;
}

// Part of the key by which a paint is found again: the finish "White" is stored in the design as
// "Morvel White".
const char* const kPaintPrefix = "Morvel ";

// A copy of `base` in the design under the name `full`; none, with a warning,
// when the host refuses to make it.
Ptr<Appearance> copy_into_design(const Ptr<Design>& design, const Ptr<Appearance>& base, const std::string& full) {
    try {
        return design->appearances()->addByCopy(base, full);
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("Making the paint '%s'", full));
        return nullptr;
    }
}

}  // namespace

// ============================================================== solid paints

bool _is_base_color_tag(std::string_view id, std::string_view name) {
    // Joins id and name with a space as property_tag does, so both give the same answer for the
    // same property.
    return tag_is_base_color(util::lower(std::string(id) + " " + std::string(name)));
}

Ptr<Appearance> _solid_color_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                        const std::string& name, const Rgb& rgb) {
    // Widens the three integers to doubles so that the call goes to the vector overload, which
    // does the work.
    return _solid_color_appearance(app, design, name,
                                   std::vector<double>{double(rgb[0]), double(rgb[1]), double(rgb[2])});
}

Ptr<Appearance> _solid_color_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                        const std::string& name, const std::vector<double>& rgb) {
    const std::string full = kPaintPrefix + name;
    try {
        // The name alone identifies a paint: an existing one is returned as it is, and rgb is not
        // compared. A failed lookup is logged and the paint is then made anew.
        if (auto existing = design->appearances()->itemByName(full)) return existing;
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("Looking up the paint '%s'", full));
    }
    // The white template: candidate order wins over library order.
    Ptr<Appearance> base;
    for (const auto& n : white_template_names()) {
        base = first_library_appearance(app, n);
        if (base) break;
    }
    // Leaves before anything is added to the design, so there is nothing to remove.
    if (!base) return nullptr;

    Ptr<Appearance> copy = copy_into_design(design, base, full);
    if (!copy) return nullptr;

    bool recolored = false;
    try {
        // Checked after the copy exists, so a bad colour ends in the catch below and the copy is
        // deleted as uncoloured.
        if (rgb.size() < 3) throw std::invalid_argument("a colour needs three components");
        auto to_int = [](double c) {
            if (auto v = util::checked_int(c)) return *v;
            throw std::invalid_argument("colour component is not a number an int holds");
        };
        auto col = core::Color::create(to_int(rgb[0]), to_int(rgb[1]), to_int(rgb[2]), 255);
        // `recolored` is set as each property takes the colour, so a later
        // failure of the property list keeps what was painted.
        paint_base_colors(copy, [&](const Ptr<core::ColorProperty>& cp) {
            // A property that holds several values takes its colour as a list, here with one
            // entry; a host without that member gets the single-value setter.
            bool ok;
            if (or_absent([&] { return cp->hasMultipleValues(); }, false))
                ok = cp->values(std::vector<Ptr<core::Color>>{col});
            else
                ok = cp->value(col);
            // A quiet refusal took no colour.
            if (ok) recolored = true;
            return ok;
        });
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("Colouring the paint '%s'", full));
    }
    if (recolored) return copy;
    // A copy left behind would answer the name lookup at the top of the next call and pass for a
    // finished paint.
    morvel::log::best_effort(util::format("Removing the uncoloured paint '%s'", full), [&] { copy->deleteMe(); });
    return nullptr;
}

// ============================================================== stone paints

namespace {

const std::array<std::string_view, 5> kStoneWords = {"marble", "granite", "stone", "slate", "quartz"};

// The stone base found by the scan, kept by name so that it is looked up
// again on every use: a library that went away leaves no dangling object.
struct StoneBaseRef {
    std::string library;
    std::string appearance;
};
// Tells "not scanned yet" from "scanned, nothing found": true with an empty g_stone_base means the
// libraries hold no usable stone, and the scan is not repeated.
bool g_stone_scanned = false;
std::optional<StoneBaseRef> g_stone_base;

Ptr<Appearance> lookup_stone_base(const Ptr<Application>& app, const StoneBaseRef& ref) {
    try {
        auto libs = app->materialLibraries();
        const std::size_t count = libs->count();
        for (std::size_t i = 0; i < count; ++i) {
            auto lib = libs->item(i);
            // The first library with the kept name decides: if the appearance is missing or no
            // longer valid there, the answer is null and later libraries are not tried.
            if (!lib || lib->name() != ref.library) continue;
            auto apps = lib->appearances();
            if (!apps) return nullptr;
            auto a = apps->itemByName(ref.appearance);
            if (a && a->isValid()) return a;
            return nullptr;
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Finding the stone base again");
    }
    return nullptr;
}

// Walks libraries and their appearances in host order and returns the names of the first one that
// has a stone word in its name and a connected texture.
std::optional<StoneBaseRef> scan_stone_base(const Ptr<Application>& app) {
    try {
        auto libs = app->materialLibraries();
        const std::size_t count = libs->count();
        for (std::size_t i = 0; i < count; ++i) {
            Ptr<core::MaterialLibrary> lib;
            Ptr<core::Appearances> apps;
            std::string lib_name;
            try {
                lib = app->materialLibraries()->item(i);
                if (!lib) continue;
                apps = lib->appearances();
                if (!apps || apps->count() == 0) continue;
                lib_name = lib->name();
            } catch (const std::exception&) {
                morvel::log::step_failed("Looking for a stone base: reading a material library");
                continue;  // an unreadable library is passed over; the scan reads every library once
            }
            const std::size_t n = apps->count();
            // A library may hold hundreds of appearances: the unreadable ones
            // are passed over and told in one line.
            int unreadable = 0;
            std::string first_error;
            for (std::size_t j = 0; j < n; ++j) {
                try {
                    auto a = apps->item(j);
                    if (!a) continue;
                    const std::string lname = util::lower(a->name());
                    bool stone = false;
                    for (auto w : kStoneWords) stone = stone || lname.find(w) != std::string::npos;
                    // The name is tested first, so the walk over an appearance's properties runs
                    // only for stone-like names. "Black Granite" passes through "granite" and is
                    // kept only if a colour property has a texture.
                    if (stone && _has_texture_color(a)) return StoneBaseRef{lib_name, a->name()};
                } catch (const std::exception&) {
                    // Only the first error's text is kept; the later ones just raise the count.
                    if (unreadable++ == 0) first_error = util::error_text(std::current_exception());
                }
            }
            if (unreadable)
                morvel::log::get_logger().warning("Looking for a stone base in %s: %d appearance(s) could not be read: %s",
                                                  lib_name, unreadable, first_error);
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Looking for a stone base in the libraries");
    }
    return std::nullopt;
}

}  // namespace

// Puts both variables back to their starting state, so the next _texture_stone_base call scans
// again.
void detail::reset_texture_base_cache() {
    g_stone_scanned = false;
    g_stone_base.reset();
}

Ptr<Appearance> _texture_stone_base(const Ptr<Application>& app) {
    if (g_stone_scanned) {
        if (!g_stone_base) return nullptr;
        if (auto a = lookup_stone_base(app, *g_stone_base)) return a;
        // Its library is gone since the scan: look once more.
    }
    // Reached on first use or when the kept names no longer lead to an appearance. The new result
    // replaces the old one even when it is none, which stops further scans until a reset.
    g_stone_base = scan_stone_base(app);
    g_stone_scanned = true;
    return g_stone_base ? lookup_stone_base(app, *g_stone_base) : nullptr;
}

bool _has_texture_color(const Ptr<Appearance>& appr) {
    try {
        auto props = appr->appearanceProperties();
        const std::size_t n = props->count();
        for (std::size_t i = 0; i < n; ++i) {
            auto cp = core::ColorProperty::cast(props->item(i));
            // One textured colour property is enough, whatever its tag; a host without the member
            // counts as having no texture.
            if (cp && or_absent([&] { return cp->hasConnectedTexture(); }, false)) return true;
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Reading an appearance's texture");  // unreadable: no texture
    }
    return false;
}

void _set_texture_scale(const Ptr<core::Texture>& tex, double tile_cm) {
    try {
        auto props = tex->properties();
        const std::size_t n = props->count();
        for (std::size_t j = 0; j < n; ++j) {
            auto p = props->item(j);
            if (!p) continue;
            // Underscores and spaces are dropped so that spellings compare alike: "Real_World
            // Scale X" becomes "realworldscalex" and matches. The loop does not stop at the first
            // match, so scales for both directions get the same tile size.
            std::string key = util::replace(util::replace(property_tag(p), "_", ""), " ", "");
            if (key.find("realworldscale") == std::string::npos) continue;
            auto fp = core::FloatProperty::cast(p);
            if (!fp) continue;
            if (or_absent([&] { return fp->isReadOnly(); }, false)) continue;
            morvel::log::best_effort("Setting the stone picture's scale", [&] { fp->value(static_cast<double>(tile_cm)); });
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Reading the stone picture's properties");
    }
}

bool _attach_texture(const Ptr<Appearance>& copy, const std::string& path, double tile_cm) {
    bool result = false;
    try {
        paint_base_colors(copy, [&](const Ptr<core::ColorProperty>& cp) {
            // The texture is switched on before it is fetched, since a plain colour property has
            // none connected yet.
            if (!cp->hasConnectedTexture()) cp->hasConnectedTexture(true);
            auto tex = cp->connectedTexture();
            // A refused picture answers false and the walk goes on to the next base-colour
            // property; the scale is set only once the picture is in.
            if (!tex || !tex->changeTextureImage(path)) return false;
            _set_texture_scale(tex, tile_cm);
            // Set here rather than from the walk's return value, so a failure later in the
            // property list does not lose a picture already attached.
            result = true;
            return true;
        });
    } catch (const std::exception&) {
        morvel::log::step_failed("Attaching the stone picture");
    }
    return result;
}

std::optional<std::string> _texture_file(const StonePicture& entry) {
    try {
        // An empty name would join to the stone folder itself, not to a picture.
        if (entry.file.empty()) return std::nullopt;
        const fs::path p = util::resources_dir() / "stone" / entry.file;
        std::error_code ec;
        // With the error code a failed check reads as no file instead of throwing, so a missing
        // picture gives none without a log line.
        if (fs::is_regular_file(p, ec)) return p.string();
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("Finding the stone picture '%s'", entry.file));
    }
    return std::nullopt;
}

Ptr<Appearance> _texture_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                    const std::string& name, const StonePicture& entry) {
    const std::string full = kPaintPrefix + name;
    try {
        // Flat and textured paints share one name, so a flat paint made earlier for this finish is
        // returned here too.
        if (auto existing = design->appearances()->itemByName(full)) return existing;
    } catch (const std::exception&) {
        morvel::log::step_failed(util::format("Looking up the paint '%s'", full));
    }
    const auto path = _texture_file(entry);
    // Null lets _find_appearance go on to the flat colour of the same finish.
    if (!path) return nullptr;
    // An absent or zero tile size becomes 100; 60 stays 60.
    const double tile = (entry.tile_cm && *entry.tile_cm != 0.0) ? *entry.tile_cm : 100.0;

    // The empty second slot is filled in the loop, so the stone scan runs only when the white
    // template is missing or did not yield a textured copy.
    std::array<Ptr<Appearance>, 2> places = {_library_appearance(app, white_template_names()), nullptr};
    for (auto& candidate : places) {
        if (!candidate) candidate = _texture_stone_base(app);
        if (!candidate) return nullptr;
        Ptr<Appearance> copy = copy_into_design(design, candidate, full);
        if (!copy) continue;
        if (_attach_texture(copy, *path, tile)) return copy;
        // The failed copy goes before the next candidate is copied under the same name.
        morvel::log::best_effort(util::format("Removing the untextured paint '%s'", full), [&] { copy->deleteMe(); });
    }
    return nullptr;
}

}  // namespace morvel::materials
