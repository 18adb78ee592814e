// The nested-sheet layout in the design: one layout component per material
// group, placed right of everything already in the scene; in it one
// translucent board per sheet, every part laid flat on its packed slot with
// its machined face up (or a placeholder slab when its geometry cannot be
// copied), the part names, edge-banding marks and the saw's cut sequence as
// sketches above each board. Every part body carries the nest record and its
// feature records (group "morvel.features"), the only channel from the layout
// to CAM preparation and the flip command.
//
// All positions are centimetres in the root frame; sheet and part sizes
// arrive in the run's unit and pass through `_to_cm`.
//
// Failures: only `create_nested_visualization` tells the user (one message
// box per material group, and that group's layout is removed); every other
// member guards itself and answers nothing. Parts that end up neither as a
// body nor as a placeholder are counted, written to the warning sink and
// shown once per group.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
#include "orvane/cut_gap.h"
#include "orvane/feature_kinds.h"
#include "orvane/nest_frame.h"
#include "orvane/nesting.h"
#include "takeoff/nest_drive.h"
#include "units.h"
#include "util/json.h"

namespace host::core {
class Application;
class UserInterface;
}  // namespace host::core

namespace orvane::visualization {

using host::Ptr;
using host::fusion::BRepBody;
using host::fusion::BRepFace;
using host::fusion::Component;
using host::fusion::Design;
using host::fusion::Occurrence;
using orvane::nesting::Rectangle;
using orvane::nesting::Ref;
using orvane::nesting::Sheet;

namespace detail {
// Least clear distance between neighbouring sheets, and between the scene
// and a group's first sheet, cm.
inline constexpr double MIN_GAP_CM = 10.0;
// Height of every laid-out part's underside above its board's top face, cm.
inline constexpr double LIFT_CM = 0.01;
// A body found again after the batched edit must lie this close to its slot
// corner (|dx| + |dy|) and have its own extents within this, cm.
inline constexpr double MATCH_CM = 0.01;
// How far an arranged footprint may differ from its slot along each side
// before it counts as not fitting, cm (edge-band deductions make the slot
// smaller than the body by a few tenths of a millimetre per edge).
inline constexpr double FOOTPRINT_TOL_CM = 0.5;
}  // namespace detail

// The attribute group of the feature and nest records.
inline constexpr std::string_view FEATURES_GROUP = feature_kinds::RECORDS_GROUP;

// The host body behind a part's opaque source reference (`original_body`),
// or none. The engine hands the references over untouched; whoever made
// them knows what they stand for.
using BodyResolver = std::function<Ptr<BRepBody>(const Ref&)>;
// The banded edges of a part's cut-list record (`component`), in the part's
// own flat-lay frame; empty for none.
using BandResolver = std::function<std::string(const Ref&)>;
// Receives each warning line (the add-in's log). Must not throw.
using WarningSink = std::function<void(const std::string&)>;

// What one call of create_nested_visualization did.
struct GroupReport {
    std::string layout_name;
    int sheets = 0;
    int boards_failed = 0;        // sheets whose board could not be made
    int batched = 0;              // parts inserted by the per-sheet batch
    int single = 0;               // parts inserted in a component of their own
    int placeholders = 0;         // parts shown as placeholder slabs
    int dropped = 0;              // parts shown not at all
    std::vector<std::string> dropped_names;
    int untagged = 0;             // part bodies whose nest record could not be written
    bool failed = false;          // the group failed and its layout was removed (or renamed)
    std::string error;            // the failure's text when failed
    std::vector<std::string> warnings;
};

struct Options {
    BodyResolver resolve_body;   // unset: every part is a placeholder
    BandResolver banded_edges;   // unset: no banding marks
    WarningSink warn;            // unset: warnings are only kept in reports()
    // Receives each group's report when the group is done (or failed).
    std::function<void(const GroupReport&)> report;
    // The cut gap the sheets were packed with, recorded on every layout
    // component made (feature_kinds::CUT_GAP_ATTRIBUTE), so that whatever
    // machines or prices the nest later reads the gap it was packed with;
    // none records nothing.
    std::optional<orvane::CutGap> cut_gap;
};

// A resolver for engine bodies made one per host body: the i-th of `engine`
// stands for the i-th of `hosts` (by identity).
template <class EngineBody>
BodyResolver resolve_by_identity(const std::vector<std::shared_ptr<EngineBody>>& engine,
                                 const std::vector<Ptr<BRepBody>>& hosts);

// One face chosen to point up, with its outward unit normal.
struct UpFace {
    Ptr<BRepFace> face;
    Ptr<host::core::Vector3D> normal;
};
// The lay-flat frame: u along the up face's longest straight edge, v = n x u,
// n the up normal; right-handed.
struct FlatFrame {
    Ptr<host::core::Vector3D> u, v, n;
};
// How the layout lays one part body flat, before its quarter turns
// (`lay_part`): the directions of the body's frame that go to the sheet's
// +x, +y and +z, and whether they follow the box frame of nest_frame.h.
struct PartLay {
    FlatFrame frame;
    bool box_frame = true;  // false: laid by its longest straight edge
    bool flipped = false;   // box frame only: laid the other face up
    std::array<double, 3> bmin{}, bmax{};  // the body's box, cm
};
// The arranged copy of a part: a transient body with its box's minimum
// corner on the slot, the name the nested body will carry, the quarter
// turns it lies at (the part's own, plus one when its footprint had to be
// turned onto the slot) and how it was laid.
struct Arranged {
    Ptr<BRepBody> body;
    std::string name;
    int turns = 0;
    PartLay lay;
};

class NestingVisualization : public takeoff::NestLayout {
public:
    explicit NestingVisualization(Ptr<Design> design, Options options = {});

    Ptr<Design> design;
    Ptr<host::core::Application> app;
    Ptr<host::core::UserInterface> ui;
    std::optional<double> _scene_max_x;

    // Lays one material group out; returns the occurrences made (boards, then
    // each sheet's singly inserted parts); empty after a failure.
    std::vector<Ref> create_nested_visualization(const std::vector<Sheet>& sheets, units::Unit unit_type = units::Unit::Mm,
                                                 double sheet_spacing = 10.0, bool show_labels = true,
                                                 bool door_face_up = false) override;

    // One report per call of create_nested_visualization, in call order.
    const std::vector<GroupReport>& reports() const { return reports_; }

    // ---- driver
    double _scene_right_edge(const Ptr<Component>& root) const;
    std::vector<Ptr<Occurrence>> _place_sheet(const Ptr<Component>& layout, const Sheet& sheet, int n, double x,
                                              units::Unit unit_type, bool show_labels, bool door_face_up);
    std::string _layout_name(const std::vector<Sheet>& sheets, units::Unit unit_type) const;
    static double _to_cm(double value, units::Unit from_unit);
    void _hide_construction_sketches(const std::vector<Ptr<Occurrence>>& occurrences,
                                     const std::set<std::string>& keep = {}) const;

    // ---- boards and slabs
    std::pair<Ptr<BRepBody>, Ptr<host::fusion::Sketch>> _slab(const Ptr<Component>& comp, double w, double h,
                                                              double thick, const std::string& body_name) const;
    Ptr<Occurrence> _add_board(const Ptr<Component>& layout, const Sheet& sheet, double x, double y, int n,
                               units::Unit unit_type) const;
    // `trouble`, when given, receives a line for each finish that could not be copied.
    static void _copy_finish(const Ptr<BRepBody>& src, const Ptr<BRepBody>& dst,
                             std::vector<std::string>* trouble = nullptr);

    // ---- arranged part bodies
    std::optional<Arranged> _arranged_tmp_body(const Rectangle& rect, double x_offset, double y_offset,
                                               units::Unit unit_type, double sheet_thickness_cm,
                                               bool door_face_up = false);
    Ptr<Occurrence> _insert_part_component(const Ptr<Component>& layout, const Ptr<Occurrence>& board_occ,
                                           const Rectangle& rect, double x_offset, double y_offset,
                                           units::Unit unit_type, double sheet_thickness_cm,
                                           bool door_face_up = false);

    // ---- batched insertion and placeholders
    std::pair<std::vector<nesting::RectPtr>, int> _insert_sheet_parts_batched(
        const Ptr<Occurrence>& board_occ, const Sheet& sheet, double x_offset, double y_offset,
        units::Unit unit_type, double sheet_thickness_cm, bool door_face_up);
    Ptr<Occurrence> _insert_placeholder(const Ptr<Component>& layout, const Ptr<Occurrence>& board_occ,
                                        const Rectangle& rect, double x_offset, double y_offset,
                                        units::Unit unit_type, double sheet_thickness_cm);
    std::string _part_label(const Rectangle& rect) const;
    // The name of the cabinet the part's source body lies in; "" when it has
    // none or the read fails (with a warning).
    std::string _cabinet_of(const Rectangle& rect) const;
    // Which of the inserted bodies (their boxes, none where unreadable) is the
    // part's: the nearest by |dx| + |dy| of its box's minimum corner to the
    // slot corner, within detail::MATCH_CM, among those whose extents match the
    // arranged copy's within detail::MATCH_CM; the earliest of equal distances.
    static std::optional<std::size_t> _match_body(
        const std::vector<std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>>>& boxes,
        double want_x, double want_y, double ex, double ey);

    // ---- nest record
    // Writes `features` (copied from the source) and `nest`; true when the
    // nest record was written. `turns` overrides the part's quarter turns;
    // `lay` says how the part was laid (none: unflipped).
    bool _tag_nested_body(const Ptr<BRepBody>& comp_body, const Rectangle& rect, const Ptr<BRepBody>& original_body,
                          std::optional<int> turns = std::nullopt, const PartLay* lay = nullptr);
    // The record's text (exposed for tests): `flipped` follows the box when
    // given, `"frame": "edge"` a part laid by its longest edge, and
    // `cabinet` (when not empty) the cabinet the part belongs to, which the
    // sheet drawings name it by as the board's labels do.
    static std::string nest_record_text(bool rotated, int turns, const std::string& name,
                                        const std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>>& box,
                                        std::optional<bool> flipped = std::nullopt, bool edge_frame = false,
                                        const std::string& cabinet = "");

    // ---- lay-flat frame and machined side
    std::optional<FlatFrame> _flat_frame(const Ptr<BRepBody>& body, bool door_face_up) const;
    // `trouble`, when given, receives a line for each read that failed on the
    // way (the answer is then none, 0 or empty, as for a body without one).
    static Ptr<BRepFace> _find_largest_planar_face(const Ptr<BRepBody>& body,
                                                   std::vector<std::string>* trouble = nullptr);
    static Ptr<host::core::Vector3D> _longest_edge_direction(const Ptr<BRepFace>& face,
                                                             const Ptr<host::core::Vector3D>& normal,
                                                             std::vector<std::string>* trouble = nullptr);
    // Feature records as parsed JSON values (untrusted: size and depth bounded).
    static std::vector<util::OrderedJson> _read_features(const Ptr<BRepBody>& body,
                                                         std::vector<std::string>* trouble = nullptr);
    static int _open_side(const std::vector<util::OrderedJson>& feats, int t, const std::array<double, 3>& mn,
                          const std::array<double, 3>& mx, const std::set<std::string>& only = {});
    static Ptr<BRepFace> _side_planar_face(const Ptr<BRepBody>& body, int t, int sign, const std::array<double, 3>& mn,
                                           const std::array<double, 3>& mx,
                                           std::vector<std::string>* trouble = nullptr);
    static int _geometric_open_side(const Ptr<BRepBody>& body, int t, const std::array<double, 3>& mn,
                                    const std::array<double, 3>& mx, std::vector<std::string>* trouble = nullptr);
    static std::optional<UpFace> _up_face_and_normal(const Ptr<BRepBody>& body, bool door_face_up,
                                                     std::vector<std::string>* trouble = nullptr);
    // The end of the thickness axis that goes up (+1 high, -1 low), by the
    // feature records, the door rule and then the geometry; 0 undecided.
    static int _up_side(const Ptr<BRepBody>& body, bool door_face_up, std::vector<std::string>* trouble = nullptr);

    // ---- overlays
    void _add_sheet_labels(const Ptr<Component>& board_comp, const Sheet& sheet, units::Unit unit_type,
                           double label_z_cm) const;
    void _add_edge_banding_marks(const Ptr<Component>& board_comp, const Sheet& sheet, units::Unit unit_type,
                                 double z_cm) const;
    void _add_cut_sequence(const Ptr<Component>& board_comp, const Sheet& sheet, units::Unit unit_type,
                           double z_cm) const;

private:
    Ptr<BRepBody> source_of(const Rectangle& rect) const;
    // The body's native body where it has one (a warning when that read fails).
    Ptr<BRepBody> native_body(const Ptr<BRepBody>& body, const std::string& name) const;
    // How a part's source body is laid (native body), worked out once per
    // part and group; none when it cannot be laid.
    std::optional<PartLay> lay_of(const Rectangle& rect, const Ptr<BRepBody>& source, bool door_face_up) const;
    // The banded full edges of a placed part on its board (an L's notch is
    // not marked in the layout).
    std::string board_sides(const Rectangle& rect, const std::string& sides) const;
    void warn(const std::string& text) const;
    GroupReport& current() const;

    Options options_;
    mutable std::vector<GroupReport> reports_;
    mutable GroupReport scratch_;              // counts made outside a group call
    mutable bool in_group_ = false;
    mutable std::set<const Rectangle*> misfits_;  // parts already reported as not fitting their slot
    struct Laid {
        std::optional<PartLay> lay;
        bool door_face_up = false;
        std::optional<int> turns;  // as the nested body lies, once tagged
    };
    mutable std::map<const Rectangle*, Laid> laid_;  // this group's parts
    bool door_face_up_ = false;                      // this group's door rule
};

// The frame of a part's longest straight edge: the machined side's face up
// where that side can be told (feature records, then geometry), else the
// largest planar face with its normal as given; u along that face's longest
// straight edge, v = n x u. None when the body gives no usable face or
// edge. Only a body that does not lie square in its box is laid by it.
std::optional<FlatFrame> lay_flat_frame(const Ptr<BRepBody>& body, bool door_face_up,
                                        std::vector<std::string>* trouble = nullptr);

// How a part body is laid on its sheet, before its quarter turns: by the
// box frame of orvane/nest_frame.h, flipped when the machined side
// (`_up_side`) is not the face the box frame shows; a body filling less
// than nest_frame::MIN_BOX_FILL of its box that does not lie square in it
// (its largest face square to the thickness and that face's straight
// outline edges along the box) by `lay_flat_frame`, with a line in
// `trouble`. None when the body cannot be read (a line in `trouble`).
// The layout lays its copies by this, notch detection reads outlines in it
// and the cut-list command's nest map names banded edges by it.
std::optional<PartLay> lay_part(const Ptr<BRepBody>& body, bool door_face_up,
                                std::vector<std::string>* trouble = nullptr);
// The placement of a part laid so and lying `turns` quarter turns; none
// for a part laid by its longest edge.
std::optional<nest_frame::Placement> placement_of(const PartLay& lay, int turns);

// Fills the layout factory of the cut-list engine's services with this
// layout (one NestingVisualization per run and design). `options.banded_edges`
// is filled, when unset, from the engine's own part records.
void bind_services(takeoff::Services& services, Options options);

// ---------------------------------------------------------------------------

template <class EngineBody>
BodyResolver resolve_by_identity(const std::vector<std::shared_ptr<EngineBody>>& engine,
                                 const std::vector<Ptr<BRepBody>>& hosts) {
    auto index = std::make_shared<std::unordered_map<const void*, Ptr<BRepBody>>>();
    for (std::size_t i = 0; i < engine.size() && i < hosts.size(); ++i)
        index->emplace(static_cast<const void*>(engine[i].get()), hosts[i]);
    return [index](const Ref& r) -> Ptr<BRepBody> {
        auto it = index->find(r.get());
        return it == index->end() ? nullptr : it->second;
    };
}

}  // namespace orvane::visualization
