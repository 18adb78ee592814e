// Finishes on the host: friendly finish and material names resolved to host
// materials and design appearances, exact-colour and textured stone paints,
// body finish groups, cabinet painting, theme application by group and zone,
// the finishes of the user's own material libraries and theme selection in a
// dialog's drop-downs.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/finishes/constants.h"
#include "morvel/finishes/swatches.h"

namespace morvel::materials {

using host::Ptr;

using Application = host::core::Application;
using Appearance = host::core::Appearance;
using Material = host::core::Material;
using CommandInputs = host::core::CommandInputs;
using Design = host::fusion::Design;
using BRepBody = host::fusion::BRepBody;


// ---------------------------------------------------------------- resolution

// The first material named by the alias list of `mat_name`, library by
// library; none when no loaded library holds one.
Ptr<Material> _find_material(const Ptr<Application>& app, const std::string& mat_name);

// An appearance that lives in `design` for a finish name: a textured stone,
// an exact-colour paint, or a library appearance copied into the design.
Ptr<Appearance> _find_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                 const std::string& color_name);

// The first library appearance (not copied) matching one of `names`, in the
// order of the names.
Ptr<Appearance> _library_appearance(const Ptr<Application>& app, const std::vector<std::string>& names);

// Loads every ".adsklib" file of <add-in root>/resources/materials. Never throws.
void _load_bundled_material_libraries(const Ptr<Application>& app);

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

// ---------------------------------------------------- groups and cabinets

// "counter", "glass", "aluminum", "front" or "carcass", by the body name alone.
std::string _classify_body_group(std::optional<std::string_view> name);

// Gives each body of a freshly built cabinet the material and appearance of
// its group, from the build dialog's finish inputs. Never throws.
void _apply_cabinet_materials(const Ptr<CommandInputs>& inputs, const Ptr<Application>& app,
                              const Ptr<Design>& design, const std::vector<Ptr<BRepBody>>& bodies,
                              const std::optional<std::string>& body_wood = std::nullopt,
                              const std::optional<std::string>& door_color_override = std::nullopt);

// ------------------------------------------------------------------ themes

// A theme settings record: theme key to a material or finish name, or none.
// Absent keys count as none.
class ThemeRecord {
public:
    ThemeRecord() = default;
    ThemeRecord(std::initializer_list<std::pair<const std::string, std::optional<std::string>>> init)
        : values_(init) {}
    explicit ThemeRecord(std::map<std::string, std::optional<std::string>> values) : values_(std::move(values)) {}

    // The value under key, none when absent.
    std::optional<std::string> get(const std::string& key) const;
    // Empty means none or "".
    bool empty_at(const std::string& key) const;
    void set(const std::string& key, std::optional<std::string> value) { values_[key] = std::move(value); }
    const std::map<std::string, std::optional<std::string>>& values() const { return values_; }

    // A record read from JSON (a standard's "materials" section): string
    // values are taken, every other value counts as none. Throws
    // std::invalid_argument when `j` is not an object.
    static ThemeRecord from_json(const util::OrderedJson& j);

private:
    std::map<std::string, std::optional<std::string>> values_;
};

// Bodies per group or zone, in the route order: "carcass", "front", "glass",
// "aluminum", "counter", "upper_front", "tall_front", "glass_interior",
// "open_interior", "backsplash". Every key is present.
class ThemeCounts {
public:
    ThemeCounts();
    int operator[](std::string_view key) const;
    int& at(std::string_view key);
    const std::vector<std::pair<std::string, int>>& items() const { return items_; }
    bool operator==(const ThemeCounts& o) const { return items_ == o.items_; }

private:
    std::vector<std::pair<std::string, int>> items_;
};

// The keys of ThemeCounts, in order.
const std::vector<std::string>& zone_keys();

inline constexpr double UPPER_FRONT_Z = 100.0;  // an occurrence from this height up hangs
inline constexpr double TALL_FRONT_H = 150.0;   // an occurrence at least this high is tall
// A material whose lower-cased name holds one of these is a board.
const std::vector<std::string>& board_mats();

struct ThemeOptions {
    bool include_counter = true;
    // (done, total) before each body; false cancels.
    std::function<bool(int, int)> progress_cb;
};

// Repaints bodies with a theme, by group and zone.
ThemeCounts _apply_theme_to_bodies(const Ptr<Application>& app, const Ptr<Design>& design,
                                   const std::vector<Ptr<BRepBody>>& bodies, const ThemeRecord& settings,
                                   const ThemeOptions& options = {});

// Every body of the design: the root component's, then each occurrence's.
std::vector<Ptr<BRepBody>> _all_design_bodies(const Ptr<Design>& design);

// The occurrence key of a body: its assembly context's full path, or "<root>".
std::string _occ_key(const Ptr<BRepBody>& body);
// True when the body's material name holds a board word.
bool _is_board(const Ptr<BRepBody>& body);

// ------------------------------------------------------- library finishes

struct LibraryFinish {
    std::string name;
    std::optional<Rgb> rgb;
    bool operator==(const LibraryFinish&) const = default;
};

// The appearances of the user's own material libraries, unique by name,
// sorted by name, at most `limit` (none: all). Never throws.
std::vector<LibraryFinish> _library_finishes(const Ptr<Application>& app,
                                             std::optional<std::size_t> limit = 300);

// The colour property that best looks like the appearance's base colour.
std::optional<Rgb> _appearance_rgb(const Ptr<Appearance>& appr);

// ------------------------------------------------------ drop-down selection

// Theme key to drop-down id, in the order the drop-downs are set.
using IdMap = std::vector<std::pair<std::string, std::string>>;

// Selects the first item named `name` in the drop-down `dd_id`.
void _select_dd_item(const Ptr<CommandInputs>& inputs, const std::string& dd_id,
                     const std::optional<std::string>& name);
void _theme_fill_dropdowns(const Ptr<CommandInputs>& inputs, const ThemeRecord& theme, const IdMap& id_map);

}  // namespace morvel::materials
