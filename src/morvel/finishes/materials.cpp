#include "morvel/finishes/materials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "morvel/finishes/constants.h"
#include "morvel/shell/log.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::materials {

namespace core = host::core;
namespace fusion = host::fusion;
namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ finish tables

std::vector<std::string> wood_aliases(const std::string& name) {
    return constants::alias_list(constants::detail::WOOD_ALIASES, name);
}
std::vector<std::string> appearance_aliases(const std::string& name) {
    return constants::alias_list(constants::detail::APPEARANCE_ALIASES, name);
}
std::vector<std::string> white_template_names() { return appearance_aliases("White"); }

bool is_noop(const std::optional<std::string>& finish) {
    return finish && constants::detail::FINISH_NOOP.count(*finish) > 0;
}
bool is_empty(const std::optional<std::string>& v) { return !v || v->empty(); }

// ------------------------------------------------------------- host helpers

// A member that a host may lack reads as false (or empty) when it is absent;
// every other failure passes on.
template <class F>
auto or_absent(F&& f, decltype(f()) absent) -> decltype(f()) {
    try {
        return f();
    } catch (const host::HostError& e) {
        if (e.kind() == host::ErrorKind::NoSuchMember) return absent;
        throw;
    }
}

// "<id> <name>", lower-cased; a missing id or name counts as empty.
std::string property_tag(const Ptr<core::Property>& p) {
    std::string id = or_absent([&] { return p->id(); }, std::string());
    std::string name = or_absent([&] { return p->name(); }, std::string());
    return util::lower(id + " " + name);
}

const std::array<std::string_view, 4> kBaseColorWords = {"albedo", "diffuse", "base", "color"};

bool tag_is_base_color(const std::string& tag) {
    for (auto w : kBaseColorWords)
        if (tag.find(w) != std::string::npos) return true;
    return false;
}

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
        return nullptr;
    }
}

// First library (in host order) that holds `n`, or null. Each library's read
// and lookup is guarded; the list and its count are not.
Ptr<Appearance> first_library_appearance(const Ptr<Application>& app, const std::string& n) {
    auto libs = app->materialLibraries();
    const std::size_t count = libs->count();
    for (std::size_t i = 0; i < count; ++i) {
        try {
            auto apps = library_appearances_guarded(app, i);
            if (!apps) continue;
            if (auto a = apps->itemByName(n)) return a;
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

// Calls `paint(cp)` on every base-colour property of `appr` that is not
// read-only, each in a guard of its own (a failure skips that property only);
// `paint` answers whether the property took the new look. True when at least
// one did. A failure reading the property list ends the walk and passes on.
template <class F>
bool paint_base_colors(const Ptr<Appearance>& appr, F&& paint) {
    bool any = false;
    auto props = appr->appearanceProperties();
    const std::size_t n = props->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto cp = core::ColorProperty::cast(props->item(i));
        if (!cp) continue;
        if (!tag_is_base_color(property_tag(cp))) continue;
        try {
            if (or_absent([&] { return cp->isReadOnly(); }, false)) continue;
            if (paint(cp)) any = true;
        } catch (const std::exception&) {
        }
    }
    return any;
}

const char* const kPaintPrefix = "Morvel ";

// A host object the caller must give: none is an error of the call, not a crash.
template <class T>
const Ptr<T>& require(const Ptr<T>& p, const char* what) {
    if (!p) throw std::invalid_argument(std::string("no ") + what + " given");
    return p;
}

}  // namespace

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
            continue;
        }
        if (!apps) continue;
        try {
            if (apps->count() == 0) continue;
        } catch (const std::exception&) {
            continue;
        }
        for (const auto& n : names) {
            Ptr<Appearance> found;
            try {
                found = apps->itemByName(n);
            } catch (const std::exception&) {
                found = nullptr;
            }
            if (!found) continue;
            try {
                if (auto copy = design->appearances()->addByCopy(found, n)) return copy;
            } catch (const std::exception&) {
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
            try {
                libs->load((folder / fname).string());
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
}

// ============================================================== solid paints

bool _is_base_color_tag(std::string_view id, std::string_view name) {
    return tag_is_base_color(util::lower(std::string(id) + " " + std::string(name)));
}

Ptr<Appearance> _solid_color_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                        const std::string& name, const Rgb& rgb) {
    return _solid_color_appearance(app, design, name,
                                   std::vector<double>{double(rgb[0]), double(rgb[1]), double(rgb[2])});
}

Ptr<Appearance> _solid_color_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                        const std::string& name, const std::vector<double>& rgb) {
    const std::string full = kPaintPrefix + name;
    try {
        if (auto existing = design->appearances()->itemByName(full)) return existing;
    } catch (const std::exception&) {
    }
    // The white template: candidate order wins over library order.
    Ptr<Appearance> base;
    for (const auto& n : white_template_names()) {
        base = first_library_appearance(app, n);
        if (base) break;
    }
    if (!base) return nullptr;

    Ptr<Appearance> copy;
    try {
        copy = design->appearances()->addByCopy(base, full);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!copy) return nullptr;

    bool recolored = false;
    try {
        if (rgb.size() < 3) throw std::invalid_argument("a colour needs three components");
        auto to_int = [](double c) {
            if (!std::isfinite(c)) throw std::invalid_argument("colour component is not a finite number");
            return static_cast<int>(std::trunc(c));
        };
        auto col = core::Color::create(to_int(rgb[0]), to_int(rgb[1]), to_int(rgb[2]), 255);
        // `recolored` is set as each property takes the colour, so a later
        // failure of the property list keeps what was painted.
        paint_base_colors(copy, [&](const Ptr<core::ColorProperty>& cp) {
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
    }
    if (recolored) return copy;
    try {
        copy->deleteMe();
    } catch (const std::exception&) {
    }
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
bool g_stone_scanned = false;
std::optional<StoneBaseRef> g_stone_base;

Ptr<Appearance> lookup_stone_base(const Ptr<Application>& app, const StoneBaseRef& ref) {
    try {
        auto libs = app->materialLibraries();
        const std::size_t count = libs->count();
        for (std::size_t i = 0; i < count; ++i) {
            auto lib = libs->item(i);
            if (!lib || lib->name() != ref.library) continue;
            auto apps = lib->appearances();
            if (!apps) return nullptr;
            auto a = apps->itemByName(ref.appearance);
            if (a && a->isValid()) return a;
            return nullptr;
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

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
                continue;
            }
            const std::size_t n = apps->count();
            for (std::size_t j = 0; j < n; ++j) {
                try {
                    auto a = apps->item(j);
                    if (!a) continue;
                    const std::string lname = util::lower(a->name());
                    bool stone = false;
                    for (auto w : kStoneWords) stone = stone || lname.find(w) != std::string::npos;
                    if (stone && _has_texture_color(a)) return StoneBaseRef{lib_name, a->name()};
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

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
            if (cp && or_absent([&] { return cp->hasConnectedTexture(); }, false)) return true;
        }
    } catch (const std::exception&) {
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
            std::string key = util::replace(util::replace(property_tag(p), "_", ""), " ", "");
            if (key.find("realworldscale") == std::string::npos) continue;
            auto fp = core::FloatProperty::cast(p);
            if (!fp) continue;
            if (or_absent([&] { return fp->isReadOnly(); }, false)) continue;
            try {
                fp->value(static_cast<double>(tile_cm));
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
}

bool _attach_texture(const Ptr<Appearance>& copy, const std::string& path, double tile_cm) {
    bool result = false;
    try {
        paint_base_colors(copy, [&](const Ptr<core::ColorProperty>& cp) {
            if (!cp->hasConnectedTexture()) cp->hasConnectedTexture(true);
            auto tex = cp->connectedTexture();
            if (!tex || !tex->changeTextureImage(path)) return false;
            _set_texture_scale(tex, tile_cm);
            result = true;
            return true;
        });
    } catch (const std::exception&) {
    }
    return result;
}

std::optional<std::string> _texture_file(const StonePicture& entry) {
    try {
        if (entry.file.empty()) return std::nullopt;
        const fs::path p = util::resources_dir() / "stone" / entry.file;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

Ptr<Appearance> _texture_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                    const std::string& name, const StonePicture& entry) {
    const std::string full = kPaintPrefix + name;
    try {
        if (auto existing = design->appearances()->itemByName(full)) return existing;
    } catch (const std::exception&) {
    }
    const auto path = _texture_file(entry);
    if (!path) return nullptr;
    const double tile = (entry.tile_cm && *entry.tile_cm != 0.0) ? *entry.tile_cm : 100.0;

    std::array<Ptr<Appearance>, 2> places = {_library_appearance(app, white_template_names()), nullptr};
    for (auto& candidate : places) {
        if (!candidate) candidate = _texture_stone_base(app);
        if (!candidate) return nullptr;
        Ptr<Appearance> copy;
        try {
            copy = design->appearances()->addByCopy(candidate, full);
        } catch (const std::exception&) {
            continue;
        }
        if (!copy) continue;
        if (_attach_texture(copy, *path, tile)) return copy;
        try {
            copy->deleteMe();
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

// =================================================== groups and cabinets

std::string _classify_body_group(std::optional<std::string_view> name_opt) {
    const std::string_view name = name_opt.value_or(std::string_view());
    auto has = [&](std::string_view t) { return name.find(t) != std::string_view::npos; };
    auto starts = [&](std::string_view t) { return name.substr(0, t.size()) == t; };
    if (has("Countertop")) return "counter";
    if (has("Glass")) return "glass";
    if (starts("Alu_Bottom") || starts("Alu_Back")) return "carcass";
    if (has("Alu_Frame") || (starts("Alu_") && !starts("Alu_Front"))) return "aluminum";
    if (has("Door") || has("Front_Panel") || starts("Alu_Front") || has("MDF_Cover") || has("_Leg"))
        return "front";
    return "carcass";
}

namespace {

std::string body_name_or_empty(const Ptr<BRepBody>& body) {
    if (!body) return {};
    return body->name();
}

}  // namespace

void _apply_cabinet_materials(const Ptr<CommandInputs>& inputs, const Ptr<Application>& app,
                              const Ptr<Design>& design, const std::vector<Ptr<BRepBody>>& bodies,
                              const std::optional<std::string>& body_wood,
                              const std::optional<std::string>& door_color_override) {
    try {
        require(inputs, "command inputs");
        auto sel = [&](const std::string& id, const std::string& def) -> std::string {
            auto dd = core::DropDownCommandInput::cast(inputs->itemById(id));
            if (!dd) return def;
            auto item = dd->selectedItem();
            if (!item) return def;
            return item->name();
        };
        auto txt = [&](const std::string& id) -> std::string {
            auto s = core::StringValueCommandInput::cast(inputs->itemById(id));
            if (!s) return {};
            return util::strip(s->value());
        };
        auto apply = [](const Ptr<BRepBody>& body, const Ptr<Material>& mat, const Ptr<Appearance>& appr) {
            if (!body) return;
            if (mat) {
                try {
                    body->material(mat);
                } catch (const std::exception&) {
                }
            }
            if (appr) {
                try {
                    body->appearance(appr);
                } catch (const std::exception&) {
                }
            }
        };

        const std::string body_custom = txt("cabBodyColorCustom");
        const std::string door_custom = txt("doorFinishColorCustom");
        const bool wood = !is_empty(body_wood);
        std::string cab_name = wood ? *body_wood : sel("cabBodyMaterial", "Laminated Plywood");
        std::string body_color = !body_custom.empty() ? body_custom : sel("cabBodyColor", "Light Gray");
        std::string door_name = sel("doorWoodSpecies", "Laminated MDF");
        std::string door_color = !is_empty(door_color_override) ? *door_color_override
                                 : !door_custom.empty()         ? door_custom
                                                                : sel("doorFinishColor", "Natural Wood");
        const std::string glass_color = sel("glassColor", "Clear");
        const std::string alu_color = sel("aluFrameColor", "Natural Aluminum");
        if (wood) {
            door_name = "Same as Cabinet";
            body_color = "Natural (No Paint)";
        }
        if (door_name == "Same as Cabinet") door_name = cab_name;

        auto cab_mat = _find_material(app, cab_name);
        auto body_appr =
            body_color == "Natural (No Paint)" ? nullptr : _find_appearance(app, design, body_color);
        auto door_mat = door_name == cab_name ? cab_mat : _find_material(app, door_name);
        auto door_appr = door_color == "Natural Wood" ? nullptr : _find_appearance(app, design, door_color);
        auto glass_mat = _find_material(app, "Glass");
        auto glass_appr = glass_color == "Clear" ? nullptr : _find_appearance(app, design, glass_color);
        auto alu_mat = _find_material(app, "Aluminum");
        auto alu_appr =
            alu_color == "Natural Aluminum" ? nullptr : _find_appearance(app, design, alu_color);

        for (const auto& body : bodies) {
            const std::string grp = _classify_body_group(body_name_or_empty(body));
            if (grp == "glass")
                apply(body, glass_mat, glass_appr);
            else if (grp == "aluminum")
                apply(body, alu_mat, alu_appr);
            else if (grp == "front")
                apply(body, door_mat, door_appr);
            else if (grp == "carcass")
                apply(body, cab_mat, body_appr);
        }
    } catch (...) {
    }
}

// ================================================================== themes

std::optional<std::string> ThemeRecord::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool ThemeRecord::empty_at(const std::string& key) const { return is_empty(get(key)); }

ThemeRecord ThemeRecord::from_json(const util::OrderedJson& j) {
    if (!j.is_object()) throw std::invalid_argument("a theme record must be a mapping");
    ThemeRecord r;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.value().is_string())
            r.set(it.key(), it.value().get<std::string>());
        else
            r.set(it.key(), std::nullopt);
    }
    return r;
}

const std::vector<std::string>& zone_keys() {
    static const std::vector<std::string> keys = {"carcass",     "front",       "glass",         "aluminum",
                                                  "counter",     "upper_front", "tall_front",    "glass_interior",
                                                  "open_interior", "backsplash"};
    return keys;
}

ThemeCounts::ThemeCounts() {
    for (const auto& k : zone_keys()) items_.emplace_back(k, 0);
}

int ThemeCounts::operator[](std::string_view key) const {
    for (const auto& [k, v] : items_)
        if (k == key) return v;
    throw std::out_of_range("no such zone: " + std::string(key));
}

int& ThemeCounts::at(std::string_view key) {
    for (auto& [k, v] : items_)
        if (k == key) return v;
    throw std::out_of_range("no such zone: " + std::string(key));
}

const std::vector<std::string>& board_mats() {
    static const std::vector<std::string> words = {"plywood", "mdf",   "wood",  "melamine", "laminat",
                                                   "particle", "oak",  "walnut", "maple",   "pine",
                                                   "birch",   "veneer", "chipboard", "osb"};
    return words;
}

std::string _occ_key(const Ptr<BRepBody>& body) {
    try {
        if (!body) return "<root>";
        auto occ = body->assemblyContext();
        if (!occ) return "<root>";
        return occ->fullPathName();
    } catch (const std::exception&) {
        return "<root>";
    }
}

bool _is_board(const Ptr<BRepBody>& body) {
    std::string name;
    try {
        auto m = body ? body->material() : nullptr;
        if (m) name = util::lower(m->name());
    } catch (const std::exception&) {
        name.clear();
    }
    for (const auto& w : board_mats())
        if (name.find(w) != std::string::npos) return true;
    return false;
}

namespace {

struct Route {
    Ptr<Material> mat;
    Ptr<Appearance> appr;
    bool reset = false;
};

struct OccRecord {
    bool glass = false;
    bool front = false;
    std::optional<double> z0, z1;
};

}  // namespace

ThemeCounts _apply_theme_to_bodies(const Ptr<Application>& app, const Ptr<Design>& design,
                                   const std::vector<Ptr<BRepBody>>& bodies, const ThemeRecord& settings,
                                   const ThemeOptions& options) {
    auto s = [&](const char* key) { return settings.get(key); };
    auto mat = [&](const std::optional<std::string>& n) -> Ptr<Material> {
        if (is_empty(n) || *n == "Same as Cabinet") return nullptr;
        return _find_material(app, *n);
    };
    auto appr = [&](const std::optional<std::string>& n) -> Ptr<Appearance> {
        if (is_empty(n) || is_noop(n)) return nullptr;
        return _find_appearance(app, design, *n);
    };
    auto base = [&](const Ptr<Material>& m, const std::optional<std::string>& fin) {
        Route r{m, appr(fin), false};
        r.reset = !r.appr && m && !is_empty(fin) && is_noop(fin);
        return r;
    };
    auto zone_route = [&](const std::optional<std::string>& mat_name, const std::optional<std::string>& fin,
                          const Ptr<Material>& base_mat) {
        Route r;
        auto own = mat(mat_name);
        r.mat = own ? own : base_mat;
        r.appr = appr(fin);
        r.reset = !r.appr && r.mat && (!is_empty(mat_name) || (!is_empty(fin) && is_noop(fin)));
        return r;
    };

    // Route table.
    auto carcass_mat = mat(s("carcass_material"));
    auto front_mat = s("front_material") == std::optional<std::string>("Same as Cabinet")
                         ? carcass_mat
                         : mat(s("front_material"));
    auto glass_mat = _find_material(app, "Glass");
    auto alu_mat = _find_material(app, "Aluminum");
    auto counter_mat = s("counter_material") == std::optional<std::string>("Same as Cabinet")
                           ? carcass_mat
                           : mat(s("counter_material"));
    auto active = [&](const char* m, const char* f) { return !is_empty(s(m)) || !is_empty(s(f)); };
    const bool up_active = active("upper_front_material", "upper_front_finish");
    const bool tf_active = active("tall_front_material", "tall_front_finish");
    const bool gi_active = active("glass_interior_material", "glass_interior_finish");
    const bool oi_active = active("open_interior_material", "open_interior_finish");
    auto bs_ap = appr(s("backsplash_finish"));

    std::map<std::string, Route> routes;
    routes["carcass"] = base(carcass_mat, s("carcass_finish"));
    routes["front"] = base(front_mat, s("front_finish"));
    routes["glass"] = base(glass_mat, s("glass"));
    routes["aluminum"] = base(alu_mat, s("aluminum"));
    routes["counter"] = base(counter_mat, s("counter_finish"));
    routes["upper_front"] = zone_route(s("upper_front_material"), s("upper_front_finish"), front_mat);
    routes["tall_front"] = zone_route(s("tall_front_material"), s("tall_front_finish"), front_mat);
    routes["glass_interior"] = zone_route(s("glass_interior_material"), s("glass_interior_finish"), carcass_mat);
    routes["open_interior"] = zone_route(s("open_interior_material"), s("open_interior_finish"), carcass_mat);
    routes["backsplash"] = Route{nullptr, bs_ap, false};

    // Theme diagnostic.
    try {
        std::vector<std::string> entries;
        for (const char* key : {"carcass_material", "front_material", "counter_material", "upper_front_material",
                                "tall_front_material", "glass_interior_material", "open_interior_material"}) {
            auto v = s(key);
            if (is_empty(v) || *v == "Same as Cabinet") continue;
            if (!_find_material(app, *v)) entries.push_back(std::string(key) + "=" + util::repr(std::string_view(*v)));
        }
        if (!entries.empty()) {
            log::get_logger().info(
                "Theme diagnostic: material(s) not found in any library (falling back to the base/board material): %s",
                util::join(entries, ", "));
        }
    } catch (...) {
    }

    // Occurrence pass.
    std::map<std::string, OccRecord> occs;
    if (up_active || tf_active || gi_active || oi_active) {
        for (const auto& body : bodies) {
            const std::string grp = _classify_body_group(body_name_or_empty(body));
            auto& rec = occs[_occ_key(body)];
            if (grp == "glass")
                rec.glass = true;
            else if (grp == "front")
                rec.front = true;
            try {
                auto box = body ? body->boundingBox() : nullptr;
                if (box) {
                    const double lo = box->minPoint()->z();
                    const double hi = box->maxPoint()->z();
                    rec.z0 = rec.z0 ? std::min(*rec.z0, lo) : lo;
                    rec.z1 = rec.z1 ? std::max(*rec.z1, hi) : hi;
                }
            } catch (const std::exception&) {
            }
        }
    }

    // Apply loop.
    ThemeCounts counts;
    std::function<bool(int, int)> cb = options.progress_cb;
    const int total = static_cast<int>(bodies.size());
    int done = 0;
    for (const auto& body : bodies) {
        ++done;
        if (cb) {
            try {
                if (!cb(done, total)) return counts;
            } catch (...) {
                cb = nullptr;
            }
        }
        const std::string name = body_name_or_empty(body);
        const std::string grp = _classify_body_group(name);
        const std::string lname = util::lower(name);
        if (grp == "counter" && !options.include_counter) continue;
        if (grp == "carcass" && lname.find("backsplash") == std::string::npos && !util::startswith(name, "Alu_") &&
            !_is_board(body))
            continue;

        std::string zone = grp;
        if (bs_ap && lname.find("backsplash") != std::string::npos) {
            zone = "backsplash";
        } else if (grp == "front" && (up_active || tf_active)) {
            OccRecord rec;
            if (auto it = occs.find(_occ_key(body)); it != occs.end()) rec = it->second;
            if (rec.z0 && *rec.z0 >= UPPER_FRONT_Z) {
                if (up_active) zone = "upper_front";
            } else if (tf_active && rec.z0 && rec.z1 && *rec.z1 - *rec.z0 >= TALL_FRONT_H) {
                zone = "tall_front";
            }
        } else if (grp == "carcass" && (gi_active || oi_active)) {
            OccRecord rec;
            if (auto it = occs.find(_occ_key(body)); it != occs.end()) rec = it->second;
            if (gi_active && rec.glass)
                zone = "glass_interior";
            else if (oi_active && !rec.front && !rec.glass)
                zone = "open_interior";
        }

        const Route& r = routes[zone];
        if (r.mat && body) {
            try {
                body->material(r.mat);
            } catch (const std::exception&) {
            }
        }
        try {
            if (body && r.appr)
                body->appearance(r.appr);
            else if (body && r.reset && r.mat)
                body->appearance(nullptr);  // the material's own look
        } catch (const std::exception&) {
        }
        counts.at(zone) += 1;
    }
    return counts;
}

std::vector<Ptr<BRepBody>> _all_design_bodies(const Ptr<Design>& design) {
    std::vector<Ptr<BRepBody>> out;
    try {
        auto root = design ? design->rootComponent() : nullptr;
        if (!root) return out;
        auto bodies = root->bRepBodies();
        const std::size_t n = bodies->count();
        for (std::size_t i = 0; i < n; ++i) out.push_back(bodies->item(i));
        auto occs = root->allOccurrences();
        const std::size_t m = occs->count();
        for (std::size_t k = 0; k < m; ++k) {
            try {
                auto occ = occs->item(k);
                if (!occ) continue;
                auto ob = occ->bRepBodies();
                const std::size_t c = ob->count();
                for (std::size_t i = 0; i < c; ++i) out.push_back(ob->item(i));
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return out;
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
                value = nullptr;
            }
            if (!value) continue;
            const Rgb c = {value->red(), value->green(), value->blue()};
            bool textured = false;
            try {
                textured = cp->hasConnectedTexture();
            } catch (const std::exception&) {
                textured = false;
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
                continue;
            }
            if (!apps || apps->count() == 0) continue;
            const std::size_t n = apps->count();
            for (std::size_t j = 0; j < n; ++j) {
                try {
                    auto a = apps->item(j);
                    if (!a) continue;
                    const std::string name = a->name();
                    if (seen.count(name)) continue;
                    seen.insert(name);
                    out.push_back(LibraryFinish{name, _appearance_rgb(a)});
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    std::stable_sort(out.begin(), out.end(), [](const LibraryFinish& a, const LibraryFinish& b) {
        return util::utf8_decode(a.name) < util::utf8_decode(b.name);
    });
    if (limit && *limit < out.size()) out.resize(*limit);
    return out;
}

// ======================================================= drop-down selection

void _select_dd_item(const Ptr<CommandInputs>& inputs, const std::string& dd_id,
                     const std::optional<std::string>& name) {
    auto dd = core::DropDownCommandInput::cast(require(inputs, "command inputs")->itemById(dd_id));
    if (!dd || is_empty(name)) return;
    auto items = dd->listItems();
    const std::size_t n = items->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto item = items->item(i);
        if (item && item->name() == *name) {
            item->isSelected(true);
            return;
        }
    }
}

void _theme_fill_dropdowns(const Ptr<CommandInputs>& inputs, const ThemeRecord& theme, const IdMap& id_map) {
    for (const auto& [key, dd_id] : id_map) _select_dd_item(inputs, dd_id, theme.get(key));
}

}  // namespace morvel::materials
