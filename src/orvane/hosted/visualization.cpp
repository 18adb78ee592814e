/*
 * Draws nested sheets into the host design as one layout component standing to the right of the
 * bodies already in the scene. For a part with a reachable source body, a temporary copy is turned
 * flat by the frame from lay_part, rotated, checked against its slot and shifted there. The copies
 * of a sheet go into the board component together; a part that fails there is tried as a component
 * of its own, then as a plain slab, and is otherwise reported as dropped. Laid-out bodies receive
 * the source's finish and a nest record from which readers place the feature records. The laid_
 * map carries the lay and quarter turns from placement to the banding marks, so parts are placed
 * before marks are drawn. Troubles become warnings in the group's report, and a failure that
 * escapes a sheet takes the whole layout away again, or at least renames it.
 */
#include "orvane/hosted/visualization.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <tuple>
#include <numbers>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/core/viewport.h"
#include "morvel/pure/standards_store/hinge_kinds.h"
#include "trade/naming.h"
#include "trade/bandrules.h"
#include "units.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace orvane::visualization {

using host::core::Matrix3D;
using host::core::Point3D;
using host::core::ValueInput;
using host::core::Vector3D;
using host::fusion::BaseFeature;
using host::fusion::FeatureOperations;
using host::fusion::Sketch;
using host::fusion::TemporaryBRepManager;
using util::OrderedJson;

namespace {

// The failure being handled, as a warning line: the step and the error with
// its trail.
std::string failed_line(const std::string& step) {
    // The error text comes from std::current_exception, which is empty outside a handler, so this
    // may be called from inside a catch block only.
    return "Nesting visualization: " + step + " failed: " + util::error_text(std::current_exception());
}

constexpr std::size_t kMaxFeatureText = 2u << 20;  // 2 MiB of feature records per body
// Nesting limit handed to the JSON parser in _read_features. Text the parser rejects leaves the
// part without readable records, and its side is then judged from its faces.
constexpr std::size_t kMaxFeatureDepth = 16;

using Corner = std::array<double, 3>;

// As an array a point can be indexed by axis number, which the code needs because the thickness
// axis is found at run time.
Corner corner(const Ptr<Point3D>& p) { return {p->x(), p->y(), p->z()}; }

// Minimum corner first, maximum corner second. Nothing is caught here, so a body whose box cannot
// be read throws to the caller, and the callers differ in what they make of that.
std::pair<Corner, Corner> box_of(const Ptr<BRepBody>& b) {
    auto bb = b->boundingBox();
    return {corner(bb->minPoint()), corner(bb->maxPoint())};
}

// The thickness axis of a box: the smallest extent, the lower axis of equals.
int thickness_axis(const Corner& mn, const Corner& mx) {
    const Corner dims{mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]};
    // Moving on a strictly smaller extent keeps the lower axis of equals: a 60 x 1.8 x 40 box
    // gives axis 1, a 5 x 5 x 5 cube stays at axis 0.
    int t = 0;
    for (int i = 1; i < 3; ++i)
        if (dims[i] < dims[t]) t = i;
    return t;
}

// Zero turns add nothing to the name, three turns give "_R270".
std::string turn_suffix(int turns) { return turns ? util::format("_R%d", 90 * turns) : std::string(); }

// A shift without rotation, in centimetres like the other host lengths used here.
Ptr<Matrix3D> translation(double x, double y, double z) {
    auto m = Matrix3D::create();
    m->translation(Vector3D::create(x, y, z));
    return m;
}

// A number of a JSON record, when it is one.
std::optional<double> number_at(const OrderedJson& arr, std::size_t i) {
    // Array type and index are tested before the access, so a short or malformed record yields no
    // value instead of an exception that would cost the remaining records too.
    if (!arr.is_array() || i >= arr.size() || !arr[i].is_number()) return std::nullopt;
    const double v = arr[i].get<double>();
    // An infinite or NaN coordinate would make the distance comparisons in _open_side meaningless,
    // so it counts as no number.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Lies parallel to the component's own XY plane, z_cm above it. Overlays drawn on it are therefore
// in the board's frame and move with the board.
Ptr<host::fusion::ConstructionPlane> offset_plane(const Ptr<Component>& comp, double z_cm) {
    auto planes = comp->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(comp->xYConstructionPlane(), ValueInput::createByReal(z_cm));
    return planes->add(in);
}

}  // namespace

// ---------------------------------------------------------------------------
// Driver

NestingVisualization::NestingVisualization(Ptr<Design> design_, Options options)
    : design(std::move(design_)), options_(std::move(options)) {
    // Both handles may stay empty. Later code tests app before asking for the viewport and ui
    // before showing a message, so a layout can be drawn without a user interface.
    app = host::core::Application::get();
    if (app) ui = app->userInterface();
}

// Outside a running group the warnings and counters go to scratch_, which leaves the report of the
// last group as it was handed out. While in_group_ is set, reports_ must hold at least the running
// group's report.
GroupReport& NestingVisualization::current() const { return in_group_ ? reports_.back() : scratch_; }

void NestingVisualization::warn(const std::string& text) const {
    // Stored before the sink is called, so the report has the line whatever the sink does.
    current().warnings.push_back(text);
    if (options_.warn) {
        try {
            options_.warn(text);
        } catch (...) {
            // The sink promised not to throw; the line stays in the report.
        }
    }
}

// Null when the record names no body, when no resolver is set, or when the resolver throws. The
// result is not kept: one part is resolved again for its copy, finish, tag and cabinet name, so a
// caller must test each result and cannot rely on an earlier one.
Ptr<BRepBody> NestingVisualization::source_of(const Rectangle& rect) const {
    if (!rect.original_body || !options_.resolve_body) return nullptr;
    try {
        return options_.resolve_body(rect.original_body);
    } catch (...) {
        warn("Nesting visualization: the source body of " + rect.name + " cannot be reached: " +
             util::current_trace());
        return nullptr;
    }
}

// The native body gives its box and attributes in the frame of the component that holds it, not in
// the assembly's. A body without a native object is returned as it is. Callers test the body for
// null beforehand.
Ptr<BRepBody> NestingVisualization::native_body(const Ptr<BRepBody>& body, const std::string& name) const {
    try {
        if (auto nat = body->nativeObject()) return nat;
    } catch (const std::exception&) {
        warn(failed_line("reading the native body of " + name));  // The body itself stands in for its native body.
    }
    return body;
}

// Remembers the lay per rectangle, because the batch, the single insertion and the placeholder may
// all ask for the same part. A failed lay is remembered as well, so its trouble lines are warned
// about once and not at each attempt. Asking for the other face works the lay out anew.
std::optional<PartLay> NestingVisualization::lay_of(const Rectangle& rect, const Ptr<BRepBody>& source,
                                                    bool door_face_up) const {
    auto it = laid_.find(&rect);
    if (it != laid_.end() && it->second.door_face_up == door_face_up) return it->second.lay;
    std::vector<std::string> trouble;
    auto lay = lay_part(source, door_face_up, &trouble);
    for (const auto& line : trouble) warn("Nesting visualization: " + rect.name + ": " + line);
    // The two fields are written one by one, which leaves a turns value already stored by
    // _tag_nested_body in place.
    auto& entry = laid_[&rect];
    entry.lay = lay;
    entry.door_face_up = door_face_up;
    return lay;
}

// Translates the banded edges from the part's own letters to the sides of its slot on the board,
// as the banding marks need them.
std::string NestingVisualization::board_sides(const Rectangle& rect, const std::string& sides) const {
    // The stored turns include the extra quarter turn that may have been made to fit the slot,
    // which the rectangle itself does not know of. They are set by _tag_nested_body, so a part
    // must be tagged before its sides are asked for.
    if (auto it = laid_.find(&rect); it != laid_.end() && it->second.lay && it->second.turns)
        if (auto where = placement_of(*it->second.lay, *it->second.turns))
            return nest_frame::board_edges(*where, morvel::bandrules::edge_letters(sides));
    // Not laid by its box (no body, or laid by its longest edge): the
    // record's letters turned as the part lies.
    return morvel::bandrules::edge_letters(morvel::bandrules::board_frame_edges(sides, nesting::quarter_turns(rect)));
}

// Sheets, rectangles and cuts carry lengths in the job's unit while host geometry is in
// centimetres. A length must pass through here exactly once: 600 millimetres become 60.
double NestingVisualization::_to_cm(double value, units::Unit from_unit) { return units::unit_to_cm(value, from_unit); }

// Material, thickness and colour come from the first sheet alone, so the name speaks for that
// sheet should later ones differ. An empty list and a failed naming give the same plain name.
std::string NestingVisualization::_layout_name(const std::vector<Sheet>& sheets, units::Unit unit_type) const {
    try {
        if (sheets.empty()) return "Nesting_Layout";
        const Sheet& s = sheets.front();
        const std::string color = s.color.value_or("");
        return morvel::naming::nest_layout_name(s.material, std::optional<double>(s.thickness), units::code(unit_type), color);
    } catch (...) {
        warn(failed_line("naming the layout"));  // It takes the plain name.
        return "Nesting_Layout";
    }
}

double NestingVisualization::_scene_right_edge(const Ptr<Component>& root) const {
    // Starting from zero means that an empty scene, or one lying wholly left of the origin, gives
    // 0. Bodies ending at x = -20 and x = 135 give 135.
    double edge = 0.0;
    std::vector<Ptr<host::fusion::BRepBodies>> lists{root->bRepBodies()};
    // Bodies are reached through their occurrences and not through their components, so that their
    // boxes are in assembly coordinates, the ones the layout is placed in. Nested occurrences are
    // included.
    for (const auto& occ : *root->allOccurrences()) lists.push_back(occ->bRepBodies());
    for (const auto& list : lists) {
        // Two handlers with different reach: the inner one gives up a single body, the outer one
        // the rest of a list. The scan goes on either way, so trouble in the scene costs spacing
        // and not the layout.
        try {
            const std::size_t n = list->count();
            for (std::size_t i = 0; i < n; ++i) {
                auto b = list->item(i);
                try {
                    edge = std::max(edge, b->boundingBox()->maxPoint()->x());
                } catch (const std::exception&) {
                    warn(failed_line("reading a body's box"));  // A body without a readable box takes no room.
                }
            }
        } catch (const std::exception& e) {
            warn(std::string("Nesting visualization: a body list of the scene cannot be read: ") + e.what());
        }
    }
    return edge;
}

// Sketches are told apart by name alone. The occurrences passed in include the boards, whose
// components hold the slab's "Board" sketch next to "Labels", "Edge_Banding" and "Cut_Sequence",
// so renaming a sketch means checking the keep set as well. It has to run after the overlays are
// drawn.
void NestingVisualization::_hide_construction_sketches(const std::vector<Ptr<Occurrence>>& occurrences,
                                                       const std::set<std::string>& keep) const {
    for (const auto& occ : occurrences) {
        try {
            auto comp = occ->component();
            for (const auto& sk : *comp->sketches()) {
                try {
                    if (!keep.count(sk->name())) sk->isVisible(false);
                } catch (const std::exception&) {
                    warn(failed_line("hiding a construction sketch"));  // A sketch that cannot be hidden stays visible.
                }
            }
        } catch (const std::exception& e) {
            warn(std::string("Nesting visualization: sketches of a layout part cannot be hidden: ") + e.what());
        }
    }
}

// Builds the whole group under one new occurrence, so that deleting this occurrence undoes it. A
// failure while building is turned into a report entry, a message and an empty result. An empty
// list of sheets also returns nothing, so failure is read from the report's failed flag and not
// from the result.
std::vector<Ref> NestingVisualization::create_nested_visualization(const std::vector<Sheet>& sheets,
                                                                   units::Unit unit_type, double sheet_spacing,
                                                                   bool show_labels, bool door_face_up) {
    // The report is appended before the flag is set, because current() takes the last report as
    // soon as in_group_ is true.
    reports_.emplace_back();
    in_group_ = true;
    // Entries are keyed by the address of a rectangle, and another group's rectangles may come to
    // lie at the same addresses, so nothing may be carried over from one group to the next.
    laid_.clear();
    // Kept for _insert_placeholder, which does not get the choice as a parameter but has to ask
    // lay_of for the same face as the attempts before it.
    door_face_up_ = door_face_up;
    // Clears the flag on every way out, an exception included, so that later warnings go to
    // scratch_ and not to a report already handed over.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{in_group_};
    // This reference and current() have to name the same report, so no further report may be
    // appended while the call runs.
    GroupReport& rep = reports_.back();
    rep.sheets = static_cast<int>(sheets.size());
    Ptr<Occurrence> layout_occ;
    // Last step on both the good and the failed path, when the counters are final. The flag is
    // still set at that point, so a warning about the reader lands in the report it was reading.
    auto finish = [&] {
        if (options_.report) {
            try {
                options_.report(rep);
            } catch (...) {
                warn(failed_line("the group report's reader"));  // it does not undo the layout
            }
        }
    };
    try {
        auto root = design->rootComponent();
        // The layout stands at the root with no offset of its own, so x positions derived from the
        // scene's boxes hold inside it unchanged.
        layout_occ = root->occurrences()->addNewComponent(Matrix3D::create());
        auto layout = layout_occ->component();
        layout->name(_layout_name(sheets, unit_type));
        // Read back from the component, so that the messages and the report carry the name the
        // component really has.
        rep.layout_name = layout->name();
        // A layout whose gap is not recorded is measured again by its
        // readers, from the parts' boxes: said, not hidden.
        if (options_.cut_gap &&
            !layout->attributes()->add(FEATURES_GROUP, feature_kinds::CUT_GAP_ATTRIBUTE,
                                       cut_gap::record_text(*options_.cut_gap)))
            warn("Nesting visualization: the cut gap of " + rep.layout_name + " could not be recorded");
        // The scene is scanned for the first group only. Later groups drawn by the same object
        // continue from the edge the last finished group left behind.
        if (!_scene_max_x) _scene_max_x = _scene_right_edge(root);
        // A spacing below MIN_GAP_CM is raised to it.
        const double gap = std::max(_to_cm(sheet_spacing, unit_type), detail::MIN_GAP_CM);
        double widest = 0.0;
        for (const auto& s : sheets) widest = std::max(widest, _to_cm(s.width, unit_type));
        // The first board starts a gap and the width of the widest board beyond the scene. With
        // the scene ending at 100, boards 244 and 122 wide and a gap of 20, the boards start at
        // 364 and 628, and x ends at 770.
        double x = *_scene_max_x + widest + gap;
        std::vector<Ptr<Occurrence>> made;
        int n = 0;
        for (const auto& s : sheets) {
            ++n;
            auto got = util::with_context(util::format("sheet %d", n), [&] {
                return _place_sheet(layout, s, n, x, unit_type, show_labels, door_face_up);
            });
            made.insert(made.end(), got.begin(), got.end());
            x += _to_cm(s.width, unit_type) + gap;
        }
        // After the last board x is one gap too far; without it, the example above leaves 750, the
        // right edge of that board. With no sheets the old edge comes back. A failed group does
        // not get here, so the next one takes the same place.
        _scene_max_x = x - gap;
        _hide_construction_sketches(made);
        // The view shows the new layout beside the model; a view that cannot
        // be fitted only costs a warning.
        try {
            if (auto viewport = app ? app->activeViewport() : nullptr; viewport && !viewport->fit())
                warn("Nesting visualization: the view was not fitted (the viewport refused)");
        } catch (const std::exception& e) {
            warn(std::string("Nesting visualization: the view cannot be fitted: ") + e.what());
        }
        // Dropped parts do not fail the group. The layout stays and the user is told by name what
        // is absent from it.
        if (rep.dropped > 0) {
            const std::string text =
                util::format("Nesting visualization: %d part(s) of %s could not be placed:\n%s", rep.dropped,
                             rep.layout_name, util::join(rep.dropped_names, "\n"));
            warn(text);
            try {
                if (ui) ui->messageBox(text);
            } catch (const std::exception& e) {
                warn(std::string("Nesting visualization: the message cannot be shown: ") + e.what());
            }
        }
        finish();
        // Holds the boards and the parts that have a component of their own, sheet by sheet. Parts
        // inserted with the batch are bodies inside a board component and have no entry here.
        return {made.begin(), made.end()};
    } catch (...) {
        // Both texts are taken before the clean-up, whose own calls may throw and be caught in
        // turn.
        const std::string trace = util::current_trace();
        const std::string message = util::error_text(std::current_exception());
        rep.failed = true;
        rep.error = message;
        warn("Nesting visualization failed: " + trace);
        // A half-built layout must never pass for a finished nest: remove it,
        // or at least take the "Nest" name away from it.
        if (layout_occ) {
            // Stays false both when the host refuses the deletion and when it throws, so either
            // case leads to the renaming.
            bool gone = false;
            try {
                gone = layout_occ->deleteMe();
            } catch (const std::exception& e) {
                warn(std::string("Nesting visualization: the failed layout cannot be removed: ") + e.what());
            }
            if (!gone) {
                try {
                    layout_occ->component()->name("Failed_Nesting_Layout");
                } catch (const std::exception& e) {
                    warn(std::string("Nesting visualization: the failed layout cannot be renamed: ") + e.what());
                }
            }
        }
        try {
            if (ui) ui->messageBox(util::format("Nesting visualization failed:\n%s\n%s", message, trace));
        } catch (const std::exception& e) {
            warn(std::string("Nesting visualization: the failure message cannot be shown: ") + e.what());
        }
        finish();
        return {};
    }
}

// Tries each part in falling order of likeness: with the batch, as a single component, as a
// placeholder slab. When it returns, each rectangle has been counted once, as batched, single,
// placeholder or dropped. The offsets x and 0 are layout coordinates, while the overlays work in
// the board's own frame and get no offset.
std::vector<Ptr<Occurrence>> NestingVisualization::_place_sheet(const Ptr<Component>& layout, const Sheet& sheet,
                                                                int n, double x, units::Unit unit_type,
                                                                bool show_labels, bool door_face_up) {
    GroupReport& rep = current();
    auto drop = [&](const Rectangle& r) {
        ++rep.dropped;
        rep.dropped_names.push_back(util::format("Sheet_%d: %s", n, r.name.empty() ? std::string("Part") : r.name));
    };
    auto board = _add_board(layout, sheet, x, 0.0, n, unit_type);
    // The board component holds the batch and the overlays. Without it no part is tried, and all
    // rectangles of the sheet are reported as dropped.
    if (!board) {
        ++rep.boards_failed;
        for (const auto& r : sheet.rectangles) drop(*r);
        return {};
    }
    std::vector<Ptr<Occurrence>> out{board};
    const double thick = _to_cm(sheet.thickness, unit_type);
    auto [leftover, count] = _insert_sheet_parts_batched(board, sheet, x, 0.0, unit_type, thick, door_face_up);
    rep.batched += count;
    for (const auto& r : leftover) {
        Ptr<Occurrence> got;
        // A part gets a second attempt alone because the batch may have failed through a different
        // part. One without a reachable source goes straight to the placeholder.
        if (source_of(*r)) got = _insert_part_component(layout, board, *r, x, 0.0, unit_type, thick, door_face_up);
        if (got) {
            ++rep.single;
        } else {
            got = _insert_placeholder(layout, board, *r, x, 0.0, unit_type, thick);
            if (got) ++rep.placeholders;
        }
        if (got)
            out.push_back(got);
        else
            drop(*r);
    }
    auto board_comp = board->component();
    if (show_labels) {
        // The overlays lie on separate planes over the board: for a 1.8 cm sheet the marks are at
        // 3.3, the labels at 4.8 and the cuts at 5.8. The marks depend on the turns stored while
        // the parts above were tagged.
        _add_edge_banding_marks(board_comp, sheet, unit_type, thick + 1.5);
        _add_sheet_labels(board_comp, sheet, unit_type, thick + 3.0);
    }
    // Cuts are drawn whether or not labels are asked for.
    if (sheet.cuts && !sheet.cuts->empty()) _add_cut_sequence(board_comp, sheet, unit_type, thick + 4.0);
    return out;
}

// ---------------------------------------------------------------------------
// Boards and slabs

std::pair<Ptr<BRepBody>, Ptr<Sketch>> NestingVisualization::_slab(const Ptr<Component>& comp, double w, double h,
                                                                  double thick, const std::string& body_name) const {
    // The rectangle has its lower corner at the component's origin and is extruded upward from
    // there, so a slab is positioned by its occurrence's transform and not by its sketch. All
    // sizes are in centimetres. Failures pass to the caller, which turns them into a warning.
    auto sk = comp->sketches()->add(comp->xYConstructionPlane());
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(0, 0, 0), Point3D::create(w, h, 0));
    auto ex = comp->features()->extrudeFeatures();
    // The sketch holds a single rectangle, so its first profile is the inside of that rectangle.
    // Width and height must be above zero for there to be a profile.
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(thick));
    auto f = ex->add(in);
    // The sketch is returned even when the extrusion made no body, so callers have to test the
    // body but can use the sketch.
    if (f->bodies()->count() == 0) return {nullptr, sk};
    auto body = f->bodies()->item(0);
    body->name(body_name);
    return {body, sk};
}

Ptr<Occurrence> NestingVisualization::_add_board(const Ptr<Component>& layout, const Sheet& sheet, double x,
                                                 double y, int n, units::Unit unit_type) const {
    try {
        // The offset is in the occurrence's transform while the slab is drawn at the origin.
        // Bodies put into this component later must therefore be given in board coordinates.
        auto occ = layout->occurrences()->addNewComponent(translation(x, y, 0));
        occ->component()->name(util::format("Sheet_%d", n));
        const std::string body_name = util::format("Sheet_%d_%s_%s%s", n, sheet.material, util::repr(sheet.thickness),
                                                   std::string(units::code(unit_type)));
        auto [body, sk] = _slab(occ->component(), _to_cm(sheet.width, unit_type), _to_cm(sheet.height, unit_type),
                                _to_cm(sheet.thickness, unit_type), body_name);
        sk->name("Board");
        // Mostly transparent, so that the board does not hide what is drawn with it. Without a
        // body the occurrence is still returned, since the batch and the overlays need the
        // component and not the slab.
        if (body) body->opacity(0.3);
        return occ;
    } catch (const std::exception& e) {
        warn(util::format("Nesting visualization: the board of sheet %d cannot be made: %s", n, e.what()));
        return nullptr;
    }
}

// A missing source or target is passed over silently, as for a part whose source cannot be
// reached. Material and appearance are guarded separately, so losing one does not cost the other.
// The appearance goes second because a material brings a look of its own, which an explicit
// appearance has to override.
void NestingVisualization::_copy_finish(const Ptr<BRepBody>& src, const Ptr<BRepBody>& dst,
                                        std::vector<std::string>* trouble) {
    if (!src || !dst) return;
    try {
        if (auto m = src->material()) dst->material(m);
    } catch (const std::exception&) {
        if (trouble) trouble->push_back(failed_line("copying a material"));  // The copy keeps its own material.
    }
    try {
        if (auto a = src->appearance()) dst->appearance(a);
    } catch (const std::exception&) {
        if (trouble) trouble->push_back(failed_line("copying an appearance"));  // The copy keeps its own appearance.
    }
}

// ---------------------------------------------------------------------------
// Arranged part bodies

std::optional<Arranged> NestingVisualization::_arranged_tmp_body(const Rectangle& rect, double x_offset,
                                                                 double y_offset, units::Unit unit_type,
                                                                 double sheet_thickness_cm, bool door_face_up) {
    // Works on a temporary copy, which leaves the source body as it is. The order of steps
    // matters: lay flat, turn, measure, compare with the slot, shift. No value means that the part
    // cannot be shown as itself, and the caller goes on to its next way of showing it.
    try {
        auto original = source_of(rect);
        if (!original) return std::nullopt;
        const Ptr<BRepBody> source = native_body(original, rect.name);
        // How it lies is worked out first, so that a placeholder standing in
        // for a failed copy still says which face was to go up.
        auto lay = lay_of(rect, source, door_face_up);
        auto tbm = TemporaryBRepManager::get();
        auto copy = tbm->copy(source);
        if (!copy) return std::nullopt;
        if (!lay) return std::nullopt;
        const FlatFrame& frame = lay->frame;
        auto o = Point3D::create(0, 0, 0);
        auto z = Vector3D::create(0, 0, 1);
        auto flat = Matrix3D::create();
        // Carries the frame's u, v and n onto X, Y and Z, so the side chosen to go up faces +Z.
        // Both origins are zero, so the copy may land anywhere in the plane until the final shift.
        flat->setToAlignCoordinateSystems(o, frame.u, frame.v, frame.n, o, Vector3D::create(1, 0, 0),
                                          Vector3D::create(0, 1, 0), z);
        tbm->transform(copy, flat);
        int turns = nesting::quarter_turns(rect);
        // Turns about the Z axis through the origin, 90 degrees for each quarter. This moves the
        // copy as well as turning it, so a box read earlier no longer holds.
        auto turn = [&](int quarters) {
            auto m = Matrix3D::create();
            m->setToRotation(quarters * std::numbers::pi / 2.0, z, o);
            tbm->transform(copy, m);
        };
        if (turns) turn(turns);
        // The footprint must cover its slot: one more quarter turn when it
        // lies across it, else the part is not shown as itself.
        auto [mn, mx] = box_of(copy);
        const double ex = mx[0] - mn[0], ey = mx[1] - mn[1];
        const double w = _to_cm(rect.width, unit_type), h = _to_cm(rect.height, unit_type);
        const bool fits = std::abs(ex - w) <= detail::FOOTPRINT_TOL_CM && std::abs(ey - h) <= detail::FOOTPRINT_TOL_CM;
        // Example: a part lying 60 x 40 for a slot of 40 x 60 does not fit, but matches with its
        // sides exchanged, so one more quarter turn makes it cover the slot.
        const bool across = std::abs(ex - h) <= detail::FOOTPRINT_TOL_CM && std::abs(ey - w) <= detail::FOOTPRINT_TOL_CM;
        if (!fits) {
            if (!across) {
                // A part that misfits in the batch is tried again on its own and misfits again.
                // The set keeps the second attempt from repeating the warning.
                if (misfits_.insert(&rect).second)
                    warn(util::format("Nesting visualization: %s lies %s x %s cm flat but its slot is %s x %s cm; "
                                      "it is shown as a placeholder",
                                      rect.name, util::fixed(ex, 2), util::fixed(ey, 2), util::fixed(w, 2),
                                      util::fixed(h, 2)));
                return std::nullopt;
            }
            turn(1);
            // The extra turn must be counted, because the body's name and its nest record both
            // tell readers how the part lies. Three turns plus one wrap round to zero.
            turns = (turns + 1) % 4;
            // The turn moved the copy about the origin, so the shift below needs the new minimum
            // corner.
            std::tie(mn, mx) = box_of(copy);
        }
        // Subtracting the minimum corner brings the copy's lower corner onto the slot's and its
        // underside LIFT_CM above the board. With the sheet at 364, the slot at 10 and a minimum x
        // of -12 the shift is 386, and the corner lands at 374.
        tbm->transform(copy, translation(x_offset + _to_cm(rect.x, unit_type) - mn[0],
                                         y_offset + _to_cm(rect.y, unit_type) - mn[1],
                                         sheet_thickness_cm + detail::LIFT_CM - mn[2]));
        return Arranged{copy, rect.name + "_Nested" + turn_suffix(turns), turns, *lay};
    } catch (const std::exception& e) {
        warn(util::format("Nesting visualization: %s cannot be laid flat: %s", rect.name, e.what()));
        return std::nullopt;
    }
}

// Second attempt for one part. The copy is arranged afresh, as the batch may have moved its own
// copy into board coordinates. The new component has no offset, so the body keeps the layout
// coordinates it was arranged in. Null means that the caller should put a placeholder there.
Ptr<Occurrence> NestingVisualization::_insert_part_component(const Ptr<Component>& layout,
                                                             const Ptr<Occurrence>& /*board_occ*/,
                                                             const Rectangle& rect, double x_offset, double y_offset,
                                                             units::Unit unit_type, double sheet_thickness_cm,
                                                             bool door_face_up) {
    auto arranged = _arranged_tmp_body(rect, x_offset, y_offset, unit_type, sheet_thickness_cm, door_face_up);
    if (!arranged) return nullptr;
    Ptr<Occurrence> occ;
    Ptr<BaseFeature> base;
    bool editing = false;
    try {
        occ = layout->occurrences()->addNewComponent(Matrix3D::create());
        auto comp = occ->component();
        comp->name(arranged->name);
        // In a design with a timeline the host takes a temporary body only into a base feature
        // that is open for editing.
        base = comp->features()->baseFeatures()->add();
        base->startEdit();
        editing = true;
        comp->bRepBodies()->add(arranged->body, base);
        // Cleared before finishEdit is called, so that an exception from finishEdit itself is not
        // answered with a second finishEdit in the handler.
        editing = false;
        base->finishEdit();
        if (comp->bRepBodies()->count() >= 1) {
            auto body = comp->bRepBodies()->item(0);
            body->name(arranged->name);
            {
                std::vector<std::string> trouble;
                _copy_finish(source_of(rect), body, &trouble);
                for (const auto& line : trouble) warn(line);
            }
            // The turns and the lay of this very copy go into the record, not those of the
            // rectangle, since the copy may have been given one more turn.
            _tag_nested_body(body, rect, source_of(rect), arranged->turns, &arranged->lay);
        }
        return occ;
    } catch (const std::exception& e) {
        warn(util::format("Nesting visualization: %s cannot be inserted on its own: %s", rect.name, e.what()));
        // The edit is closed before the component that holds the feature is deleted.
        if (editing) {
            try {
                base->finishEdit();
            } catch (const std::exception& e2) {
                warn(std::string("Nesting visualization: an open edit cannot be closed: ") + e2.what());
            }
        }
        // The half-made component would lie under the placeholder untagged.
        if (occ) {
            try {
                occ->deleteMe();
            } catch (const std::exception& e2) {
                warn(std::string("Nesting visualization: a half-made part component cannot be removed: ") +
                     e2.what());
            }
        }
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Batched insertion and placeholders

std::pair<std::vector<nesting::RectPtr>, int> NestingVisualization::_insert_sheet_parts_batched(
    const Ptr<Occurrence>& board_occ, const Sheet& sheet, double x_offset, double y_offset,
    units::Unit unit_type, double sheet_thickness_cm, bool door_face_up) {
    // Keeps the rectangle together with its copy, because the naming and tagging after the
    // insertion need the turns and lay found while arranging.
    struct Prepared {
        nesting::RectPtr rect;
        Arranged arranged;
        double ex = 0.0, ey = 0.0;  // the arranged body's extents, cm
    };
    // Puts the sheet's copies into the board component under a single base feature, then finds out
    // which new body belongs to which part. Returned are the parts that did not get in and the
    // number that did; together they account for all rectangles of the sheet.
    std::vector<nesting::RectPtr> leftover;
    std::vector<Prepared> prepared;
    for (const auto& r : sheet.rectangles) {
        std::optional<Arranged> a;
        if (source_of(*r)) a = _arranged_tmp_body(*r, x_offset, y_offset, unit_type, sheet_thickness_cm, door_face_up);
        if (!a)
            leftover.push_back(r);
        else
            prepared.push_back({r, std::move(*a)});
    }
    // Leaves before a base feature is made, which would otherwise stay empty in the board
    // component.
    if (prepared.empty()) return {leftover, 0};

    Ptr<Component> board_comp;
    Ptr<BaseFeature> base;
    bool editing = false;
    // Undoes the batch: closes an open edit, then deletes the base feature with the bodies it
    // brought. The caller inserts the same parts again afterwards, so bodies left here would show
    // them twice.
    auto discard = [&](const std::string& why) {
        warn("Nesting visualization: the batched insertion failed, its parts go in one by one: " + why);
        if (editing) {
            try {
                base->finishEdit();
            } catch (const std::exception& e) {
                warn(std::string("Nesting visualization: an open edit cannot be closed: ") + e.what());
            }
            editing = false;
        }
        // What the batch added would stand untagged beside the board body,
        // where readers take a body without a nest record for the board.
        if (base) {
            try {
                base->deleteMe();
            } catch (const std::exception& e) {
                warn(std::string("Nesting visualization: the failed batch cannot be removed: ") + e.what());
            }
        }
    };
    try {
        board_comp = board_occ->component();
        auto tbm = TemporaryBRepManager::get();
        // The copies were arranged in layout coordinates, but the board's transform already holds
        // the sheet's offset. Without this shift it would count twice. A corner at 374 on a sheet
        // at 364 becomes 10 in the board.
        auto back = translation(-x_offset, -y_offset, 0.0);
        for (auto& p : prepared) {
            tbm->transform(p.arranged.body, back);
            auto [mn, mx] = box_of(p.arranged.body);
            // Extents are measured on the copy and not taken from the rectangle, which may differ
            // from it by up to the footprint tolerance and would blur the matching below.
            p.ex = mx[0] - mn[0];
            p.ey = mx[1] - mn[1];
        }
        base = board_comp->features()->baseFeatures()->add();
        base->startEdit();
        editing = true;
        for (auto& p : prepared) board_comp->bRepBodies()->add(p.arranged.body, base);
        editing = false;
        base->finishEdit();
    } catch (...) {
        discard(util::current_trace());
        // The whole list is returned in place of leftover, which already holds some of these
        // rectangles; adding to it would enter those twice.
        return {sheet.rectangles, 0};
    }

    std::vector<Ptr<BRepBody>> added;
    try {
        // Read through the base feature and not through the component, whose bodies include the
        // board's own slab.
        auto bodies = base->bodies();
        const std::size_t n = bodies->count();
        for (std::size_t i = 0; i < n; ++i) added.push_back(bodies->item(i));
    } catch (...) {
        discard(util::current_trace());
        // The parts that could not be arranged are already in leftover, so adding the prepared
        // ones gives the whole sheet.
        for (auto& p : prepared) leftover.push_back(p.rect);
        return {leftover, 0};
    }

    int count = 0;
    for (auto& p : prepared) {
        // Built anew for each part, because a claimed body is taken out of added and the indices
        // of the two lists have to agree. The order in which the host lists the bodies is not
        // relied on.
        std::vector<std::optional<std::pair<Corner, Corner>>> boxes;
        for (const auto& b : added) {
            try {
                boxes.emplace_back(box_of(b));
            } catch (const std::exception&) {
                warn(failed_line("reading the box of a laid-out body"));  // It matches no part.
                // An empty entry keeps the later boxes at the same index as their bodies.
                boxes.emplace_back(std::nullopt);
            }
        }
        const auto found =
            _match_body(boxes, _to_cm(p.rect->x, unit_type), _to_cm(p.rect->y, unit_type), p.ex, p.ey);
        if (!found) {
            // The part is inserted on its own later, and the body it could not claim is removed
            // below, so it does not appear twice.
            leftover.push_back(p.rect);
            continue;
        }
        const std::size_t best = *found;
        auto body = added[best];
        // A claimed body leaves the list, so two parts cannot take the same one, and what remains
        // at the end belongs to no part.
        added.erase(added.begin() + static_cast<std::ptrdiff_t>(best));
        try {
            body->name(p.arranged.name);
        } catch (const std::exception&) {
            warn(failed_line("naming " + p.arranged.name));  // The body keeps the host's name.
        }
        {
            std::vector<std::string> trouble;
            _copy_finish(source_of(*p.rect), body, &trouble);
            for (const auto& line : trouble) warn(line);
        }
        _tag_nested_body(body, *p.rect, source_of(*p.rect), p.arranged.turns, &p.arranged.lay);
        ++count;
    }
    // Bodies no part claimed would pass for board bodies: take them out one by one.
    for (const auto& body : added) {
        try {
            // Taking a body out by a remove feature leaves the base feature and the bodies already
            // claimed from it in place.
            board_comp->features()->removeFeatures()->add(body);
        } catch (const std::exception& e) {
            warn(std::string("Nesting visualization: an unmatched batch body cannot be removed: ") + e.what());
        }
    }
    return {leftover, count};
}

// Picks, among the bodies of the wanted size, the one whose lower corner is nearest to the slot's
// corner, the first of equals. The wanted corner and the boxes must both be in board coordinates.
// Boxes that could not be read are passed over.
std::optional<std::size_t> NestingVisualization::_match_body(
    const std::vector<std::optional<std::pair<Corner, Corner>>>& boxes, double want_x, double want_y, double ex,
    double ey) {
    std::optional<std::size_t> best;
    double best_d = 0.0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i]) continue;
        const auto& [mn, mx] = *boxes[i];
        // Same size as the arranged copy, so a neighbour's body is never taken.
        if (std::abs((mx[0] - mn[0]) - ex) > detail::MATCH_CM || std::abs((mx[1] - mn[1]) - ey) > detail::MATCH_CM) continue;
        // Sum of the distances in x and y. For a slot at (10, 0) and two bodies of equal size at
        // (10, 0) and (51, 0) the distances are 0 and 41, and the first is taken.
        const double d = std::abs(mn[0] - want_x) + std::abs(mn[1] - want_y);
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    // The nearest body may still belong to another slot, when the part's own body is missing and a
    // twin of the same size is left. The distance test turns it down.
    if (!best || best_d > detail::MATCH_CM) return std::nullopt;
    return best;
}

// Last resort for a part: a slab of the slot's size at the slot's place. The width and height of
// the rectangle are those it takes up on the sheet, so the slab is not rotated; the turns appear
// in its name and its record.
Ptr<Occurrence> NestingVisualization::_insert_placeholder(const Ptr<Component>& layout,
                                                          const Ptr<Occurrence>& /*board_occ*/, const Rectangle& rect,
                                                          double x_offset, double y_offset,
                                                          units::Unit unit_type, double sheet_thickness_cm) {
    try {
        auto occ = layout->occurrences()->addNewComponent(
            translation(x_offset + _to_cm(rect.x, unit_type), y_offset + _to_cm(rect.y, unit_type),
                        sheet_thickness_cm + detail::LIFT_CM));
        auto comp = occ->component();
        comp->name(rect.name + "_Placeholder" + turn_suffix(nesting::quarter_turns(rect)));
        auto [body, sk] = _slab(comp, _to_cm(rect.width, unit_type), _to_cm(rect.height, unit_type),
                                sheet_thickness_cm, comp->name());
        if (body) {
            // The slab stands in for the part as it would have lain.
            std::optional<PartLay> lay;
            // Usually answered from laid_, as the attempts before asked for the same face. Without
            // a reachable source there is no lay, and the record goes without box and feature
            // records.
            if (auto original = source_of(rect)) lay = lay_of(rect, native_body(original, rect.name), door_face_up_);
            // Passing no turns makes the tag take those of the rectangle, since a slab is not
            // given the extra quarter turn.
            _tag_nested_body(body, rect, source_of(rect), std::nullopt, lay ? &*lay : nullptr);
        }
        return occ;
    } catch (const std::exception& e) {
        warn(util::format("Nesting visualization: no placeholder for %s: %s", rect.name, e.what()));
        return nullptr;
    }
}

// Empty when the source cannot be reached or read. The name goes into the nest record as well as
// the label, so both show the same cabinet.
std::string NestingVisualization::_cabinet_of(const Rectangle& rect) const {
    std::string cabinet;
    if (auto body = source_of(rect)) {
        try {
            // A body seen through an occurrence is named after that occurrence's component;
            // otherwise the component that owns the body gives the name.
            auto occ = body->assemblyContext();
            if (occ && occ->component())
                cabinet = occ->component()->name();
            else
                cabinet = body->parentComponent()->name();
        } catch (...) {
            warn(failed_line("reading the cabinet of " + (rect.name.empty() ? std::string("Part") : rect.name)));
            cabinet.clear();  // The part is named alone.
        }
    }
    return cabinet;
}

std::string NestingVisualization::_part_label(const Rectangle& rect) const {
    const std::string name = rect.name.empty() ? std::string("Part") : rect.name;
    const std::string cabinet = _cabinet_of(rect);
    // The cabinet is put in front unless the part's name already contains it: "Door" in "Base 60"
    // becomes "Base 60 / Door", while "Base 60 Door" stays as it is.
    if (!cabinet.empty() && name.find(cabinet) == std::string::npos) return cabinet + " / " + name;
    return name;
}

// ---------------------------------------------------------------------------
// Nest record

std::string NestingVisualization::nest_record_text(
    bool rotated, int turns, const std::string& name,
    const std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>>& box, std::optional<bool> flipped,
    bool edge_frame, const std::string& cabinet) {
    // What is not known is left out and not written as null, so readers go by the presence of a
    // key. The frame key marks a part laid by its longest edge, whose feature records its box
    // cannot place. Keys keep the order in which they are set here.
    OrderedJson rec = OrderedJson::object();
    rec["rotated"] = rotated;
    rec["turns"] = turns;
    rec["name"] = name;
    if (!cabinet.empty()) rec["cabinet"] = cabinet;
    if (box) {
        rec["bmin"] = OrderedJson::array({box->first[0], box->first[1], box->first[2]});
        rec["bmax"] = OrderedJson::array({box->second[0], box->second[1], box->second[2]});
    }
    if (flipped) rec["flipped"] = *flipped;
    if (edge_frame) rec["frame"] = std::string(nest_frame::EDGE_FRAME);
    return util::compact_json(rec);
}

// Copies the source's feature records onto the laid-out body unchanged, still in the source's
// coordinates, and adds the nest record with the box, flip and turns that lead from there to the
// board. On false the body is counted as untagged and a warning is written; the body itself stays
// in the layout.
bool NestingVisualization::_tag_nested_body(const Ptr<BRepBody>& comp_body, const Rectangle& rect,
                                            const Ptr<BRepBody>& original_body, std::optional<int> turns,
                                            const PartLay* lay) {
    try {
        std::optional<std::string> features;
        std::optional<std::pair<Corner, Corner>> box;
        if (original_body) {
            // Feature records and the box both come from the native body, in
            // the frame of the component that holds it: the frame the records
            // give their coordinates in.
            const Ptr<BRepBody> source = native_body(original_body, rect.name);
            // Records and box are read in separate guarded steps, so a part may carry one without
            // the other.
            try {
                if (auto a = source->attributes()->itemByName(FEATURES_GROUP, feature_kinds::FEATURES_ATTRIBUTE)) features = a->value();
            } catch (const std::exception&) {
                warn(failed_line("reading the feature records of " + rect.name));  // None are copied.
                features.reset();
            }
            try {
                box = box_of(source);
            } catch (const std::exception&) {
                warn(failed_line("reading the box of " + rect.name));  // The nest record goes without it.
                box.reset();
            }
        }
        // The remainder of a negative number is negative in C++, hence the second step: -1 becomes
        // 3, and 5 becomes 1.
        const int t = turns ? ((*turns % 4) + 4) % 4 : nesting::quarter_turns(rect);
        // Readers place the feature records by the box frame of
        // nest_frame.h: unflipped unless the part was laid the other face up.
        const bool flipped = lay && lay->box_frame && lay->flipped;
        const std::string record =
            nest_record_text(rect.rotated, t, rect.name, box, flipped, lay && !lay->box_frame, _cabinet_of(rect));
        // Stored before an attribute is written, because board_sides needs the turns even if the
        // tagging fails further down.
        laid_[&rect].turns = t;
        Ptr<host::fusion::Attribute> copied;
        if (features && !features->empty()) {
            try {
                copied = comp_body->attributes()->add(FEATURES_GROUP, feature_kinds::FEATURES_ATTRIBUTE, *features);
            } catch (const std::exception& e) {
                warn(util::format("Nesting visualization: the feature records of %s cannot be copied: %s", rect.name,
                                  e.what()));
            }
        }
        try {
            // The host can also refuse by returning null. Throwing here sends that case through
            // the same handler as a real exception, where the copied features are taken off again.
            if (!comp_body->attributes()->add(FEATURES_GROUP, feature_kinds::NEST_ATTRIBUTE, record))
                throw std::runtime_error("the host refused the attribute");
        } catch (const std::exception& e) {
            // A body with features but no nest record reads as a board body:
            // take the features off again.
            ++current().untagged;
            std::string undone;
            if (copied) {
                try {
                    copied->deleteMe();
                } catch (const std::exception& e2) {
                    undone = std::string("; its copied feature records cannot be removed: ") + e2.what();
                }
            }
            warn(util::format("Nesting visualization: %s carries no nest record: %s%s", rect.name, e.what(), undone));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ++current().untagged;
        warn(util::format("Nesting visualization: %s cannot be tagged: %s", rect.name, e.what()));
        return false;
    }
}

// ---------------------------------------------------------------------------
// Lay-flat frame

std::optional<FlatFrame> NestingVisualization::_flat_frame(const Ptr<BRepBody>& body, bool door_face_up) const {
    // Passes the lines that lay_flat_frame can only collect on to warn, where they reach the
    // report.
    std::vector<std::string> trouble;
    auto frame = lay_flat_frame(body, door_face_up, &trouble);
    for (const auto& line : trouble) warn(line);
    return frame;
}

std::optional<nest_frame::Placement> placement_of(const PartLay& lay, int turns) {
    // A part laid by its longest edge is not lined up with its box, so no placement can be derived
    // from the box. board_sides then falls back on the turns of the rectangle.
    if (!lay.box_frame) return std::nullopt;
    return nest_frame::placement(lay.bmin, lay.bmax, lay.flipped, turns);
}

namespace {

// Whether a body lies square in its box: its largest planar face faces
// along the thickness axis and every straight edge of that face's outline
// runs along one of the other two box axes (an L or U outline does; a panel
// drawn askew in its component does not).
bool lies_square(const Ptr<BRepBody>& body, const Corner& mn, const Corner& mx) {
    constexpr double tol = 1e-6;
    const int t = thickness_axis(mn, mx);
    auto face = NestingVisualization::_find_largest_planar_face(body);
    if (!face) return false;
    auto plane = host::core::Plane::cast(face->geometry());
    if (!plane) return false;
    auto n = plane->normal();
    n->normalize();
    const Corner nv{n->x(), n->y(), n->z()};
    // The absolute value accepts a normal pointing either way along the axis.
    if (std::abs(std::abs(nv[static_cast<std::size_t>(t)]) - 1.0) > tol) return false;
    for (const auto& loop : *face->loops()) {
        // Inner loops are cut-outs, which may run at an angle without the panel itself being
        // askew.
        if (!loop->isOuter()) continue;
        for (const auto& edge : *loop->edges()) {
            auto line = host::core::Line3D::cast(edge->geometry());
            // Curved edges say nothing about the direction, so rounded corners do not make a part
            // askew.
            if (!line) continue;
            auto a = line->startPoint(), b = line->endPoint();
            const Corner d{b->x() - a->x(), b->y() - a->y(), b->z() - a->z()};
            // An edge of (40, 0, 0) has one component off zero and passes, one of (30, 5, 0) has
            // two and makes the part askew. So does a straight chamfer across a corner of the
            // outline.
            int off_axis = 0;  // components clearly off zero
            for (double c : d)
                if (std::abs(c) > tol) ++off_axis;
            if (off_axis > 1) return false;
        }
    }
    return true;
}

}  // namespace

// Decides how a body is to be laid flat without moving it; the frame and the box are in the body's
// own coordinates. Normally the box decides, which lets readers rebuild the placement from the
// nest record. A poorly filled box with an askew outline leads to the longest edge instead. No
// value means that the part cannot be laid.
std::optional<PartLay> lay_part(const Ptr<BRepBody>& body, bool door_face_up, std::vector<std::string>* trouble) {
    auto note = [&](const std::string& line) {
        if (trouble) trouble->push_back(line);
    };
    if (!body) return std::nullopt;
    PartLay lay;
    try {
        std::tie(lay.bmin, lay.bmax) = box_of(body);
    } catch (const std::exception&) {
        note(failed_line("reading a part's box"));  // Nothing to lay it by.
        return std::nullopt;
    }
    const auto& mn = lay.bmin;
    const auto& mx = lay.bmax;
    const double box_volume = (mx[0] - mn[0]) * (mx[1] - mn[1]) * (mx[2] - mn[2]);
    std::optional<double> volume;
    try {
        volume = body->volume();
    } catch (const std::exception&) {
        note(failed_line("measuring a part's volume"));  // Taken to lie square in its box.
    }
    bool askew = false;
    // The outline is read only when the volume leaves doubt. A well-filled box, or an unknown
    // volume, is taken as square.
    if (volume && box_volume > 0.0 && *volume < nest_frame::MIN_BOX_FILL * box_volume) {
        // Little of its box is filled: an L or U outline, or a panel drawn
        // askew in its component, whose box frame would lay it across itself.
        try {
            askew = !lies_square(body, mn, mx);
        } catch (const std::exception&) {
            note(failed_line("reading a part's outline"));  // Taken to lie askew.
            askew = true;
        }
    }
    if (askew) {
        // The volume is known whenever askew is set, since only the branch above sets it. A body
        // of 1080 in a box of 60 x 40 x 1.8, which is 4320, is reported as 25%.
        note(util::format("the body fills only %s%% of its box and does not lie square in it, so it is laid by its "
                          "longest edge; its feature records cannot be placed by its box",
                          util::fixed(100.0 * *volume / box_volume, 0)));
        auto frame = lay_flat_frame(body, door_face_up, trouble);
        if (!frame) return std::nullopt;
        lay.frame = *frame;
        // Makes placement_of return nothing and puts the frame key into the nest record, so that
        // the box is not used to place features.
        lay.box_frame = false;
        return lay;
    }
    try {
        const int side = NestingVisualization::_up_side(body, door_face_up, trouble);
        // Worked out for zero turns. The rectangle's turns are applied to the copy later, so one
        // remembered lay serves whatever turns the part ends up with. The side may be 0 when no
        // side stands out.
        const auto where = nest_frame::placement(mn, mx, nest_frame::flipped_for(dxf::canonical_frame(mn, mx), side), 0);
        lay.flipped = where.flipped;
        const auto axes = nest_frame::lay_axes(where);
        auto vec = [](const nest_frame::Vec3& a) { return Vector3D::create(a[0], a[1], a[2]); };
        lay.frame = FlatFrame{vec(axes.x), vec(axes.y), vec(axes.z)};
        return lay;
    } catch (const std::exception&) {
        note(failed_line("laying a part by its box"));  // It cannot be laid.
        return std::nullopt;
    }
}

// Builds a right-handed frame from a face and its longest straight edge: n points up, u runs along
// the edge, and v is n x u. With n = (0, 0, 1) and u = (1, 0, 0), v is (0, 1, 0). No value when
// there is no planar face or no usable edge.
std::optional<FlatFrame> lay_flat_frame(const Ptr<BRepBody>& body, bool door_face_up,
                                        std::vector<std::string>* trouble) {
    using NV = NestingVisualization;
    Ptr<BRepFace> face;
    Ptr<Vector3D> n;
    if (auto up = NV::_up_face_and_normal(body, door_face_up, trouble)) {
        face = up->face;
        n = up->normal;
    } else {
        // No machined side was found, so the largest flat face serves, with the normal of its
        // plane as it stands. The choice of face to go up then no longer follows the machining.
        face = NV::_find_largest_planar_face(body, trouble);
        if (!face) return std::nullopt;
        auto plane = host::core::Plane::cast(face->geometry());
        if (!plane) return std::nullopt;
        n = plane->normal();
    }
    n->normalize();
    // The normal has to be of length one here, because the edges are projected with it.
    auto u = NV::_longest_edge_direction(face, n, trouble);
    if (!u) return std::nullopt;
    auto v = n->crossProduct(u);
    if (v->length() < 1e-6) return std::nullopt;
    v->normalize();
    return FlatFrame{u, v, n};
}

// Faces that are not planar are passed over. The first of equal faces is kept, which for a plain
// panel is whichever broad side the body lists first. Null when there is no planar face or the
// faces cannot be read.
Ptr<BRepFace> NestingVisualization::_find_largest_planar_face(const Ptr<BRepBody>& body,
                                                             std::vector<std::string>* trouble) {
    try {
        Ptr<BRepFace> best;
        double best_area = 0.0;
        for (const auto& f : *body->faces()) {
            if (f->geometry()->surfaceType() != host::core::SurfaceTypes::PlaneSurfaceType) continue;
            const double a = f->area();
            if (!best || a > best_area) {
                best = f;
                best_area = a;
            }
        }
        return best;
    } catch (const std::exception&) {
        if (trouble) trouble->push_back(failed_line("reading the flat faces of a body"));  // No face to lie on.
        return nullptr;
    }
}

// Looks through the inner loops as well as the outline. The result is a unit vector at right
// angles to the normal, pointing from the edge's start to its end; the first of equally long edges
// is kept. Null when the face has no usable straight edge.
Ptr<Vector3D> NestingVisualization::_longest_edge_direction(const Ptr<BRepFace>& face, const Ptr<Vector3D>& normal,
                                                            std::vector<std::string>* trouble) {
    try {
        Ptr<Vector3D> best;
        double best_len = 0.0;
        const double nx = normal->x(), ny = normal->y(), nz = normal->z();
        for (const auto& loop : *face->loops()) {
            for (const auto& edge : *loop->edges()) {
                auto line = host::core::Line3D::cast(edge->geometry());
                if (!line) continue;
                auto a = line->startPoint(), b = line->endPoint();
                double vx = b->x() - a->x(), vy = b->y() - a->y(), vz = b->z() - a->z();
                const double len = std::sqrt(vx * vx + vy * vy + vz * vz);
                // Written as a negation so that a NaN length is skipped too. Edges of zero length
                // fall out as well, as the best length starts at zero.
                if (!(len > best_len)) continue;
                const double dot = vx * nx + vy * ny + vz * nz;
                // Takes out the part of the edge that runs along the normal. With the normal (0,
                // 0, 1), an edge of (3, 0, 4) becomes (3, 0, 0) and gives the direction (1, 0, 0).
                // An edge along the normal leaves nothing and is skipped.
                vx -= dot * nx;
                vy -= dot * ny;
                vz -= dot * nz;
                if (std::sqrt(vx * vx + vy * vy + vz * vz) < 1e-6) continue;
                auto d = Vector3D::create(vx, vy, vz);
                d->normalize();
                best = d;
                // Edges compete by their full length, not by the projected one.
                best_len = len;
            }
        }
        return best;
    } catch (const std::exception&) {
        if (trouble) trouble->push_back(failed_line("reading the edges of a face"));  // No direction to lie along.
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Machined side

std::vector<OrderedJson> NestingVisualization::_read_features(const Ptr<BRepBody>& body,
                                                              std::vector<std::string>* trouble) {
    // The records are read here to find the machined side and for nothing else, so in each failing
    // case an empty list is enough and the faces decide. Copying the records onto the laid-out
    // body is a separate step that uses the raw text.
    auto say = [&](const std::string& why) {
        if (trouble) trouble->push_back("Nesting visualization: the feature records of a body " + why);
    };
    try {
        auto a = body->attributes()->itemByName(FEATURES_GROUP, feature_kinds::FEATURES_ATTRIBUTE);
        if (!a) return {};
        const std::string text = a->value();
        // Measured before parsing, so that oversized text is not turned into a document first.
        if (text.size() > kMaxFeatureText) {
            say(util::format("are %d bytes, more than the %d read; its side is found from its faces",
                             static_cast<int>(text.size()), static_cast<int>(kMaxFeatureText)));
            return {};
        }
        auto j = util::parse_json(text, {.max_depth = kMaxFeatureDepth});
        if (!j.is_array()) {
            say("are not a list; its side is found from its faces");
            return {};
        }
        return std::vector<OrderedJson>(j.begin(), j.end());
    } catch (...) {
        say("cannot be read (" + util::error_text(std::current_exception()) + "); its side is found from its faces");
        return {};
    }
}

// Lets the feature records vote on the machined side along axis t: 1 for the box's maximum side,
// -1 for its minimum side, 0 for a tie or no usable record. With a set of types given, other
// records and those without a type are left out. Records and box must be in the same frame.
int NestingVisualization::_open_side(const std::vector<OrderedJson>& feats, int t, const Corner& mn, const Corner& mx,
                                     const std::set<std::string>& only) {
    const double tmin = mn.at(t), tmax = mx.at(t), eps = 0.05;
    int score = 0;
    for (const auto& f : feats) {
        if (!f.is_object()) continue;
        std::optional<std::string> typ;
        if (auto it = f.find("type"); it != f.end() && it->is_string()) typ = it->get<std::string>();
        if (!only.empty() && (!typ || !only.count(*typ))) continue;
        if (auto it = f.find("box"); it != f.end()) {
            // A box holds six numbers, the three minima and then the three maxima, so axis t is at
            // t and t + 3. A record whose box is unusable is skipped even if it has a center.
            auto lo = number_at(*it, static_cast<std::size_t>(t));
            auto hi = number_at(*it, static_cast<std::size_t>(t) + 3);
            if (!lo || !hi) continue;
            const bool touch_min = std::abs(*lo - tmin) < eps;
            const bool touch_max = std::abs(*hi - tmax) < eps;
            // Only a feature open to one side counts. On a panel from 0 to 1.8, a pocket from 0.6
            // to 1.8 votes for the maximum side, while a hole from 0 to 1.8 touches both sides and
            // votes for neither.
            if (touch_min && !touch_max) --score;
            if (touch_max && !touch_min) ++score;
        } else if (auto ct = f.find("center"); ct != f.end()) {
            auto c = number_at(*ct, static_cast<std::size_t>(t));
            if (!c) continue;
            // A center votes for the nearer side; one exactly in the middle goes to the minimum
            // side.
            if (std::abs(*c - tmin) <= std::abs(*c - tmax))
                --score;
            else
                ++score;
        }
    }
    return score > 0 ? 1 : score < 0 ? -1 : 0;
}

// Finds the largest planar face lying in the maximum side (sign above zero) or the minimum side of
// the box along axis t. A face that cannot be read is skipped, a body whose faces cannot be listed
// gives null.
Ptr<BRepFace> NestingVisualization::_side_planar_face(const Ptr<BRepBody>& body, int t, int sign, const Corner& mn,
                                                      const Corner& mx, std::vector<std::string>* trouble) {
    const double target = sign > 0 ? mx.at(t) : mn.at(t);
    Ptr<BRepFace> best;
    double best_area = 0.0;
    try {
        auto faces = body->faces();
        const std::size_t n = faces->count();
        for (std::size_t i = 0; i < n; ++i) {
            auto f = faces->item(i);
            try {
                if (f->geometry()->surfaceType() != host::core::SurfaceTypes::PlaneSurfaceType) continue;
                auto bb = f->boundingBox();
                const Corner fmn = corner(bb->minPoint()), fmx = corner(bb->maxPoint());
                // A face spanning more than 0.01 cm along the axis is tilted or stands upright.
                // The next test drops faces more than 0.05 cm from the side, such as the floor of
                // a pocket.
                if (fmx[t] - fmn[t] > 0.01) continue;
                if (std::abs((fmn[t] + fmx[t]) / 2 - target) > 0.05) continue;
                const double a = f->area();
                if (a > best_area) {
                    best = f;
                    best_area = a;
                }
            } catch (const std::exception&) {
                if (trouble) trouble->push_back(failed_line("reading a face of a body"));  // That face is passed over.
                continue;
            }
        }
    } catch (const std::exception&) {
        if (trouble) trouble->push_back(failed_line("reading the faces of a body"));  // No side face.
        return nullptr;
    }
    return best;
}

// Judges the machined side from the shape when no record tells it. Openings and split faces count
// first, the remaining flat area decides a tie. The result has the same meaning as in _open_side,
// with 0 for two sides that look alike.
int NestingVisualization::_geometric_open_side(const Ptr<BRepBody>& body, int t, const Corner& mn, const Corner& mx,
                                               std::vector<std::string>* trouble) {
    std::map<int, int> score;
    std::map<int, double> area;
    try {
        for (int sign : {-1, 1}) {
            const double target = sign > 0 ? mx.at(t) : mn.at(t);
            int faces = 0, inner = 0;
            double f_area = 0.0;
            auto list = body->faces();
            const std::size_t n = list->count();
            for (std::size_t i = 0; i < n; ++i) {
                auto f = list->item(i);
                try {
                    if (f->geometry()->surfaceType() != host::core::SurfaceTypes::PlaneSurfaceType) continue;
                    auto bb = f->boundingBox();
                    const Corner fmn = corner(bb->minPoint()), fmx = corner(bb->maxPoint());
                    if (fmx[t] - fmn[t] > 0.01) continue;
                    if (std::abs((fmn[t] + fmx[t]) / 2 - target) > 0.05) continue;
                    ++faces;
                    try {
                        f_area += f->area();
                    } catch (const std::exception&) {
                        if (trouble) trouble->push_back(failed_line("measuring a face's area"));  // The face still counts, without its area.
                    }
                    for (const auto& loop : *f->loops())
                        if (!loop->isOuter()) ++inner;
                } catch (const std::exception&) {
                    if (trouble) trouble->push_back(failed_line("reading a face of a body"));  // That face is passed over.
                    continue;
                }
            }
            // An untouched side is one face without inner loops and scores 0. Each opening adds
            // one, and each further face a groove has split off adds one. A side with one face and
            // two holes scores 2, a side cut into two faces scores 1. The floor of zero covers a
            // side without a face.
            score[sign] = inner + std::max(faces - 1, 0);
            area[sign] = f_area;
        }
    } catch (const std::exception&) {
        if (trouble) trouble->push_back(failed_line("reading the faces of a body"));  // Neither side is told.
        return 0;
    }
    if (score[1] > score[-1]) return 1;
    if (score[-1] > score[1]) return -1;
    const double a_up = area[1], a_dn = area[-1];
    // With equal scores the side that lost more of its surface is taken as the machined one: 2350
    // against 2400 picks the side with 2350. Differences of up to 0.2 square centimetres are
    // treated as equal.
    if (std::abs(a_up - a_dn) > 0.2) return a_up < a_dn ? 1 : -1;
    return 0;
}

// Asks three sources in order of trust: hinge cup records, the other feature records, the shape of
// the faces. Returns 1 or -1 for the side of the thickness axis that goes up, or 0 if undecided.
// Failures end in 0 as well, so callers need no handler for them.
int NestingVisualization::_up_side(const Ptr<BRepBody>& body, bool door_face_up, std::vector<std::string>* trouble) {
    try {
        const auto feats = _read_features(body, trouble);
        const auto [mn, mx] = box_of(body);
        const int t = thickness_axis(mn, mx);
        int target = 0;
        if (!feats.empty()) {
            // Cup records are asked alone first, so that many other features cannot outvote them.
            // They are also the only case in which door_face_up matters: with the cups on side 1
            // it sends side -1 up, without it side 1.
            const int hinge = _open_side(feats, t, mn, mx, morvel::hinge_kinds::cup_records());
            if (hinge != 0)
                target = door_face_up ? -hinge : hinge;
            else
                target = _open_side(feats, t, mn, mx);
        }
        // Also reached when there are records but their votes cancel out.
        if (target == 0) target = _geometric_open_side(body, t, mn, mx, trouble);
        return target;
    } catch (...) {
        if (trouble) trouble->push_back(failed_line("telling the machined side"));  // Undecided then.
        return 0;
    }
}

// Pairs the side chosen by _up_side with an actual face on it. No value, when the side is
// undecided or has no planar face, makes lay_flat_frame fall back on the largest face.
std::optional<UpFace> NestingVisualization::_up_face_and_normal(const Ptr<BRepBody>& body, bool door_face_up,
                                                                std::vector<std::string>* trouble) {
    try {
        const int target = _up_side(body, door_face_up, trouble);
        if (target == 0) return std::nullopt;
        const auto [mn, mx] = box_of(body);
        const int t = thickness_axis(mn, mx);
        auto face = _side_planar_face(body, t, target, mn, mx, trouble);
        if (!face) return std::nullopt;
        Corner c{0.0, 0.0, 0.0};
        // The normal is built from the side's sign and not read from the face, so it points out of
        // the box whatever the direction of the face's own plane.
        c[t] = target > 0 ? 1.0 : -1.0;
        return UpFace{face, Vector3D::create(c[0], c[1], c[2])};
    } catch (...) {
        if (trouble) trouble->push_back(failed_line("finding the machined side of a body"));  // It lies on its largest face.
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Overlays

void NestingVisualization::_add_sheet_labels(const Ptr<Component>& board_comp, const Sheet& sheet,
                                             units::Unit unit_type, double label_z_cm) const {
    // Positions are those of the rectangles on the sheet with no offset, since the sketch belongs
    // to the board component. Each label is guarded by itself, so one that fails costs no other.
    try {
        auto sketch = board_comp->sketches()->add(offset_plane(board_comp, label_z_cm));
        sketch->name("Labels");
        auto texts = sketch->sketchTexts();
        auto lines = sketch->sketchCurves()->sketchLines();
        for (const auto& rect : sheet.rectangles) {
            try {
                const double x = _to_cm(rect->x, unit_type), y = _to_cm(rect->y, unit_type);
                const double fw = _to_cm(rect->width, unit_type), fh = _to_cm(rect->height, unit_type);
                // Slots under 3 cm wide or 2 cm high get no label, as the smallest text would not
                // fit in them sensibly.
                if (fw < 3.0 || fh < 2.0) continue;
                const std::string label = _part_label(*rect);
                // 18% of the shorter side, held between 0.8 and 2.5 cm: a 40 x 60 slot gives 2.5,
                // a 10 x 8 slot 1.44, a 4 x 3 slot 0.8.
                const double text_h = std::max(0.8, std::min(2.5, 0.18 * std::min(fw, fh)));
                const double cx = x + fw / 2.0;
                // In a slot clearly taller than wide the text runs along a vertical guide and has
                // the long side to itself. A slot 40 wide has to be more than 46 high for this, so
                // nearly square ones keep level text.
                if (fh > 1.15 * fw) {
                    try {
                        const double pad = 0.6 * text_h;
                        auto guide = lines->addByTwoPoints(Point3D::create(cx, y + pad, 0),
                                                           Point3D::create(cx, y + fh - pad, 0));
                        // As a construction line the guide carries the text without counting as
                        // drawn geometry.
                        guide->isConstruction(true);
                        auto ti = texts->createInput2(label, text_h);
                        // A refusal without an exception falls through to the boxed text as well,
                        // so the label is not lost.
                        if (ti->setAsFitOnCurve(guide, text_h)) {
                            texts->add(ti);
                            continue;
                        }
                    } catch (const std::exception&) {
                        warn(failed_line("fitting a label on its guide"));  // Boxed text below.
                    }
                }
                // Margin of half a centimetre, or a tenth of the slot's side where that is less,
                // so the text box cannot turn inside out in a small slot.
                const double gap = std::min({0.5, 0.1 * fw, 0.1 * fh});
                auto ti = texts->createInput2(label, text_h);
                ti->setAsMultiLine(Point3D::create(x + gap, y + gap, 0), Point3D::create(x + fw - gap, y + fh - gap, 0),
                                   host::fusion::HorizontalAlignments::CenterHorizontalAlignment,
                                   host::fusion::VerticalAlignments::MiddleVerticalAlignment, 0);
                texts->add(ti);
            } catch (const std::exception& e) {
                warn(util::format("Nesting visualization: no label for %s: %s", rect->name, e.what()));
            }
        }
    } catch (const std::exception& e) {
        warn(std::string("Nesting visualization: the labels cannot be drawn: ") + e.what());
    }
}

// Draws one line inside the slot for each banded edge. Must run after the sheet's parts are
// placed, because board_sides needs their final turns. Trouble with one part leaves the marks of
// the others.
void NestingVisualization::_add_edge_banding_marks(const Ptr<Component>& board_comp, const Sheet& sheet,
                                                   units::Unit unit_type, double z_cm) const {
    try {
        auto sketch = board_comp->sketches()->add(offset_plane(board_comp, z_cm));
        sketch->name("Edge_Banding");
        try {
            // Holds back the recomputation that would otherwise follow each added line. It is
            // switched on again after the loop, which is reached even when single parts fail, as
            // their errors are caught inside it.
            sketch->isComputeDeferred(true);
        } catch (const std::exception&) {
            warn(failed_line("deferring the banding sketch's computation"));  // Recomputed line by line then.
        }
        auto lines = sketch->sketchCurves()->sketchLines();
        for (const auto& rect : sheet.rectangles) {
            try {
                std::string sides;
                if (rect->component && options_.banded_edges) sides = options_.banded_edges(rect->component);
                // The hook gives the letters in the part's own frame. They have to be turned
                // before drawing, or a rotated part would be marked on the wrong sides.
                sides = board_sides(*rect, sides);
                if (sides.empty()) continue;
                const double x = _to_cm(rect->x, unit_type), y = _to_cm(rect->y, unit_type);
                const double fw = _to_cm(rect->width, unit_type), fh = _to_cm(rect->height, unit_type);
                // Shortens a mark at both ends, by 2 cm or by a tenth of the slot's shorter side
                // where that is less, so that marks on neighbouring edges do not run into each
                // other at the corner.
                const double m = std::min({2.0, 0.1 * fw, 0.1 * fh});
                for (char e : sides) {
                    double x0, y0, x1, y1;
                    if (e == 'N') {
                        // The marks lie 0.6 cm inside the slot. For a slot at (10, 0) of 40 x 60
                        // this one runs from (12, 59.4) to (48, 59.4).
                        x0 = x + m, y0 = y + fh - 0.6, x1 = x + fw - m, y1 = y + fh - 0.6;
                    } else if (e == 'S') {
                        x0 = x + m, y0 = y + 0.6, x1 = x + fw - m, y1 = y + 0.6;
                    } else if (e == 'E') {
                        x0 = x + fw - 0.6, y0 = y + m, x1 = x + fw - 0.6, y1 = y + fh - m;
                    } else {
                        // Letters other than N, S and E end up here, so the string must hold the
                        // four edge letters and nothing else.
                        x0 = x + 0.6, y0 = y + m, x1 = x + 0.6, y1 = y + fh - m;
                    }
                    lines->addByTwoPoints(Point3D::create(x0, y0, 0), Point3D::create(x1, y1, 0));
                }
            } catch (const std::exception& e) {
                warn(util::format("Nesting visualization: banding marks of %s are incomplete: %s", rect->name,
                                  e.what()));
            }
        }
        try {
            sketch->isComputeDeferred(false);
        } catch (const std::exception&) {
            warn(failed_line("computing the sketch"));  // The sketch computes when next asked.
        }
    } catch (const std::exception& e) {
        warn(std::string("Nesting visualization: the banding marks cannot be drawn: ") + e.what());
    }
}

// Draws the saw cuts as numbered lines in the order of their sequence numbers. A cut that cannot
// be drawn is reported and the rest go on.
void NestingVisualization::_add_cut_sequence(const Ptr<Component>& board_comp, const Sheet& sheet,
                                             units::Unit unit_type, double z_cm) const {
    try {
        if (!sheet.cuts || sheet.cuts->empty()) return;
        auto sketch = board_comp->sketches()->add(offset_plane(board_comp, z_cm));
        sketch->name("Cut_Sequence");
        try {
            sketch->isComputeDeferred(true);
        } catch (const std::exception&) {
            warn(failed_line("deferring the cut sketch's computation"));  // Recomputed entity by entity then.
        }
        std::vector<const nesting::CutRecord*> cuts;
        // Pointers are sorted in place of the records, which leaves the sheet's own list in its
        // order. They stay valid because the sheet is not changed during the call. The stable sort
        // keeps cuts with equal numbers in their recorded order.
        for (const auto& c : *sheet.cuts) cuts.push_back(&c);
        std::stable_sort(cuts.begin(), cuts.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
        auto lines = sketch->sketchCurves()->sketchLines();
        auto texts = sketch->sketchTexts();
        for (const auto* c : cuts) {
            try {
                // Thrown to the handler of this same iteration, which names the cut and moves on.
                // The position is read only after this test.
                if (!c->pos) throw std::invalid_argument(util::format("cut %d has no position", c->seq));
                const double pos = _to_cm(*c->pos, unit_type);
                const double a = _to_cm(c->span[0], unit_type), b = _to_cm(c->span[1], unit_type);
                double tx, ty;
                // For axis "h" the position is a y and the span runs in x; for other values the
                // two change places. The label starts 1 cm along the cut and 0.4 cm beside it.
                if (c->axis == "h") {
                    lines->addByTwoPoints(Point3D::create(a, pos, 0), Point3D::create(b, pos, 0));
                    tx = a + 1.0, ty = pos + 0.4;
                } else {
                    lines->addByTwoPoints(Point3D::create(pos, a, 0), Point3D::create(pos, b, 0));
                    tx = pos + 0.4, ty = a + 1.0;
                }
                // Cuts that are neither "rip" nor "trim" get a C, so the third rip in the sequence
                // may read R3 and a cross cut after it C4.
                const char* prefix = c->kind == "rip" ? "R" : c->kind == "trim" ? "T" : "C";
                auto ti = texts->createInput2(prefix + std::to_string(c->seq), 1.5);
                ti->setAsMultiLine(Point3D::create(tx, ty, 0), Point3D::create(tx + 4.5, ty + 1.5 * 1.6, 0),
                                   host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                                   host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
                texts->add(ti);
            } catch (const std::exception& e) {
                warn(util::format("Nesting visualization: cut %d is not drawn: %s", c->seq, e.what()));
            }
        }
        try {
            sketch->isComputeDeferred(false);
        } catch (const std::exception&) {
            warn(failed_line("computing the sketch"));  // The sketch computes when next asked.
        }
    } catch (const std::exception& e) {
        warn(std::string("Nesting visualization: the cut sequence cannot be drawn: ") + e.what());
    }
}

// ---------------------------------------------------------------------------

void bind_services(takeoff::Services& services, Options options) {
    // A hook supplied by the caller is kept; the default is put in only when there is none.
    if (!options.banded_edges)
        // The engine's placed pieces carry its own part records.
        options.banded_edges = [](const Ref& r) -> std::string {
            // The cast is not checked at run time. With this default in place, a non-null
            // component of a rectangle must really be a takeoff::Component. A null one counts as
            // having no banded edges.
            return r ? static_cast<const takeoff::Component*>(r.get())->banded_edges : std::string();
        };
    // The options are captured by value, so the factory stays usable after this function has
    // returned.
    services.make_layout = [options](const std::shared_ptr<Design>& design,
                                     orvane::CutGap cut_gap) -> std::unique_ptr<takeoff::NestLayout> {
        // Each layout object gets its own copy with its own cut gap, so one call does not change
        // the options of the next.
        Options packed = options;
        packed.cut_gap = cut_gap;
        return std::make_unique<NestingVisualization>(design, packed);
    };
}

}  // namespace orvane::visualization
