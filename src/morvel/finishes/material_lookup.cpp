#include "morvel/finishes/material_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/finishes/paints.h"
#include "morvel/core/log.h"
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

// Lookups walk every loaded library for every name they try, and run for
// every finish of every body a build or a theme paints. A library or an item
// the host cannot read is passed over there without a log line: the warning
// would repeat for every name and every body, and a lookup that finds
// nothing is answered as none, which its callers handle. The outer guards,
// which end an operation, do leave a warning.

namespace {

// The appearances of library i, or null when the library cannot be read or
// holds none.
Ptr<core::Appearances> library_appearances_guarded(const Ptr<Application>& app, std::size_t i) {
    try {
        auto lib = app->materialLibraries()->item(i);
        if (!lib) return nullptr;
        auto apps = lib->appearances();
        if (!apps || apps->count() == 0) return nullptr;
        return apps;
    } catch (const std::exception&) {
        return nullptr;  // unreadable library: passed over (see above)
    }
}

const std::array<std::string_view, 4> kBaseColorWords = {"albedo", "diffuse", "base", "color"};

}  // namespace

std::vector<std::string> detail::wood_aliases(const std::string& name) {
    return constants::alias_list(constants::detail::WOOD_ALIASES, name);
}
std::vector<std::string> detail::appearance_aliases(const std::string& name) {
    return constants::alias_list(constants::detail::APPEARANCE_ALIASES, name);
}
std::vector<std::string> detail::white_template_names() { return appearance_aliases("White"); }

bool detail::is_noop(const std::optional<std::string>& finish) {
    return finish && constants::detail::FINISH_NOOP.count(*finish) > 0;
}
bool detail::is_empty(const std::optional<std::string>& v) { return !v || v->empty(); }

std::string detail::property_tag(const Ptr<core::Property>& p) {
    std::string id = or_absent([&] { return p->id(); }, std::string());
    std::string name = or_absent([&] { return p->name(); }, std::string());
    return util::lower(id + " " + name);
}

bool detail::tag_is_base_color(const std::string& tag) {
    for (auto w : kBaseColorWords)
        if (tag.find(w) != std::string::npos) return true;
    return false;
}

Ptr<Appearance> detail::first_library_appearance(const Ptr<Application>& app, const std::string& n) {
    auto libs = app->materialLibraries();
    const std::size_t count = libs->count();
    for (std::size_t i = 0; i < count; ++i) {
        try {
            auto apps = library_appearances_guarded(app, i);
            if (!apps) continue;
            if (auto a = apps->itemByName(n)) return a;
        } catch (const std::exception&) {
            morvel::log::step_failed(util::format("Looking up the appearance '%s' in a material library", n));
        }
    }
    return nullptr;
}

std::string detail::body_name_or_empty(const Ptr<BRepBody>& body) {
    if (!body) return {};
    return body->name();
}

// ================================================================ resolution

Ptr<Material> _find_material(const Ptr<Application>& app, const std::string& mat_name) {
    require(app, "application");
    const auto names = wood_aliases(mat_name);
    auto libs = app->materialLibraries();
    const std::size_t count = libs->count();
    for (std::size_t i = 0; i < count; ++i) {
        auto lib = app->materialLibraries()->item(i);
        if (!lib) continue;
        auto mats = lib->materials();
        for (const auto& n : names) {
            if (auto m = mats->itemByName(n)) return m;
        }
    }
    return nullptr;
}

Ptr<Appearance> _find_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                 const std::string& color_name) {
    require(app, "application");
    require(design, "design");
    // 1. Textured stone, then its flat fallback.
    const auto& textures = constants::detail::TEXTURE_FINISHES;
    if (auto it = textures.find(color_name); it != textures.end()) {
        const auto& entry = it->second;
        StonePicture pic{entry.file, entry.tile_cm};
        if (auto a = _texture_appearance(app, design, color_name, pic)) return a;
        if (auto a = _solid_color_appearance(app, design, color_name, entry.rgb)) return a;
    }
    // 2. Synthesised paint.
    const auto& synth = constants::detail::SYNTH_FINISH_RGB;
    if (auto it = synth.find(color_name); it != synth.end()) {
        if (auto a = _solid_color_appearance(app, design, color_name, it->second)) return a;
    }
    // 3. Alias list.
    const auto names = appearance_aliases(color_name);
    if (names.empty()) return nullptr;
    // 4. The design first (not guarded).
    auto design_apps = design->appearances();
    for (const auto& n : names) {
        if (auto a = design_apps->itemByName(n)) return a;
    }
    // 5. The libraries, copied into the design under the matching name.
    auto libs = app->materialLibraries();
    const std::size_t count = libs->count();
    for (std::size_t i = 0; i < count; ++i) {
        auto lib = app->materialLibraries()->item(i);
        if (!lib) continue;
        Ptr<core::Appearances> apps;
        try {
            apps = lib->appearances();
        } catch (const std::exception&) {
            continue;  // unreadable library: passed over (see above)
        }
        if (!apps) continue;
        try {
            if (apps->count() == 0) continue;
        } catch (const std::exception&) {
            continue;  // unreadable library: passed over (see above)
        }
        for (const auto& n : names) {
            Ptr<Appearance> found;
            try {
                found = apps->itemByName(n);
            } catch (const std::exception&) {
                found = nullptr;  // unreadable item: passed over (see above)
            }
            if (!found) continue;
            try {
                if (auto copy = design->appearances()->addByCopy(found, n)) return copy;
            } catch (const std::exception&) {
                morvel::log::step_failed(util::format("Copying the appearance '%s' into the design", n));
            }
        }
    }
    return nullptr;
}

Ptr<Appearance> _library_appearance(const Ptr<Application>& app, const std::vector<std::string>& names) {
    require(app, "application");
    for (const auto& n : names) {
        if (auto a = first_library_appearance(app, n)) return a;
    }
    return nullptr;
}

void _load_bundled_material_libraries(const Ptr<Application>& app) {
    try {
        const fs::path folder = util::addin_root() / "resources" / "materials";
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return;
        auto libs = app->materialLibraries();
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string fname = entry.path().filename().string();
            if (!util::endswith(util::lower(fname), ".adsklib")) continue;
            morvel::log::best_effort(util::format("Loading the material library %s", fname),
                                     [&] { libs->load((folder / fname).string()); });
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Loading the bundled material libraries");
    }
}

// ========================================================= library finishes

std::optional<Rgb> _appearance_rgb(const Ptr<Appearance>& appr) {
    try {
        auto props = appr->appearanceProperties();
        std::optional<Rgb> best;
        int best_score = -1;
        const std::size_t n = props->count();
        for (std::size_t i = 0; i < n; ++i) {
            auto cp = core::ColorProperty::cast(props->item(i));
            if (!cp) continue;
            Ptr<core::Color> value;
            try {
                value = cp->value();
            } catch (const std::exception&) {
                value = nullptr;  // an unreadable colour is no candidate; read per appearance listed, not logged
            }
            if (!value) continue;
            const Rgb c = {value->red(), value->green(), value->blue()};
            bool textured = false;
            try {
                textured = cp->hasConnectedTexture();
            } catch (const std::exception&) {
                textured = false;  // read per appearance listed, not logged
            }
            const bool black = c == Rgb{0, 0, 0};
            if (textured && black) continue;
            int score = 0;
            if (tag_is_base_color(property_tag(cp))) score += 2;
            if (!black) score += 1;
            if (score > best_score) {
                best = c;
                best_score = score;
            }
        }
        return best;
    } catch (const std::exception&) {
        // Called for every appearance the library list shows: no colour, no log line.
        return std::nullopt;
    }
}

std::vector<LibraryFinish> _library_finishes(const Ptr<Application>& app, std::optional<std::size_t> limit) {
    std::vector<LibraryFinish> out;
    std::set<std::string> seen;
    if (!app) return out;
    try {
        const std::size_t count = app->materialLibraries()->count();
        for (std::size_t i = 0; i < count; ++i) {
            auto lib = app->materialLibraries()->item(i);
            if (!lib) continue;  // no library to read: skipped like an unreadable one
            Ptr<core::Appearances> apps;
            try {
                if (constants::detail::BUILTIN_LIBRARY_NAMES.count(lib->name())) continue;
                apps = lib->appearances();
            } catch (const std::exception&) {
                morvel::log::step_failed("Listing the finishes of a material library");
                continue;
            }
            if (!apps || apps->count() == 0) continue;
            const std::size_t n = apps->count();
            // A library may hold hundreds of appearances: the unreadable ones
            // are passed over and told in one line.
            int unreadable = 0;
            std::string first_error;
            for (std::size_t j = 0; j < n; ++j) {
                try {
                    auto a = apps->item(j);
                    if (!a) continue;
                    const std::string name = a->name();
                    if (seen.count(name)) continue;
                    seen.insert(name);
                    out.push_back(LibraryFinish{name, _appearance_rgb(a)});
                } catch (const std::exception&) {
                    if (unreadable++ == 0) first_error = util::error_text(std::current_exception());
                }
            }
            if (unreadable)
                morvel::log::get_logger().warning("Listing the library finishes: %d appearance(s) could not be read: %s",
                                                  unreadable, first_error);
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Listing the library finishes");
    }
    std::stable_sort(out.begin(), out.end(), [](const LibraryFinish& a, const LibraryFinish& b) {
        return util::utf8_decode(a.name) < util::utf8_decode(b.name);
    });
    if (limit && *limit < out.size()) out.resize(*limit);
    return out;
}

}  // namespace morvel::materials
