// The appliance builder mixin: fills the appliance slots of a build, one
// component per slot, with a library model or the simplified parts of the
// appliance planner, and cuts the openings of integrated hoods through the
// bottoms of hung cabinets and their bottom skins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "morvel/pure/plans/appliances.h"
#include "morvel/pure/plans/covers.h"
#include "morvel/builders/builder_base.h"

namespace host::core {
class Application;
}
namespace host::fusion {
class Occurrence;
}

namespace morvel::builders {

using appliances::ApplianceModel;
using appliances::AppliancePart;
using appliances::ApplianceSlot;

namespace detail {
// The import road of a model file, by its lower-cased extension: meshes
// and solids.
inline constexpr std::array<std::string_view, 3> MESH_EXT = {".obj", ".stl", ".3mf"};
inline constexpr std::array<std::string_view, 3> SOLID_EXT = {".step", ".stp", ".f3d"};
}  // namespace detail

// The largest OBJ model file read for a rewrite; a bigger one fails its import.
inline constexpr std::uintmax_t MAX_OBJ_BYTES = 64u * 1024 * 1024;

// Finish word ("steel", "black", "dark", "glass", "white") to its host
// material and appearance, either of which may be none.
using ApplianceFinish = std::pair<Ptr<host::core::Material>, Ptr<host::core::Appearance>>;
using ApplianceFinishes = std::map<std::string, ApplianceFinish>;

// What one appliance build did.
struct ApplianceBuildResult {
    int placed = 0;   // slots given a model or at least one simplified body
    int models = 0;   // slots given a library model
    int bodies = 0;   // bodies made in all slots
    std::vector<std::string> skipped;  // one line per slot left empty, with the reason
    // {'placed': 1, 'models': 0, 'bodies': 7, 'skipped': []}
    std::string text() const;
};

// One integrated hood's opening, gathered by the build orchestrator.
struct HoodOpeningRecord {
    std::vector<double> opening;     // (x0, y0, x1, y1) in the cabinet's frame = the sketch frame of `plane`
    Ptr<Component> comp;             // the component holding the bottom panel
    Ptr<BRepBody> base_body;         // the bottom panel; none: no panel cut
    Ptr<Base> plane;                 // the panel face the cut starts on (normal into the panel)
    std::optional<double> t;         // the panel's thickness
    std::optional<std::vector<appliances::Vec3>> world_corners;  // the opening's corners in the world
    std::optional<double> pos_z;     // the opening's world height
};

// One bottom skin as the bottom-skin builder lists it: its own component (XY
// plane at the piece's frame and height), the skin body hanging below that
// plane, and the piece.
using SkinTriple = std::tuple<Ptr<Component>, Ptr<BRepBody>, covers::UpperBottomCoverPiece>;

class ApplianceBuilderMixin : public virtual BuilderBase {
public:
    // The finish table of a build, from the settings' three finish names.
    ApplianceFinishes _appliance_finishes(const Ptr<host::core::Application>& app, const Ptr<Design>& design,
                                          const appliances::Settings& settings);
    // Columns wdir, ddir, wdir x ddir and the translation pos (defaults +X,
    // +Y, origin), unnormalised.
    static Ptr<host::core::Matrix3D> _slot_matrix(const ApplianceSlot& slot);

    // Fills every slot in a component of its own ("Appliance_<Kind>_<i>")
    // under a new "Appliances" component of the root (or under `parent`),
    // in the settings' style.
    ApplianceBuildResult _build_appliances(const Ptr<Design>& design, const BuildChoices& choices,
                                           const std::vector<ApplianceSlot>& slots,
                                           const appliances::Settings& settings = {},
                                           const std::optional<std::filesystem::path>& models_root = std::nullopt,
                                           const Ptr<Component>& parent = nullptr);

    // Draws the parts of one slot as bodies of `comp` (the slot's frame);
    // adds the bodies made to counts.bodies. A failed part is logged and
    // skipped.
    void _draw_appliance_parts(const Ptr<Component>& comp, const std::optional<std::string>& kind,
                               const std::vector<AppliancePart>& parts, const ApplianceFinishes& finishes,
                               ApplianceBuildResult& counts);

    // Imports one library model into the slot's component; true when the
    // slot now holds it, false for an extension no road takes. Throws for a
    // failed import (the caller then draws the stand-in).
    bool _insert_appliance_model(const Ptr<host::core::Application>& app, const Ptr<Component>& comp,
                                 const Ptr<host::fusion::Occurrence>& occ, const ApplianceModel& model,
                                 const ApplianceSlot& slot, const ApplianceFinishes& finishes,
                                 ApplianceBuildResult& counts);

    // Cuts each opening through its bottom panel and through every bottom
    // skin it crosses at its height; (panel cuts, skin cuts).
    std::pair<int, int> _cut_hood_openings(const std::vector<HoodOpeningRecord>& records,
                                           const std::vector<SkinTriple>& skins);
};

namespace detail {
// The private folder of the rewritten OBJ copies: <temp>/morvel_appliances-<uid>,
// made 0700 when missing; refused (std::runtime_error) when it is a link, not
// a folder, or not the user's own; its mode is narrowed to 0700 otherwise.
std::filesystem::path appliance_copy_folder(const std::filesystem::path& temp_root);
// The copy's name: stem "_" w "x" d "x" h (whole numbers, halves to even),
// "_builtin" for a slot with a fascia, ".obj".
std::string appliance_copy_name(const std::filesystem::path& model_file, double w, double d, double h, bool builtin);
}  // namespace detail

}  // namespace morvel::builders
