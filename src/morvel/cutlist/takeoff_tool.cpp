/*
 * Turns selected bodies into cut-list documents: a CSV, labels, assembly sheets, a nest map and a
 * supplier order. The created handler fills the dialog from opening_settings, the changed handler
 * keeps its material table in step with the selection, and the execute handler reads it back into
 * a CutListSettings. cut_list then refuses or runs the job: it measures the parts, nests them if
 * asked, and hands the same parts and boards to each document step. Nesting comes before the
 * documents because they read its sheets and statistics. The table's rows and
 * state::_takeoff_combo_keys must stay in the same order, as a row is matched to its key by index
 * alone.
 */
#include "morvel/cutlist/takeoff_tool.h"
#include "util/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <algorithm>
#include <system_error>
#include <tuple>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/design.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/nest_params.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/pure/cam_rules/cutlist_gap.h"
#include "morvel/pure/documents/assembly.h"
#include "trade/naming.h"
#include "morvel/pure/documents/order/order.h"
#include "morvel/planning/handlers.h"
#include "trade/bandrules.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/core/state.h"
#include "morvel/pure/standards_store/standards.h"
#include "orvane/hosted/notch.h"
#include "orvane/hosted/visualization.h"
#include "orvane/lumber_runs.h"
#include "takeoff/hosted/host_body.h"
#include "units.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::takeoff_tool {

namespace core = host::core;
namespace fusion = host::fusion;
namespace fs = std::filesystem;

namespace {

// The dialog's info box: what the command makes; a line the dialog says of
// its own follows it.
constexpr const char* INFO_TEXT =
    "<b>Generate Cut List with Nesting Layout</b><br><br>Exports a detailed layout and CSV for woodworking projects.";

// --- dialog input reads (a missing input never stops anything) -------------

using dialogs::check_of;
using dialogs::value_of;

// The Material Filter's switches, in the dialog's order: the input, its
// label, the category it leaves out and the summary's words for what it
// left out. The dialog opens with every one ticked.
struct FilterSwitch {
    // Also the id the changed handler compares against, so that a click on the switch rebuilds the
    // material table.
    const char* id;
    const char* label;
    // Must equal the text classify_body gives for such a body, since _left_out_items looks that
    // text up in the set of excluded categories.
    const char* category;
    const char* words;
};
// A row added here reaches the dialog, the opening settings, the rebuild of the material table and
// the summary's wording, since they loop over this table.
constexpr FilterSwitch FILTER_SWITCHES[] = {
    {"excludeCountertop", "Exclude Countertop / Stone", "countertop", "countertop / stone"},
    {"excludeGlass", "Exclude Glass", "glass", "glass"},
    {"excludeAluminum", "Exclude Aluminum", "aluminum", "aluminum"},
    {"excludeScene", "Exclude Room / Appliances (scene)", "scene", "room / appliances"},
};

// The saw cut gap the dialog starts at: the shop standard's, when it is a
// width a blade can have, else the CNC cutter's.
double _cut_gap_seed_cm() {
    // The setting is in centimetres. A value of 0.32 is taken as it stands; 0, a negative number,
    // or 10 and above gives the CNC cutter's gap instead.
    const double cm = standards::val_real("sheet.cut_gap_cm", orvane::cut_gap::CNC.cm());
    return std::isfinite(cm) && cm > 0.0 && cm < 10.0 ? cm : orvane::cut_gap::CNC.cm();
}
// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of UTF-8 text can be where char is signed.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// A name that is no unit item, the empty one of a missing dropdown included, reads as millimetres.
units::Unit unit_of_item(const std::string& name) { return units::of_item(name).value_or(units::Unit::Mm); }

// The face frames' stock in all, `cm` long, in the job's unit: whole
// millimetres, centimetres to one place, feet to one place in an inch job.
std::string lumber_total_text(double cm, units::Unit unit) {
    // For a length of 243.84 cm the three units give "8.0 ft", "2438 mm" and "243.8 cm". The
    // centimetre case leaves the switch for the return below it.
    switch (unit) {
        case units::Unit::In: return util::fixed(cm / 30.48, 1) + " ft";
        case units::Unit::Mm: return util::fixed(cm * 10.0, 0) + " mm";
        case units::Unit::Cm: break;
    }
    return util::fixed(cm, 1) + " cm";
}

// Gives one entry per sheet in the sheets' own order, repeats included, because the callers pair
// the resulting board codes with the sheets by index.
std::vector<naming::BoardStock> stocks_of(const std::vector<takeoff::Sheet>& sheets) {
    std::vector<naming::BoardStock> out;
    for (const auto& s : sheets) out.push_back({s.material, s.thickness, s.color});
    return out;
}

// Fine to the second, so two runs within one second get the same text; _free_timestamp tells them
// apart.
std::string local_timestamp() { return util::local_time_text("%Y%m%d_%H%M%S"); }

std::string file_name(const fs::path& p) { return p.filename().string(); }

// Null when there is no application, so callers must test the result before showing anything.
Ptr<core::UserInterface> app_ui() {
    auto app = core::Application::get();
    return app ? app->userInterface() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Host readers

std::string _cabinet_name_for_body(const Ptr<fusion::BRepBody>& body, const std::string& fallback) {
    // A body seen through an occurrence takes the name of that occurrence's component; one without
    // a context, or whose context gives no component, takes its parent component's. A host error
    // gives the fallback, so that a name that cannot be read does not stop a document.
    try {
        if (!body) return fallback;
        if (auto occ = body->assemblyContext())
            if (auto comp = occ->component()) return comp->name();
        if (auto parent = body->parentComponent()) return parent->name();
        return fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// The engine handles bodies through its own base type. This gives the host body behind one, and
// null for a null pointer or a body of another kind, so callers test the result before reading it.
Ptr<fusion::BRepBody> _host_body(const takeoff::BodyPtr& body) {
    if (auto* hb = dynamic_cast<const takeoff::HostBody*>(body.get())) return hb->brep();
    return nullptr;
}

// A null record reads as a part with no banding.
std::string _edges_for_component(const takeoff::Component* comp) { return comp ? comp->banded_edges : ""; }

std::optional<std::array<double, 3>> _occ_dims_unit(const Ptr<fusion::BRepBody>& body,
                                                    const std::function<double(double)>& conv) {
    // Gives width, height and depth, in that order, for the whole occurrence the body sits in and
    // not for the body itself. A body without an occurrence, a missing box or a host error gives
    // no dimensions, and the sheet is made without them.
    try {
        if (!body) return std::nullopt;
        auto occ = body->assemblyContext();
        if (!occ) return std::nullopt;
        auto box = occ->boundingBox();
        if (!box) return std::nullopt;
        auto lo = box->minPoint(), hi = box->maxPoint();
        // These extents run along the world axes. Height is dz whichever way the cabinet faces;
        // just dx and dy may trade places below.
        const double dx = hi->x() - lo->x(), dy = hi->y() - lo->y(), dz = hi->z() - lo->z();
        // A cabinet is built with its front along its own x: W is the extent
        // along the world axis that x turns to through the occurrences
        // (a cabinet on a side wall runs its front along y), D the other.
        std::array<double, 3> along{1.0, 0.0, 0.0};
        // The count ends the walk after 64 levels, so a chain of contexts that did not end could
        // not hang the job.
        int depth = 0;
        // Starts at the innermost occurrence and goes outward, turning the direction by one
        // transform at a time. Just the first three columns are used, because a direction is
        // turned but not shifted. A quarter turn about z takes (1, 0, 0) to (0, 1, 0). A level
        // without a transform ends the walk with the direction found so far.
        for (auto o = occ; o && depth < 64; o = o->assemblyContext(), ++depth) {
            const auto m = o->transform();
            if (!m) break;
            std::array<double, 3> turned{};
            for (int r = 0; r < 3; ++r)
                turned[static_cast<std::size_t>(r)] =
                    m->getCell(r, 0) * along[0] + m->getCell(r, 1) * along[1] + m->getCell(r, 2) * along[2];
            along = turned;
        }
        // With the front along y, a box of 60 by 110 by 80 gives width 110, height 80 and depth
        // 60. At exactly 45 degrees the two sides are equal and x is taken. The signs are dropped,
        // as a front that runs backwards along an axis has the same width.
        const bool front_along_x = std::abs(along[0]) >= std::abs(along[1]);
        return std::array<double, 3>{conv(front_along_x ? dx : dy), conv(dz), conv(front_along_x ? dy : dx)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The callers here handle a null result by falling back to the piece's own name and size.
const takeoff::Component* _component_of(const takeoff::PartList& gen, const takeoff::Rectangle& rect) {
    return gen.record_of(rect);
}

namespace {
// The piece's body, only when it is its own part record's body (the engine's
// pieces carry the record's body; anything else is never cast).
Ptr<fusion::BRepBody> piece_body(const takeoff::Rectangle& rect, const takeoff::Component* comp) {
    if (!comp || !rect.original_body || comp->body.get() != rect.original_body.get()) return nullptr;
    return _host_body(comp->body);
}
}  // namespace

// Gives the notch of an L-shaped piece as x, y, width and height on the board, in the job's unit.
// A piece with no notch, or with more than one, gives nothing, because the result has room for a
// single rectangle.
std::optional<std::array<double, 4>> _notch_on_board(const takeoff::Rectangle& rect, const takeoff::Component* comp,
                                                     units::Unit unit_type, bool door_face_up) {
    auto body = piece_body(rect, comp);
    if (!body) return std::nullopt;
    std::vector<std::string> trouble;
    std::optional<std::array<double, 4>> out;
    morvel::log::best_effort("Nest map: the outline of " + rect.name, [&] {
        // The native body lies in its component's own frame, so the way the cabinet stands in the
        // room does not enter the outline.
        if (auto native = body->nativeObject()) body = native;
        // Units per centimetre, 10 in a millimetre job. The piece's size is divided by it for the
        // notch finder, and the notch is multiplied back below: a piece at x = 100 mm with a notch
        // 30 cm in gives 100 + 30 * 10 = 400 mm.
        const double per_cm = units::cm_to_unit(1.0, unit_type);
        const auto notches = orvane::notch::panel_notches(
            body, orvane::nesting::quarter_turns(rect), orvane::CutGap::from_cm(0.0),
            util::Vec2{rect.width / per_cm, rect.height / per_cm},
            door_face_up, &trouble);
        if (notches.size() == 1) {
            const auto& n = notches[0];
            out = std::array<double, 4>{rect.x + n.x0 * per_cm, rect.y + n.y0 * per_cm, n.w * per_cm, n.h * per_cm};
        }
    });
    // Logged outside the guarded step, so that what the notch finder reported before an error
    // still reaches the log.
    for (const auto& t : trouble) morvel::log::get_logger().warning("Nest map: %s", t);
    return out;
}

// Puts the cabinet before the part name unless the name already contains it: "Side" in "Cabinet 1"
// becomes "Cabinet 1 / Side", while "Cabinet 1 Side" stays as it is. A piece whose body cannot be
// matched to its record gets the bare part name.
std::string _part_label_for(const takeoff::Rectangle& rect, const takeoff::Component* comp) {
    std::string part = comp ? comp->name : (rect.name.empty() ? "Part" : rect.name);
    if (part.empty()) part = "Part";
    auto body = piece_body(rect, comp);
    const std::string cab = body ? _cabinet_name_for_body(body) : "";
    if (!cab.empty() && part.find(cab) == std::string::npos) return cab + " / " + part;
    return part;
}

// ---------------------------------------------------------------------------
// Record builders

std::vector<labels::LabelRecord> _gather_label_records(const takeoff::PartList& gen,
                                                       const std::optional<std::vector<takeoff::Sheet>>& sheets,
                                                       const std::string& project_name, units::Unit unit_type,
                                                       const std::vector<takeoff::OversizeRecord>& not_nested) {
    // With boards, there is one label per placed piece, in board order, followed by the parts too
    // big for their sheet. Without boards, each component gives as many labels as its quantity. An
    // empty list of sheets counts as no boards.
    std::vector<labels::LabelRecord> out;
    if (sheets && !sheets->empty()) {
        const auto codes = naming::board_codes(stocks_of(*sheets), units::code(unit_type));
        for (std::size_t b = 0; b < sheets->size() && b < codes.size(); ++b) {
            const auto& sheet = (*sheets)[b];
            const auto& [number, code] = codes[b];
            // Cuts the code at its last "_Sheet", so that boards of one stock share the same stock
            // text: A_Sheet2 gives A. A code without that part is kept whole.
            const auto cut = code.rfind("_Sheet");
            const std::string stock = cut == std::string::npos ? code : code.substr(0, cut);
            int pos = 0;
            for (const auto& rp : sheet.rectangles) {
                // Counted before the null test, so a position is the piece's slot in the sheet's
                // list. With three slots and the second empty, the labels say 1 and 3.
                // _gather_nest_boards counts the same way, which is what lets a label be matched
                // to the piece on the map.
                ++pos;
                if (!rp) continue;
                const auto& r = *rp;
                const auto* comp = _component_of(gen, r);
                auto body = piece_body(r, comp);
                labels::LabelRecord rec;
                rec.job = project_name;
                rec.cabinet = body ? _cabinet_name_for_body(body) : "";
                rec.part = comp ? comp->name : (r.name.empty() ? "Part" : r.name);
                // The record's size comes first because the placed rectangle may be turned, with
                // its width and height swapped. The piece's own size serves when it has no record.
                rec.width = comp ? comp->width : r.width;
                rec.height = comp ? comp->height : r.height;
                rec.thickness = comp ? comp->thickness : sheet.thickness;
                rec.unit = unit_type;
                rec.material = sheet.material;
                rec.finish = sheet.color.value_or("");
                rec.sheet = number;
                rec.stock = stock;
                rec.position = pos;
                rec.edges = _edges_for_component(comp);
                // An L-shaped part: its arms as it lies, each long side first.
                if (const auto notch = _notch_on_board(r, comp, unit_type, false)) {
                    // A piece of 1000 by 900 with a notch of 400 by 300 has arms of 1000 by 600
                    // and 600 by 900, stored as 1000 by 600 and 900 by 600. Just the notch's size
                    // is used here, so it does not matter which face of a door is up.
                    const double nw = (*notch)[2], nh = (*notch)[3];
                    for (const auto& [aw, ah] : {std::pair{r.width, r.height - nh}, std::pair{r.width - nw, r.height}})
                        rec.arms.push_back({std::max(aw, ah), std::min(aw, ah)});
                }
                out.push_back(std::move(rec));
            }
        }
        // The parts too big for their sheet are made all the same: each gets
        // its label, marked as cut apart, after the boards'.
        for (const auto& ov : not_nested) {
            // An oversize part has no placed rectangle, so its body comes from the part record.
            // With no record, the name, size and stock that the nest noted for it are used.
            const takeoff::Component* comp = ov.component;
            labels::LabelRecord rec;
            rec.job = project_name;
            rec.cabinet = comp && comp->body ? _cabinet_name_for_body(_host_body(comp->body)) : "";
            rec.part = comp ? comp->name : (ov.name.empty() ? "Part" : ov.name);
            rec.width = comp ? comp->width : ov.w;
            rec.height = comp ? comp->height : ov.h;
            rec.thickness = comp ? comp->thickness : ov.stock.thickness;
            rec.unit = unit_type;
            rec.material = ov.stock.material;
            rec.finish = ov.stock.color;
            rec.edges = _edges_for_component(comp);
            rec.not_nested = true;
            out.push_back(std::move(rec));
        }
        return out;
    }
    // With no boards there is no sheet number, stock code or position to give, so those fields
    // keep their defaults, and the sizes and material come from the part record.
    for (const auto& c : gen.components) {
        const std::string cab = c->body ? _cabinet_name_for_body(_host_body(c->body)) : "";
        labels::LabelRecord rec;
        rec.job = project_name;
        rec.cabinet = cab;
        rec.part = c->name;
        rec.width = c->width;
        rec.height = c->height;
        rec.thickness = c->thickness;
        rec.unit = unit_type;
        rec.material = c->material;
        rec.finish = c->color;
        rec.edges = _edges_for_component(c.get());
        // The copies are identical, one per made piece. A quantity of 3 gives three labels, and a
        // quantity of 0 still gives one.
        for (int k = 0; k < std::max(1, c->quantity); ++k) out.push_back(rec);
    }
    return out;
}

// Says which sides of the piece, as it lies on the board, carry banding. The exact way goes
// through the same lay the 3D layout uses; when that cannot be worked out, the recorded letters
// are turned by the piece's quarter turns alone.
std::string _board_edges_for(const takeoff::Rectangle& rect, const takeoff::Component* comp, bool door_face_up) {
    const std::string recorded = _edges_for_component(comp);
    const int turns = orvane::nesting::quarter_turns(rect);
    // Past this test comp cannot be null, because a null record has no edges. The log texts below
    // rely on that when they read its name.
    if (recorded.empty()) return recorded;
    // The letters turn with the part; the notch is the notch however it lies.
    const std::string sides = bandrules::edge_letters(recorded);
    // The notch mark is set aside while the side letters are mapped and put back at the end, since
    // it names no side that could turn.
    const std::string notch = bandrules::bands_notch(recorded) ? "+" + std::string(bandrules::NOTCH) : "";
    // The part lies as the nested layout lays it: by its box frame, flipped
    // when its machined side is the other face.
    if (auto body = piece_body(rect, comp)) {
        std::vector<std::string> trouble;
        std::optional<orvane::visualization::PartLay> lay;
        morvel::log::best_effort("Cut List: how " + comp->name + " lies on its board", [&] {
            auto native = body->nativeObject();
            // Both the lay and the placement must be found for the exact answer; if either is
            // missing, control falls through to the plain turn at the end.
            lay = orvane::visualization::lay_part(native ? native : body, door_face_up, &trouble);
        });
        for (const auto& line : trouble) morvel::log::get_logger().warning("Cut List: %s: %s", comp->name, line);
        if (lay)
            if (auto where = orvane::visualization::placement_of(*lay, turns))
                return bandrules::normalize_sides(orvane::nest_frame::board_edges(*where, sides) + notch);
    }
    // Knows the quarter turns but not whether the part was flipped, which is why it comes second.
    return bandrules::board_frame_edges(recorded, turns);
}

// Makes one page record per board, with board codes from the same stock list as the labels, so
// both documents give a board the same number.
std::vector<sheetmap::BoardRecord> _gather_nest_boards(const takeoff::PartList& gen,
                                                       const std::vector<takeoff::Sheet>& sheets,
                                                       units::Unit unit_type, bool door_face_up) {
    std::vector<sheetmap::BoardRecord> out;
    if (sheets.empty()) return out;
    const auto codes = naming::board_codes(stocks_of(sheets), units::code(unit_type));
    for (std::size_t b = 0; b < sheets.size() && b < codes.size(); ++b) {
        const auto& sheet = sheets[b];
        sheetmap::BoardRecord rec;
        // Counts the boards of the whole run from 1, while the sheet number beside it is the one
        // the board code carries.
        rec.index = static_cast<int>(b + 1);
        rec.sheet = codes[b].first;
        rec.code = codes[b].second;
        rec.material = sheet.material;
        rec.finish = sheet.color.value_or("");
        try {
            // Goes through centimetres to millimetres whatever the job's unit: 0.75 in becomes
            // 1.905 cm and then 19.05 mm. If the conversion throws, the board is still drawn, with
            // a thickness of 0.
            rec.thickness_mm = units::unit_to_cm(sheet.thickness, unit_type) * 10.0;
        } catch (const std::exception&) {
            rec.thickness_mm = 0.0;
        }
        rec.width = sheet.width;
        rec.height = sheet.height;
        // Numbered and sized as the labels are (_gather_label_records).
        int pos = 0;
        for (const auto& rp : sheet.rectangles) {
            ++pos;
            if (!rp) continue;
            const auto& r = *rp;
            const auto* comp = _component_of(gen, r);
            // A part carries two sizes: the rectangle as placed, which may be turned, and the part
            // record's own size. The braces fill the record by position, so the order here must
            // follow the fields of the part type.
            rec.parts.push_back({_part_label_for(r, comp), r.x, r.y, r.width, r.height,
                                 _board_edges_for(r, comp, door_face_up), pos, comp ? comp->width : r.width,
                                 comp ? comp->height : r.height, _notch_on_board(r, comp, unit_type, door_face_up)});
        }
        out.push_back(std::move(rec));
    }
    return out;
}

// Gives the bottom outline of a flat body with a notched corner, in the component's own
// coordinates and in centimetres. A body that stands upright, fills its box or has no notch in its
// outline gives nothing.
std::optional<util::Ring> _l_plan_outline(const Ptr<fusion::BRepBody>& body) {
    std::optional<util::Ring> out;
    if (!body) return out;
    morvel::log::best_effort("Assembly sheets: the outline of " + body->name(), [&] {
        auto native = body->nativeObject();
        if (!native) native = body;
        const auto box = native->boundingBox();
        if (!box) return;
        const double dx = box->maxPoint()->x() - box->minPoint()->x(), dy = box->maxPoint()->y() - box->minPoint()->y();
        // The test below reads the volume before any face. A 90 by 90 by 1.8 slab with a 30 by 30
        // corner cut away fills 7200 of 8100 parts of its box, about 0.89, and is looked at; a
        // plain slab fills it whole and is passed over.
        const double dz = box->maxPoint()->z() - box->minPoint()->z();
        // Lying flat, and less than its box: a slab needs no look at its faces.
        if (!(dz < dx && dz < dy) || native->volume() >= 0.99 * dx * dy * dz) return;
        const auto ring = machining_setup::_bottom_outline_ring(nullptr, native);
        if (!ring) return;
        // A body can also fall short of its box through holes or rounded corners. Its ring is kept
        // just when the notch finder sees a notch in it.
        if (!orvane::notch::outline_notches(*ring, 0, orvane::CutGap::from_cm(0.0)).empty()) out = *ring;
    });
    return out;
}

// Walks the parts once, sorting them into cabinets in the order these are first met and merging
// like parts into one line. The cabinets are then turned into records, with overall sizes and, for
// an L-shaped cabinet, the plan outline.
std::vector<AssemblyRecord> _gather_assembly_cabinets(const takeoff::PartList& gen, const std::string& project_name,
                                                      units::Unit unit_type) {
    struct Entry {
        // Maps a part's name and rounded sizes to its place in lines, so that a repeat is found
        // without a search while lines keeps the order of first sight.
        std::map<std::tuple<std::string, double, double, double>, std::size_t> index;
        std::vector<AssemblyPart> lines;
        Ptr<fusion::BRepBody> body;
        std::optional<util::Vec2> low;  // the parts' boxes' lowest x and y, cm
        // The largest L outline met so far and its area. Both stay empty for a cabinet without an
        // L-shaped panel, and its record then gets no outline.
        util::Ring l_outline;
        double l_area = 0.0;
    };
    // One sheet per cabinet component: two cabinets of one name are two
    // sheets (their files told apart by the caller's names), the placed
    // copies of one cabinet share its sheet.
    struct Cabinet {
        std::string name;
        Ptr<fusion::Component> component;
        Entry entry;
    };
    std::vector<Cabinet> cabinets;
    // Three decimals, so that sizes that differ by calculation noise count as one: 560.00001 and
    // 560.00004 both become 560.
    auto r3 = [](double v) { return util::round_half_even(v, 3); };
    for (const auto& c : gen.components) {
        auto body = c->body ? _host_body(c->body) : nullptr;
        std::string cab = body ? _cabinet_name_for_body(body) : "";
        // A part whose body or cabinet name cannot be read goes under the project's name, so that
        // it still appears on a sheet.
        if (cab.empty()) cab = project_name;
        Ptr<fusion::Component> comp;
        // On a host error the component stays null, and the part joins the cabinet that has the
        // same name and also no component.
        try {
            if (body) comp = body->assemblyContext() ? body->assemblyContext()->component() : body->parentComponent();
        } catch (const std::exception&) {
            morvel::log::step_failed("Assembly sheets: the component of a part of " + cab);
        }
        // Both name and component must agree. A plain search is used so that the sheets come out
        // in the order the cabinets are first met.
        auto it = std::find_if(cabinets.begin(), cabinets.end(),
                               [&](const Cabinet& e) { return e.name == cab && e.component == comp; });
        if (it == cabinets.end()) {
            cabinets.push_back({cab, comp, Entry{}});
            it = std::prev(cabinets.end());
            // The first part's body stands for the cabinet when its overall size is read, as that
            // size comes from the occurrence around the body. For a cabinet placed more than once,
            // the first copy met is the one measured.
            it->entry.body = body;
        }
        auto& e = it->entry;
        if (body) {
            morvel::log::best_effort("Assembly sheets: the box of " + c->name, [&] {
                // The native box is in the component's own frame, the same one _l_plan_outline
                // uses, so that the outline can later be shifted by this corner.
                auto native = body->nativeObject();
                const auto box = (native ? native : body)->boundingBox();
                if (!box) return;
                const util::Vec2 lo{box->minPoint()->x(), box->minPoint()->y()};
                // The corner is the lowest x and the lowest y taken apart: boxes starting at (0,
                // 2) and (1, 0) give (0, 0), which need not be the corner of a single part.
                e.low = e.low ? util::Vec2{std::min((*e.low)[0], lo[0]), std::min((*e.low)[1], lo[1])} : lo;
            });
            if (auto l = _l_plan_outline(body)) {
                double area = 0.0;  // the shoelace sum: the base or top over a shelf
                // The last point is joined to the first by the modulo. The sum is positive or
                // negative depending on which way the ring runs, hence the absolute value below.
                for (std::size_t k = 0; k < l->size(); ++k) {
                    const auto& [ax, ay] = (*l)[k];
                    const auto& [bx, by] = (*l)[(k + 1) % l->size()];
                    area += (ax * by - bx * ay) / 2.0;
                }
                // The margin keeps the first of two equal outlines. A base and a top of 7200
                // square centimetres each leave the base's in place if it is met first, and a
                // smaller L-shaped shelf does not replace it.
                if (std::abs(area) > e.l_area + 1e-6) {
                    e.l_area = std::abs(area);
                    e.l_outline = std::move(*l);
                }
            }
        }
        const auto key = std::make_tuple(c->name, r3(c->width), r3(c->height), r3(c->thickness));
        if (auto f = e.index.find(key); f != e.index.end()) {
            // A merged line adds up the quantities and keeps the material and finish of the first
            // part met.
            e.lines[f->second].qty += c->quantity;
        } else {
            e.index.emplace(key, e.lines.size());
            e.lines.push_back({c->name, c->quantity, c->width, c->height, c->thickness, c->material, c->color});
        }
    }
    std::vector<AssemblyRecord> out;
    for (auto& [cab, comp, e] : cabinets) {
        // The lines are moved out of the entry, so nothing below may read them from it. The braces
        // fill the record by position.
        AssemblyRecord rec{project_name, cab, unit_type, std::nullopt, std::move(e.lines), {}};
        if (e.body) rec.dims = _occ_dims_unit(e.body, [&](double v) { return gen._convert_units(v); });
        // The outline is shifted so that the cabinet's lowest corner is the origin, then converted
        // from centimetres. With the corner at (5, 0), a ring point at (5, 10) becomes (0, 10).
        // Without a measured corner no outline is given, as there is nothing to shift it by.
        if (e.low)
            for (const auto& [x, y] : e.l_outline)
                rec.top_outline.push_back({gen._convert_units(x - (*e.low)[0]), gen._convert_units(y - (*e.low)[1])});
        out.push_back(std::move(rec));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Dialog helpers

std::array<double, 3> _extents_cm(const Ptr<fusion::BRepBody>& body) {
    // The native body is measured so that a cabinet turned at an odd angle does not swell the box.
    // If it cannot be read, the body is measured as it stands in the assembly. A body with no box
    // gives three zeros.
    Ptr<fusion::BRepBody> measured = body;
    try {
        if (auto native = body->nativeObject()) measured = native;
    } catch (const std::exception&) {
        morvel::log::step_failed("Reading a body's native object (measured as seen)");
    }
    auto box = measured ? measured->boundingBox() : nullptr;
    if (!box) return {0.0, 0.0, 0.0};
    auto lo = box->minPoint(), hi = box->maxPoint();
    std::array<double, 3> d{hi->x() - lo->x(), hi->y() - lo->y(), hi->z() - lo->z()};
    // Largest first, so a 60 by 1.8 by 200 panel gives 200, 60, 1.8. _stone_area_cm2 relies on
    // this order: the first two make the face and the last is the thickness.
    std::sort(d.begin(), d.end(), std::greater<>());
    return d;
}

// Finds the largest level face of the slab and gives its area with the cutouts filled in, and how
// many cutouts there are. A body without a level face gives nothing.
std::optional<SlabOutline> _slab_outline(const Ptr<fusion::BRepBody>& body) {
    Ptr<fusion::BRepBody> native = body;
    if (auto n = body->nativeObject()) native = n;
    auto faces = native->faces();
    double best = -1.0;
    SlabOutline out;
    for (std::size_t i = 0; faces && i < faces->count(); ++i) {
        auto f = faces->item(i);
        auto fb = f ? f->boundingBox() : nullptr;
        // A face counts as level when its box has no height to speak of. Sloping and upright faces
        // are passed over.
        if (!fb || std::abs(fb->maxPoint()->z() - fb->minPoint()->z()) > 1e-6) continue;
        const double a = f->area();
        // Of two faces of equal area, such as the top and underside of a plain slab, the first is
        // kept, so its cutouts are counted once.
        if (a <= best) continue;
        best = a;
        out = {a, 0};
        auto loops = f->loops();
        for (std::size_t k = 0; loops && k < loops->count(); ++k) {
            auto loop = loops->item(k);
            // Just the inner loops are cutouts. The face's own area leaves them out, so their
            // boxes are added back: a 200 by 60 top with a 50 by 40 sink opening has a face of
            // 10000 and is reported as 12000 with one hole.
            if (!loop || loop->isOuter()) continue;
            ++out.holes;
            if (auto lb = loop->boundingBox())
                out.area_cm2 += (lb->maxPoint()->x() - lb->minPoint()->x()) * (lb->maxPoint()->y() - lb->minPoint()->y());
        }
    }
    if (best > 0) return out;
    return std::nullopt;
}

// Gives the stone to buy for a countertop. A flat slab takes its outline area; one with ends that
// run down to the floor takes its volume over its thickness. Where a measurement fails, the area
// of the two largest box sides is used, and cutouts is set to 0 if the faces could not be read.
double _stone_area_cm2(const Ptr<fusion::BRepBody>& body, int* cutouts) {
    const auto d = _extents_cm(body);
    const double box = d[0] * d[1];
    std::optional<SlabOutline> outline;
    // The largest level face with its cutouts left out. Taken from the outline's area, which has
    // them filled in, it gives the area of the openings alone.
    double top_face = 0.0;
    try {
        outline = _slab_outline(body);
        if (outline) {
            Ptr<fusion::BRepBody> native = body;
            if (auto n = body->nativeObject()) native = n;
            auto faces = native->faces();
            for (std::size_t i = 0; faces && i < faces->count(); ++i)
                if (auto f = faces->item(i)) {
                    auto fb = f->boundingBox();
                    if (fb && std::abs(fb->maxPoint()->z() - fb->minPoint()->z()) <= 1e-6)
                        top_face = std::max(top_face, f->area());
                }
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Measuring a countertop's faces (its box area is taken)");
        // Dropped whole, so that a half-read set of faces affects neither the area nor the number
        // of cutouts.
        outline.reset();
    }
    if (cutouts) *cutouts = outline ? outline->holes : 0;
    // A smallest side of up to 15 cm is read as a flat slab. A top with waterfall ends has a far
    // larger smallest side, for instance its 60 cm depth.
    if (d[2] > 0.0 && d[2] <= 15.0) return outline ? outline->area_cm2 : box;
    // Waterfall ends: the stone is as long as its volume over its thickness.
    const auto v = standards::val("materials.counter_thickness_cm", 4.0);
    // A setting that is empty or zero falls back to 4 cm, so that the division below has a usable
    // thickness.
    const double t = standards::truthy(v) ? standards::to_real(v) : 4.0;
    double area = box;
    try {
        // A 200 by 60 top, 4 thick, with two ends 86 high below it and a 50 by 40 opening has a
        // volume of 81280, which makes 20320. That exceeds the 200 by 90 box side of 18000, so the
        // opening's 12000 - 10000 is added back and the result is 22320. A smaller figure leaves
        // the box area in place.
        const double unfolded = body->volume() / t;
        if (t > 0 && unfolded > area) area = unfolded + (outline ? outline->area_cm2 - top_face : 0.0);
    } catch (const std::exception&) {
        morvel::log::step_failed("Measuring a countertop's volume (its box area is taken)");
    }
    return area;
}

// The two body lists run in parallel: entry i of one is the same body as entry i of the other. The
// engine's body is used to find the category and the host's to measure it. With no category
// excluded there is nothing to look for.
std::vector<left_out::Item> _left_out_items(const takeoff::PartList& gen, const std::vector<Ptr<fusion::BRepBody>>& bodies,
                                            const std::vector<takeoff::BodyPtr>& engine,
                                            const std::set<std::string>& exclude) {
    std::vector<left_out::Item> out;
    if (exclude.empty()) return out;
    for (std::size_t i = 0; i < bodies.size() && i < engine.size(); ++i) {
        const auto category = gen.classify_body(engine[i]);
        if (!category || !exclude.count(*category)) continue;
        left_out::Item item;
        item.category = *category;
        // The item is added below even when measuring fails part-way, so a left-out body still
        // counts, with whatever was read of it.
        morvel::log::best_effort("Left out: measuring a body the material filter left out", [&] {
            const auto& body = bodies[i];
            item.name = body->name();
            if (auto m = body->material()) item.material = m->name();
            item.cabinet = _cabinet_name_for_body(body);
            item.dims_cm = _extents_cm(body);
            // Just countertops get an area and a count of cutouts, since they are bought by area;
            // the other categories keep the defaults.
            if (item.category == "countertop") item.area_cm2 = _stone_area_cm2(body, &item.cutouts);
        });
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<Ptr<fusion::BRepBody>> _takeoff_selected_bodies(const Ptr<core::CommandInputs>& inputs) {
    std::vector<Ptr<fusion::BRepBody>> out;
    auto sel = core::SelectionCommandInput::cast(dialogs::input(inputs, "takeoffSelection"));
    if (!sel) return out;
    for (int i = 0; i < sel->selectionCount(); ++i) {
        auto e = sel->selection(i)->entity();
        // The type is checked before the cast, so that a selected face or component is passed over
        // and not read as a body.
        if (e && e->objectType() == fusion::BRepBody::classType())
            if (auto b = fusion::BRepBody::cast(e)) out.push_back(b);
    }
    return out;
}

std::set<std::string> _takeoff_exclude_categories(const Ptr<core::CommandInputs>& inputs) {
    std::set<std::string> out;
    // A switch missing from the dialog counts as unticked, so its category stays in the list.
    for (const auto& sw : FILTER_SWITCHES)
        if (check_of(inputs, sw.id).value_or(false)) out.insert(sw.category);
    return out;
}

std::pair<double, double> _current_sheet_cm(const Ptr<core::CommandInputs>& inputs) {
    auto w = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetWidth"));
    auto h = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetHeight"));
    // Both fields are needed; with one missing or unreadable the default sheet of the current unit
    // is used, and not a mix of the two.
    if (w && h) {
        try {
            return {w->value(), h->value()};
        } catch (const std::exception&) {
            morvel::log::step_failed("Cut List: reading the sheet size");
        }
    }
    return units::default_sheet_cm(units::get_unit());
}

void _apply_sheet_preset(const Ptr<core::CommandInputs>& inputs) {
    const std::string name = dialogs::choice_of(inputs, "sheetPreset", "");
    // No choice leaves the sheet alone. So does "Custom", which matches no preset label below.
    if (name.empty()) return;
    for (const auto& p : units::sheet_presets()) {
        if (p.label != name) continue;
        if (auto w = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetWidth"))) w->value(p.width_cm);
        if (auto h = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetHeight"))) h->value(p.height_cm);
        // Comes after both sizes are set, because the new rows take their sheet from those two
        // fields. Rebuilding replaces the rows, so sizes typed into single rows give way to the
        // preset.
        _rebuild_takeoff_material_table(inputs);
        return;
    }
}

// Scans the bodies for the combinations of material, thickness and finish to nest. Row numbers
// follow the scan from 0, and each row starts with the same sheet. The generator lives just for
// the scan; its key is what later ties a row to a nesting group.
std::vector<MaterialRow> material_rows(const Ptr<fusion::Design>& design, const std::vector<Ptr<fusion::BRepBody>>& bodies,
                                       const std::set<std::string>& exclude, std::pair<double, double> sheet_cm) {
    std::vector<MaterialRow> out;
    if (bodies.empty()) return out;
    takeoff::TakeoffGenerator gen(design, units::Unit::Cm);
    const auto combos = gen.scan_material_combos(takeoff::host_bodies(bodies), exclude);
    for (const auto& w : gen.scan_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    for (const auto& w : gen.read_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    for (std::size_t i = 0; i < combos.size(); ++i)
        out.push_back({i, combos[i].key, combos[i].label, sheet_cm.first, sheet_cm.second, combos[i].grain});
    return out;
}

void _rebuild_takeoff_material_table(const Ptr<core::CommandInputs>& inputs) {
    auto table = core::TableCommandInput::cast(dialogs::input(inputs, "matTable"));
    if (!table) return;
    auto hint = core::TextBoxCommandInput::cast(dialogs::input(inputs, "matTableHint"));
    table->clear();
    // Emptied together with the table and before the early returns, so that keys of an earlier
    // selection cannot be read against rows that are gone.
    state::_takeoff_combo_keys = {};
    const auto bodies = _takeoff_selected_bodies(inputs);
    if (bodies.empty()) {
        if (hint) hint->text("Select bodies above to list material / thickness / finish combinations.");
        return;
    }
    auto design = fusion::Design::cast(core::Application::get()->activeProduct());
    const auto rows = material_rows(design, bodies, _takeoff_exclude_categories(inputs), _current_sheet_cm(inputs));
    if (rows.empty()) {
        if (hint) hint->text("No nestable combinations found in the current selection.");
        return;
    }
    if (hint)
        hint->text(std::to_string(rows.size()) + " combination(s). Tick the ones to nest and set each sheet size.");
    const std::string unit = units::fusion_unit(units::get_unit());
    auto cells = table->commandInputs();
    for (const auto& r : rows) {
        const std::string n = std::to_string(r.row);
        // Key and cell ids advance together: key number 2 belongs to mc_inc_2, mc_w_2 and the
        // rest. nesting_of rebuilds the ids from the index, so the id prefixes must match there.
        state::_takeoff_combo_keys.push_back(r.key);
        auto inc = cells->addBoolValueInput("mc_inc_" + n, "", true, "", true);
        auto lbl = cells->addTextBoxCommandInput("mc_lbl_" + n, "", r.label, 1, true);
        auto w = cells->addValueInput("mc_w_" + n, "", unit, core::ValueInput::createByReal(r.width_cm));
        auto h = cells->addValueInput("mc_h_" + n, "", unit, core::ValueInput::createByReal(r.height_cm));
        auto grain = cells->addBoolValueInput("mc_grain_" + n, "Grain", true, "", r.grain_locked);
        grain->tooltip("Grain lock \xE2\x80\x94 keep this material's parts un-rotated in the nest");
        // Five cells for the five columns the table was created with; the order here is the order
        // on the screen.
        const Ptr<core::CommandInput> row[] = {inc, lbl, w, h, grain};
        for (int col = 0; col < 5; ++col) table->addCommandInput(row[col], static_cast<int>(r.row), col);
    }
}

// Words the counts to follow a number already written, hence the leading space: two glass bodies
// and one aluminum give " (2 glass, 1 aluminum), not cut from sheet stock". Without a positive
// count the result is empty.
std::string _excluded_what(const std::map<std::string, int>& by_category) {
    // In the order and words of the dialog's Material Filter switches.
    std::vector<std::string> parts;
    for (const auto& sw : FILTER_SWITCHES)
        if (const auto it = by_category.find(sw.category); it != by_category.end() && it->second > 0)
            parts.push_back(std::to_string(it->second) + " " + sw.words);
    for (const auto& entry : by_category) {
        // A category that has no switch is listed after the others under its own name, so that its
        // bodies do not vanish from the summary.
        const bool worded = std::any_of(std::begin(FILTER_SWITCHES), std::end(FILTER_SWITCHES),
                                        [&entry](const FilterSwitch& sw) { return entry.first == sw.category; });
        if (entry.second > 0 && !worded) parts.push_back(std::to_string(entry.second) + " " + entry.first);
    }
    if (parts.empty()) return "";
    return " (" + util::join(parts, ", ") + "), not cut from sheet stock";
}

std::string _group_names(const std::vector<takeoff::Stock>& groups, units::Unit unit) {
    std::vector<std::string> names;
    for (const auto& g : groups) {
        // An empty colour is handed over as no colour at all. The view points into g, so it is
        // good for the length of this loop pass.
        std::optional<std::string_view> color;
        if (!g.color.empty()) color = g.color;
        names.push_back(naming::stock_tag(naming::nest_layout_name(g.material, g.thickness, units::code(unit), color)));
    }
    return util::join(names, ", ");
}

// The callback keeps a pointer to the caller's dialog pointer, which must outlive it; nest() keeps
// that variable on its stack for the whole run. It returns false once the user has cancelled, and
// true otherwise, also when there is no dialog or the display fails.
takeoff::ProgressCallback _make_progress_cb(const Ptr<core::ProgressDialog>* prog) {
    return [prog](int step, int total, const std::string& msg) -> bool {
        if (!prog || !*prog) return true;
        try {
            const auto& p = *prog;
            if (p->wasCancelled()) return false;
            // The maximum is at least 1 even when the engine has no total yet, and the value is
            // held to the total, so that a step past the end does not leave the bar's range.
            p->maximumValue(std::max(1, total));
            p->progressValue(std::min(step, total));
            p->message(msg);
            // Lets the host handle waiting events, so that the dialog repaints and a click on
            // Cancel is seen at the next call.
            core::doEvents();
        } catch (const std::exception&) {
            morvel::log::step_failed("Cut List: progress display");
        }
        return true;
    };
}

std::vector<std::string> _attention_lines(const LayoutMessage& layout, const util::Report& outputs) {
    std::vector<std::string> out;
    // The layout's lines come before the documents' ones, and both lose the space around them, as
    // some were written to sit inside a longer text.
    for (const auto& l : layout.attention) out.push_back(util::strip(l));
    for (const auto& l : outputs.attention_notes()) out.push_back(util::strip(l));
    return out;
}

// Tries the stamp as given, then with "-2", "-3" and so on, until none of the five file names
// exists. The names are tested as one set so that the documents of a run can share a stamp. A new
// kind of stamped document needs its name in this list.
std::string _free_timestamp(const fs::path& dir, const std::string& stem, const std::string& timestamp) {
    auto taken = [&](const std::string& t) {
        std::error_code ec;
        for (const std::string& name : {stem + "_" + t + ".csv", stem + "_labels_" + t + ".pdf",
                                        stem + "_nestmap_" + t + ".pdf", stem + "_order_" + t + ".csv",
                                        stem + "_order_" + t + ".pdf"})
            if (fs::exists(dir / name, ec)) return true;
        return false;
    };
    std::string t = timestamp;
    for (int k = 2; taken(t); ++k) t = timestamp + "-" + std::to_string(k);
    return t;
}

// ---------------------------------------------------------------------------
// The dialog's reactions

namespace {

// What the dialog did that the user did not ask for, in one line: in the log,
// and under the dialog's own words in its info box.
void _say_in_dialog(const Ptr<core::CommandInputs>& inputs, const std::string& line) {
    // The info box is written anew from INFO_TEXT, so a later line takes the place of an earlier
    // one and the box does not grow.
    morvel::log::get_logger().info("Cut List: %s", line);
    if (auto info = core::TextBoxCommandInput::cast(dialogs::input(inputs, "takeoffInfo")))
        info->formattedText(std::string(INFO_TEXT) + "<br><br>" + line);
}

}  // namespace

void TakeoffInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
    // Kept outside the try, so that the handler below can name the input that failed.
    std::string id;
    try {
        auto inp = args->input();
        if (!inp) return;
        id = inp->id();
        auto inputs = args->inputs();
        if (id == "takeoffUnit") {
            auto dd = core::DropDownCommandInput::cast(inp);
            auto sel = dd ? dd->selectedItem() : nullptr;
            const units::Unit unit = unit_of_item(sel ? sel->name() : "");
            // Centimetres are a choice for one run and are not saved. The values in the dialog are
            // shown in the chosen unit either way.
            if (units::row(unit).remembered) {
                morvel::log::best_effort("Cut List: remembering the unit", [&] {
                    if (auto saved = units::set_unit(unit); !saved)
                        morvel::log::get_logger().warning("Cut List: the unit could not be remembered: %s",
                                                          saved.error);
                });
            }
            dialogs::_set_all_value_units(inputs, units::fusion_unit(unit));
        } else if (id == "nestStrategy") {
            auto dd = core::DropDownCommandInput::cast(inp);
            auto strategy = orvane::NestStrategy::Cnc;
            if (dd)
                if (auto sel = dd->selectedItem()) strategy = orvane::nest_strategy::of_item(sel->name());
            if (auto gap = core::ValueCommandInput::cast(dialogs::input(inputs, "cutGap"))) {
                // The note must be made before the gap is overwritten, since it is about the value
                // being replaced. It is shown after the new value is in place.
                const auto said = cutlist_gap::replaced_note(orvane::CutGap::from_cm(gap->value()), strategy);
                gap->value(cutlist_gap::for_strategy(strategy).cm());
                if (said) _say_in_dialog(inputs, *said);
            }
        } else if (id == "sheetPreset") {
            // Rebuilds the material table itself once the new sheet size is set.
            _apply_sheet_preset(inputs);
        } else if (id == "takeoffSelection" ||
                   std::any_of(std::begin(FILTER_SWITCHES), std::end(FILTER_SWITCHES),
                               [&id](const FilterSwitch& sw) { return id == sw.id; })) {
            // The rows depend on both the selected bodies and the excluded categories, so a change
            // to either makes them anew.
            _rebuild_takeoff_material_table(inputs);
        }
    } catch (...) {
        // The dialog stays as far as the reaction got; the error is kept in the log.
        morvel::log::get_logger().write(morvel::log::Level::Warning,
                                        "Cut List input (" + id + ") failed: " + morvel::log::current_trail());
    }
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

// The dialog's groups, each seeded from the settings it opens with (`s`),
// its lengths shown in the current unit `u`.

void add_selection(const Ptr<core::CommandInputs>& inputs, const CutListSettings& s, units::Unit u) {
    auto sel = inputs->addSelectionInput("takeoffSelection", "Select Bodies", "Select one or more bodies for the cut list");
    sel->addSelectionFilter("Bodies");
    // Zero for both means no least and no greatest number. OK can thus be pressed with nothing
    // selected, which refusal() answers with a hint.
    sel->setSelectionLimits(0, 0);
    inputs->addStringValueInput("takeoffProjectName", "Project Name", s.project);
    auto unit = inputs->addDropDownCommandInput("takeoffUnit", "Unit", core::DropDownStyles::LabeledIconDropDownStyle);
    // Centimetres are a choice for one run: the dialog opens on the current unit only when it is
    // one the dialogs remember.
    for (const auto& row : units::ROWS) unit->listItems()->add(std::string(row.item), row.remembered && row.id == u);
}

void add_material_filter(const Ptr<core::CommandInputs>& inputs, const CutListSettings& s) {
    auto filter = inputs->addGroupCommandInput("materialFilterGroup", "Material Filter (exclude from cut list)");
    filter->isExpanded(true);
    for (const auto& sw : FILTER_SWITCHES)
        filter->children()->addBoolValueInput(sw.id, sw.label, true, "", s.exclude.count(sw.category) > 0);
}

void add_materials_to_nest(const Ptr<core::CommandInputs>& inputs, const NestSettings& n) {
    auto stock = inputs->addGroupCommandInput("materialStockGroup", "Materials to Nest (per-combination sheet size)");
    stock->isExpanded(true);
    auto sc = stock->children();
    auto preset = sc->addDropDownCommandInput("sheetPreset", "Sheet Size", core::DropDownStyles::TextListDropDownStyle);
    // Sizes within 0.01 cm count as the same sheet, so a size that went through a unit conversion
    // still picks its preset.
    for (const auto& p : units::sheet_presets())
        preset->listItems()->add(p.label, std::abs(p.width_cm - n.sheet_width_cm) < 0.01 &&
                                              std::abs(p.height_cm - n.sheet_height_cm) < 0.01);
    // Has no entry among the presets, so choosing it changes neither the sheet fields nor the
    // table.
    preset->listItems()->add("Custom", false);
    sc->addTextBoxCommandInput("matTableHint", "",
                               "Select bodies above to list material / thickness / finish combinations. Pick a "
                               "Sheet Size to fill all rows; edit any row's W/H to give that material a "
                               "different sheet.",
                               3, true);
    // The 5 must match the cells _rebuild_takeoff_material_table adds per row; the last text gives
    // the columns' relative widths.
    auto table = sc->addTableCommandInput("matTable", "Combinations", 5, "1:6:3:3:2");
    table->minimumVisibleRows(1);
    table->maximumVisibleRows(14);
    table->columnSpacing(1);
    table->rowSpacing(1);
}

void add_outputs(const Ptr<core::CommandInputs>& inputs, const CutListSettings& s, units::Unit u) {
    auto outg = inputs->addGroupCommandInput("outputsGroup", "Outputs");
    outg->isExpanded(true);
    auto oc = outg->children();
    oc->addBoolValueInput("generateCsv", "CSV Export", true, "", s.csv)
        ->tooltip("The spreadsheet cut list (CSV), one row per part.");
    oc->addBoolValueInput("genLabels", "Part Labels (PDF)", true, "", s.labels);
    auto ls = oc->addDropDownCommandInput("labelSize", "Label Size", core::DropDownStyles::TextListDropDownStyle);
    // A unit no label size is for opens on none (its OK reads the first).
    for (const auto& row : labels::LABEL_SIZES) ls->listItems()->add(std::string(row.item), row.unit == u);
    ls->tooltip("One printable label per nested part with a QR code (job|cabinet|part) and the finished size, "
                "material, sheet number + position, and edge-banding marks.");
    oc->addBoolValueInput("genAssembly", "Assembly Sheets (PDF)", true, "", s.assembly)
        ->tooltip("One PDF per cabinet: exploded-order parts table + three outline views (Front / Side / Top).");
    oc->addBoolValueInput("genNestMap", "Nest Map (PDF)", true, "", s.nest_map)
        ->tooltip("One printable page per nested board: the packed layout to scale, each piece labelled along "
                  "its long side, with a tick on every edge-banded side. Requires the Nesting Layout to be on.");
    oc->addBoolValueInput("genOrder", "Supplier Order", true, "", s.order)
        ->tooltip("What to BUY for this job, grouped per supplier: full sheets per material (from the real "
                  "nest), edge-tape rolls, and hardware totals. SKUs, suppliers and pack sizes come from "
                  "Documents/Morvel_Settings/suppliers.json \xE2\x80\x94 each run adds blank entries for new "
                  "items so you only fill in the blanks. Requires Nesting on.");
    oc->addBoolValueInput("bandToFinishedSize", "Band to finished size", true, "", s.band_to_finished_size)
        ->tooltip("Deduct the edge-banding thickness from each banded panel so the FINISHED (taped) part is "
                  "the nominal size. Off by default \xE2\x80\x94 Morvel dimensions already allow for the tape.");
    oc->addValueInput("bandThickness", "Edge-band thickness", units::fusion_unit(u),
                      core::ValueInput::createByReal(s.band_thickness_cm))
        ->tooltip("Edge-banding tape thickness (default 1.5 mm).");
}

void add_nesting_options(const Ptr<core::CommandInputs>& inputs, const CutListSettings& s, const NestSettings& n,
                         units::Unit u) {
    auto nest = inputs->addGroupCommandInput("nestingGroup", "Nesting Layout Options");
    nest->isExpanded(true);
    auto nc = nest->children();
    nc->addBoolValueInput("enableNesting", "Generate Nesting Layout", true, "", s.nesting.has_value());
    auto strat = nc->addDropDownCommandInput("nestStrategy", "Cut Strategy", core::DropDownStyles::TextListDropDownStyle);
    for (const auto& row : orvane::nest_strategy::ROWS) strat->listItems()->add(std::string(row.item), row.id == n.strategy);
    strat->tooltip("CNC packs as tight as possible (any router path). Table saw produces only straight "
                   "edge-to-edge cuts: the board is ripped into strips, each strip crosscut into stacks, each "
                   "stack trimmed into its parts \xE2\x80\x94 with a numbered cut order.");
    const std::string fu = units::fusion_unit(u);
    // Lengths are handed over in centimetres, the host's internal unit, whatever unit they are
    // shown in.
    auto length = [&](const char* id, const char* name, double cm) {
        return nc->addValueInput(id, name, fu, core::ValueInput::createByReal(cm));
    };
    // The two sheet fields are hidden but still in use: a preset writes to them, new table rows
    // start from them, and nesting_of falls back on them.
    length("sheetWidth", "Sheet Width", n.sheet_width_cm)->isVisible(false);
    length("sheetHeight", "Sheet Height", n.sheet_height_cm)->isVisible(false);
    length("cutGap", "Cut Gap (Blade Width)", s.cut_gap.cm());
    length("lumberStockLength", "Lumber Stock Length", s.lumber_stock_cm);
    length("edgeMargin", "Edge Margin", n.edge_margin_cm);
    nc->addBoolValueInput("allowRotation", "Allow 90\xC2\xB0 Rotation", true, "", n.rotation);
    nc->addBoolValueInput("nestDoorFaceUp", "Nest Doors Face-Up", true, "", n.door_face_up)
        ->tooltip("Parts nest machined-side up so their toolpaths are selectable from the top. For hinged "
                  "doors this chooses which side is up: OFF (default) = hinge side up (the bore side), ON = "
                  "decorative face up.");
    nc->addBoolValueInput("create3DVisualization", "3D Layout in Fusion", true, "", n.layout_3d)
        ->tooltip("Build the nest as real part bodies on boards in the design (needed for Prepare CAM and "
                  "Flip).");
    nc->addBoolValueInput("showLabels", "Show Component Labels", true, "", n.show_labels);
    length("zSpacing", "Sheet Spacing", n.sheet_spacing_cm)->tooltip("Gap between the boards laid out in the 3D layout.");
}

}  // namespace

void TakeoffCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Cut List dialog", [&] {
        try {
            // Keys left by an earlier dialog would otherwise be read as rows of this one if OK
            // came before the table was first filled.
            state::_takeoff_combo_keys = {};
            auto cmd = args->command();
            docket::attach(cmd);
            // When another command interrupts this one, the dialog closes without running the job.
            cmd->isExecutedWhenPreEmpted(false);
            // Returns before inputs and handlers are attached, so a refused dialog has nothing to
            // execute.
            if (!mode_guard::require_hybrid(args)) return;
            auto inputs = cmd->commandInputs();
            _add_banner(inputs);
            const units::Unit u = units::get_unit();
            const CutListSettings s = opening_settings(u);
            // opening_settings sets the nesting part, so the default record is a fallback for the
            // type's sake.
            const NestSettings n = s.nesting.value_or(NestSettings{});
            add_selection(inputs, s, u);
            add_material_filter(inputs, s);
            add_materials_to_nest(inputs, n);
            add_outputs(inputs, s, u);
            add_nesting_options(inputs, s, n, u);
            auto info = inputs->addTextBoxCommandInput("takeoffInfo", "", "", 4, true);
            info->formattedText(INFO_TEXT);
            cmd->setDialogInitialSize(550, 700);

            auto exec = std::make_shared<TakeoffExecuteHandler>(hooks_);
            cmd->execute().add(exec);
            // The handlers are held in shared state so that they outlive this call; the events
            // fire long after it returns.
            state::_handlers.push_back(exec);
            auto changed = std::make_shared<TakeoffInputChangedHandler>();
            cmd->inputChanged().add(changed);
            state::_handlers.push_back(changed);
        } catch (...) {
            // The dialog would open without a working OK: say so.
            const std::string trail = morvel::log::current_trail();
            morvel::log::get_logger().write(morvel::log::Level::Error, "Cut List dialog failed: " + trail);
            if (auto ui = state::_ui ? state::_ui : app_ui()) ui->messageBox("Failed:\n" + trail);
        }
    });
}

// ---------------------------------------------------------------------------
// The dialog read into settings, and the settings it opens with

namespace {

// The shop standard's edge-band thickness (mm), the dialog's seed.
double standard_band_mm() {
    // In millimetres, while the settings hold centimetres: opening_settings divides by 10, so 1.5
    // becomes 0.15.
    return standards::to_real(standards::val("banding.thickness_mm", bandrules::DEFAULT_BAND_THICKNESS_MM));
}

// "Nesting Layout Options" and the ticked rows of "Materials to Nest"; an
// input the dialog lacks reads as a default record's, a row's sheet as the
// global one.
NestSettings nesting_of(const Ptr<core::CommandInputs>& in) {
    NestSettings n;
    n.sheet_width_cm = value_of(in, "sheetWidth").value_or(n.sheet_width_cm);
    n.sheet_height_cm = value_of(in, "sheetHeight").value_or(n.sheet_height_cm);
    n.edge_margin_cm = value_of(in, "edgeMargin").value_or(n.edge_margin_cm);
    n.rotation = check_of(in, "allowRotation").value_or(n.rotation);
    n.layout_3d = check_of(in, "create3DVisualization").value_or(n.layout_3d);
    n.show_labels = check_of(in, "showLabels").value_or(n.show_labels);
    n.sheet_spacing_cm = value_of(in, "zSpacing").value_or(n.sheet_spacing_cm);
    n.door_face_up = check_of(in, "nestDoorFaceUp").value_or(n.door_face_up);
    n.strategy = orvane::nest_strategy::of_item(dialogs::choice_of(in, "nestStrategy", ""));
    // Without keys the table had no rows, and materials stays unset, which lets the nest take the
    // combinations it finds. With keys the list is set even if no row is ticked, and refusal()
    // turns that empty list away.
    const auto& keys = state::_takeoff_combo_keys;
    if (keys.empty()) return n;
    n.materials.emplace();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string k = std::to_string(i);
        // Unticked rows are skipped but the index goes on, so with rows 0 and 2 ticked the list
        // holds rows 0 and 2. The refusal messages can then name the row as the user sees it.
        if (!check_of(in, "mc_inc_" + k).value_or(false)) continue;
        std::string label;
        if (auto box = core::TextBoxCommandInput::cast(dialogs::input(in, "mc_lbl_" + k))) label = box->text();
        n.materials->push_back({i, keys[i], label, value_of(in, "mc_w_" + k).value_or(n.sheet_width_cm),
                                value_of(in, "mc_h_" + k).value_or(n.sheet_height_cm),
                                check_of(in, "mc_grain_" + k).value_or(false)});
    }
    return n;
}

fs::path default_output_dir() { return util::documents_dir() / "Morvel_Takeoffs"; }

}  // namespace

// A missing tick box reads as off, while a missing length or label size keeps the record's
// default. This way a dialog without some input asks for less and not for something unusable.
CutListSettings _settings_of(const Ptr<core::CommandInputs>& in) {
    CutListSettings s;
    s.bodies = _takeoff_selected_bodies(in);
    s.unit = unit_of_item(dialogs::choice_of(in, "takeoffUnit", ""));
    if (auto name = dialogs::text_of(in, "takeoffProjectName")) s.project = *name;
    s.exclude = _takeoff_exclude_categories(in);
    s.csv = check_of(in, "generateCsv").value_or(false);
    s.labels = check_of(in, "genLabels").value_or(false);
    s.assembly = check_of(in, "genAssembly").value_or(false);
    s.nest_map = check_of(in, "genNestMap").value_or(false);
    s.order = check_of(in, "genOrder").value_or(false);
    s.label_size = labels::size_of_item(dialogs::choice_of(in, "labelSize", "")).value_or(s.label_size);
    s.band_to_finished_size = check_of(in, "bandToFinishedSize").value_or(false);
    s.band_thickness_cm = value_of(in, "bandThickness").value_or(s.band_thickness_cm);
    s.lumber_stock_cm = value_of(in, "lumberStockLength").value_or(s.lumber_stock_cm);
    if (const auto gap_cm = value_of(in, "cutGap")) s.cut_gap = orvane::CutGap::from_cm(*gap_cm);
    // Nesting is present in the settings just when the box is ticked; the rest of the job tests
    // for its presence and not for a separate flag.
    if (check_of(in, "enableNesting").value_or(false)) s.nesting = nesting_of(in);
    s.output_dir = default_output_dir();
    return s;
}

// Gives the settings a fresh dialog shows. When a design and bodies are passed, the material rows
// are scanned as well, so a job can run from the result without a dialog.
CutListSettings opening_settings(units::Unit current, const Ptr<fusion::Design>& design,
                                 const std::vector<Ptr<fusion::BRepBody>>& bodies) {
    CutListSettings s;
    s.bodies = bodies;
    s.project = "My_Project";
    // A unit that is not remembered is replaced by millimetres.
    s.unit = units::row(current).remembered ? current : units::Unit::Mm;
    for (const auto& sw : FILTER_SWITCHES) s.exclude.insert(sw.category);
    s.csv = true;
    // Picks the label size made for the unit. If no row fits, the record's own default stays.
    for (const auto& row : labels::LABEL_SIZES)
        if (row.unit == current) s.label_size = row.id;
    s.band_to_finished_size = standards::truthy(standards::val("banding.band_to_finished_size", false));
    s.band_thickness_cm = standard_band_mm() / 10.0;
    s.lumber_stock_cm = orvane::lumber_runs::DEFAULT_STOCK_CM;
    s.cut_gap = orvane::CutGap::from_cm(_cut_gap_seed_cm());
    NestSettings n;
    std::tie(n.sheet_width_cm, n.sheet_height_cm) = units::default_sheet_cm(current);
    // With no bodies there are no rows and materials stays unset, so the record does not carry an
    // empty list that refusal() would turn down.
    if (auto rows = material_rows(design, bodies, s.exclude, {n.sheet_width_cm, n.sheet_height_cm}); !rows.empty())
        n.materials = std::move(rows);
    s.nesting = std::move(n);
    s.output_dir = default_output_dir();
    return s;
}

// ---------------------------------------------------------------------------
// The job

namespace {

// The finite test also turns away infinity and NaN, which a plain comparison would not do for
// infinity.
bool finite_nonneg(double v) { return std::isfinite(v) && v >= 0.0; }
bool finite_pos(double v) { return std::isfinite(v) && v > 0.0; }

// What the job cannot serve, refused before anything is measured: no
// selection, no output, outputs that need nesting, sizes the engine cannot
// work with, no material row ticked.
std::optional<std::string> refusal(const CutListSettings& s) {
    // The checks run from the selection to the outputs to the sizes, and the first that fails
    // gives the message. Everything after the nesting test may read the nesting settings.
    if (s.bodies.empty())
        return "Please select at least one body to generate a cut list.\n\nTip: Click on bodies in the browser or in "
               "the canvas.";
    // The nest map and the order do not count here, as neither can be made without nesting. A run
    // with just one of those ticked gets this message.
    if (!s.csv && !s.nesting && !s.labels && !s.assembly)
        return "Please enable at least one output: CSV, Nesting Layout, Part Labels, or Assembly Sheets.";
    if (s.nest_map && !s.nesting)
        return "Nest Map (PDF) needs the Nesting Layout on \xE2\x80\x94 enable it or turn off the Nest Map.";
    if (s.order && !s.nesting)
        return "Supplier Order needs the Nesting Layout on \xE2\x80\x94 the sheets-to-buy counts come from the real "
               "pack.";
    if (!finite_nonneg(s.cut_gap.cm()))
        return util::format("The cut gap cannot be negative (it is %s cm). Enter 0 or more.", util::repr(s.cut_gap.cm()));
    if (!s.nesting) return std::nullopt;
    const auto& n = *s.nesting;
    if (!finite_nonneg(n.edge_margin_cm))
        return util::format("The edge margin cannot be negative (it is %s cm). Enter 0 or more.",
                            util::repr(n.edge_margin_cm));
    if (!finite_pos(n.sheet_width_cm) || !finite_pos(n.sheet_height_cm))
        return util::format("The sheet size must be larger than zero (it is %s x %s cm).", util::repr(n.sheet_width_cm),
                            util::repr(n.sheet_height_cm));
    // Rows have sheets of their own, so a good global size is not enough. The message counts rows
    // from 1 while the field counts from 0.
    for (const auto& r : n.materials.value_or(std::vector<MaterialRow>{}))
        if (!finite_pos(r.width_cm) || !finite_pos(r.height_cm))
            return util::format("The sheet size of row %d (%s) must be larger than zero (it is %s x %s cm).",
                                static_cast<int>(r.row + 1), r.key, util::repr(r.width_cm), util::repr(r.height_cm));
    // A list that is set but empty means the table had rows and none was ticked; an unset list is
    // allowed and sets no limit.
    if (n.materials && n.materials->empty())
        return "No material combinations are selected for nesting.\n\nTick at least one row in \"Materials to "
               "Nest\", or turn off nesting.";
    return std::nullopt;
}

// The nesting run's options as the engine takes them: the ticked rows pick
// the groups, their sheets and their grain locks.
takeoff::NestOptions nest_options_of(const NestSettings& n, orvane::CutGap cut_gap) {
    takeoff::NestOptions opt;
    // The map exists from the start but is filled just for ticked rows. Lengths here are
    // centimetres, whatever the job's unit.
    opt.group_sheet_sizes.emplace();
    opt.sheet_width = n.sheet_width_cm;
    opt.sheet_height = n.sheet_height_cm;
    opt.cut_gap = cut_gap;
    opt.edge_margin = n.edge_margin_cm;
    opt.rotation_allowed = n.rotation;
    opt.create_3d_visualization = n.layout_3d;
    opt.show_labels = n.show_labels;
    opt.z_spacing = n.sheet_spacing_cm;
    opt.door_face_up = n.door_face_up;
    opt.strategy = n.strategy;
    // Without rows the selected and locked keys stay unset, which is not the same as an empty
    // selection: no group is then ruled out.
    if (n.materials) {
        opt.selected_keys.emplace();
        opt.grain_locked_keys.emplace();
        for (const auto& r : *n.materials) {
            opt.selected_keys->insert(r.key);
            (*opt.group_sheet_sizes)[r.key] = {r.width_cm, r.height_cm};
            // A lock holds for one combination, so plywood can keep its grain while another
            // material in the same run may still be turned.
            if (r.grain_locked) opt.grain_locked_keys->insert(r.key);
        }
    }
    return opt;
}

// The file stem every document takes and the job as every paper prints it:
// the name as typed ("Smith kitchen", as the quote prints it); only the
// files' names take the stem.
struct JobNames {
    std::string stem;
    std::string title;
};
JobNames names_of(const std::string& project) {
    // The name "Beach house " prints as "Beach house", while the files take a cleaned stem. The
    // title is held to one line of at most 200. A name of blanks leaves it empty, and the next
    // line then takes the stem.
    JobNames n{naming::safe_stem(project, {.default_stem = "Selected_Bodies"}), util::one_line(util::strip(project), 200)};
    if (n.title.empty()) n.title = n.stem;
    return n;
}

// The selected bodies measured into parts, with what the material filter
// left out (measured) and the build's gaps with no carcass (by cabinet name).
struct Measured {
    // Held by pointer, so the generator stays at one address when a Measured is moved out of
    // measure().
    std::unique_ptr<takeoff::TakeoffGenerator> gen;
    std::vector<left_out::Item> left_out;
    std::vector<std::string> dishwasher_gaps;
};

// The parts, the lumber plan, and the services the nest lays out the
// design's sheets and fills L-shaped parts' notches with.
Measured measure(const Ptr<fusion::Design>& design, const CutListSettings& s) {
    Measured m;
    m.gen = std::make_unique<takeoff::TakeoffGenerator>(design, s.unit);
    auto& gen = *m.gen;
    // The banding settings are put in place before the bodies are measured, so that the extraction
    // finds them set.
    gen.band_to_finished_size = s.band_to_finished_size;
    gen.band_thickness_cm = s.band_thickness_cm;
    // This one list serves the extraction, the left-out items and the resolver below. The resolver
    // works by identity, so a second conversion of the same bodies would not match the parts'
    // records.
    const auto engine_bodies = takeoff::host_bodies(s.bodies);
    gen.extract_components_from_bodies(engine_bodies, s.exclude);
    m.left_out = _left_out_items(gen, s.bodies, engine_bodies, s.exclude);
    gen.not_listed = left_out::order_line(m.left_out, "Not in this cut list");
    // The gaps are read from the design and not from the selection, since a gap has no body that
    // could be selected.
    m.dishwasher_gaps = handlers::dishwasher_gaps_of(design);
    if (!m.dishwasher_gaps.empty()) gen.gaps_line = left_out::gap_line(m.dishwasher_gaps) + ".";
    for (const auto& w : gen.measure_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    for (const auto& w : gen.read_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    const auto resolve = orvane::visualization::resolve_by_identity(engine_bodies, s.bodies);
    orvane::visualization::bind_services(
        gen.services, {.resolve_body = resolve,
                       .warn = [](const std::string& w) { morvel::log::get_logger().warning("Nested layout: %s", w); }});
    orvane::notch::bind_services(
        gen.services, {.resolve_body = resolve,
                       .warn = [](const std::string& w) { morvel::log::get_logger().warning("Notch filling: %s", w); }});
    // Planned after the extraction, since it works on the parts the extraction found.
    gen.build_lumber_plan(s.lumber_stock_cm, s.cut_gap);
    return m;
}

// The run's folder (made, through no link), its time stamp (free of an
// earlier run's files of the same second) and its CSV.
struct RunFiles {
    fs::path dir;
    std::string stamp;
    fs::path csv;
};
RunFiles run_files(const fs::path& dir, const std::string& stem) {
    // A folder that cannot be made throws, and cut_list reports it as the job's failure before
    // nesting has begun.
    if (const std::string w = util::make_folders(dir); !w.empty()) throw std::runtime_error(w);
    RunFiles f{dir, _free_timestamp(dir, stem, local_timestamp()), {}};
    f.csv = dir / (stem + "_" + f.stamp + ".csv");
    return f;
}

// A nesting run, and the nested layouts it made in the design.
struct Nested {
    takeoff::NestResult result;
    std::vector<Ptr<fusion::Component>> layouts;
};

// The progress dialog of a nesting run, shown on `ui`; none when there is no
// ui or it cannot be shown (logged).
Ptr<core::ProgressDialog> show_progress(const Ptr<core::UserInterface>& ui) {
    // A failure to show the dialog gives null, which the progress callback takes as no dialog, so
    // the nest still runs, without a bar or a Cancel button.
    Ptr<core::ProgressDialog> prog;
    try {
        prog = ui ? ui->createProgressDialog() : nullptr;
        if (prog) {
            prog->isCancelButtonShown(true);
            prog->show("Morvel \xE2\x80\x94 Nesting", "Preparing parts\xE2\x80\xA6", 0, 100, 0);
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Cut List: progress dialog");
        prog = nullptr;
    }
    return prog;
}

// The nesting run behind its progress dialog; the nest parameters handed to
// CAM preparation first.
Nested nest(takeoff::TakeoffGenerator& gen, const Ptr<fusion::Design>& design, takeoff::NestOptions opt,
            const fs::path& dir, const Hooks& hooks, const Ptr<core::UserInterface>& ui) {
    if (hooks.save_nest_params) {
        // Saved before the nest starts, so the gap and margin are handed over even if the run is
        // cancelled or fails later. An error in saving does not stop the nest.
        morvel::log::best_effort("Cut List: saving the nest parameters",
                                 [&] { hooks.save_nest_params(opt.cut_gap, opt.edge_margin); });
    } else {
        morvel::log::get_logger().info("Cut List: nest parameters not handed to CAM preparation (not built yet)");
    }
    Ptr<core::ProgressDialog> prog = show_progress(ui);
    auto hide = [&] {
        if (prog) morvel::log::best_effort("Cut List: hiding the progress dialog", [&] { prog->hide(); });
    };
    // The callback points at the local variable above. It is called just during the nest below,
    // while that variable is alive.
    opt.progress_cb = _make_progress_cb(&prog);
    // The occurrences present before the run. Those that appear afterwards and whose component
    // name begins with "Nest" are this run's layouts; layouts of earlier runs are in this set and
    // stay out of it.
    std::set<const void*> before;
    if (design)
        for (const auto& occ : design->rootComponent()->occurrences()->snapshot()) before.insert(occ.get());
    Nested out;
    try {
        out.result = gen.generate_nesting_layout(dir.string(), opt);
        if (design)
            for (const auto& occ : design->rootComponent()->occurrences()->snapshot())
                if (!before.count(occ.get()) && occ->component()->name().rfind("Nest", 0) == 0)
                    out.layouts.push_back(occ->component());
    } catch (...) {
        // The dialog is hidden on this path as well, or it would stay on the screen after an
        // error. The error then goes on to cut_list.
        hide();
        throw;
    }
    hide();
    return out;
}

// The nesting part of the summary (from the blank line before it) and the
// lines of it that need attention. `bodies_made`: the nest was laid out in
// the design.
LayoutMessage nesting_section(const takeoff::TakeoffGenerator& gen, const takeoff::NestResult& n, bool bodies_made,
                              units::Unit unit) {
    LayoutMessage out;
    // A line of the section that needs attention: in the text after its
    // blank line, and on the attention list.
    auto warn = [&](const std::string& line) {
        out.text += "\n\n" + line;
        out.attention.push_back(line);
    };
    // A failed nest gives just its reason. The whole reason goes in the text and its first line on
    // the attention list, and the statistics are not read.
    if (!n.ok) {
        const std::string line = "Nesting layout generation failed: " + n.reason;
        out.text = "\n\n" + line;
        out.attention.push_back(util::split(line, "\n").front());
        return out;
    }
    std::string& m = out.text;
    // With the 3D layout off there is no count of bodies to give, so the word "Layout" stands in
    // the number's place.
    m = "\n\nNesting Layout:\n" + std::to_string(n.board_count) + " sheets required\n" +
        (bodies_made ? std::to_string(n.created.size()) : std::string("Layout")) + " bodies created";
    const auto& st = gen.nesting_stats;
    if (st) {
        m += "\n\nPacking diagnostics:\n- Parts nested: " + std::to_string(st->parts) + " across " +
             std::to_string(st->boards) + " sheet(s) in " + std::to_string(st->groups) +
             " combination(s)\n- Allow rotation: " + (st->rotation ? "yes" : "no") +
             "\n- Overall utilization: " + util::fixed(st->overall_pct, 1) +
             "%\n- Theoretical min sheets (per-group area bound): " + std::to_string(st->theo_min_total) + " vs " +
             std::to_string(st->boards) + " used";
        m += "\n- Per combination (material, thickness, finish): parts / sheets / util / min:";
        // The statistics carry their own unit, and thicknesses and sheet sizes are printed with
        // that code.
        const std::string code(units::code(st->unit));
        for (const auto& g : st->group_rows) {
            // Material and colour names come from the design: each row stays one line.
            m += "\n   \xE2\x80\xA2 " + util::escape_controls(g.stock.material + (g.stock.color.empty() ? "" : ", " + g.stock.color)) + " " +
                 util::fixed(g.stock.thickness, 1) + code + " [" + util::fixed(g.sheet_w, 0) + "x" +
                 util::fixed(g.sheet_h, 0) + code + "]: " + std::to_string(g.parts) + " parts / " +
                 std::to_string(g.sheets) + " sheets / " + util::fixed(g.util_pct, 1) + "% / min " +
                 std::to_string(g.theo_min);
        }
    }
    m += "\n\nL-shape voids: found " + std::to_string(gen.notch_voids) + ", relocated across sheets " +
         std::to_string(gen.notch_moves) + ", compacted on same sheet " + std::to_string(gen.notch_compacted);
    if (!gen.notch_error.empty()) {
        // The notch filler's error is told with the failures only when it
        // says it failed or warns.
        m += "\nNotch fill error: " + gen.notch_error;
        // A note without a warning sign or the word "failed" stays in the text and is not raised.
        // The error may run over more lines, and they are judged one by one.
        for (const auto& l : util::split("Notch fill error: " + gen.notch_error, "\n"))
            if (util::contains(l, "\xE2\x9A\xA0") || util::contains(lower(l), "failed")) out.attention.push_back(l);
    }
    // The groups' thicknesses are in the nest's unit.
    const units::Unit group_unit = st ? st->unit : unit;
    if (!gen.grain_relaxed_groups.empty()) {
        std::vector<takeoff::Stock> g;
        for (const auto& r : gen.grain_relaxed_groups) g.push_back(r.stock);
        warn("\xE2\x9A\xA0 Grain lock relaxed for " + std::to_string(g.size()) +
             " group(s) \xE2\x80\x94 parts would not fit the sheet without rotating (cross-grain): " +
             util::escape_controls(_group_names(g, group_unit)));
    }
    if (!gen.oversize_parts.empty()) {
        const std::string u(units::code(group_unit));
        const auto& ov = gen.oversize_parts;
        const std::string heading = "\xE2\x9A\xA0 " + std::to_string(ov.size()) +
                                    " part(s) too big for their sheet were SKIPPED (enlarge the sheet or split the part):";
        // Said once: the heading on the attention list too, which the
        // summary does not repeat (log::finish_text), and each part by its
        // cabinet, as the labels and the quote name it.
        m += "\n\n" + heading;
        out.attention.push_back(heading);
        // Names the part as _part_label_for does: the cabinet goes in front unless the name
        // already holds it.
        const auto named = [](const takeoff::OversizeRecord& o) {
            const auto body = o.component && o.component->body ? _host_body(o.component->body) : nullptr;
            const std::string cab = body ? _cabinet_name_for_body(body) : "";
            return !cab.empty() && o.name.find(cab) == std::string::npos ? cab + " / " + o.name : o.name;
        };
        // At most six parts are spelled out. With eight, six lines follow the heading and then one
        // that says 2 more.
        for (std::size_t i = 0; i < ov.size() && i < 6; ++i)
            m += "\n   \xE2\x80\xA2 " + util::escape_controls(named(ov[i])) + ": " +
                 util::fixed(ov[i].w, 0) + "x" + util::fixed(ov[i].h, 0) + u + " (sheet " +
                 util::fixed(ov[i].sheet_w, 0) + "x" + util::fixed(ov[i].sheet_h, 0) + u + ")";
        if (ov.size() > 6) m += "\n   \xE2\x80\xA2 \xE2\x80\xA6" "and " + std::to_string(ov.size() - 6) + " more";
    }
    if (!gen.pack_failures.empty()) {
        std::vector<takeoff::Stock> g;
        for (const auto& r : gen.pack_failures) g.push_back(r.stock);
        warn("\xE2\x9A\xA0 " + std::to_string(g.size()) + " material group(s) could not be nested at all: " +
             util::escape_controls(_group_names(g, group_unit)));
    }
    return out;
}

// What one document step said: its summary lines, those of them that tell
// a document (or a part of one) not written, and the file it wrote.
struct Paper {
    // Kept apart from the summary lines so that cut_list can gather the documents not written
    // without reading their wording.
    util::Report lines;
    std::vector<std::string> failed;
    // Stays empty when nothing was written; record_papers reads an empty path as a document not
    // printed.
    fs::path file;
    // Enters the line twice on purpose: as a warning for the summary, and on the list of failed
    // documents.
    void fail(const std::string& line) {
        lines.warn(line);
        failed.push_back(line);
    }
};

// One document step under its own guard: a failure becomes its summary line.
template <class F>
Paper document_step(const std::string& name, F&& body) {
    Paper p;
    try {
        // The body fills the result in place, so lines noted before an error are kept and the
        // failure is added after them. The steps here set the file after the write has returned,
        // so a failed write leaves it empty.
        body(p);
    } catch (const std::exception& e) {
        morvel::log::step_failed("Cut List: " + name);
        p.fail(name + " failed: " + e.what());
    }
    return p;
}

// What every document of a run reads: the parts, the nest's boards (none
// without nesting), the run's unit, names and files.
struct PaperRun {
    // References to cut_list's locals, so a PaperRun must not be kept beyond that call.
    const takeoff::TakeoffGenerator& gen;
    const std::optional<std::vector<takeoff::Sheet>>& sheets;
    units::Unit unit;
    const JobNames& names;
    const RunFiles& files;
};

// The cut-list CSV; a file it cannot write is its failure line, an error
// stops the job.
Paper csv_paper(const PaperRun& run) {
    Paper p;
    // The second value is read as the reason when the first says the file was not written.
    auto [ok, text] = run.gen.generate_csv_report(run.files.csv.string(), run.sheets);
    if (ok) {
        p.lines.note("CSV Export: " + file_name(run.files.csv));
        p.file = run.files.csv;
    } else {
        p.fail("CSV Export failed: " + text);
    }
    return p;
}

Paper labels_paper(const PaperRun& run, labels::LabelSize size) {
    return document_step("Part Labels", [&](Paper& p) {
        const auto& gen = run.gen;
        const auto recs = _gather_label_records(gen, run.sheets, run.names.title, run.unit, gen.oversize_parts);
        if (recs.empty()) {
            p.lines.note("Part Labels: no parts to label");
            return;
        }
        const auto path = run.files.dir / (run.names.stem + "_labels_" + run.files.stamp + ".pdf");
        labels::write_labels_pdf(path, recs, size);
        p.file = path;
        // Held to at least 1 so that the page count below can divide by it. The count rounds up:
        // 25 labels at 10 to a page make (25 + 9) / 10 = 3 pages.
        const int per_page = std::max(1, labels::grid_dims(size).per_page);
        const int n = static_cast<int>(recs.size());
        p.lines.note("Part Labels: " + file_name(path) + " (" + std::to_string(n) + " labels, " +
                     std::to_string((n + per_page - 1) / per_page) + " page(s))");
        // Such labels are still printed, so this is a warning and does not put the document among
        // the failed ones.
        const auto no_code =
            std::count_if(recs.begin(), recs.end(), [](const labels::LabelRecord& r) { return !labels::has_qr_code(r); });
        if (no_code > 0)
            p.lines.warn("\xE2\x9A\xA0 Part Labels: " + std::to_string(no_code) +
                         " label(s) without a QR code (job, cabinet and part name too long for one): their text is "
                         "printed");
    });
}

// One assembly sheet; false, with the failure on `missed`, when it cannot be
// written (one sheet that fails does not stop the others).
bool write_sheet(const Hooks& hooks, assembly::SheetNames& names, const fs::path& dir, const AssemblyRecord& rec,
                 const std::string& what, std::vector<std::string>& missed) {
    try {
        // The hook's name is used if there is one. Otherwise the shared names object numbers
        // repeats: two cabinets called "Cabinet 1" get assembly_Cabinet_1.pdf and
        // assembly_Cabinet_1_2.pdf.
        const std::string file = hooks.assembly_file_name ? hooks.assembly_file_name(rec.cabinet) : names.next(rec.cabinet);
        hooks.write_assembly_pdf(dir / file, rec);
        return true;
    } catch (const std::exception& e) {
        morvel::log::step_failed("Cut List: the assembly sheet of " + what);
        missed.push_back(util::repr(rec.cabinet) + " (" + e.what() + ")");
        return false;
    }
}

// A sheet per cabinet, each saying what of it the material filter left off
// the order; then, among them, a sheet for each gap with no carcass that
// says why there is nothing to assemble.
Paper assembly_papers(const PaperRun& run, const Hooks& hooks, const std::vector<left_out::Item>& left_out,
                      const std::vector<std::string>& gaps) {
    return document_step("Assembly Sheets", [&](Paper& p) {
        if (!hooks.write_assembly_pdf) {
            p.lines.note("Assembly Sheets: not built yet");
            return;
        }
        // One object for cabinets and gaps alike, so that a gap with a cabinet's name does not
        // overwrite that cabinet's sheet.
        assembly::SheetNames names;
        int written = 0, gap_sheets = 0;
        std::vector<std::string> missed;
        // Taken by value, because the line about left-out items is filled in before the record is
        // written.
        for (auto rec : _gather_assembly_cabinets(run.gen, run.names.title, run.unit)) {
            std::vector<left_out::Item> own;
            for (const auto& item : left_out)
                if (item.cabinet == rec.cabinet) own.push_back(item);
            rec.not_in_order = left_out::order_line(own);
            if (write_sheet(hooks, names, run.files.dir, rec, util::repr(rec.cabinet), missed)) ++written;
        }
        // Gap sheets are added just when there were cabinets, written or failed. A selection
        // without cabinets gives no gap sheets and gets the "no cabinets found" note.
        if (written > 0 || !missed.empty())
            for (const auto& gap : gaps) {
                AssemblyRecord rec;
                rec.job = run.names.title;
                rec.cabinet = gap;
                rec.unit = run.unit;
                rec.gap = left_out::gap_line({gap}) + ".";
                if (write_sheet(hooks, names, run.files.dir, rec, "the gap " + util::repr(gap), missed)) ++gap_sheets;
            }
        if (written == 0 && missed.empty()) {
            p.lines.note("Assembly Sheets: no cabinets found");
            return;
        }
        p.lines.note("Assembly Sheets: " + std::to_string(written) + " PDF(s) (assembly_<cabinet>.pdf)" +
                     (gap_sheets == 0 ? std::string()
                                      : " and " + std::to_string(gap_sheets) + " for " +
                                            (gap_sheets == 1 ? "the dishwasher gap" : "the dishwasher gaps")));
        // Sheets that failed are gathered into one line after the count of those written, so a
        // partly finished set shows both.
        if (!missed.empty())
            p.fail("Assembly Sheets failed: " + std::to_string(missed.size()) +
                   " sheet(s) not written: " + util::join(missed, "; "));
    });
}

Paper nest_map_paper(const PaperRun& run, bool door_face_up) {
    return document_step("Nest Map", [&](Paper& p) {
        // An unset list and an empty one are treated alike: the step leaves a note and writes no
        // file.
        if (!run.sheets || run.sheets->empty()) {
            p.lines.note("Nest Map: no nested boards to draw");
            return;
        }
        const auto boards = _gather_nest_boards(run.gen, *run.sheets, run.unit, door_face_up);
        const auto path = run.files.dir / (run.names.stem + "_nestmap_" + run.files.stamp + ".pdf");
        sheetmap::write_nest_pdf(path, boards, {.unit = run.unit, .job = run.names.title});
        p.file = path;
        p.lines.note("Nest Map: " + file_name(path) + " (" + std::to_string(boards.size()) + " board page(s))");
    });
}

// The labels and nest map printed for the nested layouts, recorded on them
// (a document not printed is recorded as "").
void record_papers(const std::vector<Ptr<fusion::Component>>& layouts, const fs::path& labels_file,
                   const fs::path& nest_map_file) {
    // With neither document printed the layouts are left untouched. When at least one was, both
    // attributes are written, so that a path from an earlier print does not remain beside the new
    // one.
    if (layouts.empty() || (labels_file.empty() && nest_map_file.empty())) return;
    morvel::log::best_effort("Cut List: recording the labels and nest map on the nested layouts", [&] {
        for (const auto& layout : layouts) {
            // Stored as an absolute path, so that it still leads to the file when the working
            // folder differs at the time it is read.
            layout->attributes()->add(gcode_plan::DOCUMENTS_GROUP, gcode_plan::LABELS_ATTRIBUTE,
                                      labels_file.empty() ? "" : fs::absolute(labels_file).string());
            layout->attributes()->add(gcode_plan::DOCUMENTS_GROUP, gcode_plan::NEST_MAP_ATTRIBUTE,
                                      nest_map_file.empty() ? "" : fs::absolute(nest_map_file).string());
        }
    });
}

// What the supplier order is handed: the nest's sheet groups, the parts it
// left out, the edge tape, the hardware of `bodies`, the face frames' sticks.
OrderRequest order_request(const PaperRun& run, const Hooks& hooks, const std::vector<Ptr<fusion::BRepBody>>& bodies,
                           const std::vector<left_out::Item>& left_out) {
    const auto& gen = run.gen;
    OrderRequest req;
    // Reads the statistics without a test. The caller must have checked that they exist, as
    // order_paper does.
    req.rows = gen.nesting_stats->group_rows;
    req.not_nested = gen.oversize_parts;
    req.unit = run.unit;
    req.not_in_order = left_out::order_line(left_out);
    for (const auto& c : gen.components) {
        try {
            // One part's tape times its quantity: 2000 each for 3 parts adds 6000 to the total and
            // one run of 6000. A part without tape adds no run, and one whose length cannot be
            // read is logged and skipped.
            const double length = c->band_length() * c->quantity;
            req.band_total_unit += length;
            if (length > 0) req.band_runs.push_back({c->material, c->thickness, c->color, length});
        } catch (const std::exception&) {
            morvel::log::step_failed("Cut List: tape length of " + c->name);
        }
    }
    if (hooks.gather_counts) {
        morvel::log::best_effort("Cut List: hardware counts", [&] { req.hardware = hooks.gather_counts(gen, bodies); });
    } else {
        morvel::log::get_logger().info("Cut List: hardware counts not built yet; the order has none");
    }
    // Left at its defaults when no stick is needed, which the order hook reads as no lumber. The
    // stock length is converted from centimetres to the job's unit.
    if (gen.lumber_stats && gen.lumber_stats->stick_count > 0) {
        req.lumber_sticks = gen.lumber_stats->stick_count;
        req.lumber_members = static_cast<int>(gen.lumber_components.size());
        req.lumber_stock_unit = gen._convert_units(gen.lumber_stats->stock_length);
        req.lumber_section = gen.lumber_section_text();
    }
    req.band_thickness_mm = gen.band_thickness_cm * 10.0;
    // The stem goes into the file names and the title is what the order prints.
    req.job = run.names.stem;
    req.job_title = run.names.title;
    req.output_dir = run.files.dir;
    req.timestamp = run.files.stamp;
    return req;
}

Paper order_paper(const PaperRun& run, const Hooks& hooks, const std::vector<Ptr<fusion::BRepBody>>& bodies,
                  const std::vector<left_out::Item>& left_out) {
    return document_step("Supplier Order", [&](Paper& p) {
        // Must come before the request is built, because order_request reads the statistics
        // without testing them.
        if (!run.gen.nesting_stats || run.gen.nesting_stats->group_rows.empty()) {
            p.lines.note("Supplier Order: no nested sheet groups");
            return;
        }
        if (!hooks.write_order) {
            p.lines.note("Supplier Order: not built yet");
            return;
        }
        // The hook's errors are caught by the step around it, so an order that fails leaves the
        // documents already made in place.
        const auto res = hooks.write_order(order_request(run, hooks, bodies, left_out));
        p.lines.note("Supplier Order: " + file_name(res.csv_path) + " + PDF (" + std::to_string(res.n_lines) +
                     " line(s), " + std::to_string(res.n_unmapped) +
                     " without SKU \xE2\x80\x94 fill Morvel_Settings/suppliers.json)");
        if (!res.not_stocked.empty())
            p.lines.note("Supplier Order: not ordered, of a thickness the shop does not stock: " +
                         util::join(res.not_stocked, ", "));
    });
}

// The summary's lines after its counts: what the material filter left out,
// the gaps with no carcass, the face frames' lumber.
std::string counted_lines(const takeoff::TakeoffGenerator& gen, const std::vector<std::string>& gaps) {
    std::string out;
    if (gen.excluded_count != 0)
        out += "\nExcluded by material filter: " + std::to_string(gen.excluded_count) +
               _excluded_what(gen.excluded_by_category);
    // A dishwasher gap the build met has a name but no carcass: the lists
    // skip its number, and the summary says why.
    if (!gaps.empty()) out += "\n" + left_out::gap_line(gaps, "these lists");
    if (!gen.lumber_components.empty()) {
        // Both figures fall back to 0 without a plan. The total is the stock bought and not the
        // members' length: 3 sticks of 240 cm read as "7200 mm" in a millimetre job.
        const double stock = gen.lumber_stats ? gen.lumber_stats->stock_length : 0.0;
        const int sticks = gen.lumber_stats ? gen.lumber_stats->stick_count : 0;
        out += "\nFace-frame lumber: " + std::to_string(gen.lumber_components.size()) + " members \xE2\x86\x92 " +
               std::to_string(sticks) + " stock stick(s) (~" + lumber_total_text(stock * sticks, gen.unit_type) + ")";
        if (const std::string section = gen.lumber_section_text(); !section.empty()) out += ", " + section;
    }
    return out;
}

// The result of a job stopped by the error in flight: its trail, logged.
CutListResult failed_now() {
    CutListResult r;
    r.failure = morvel::log::current_trail();
    morvel::log::get_logger().write(morvel::log::Level::Error, "Cut List generation failed: " + *r.failure);
    return r;
}

}  // namespace

CutListResult cut_list(const Ptr<fusion::Design>& design, const CutListSettings& s, const Hooks& hooks,
                       const Ptr<core::UserInterface>& ui) {
    CutListResult out;
    try {
        // The assignment stores the message as it tests it. A refused job returns before a body is
        // measured or a folder made.
        if ((out.refusal = refusal(s))) return out;
        const JobNames names = names_of(s.project);
        Measured m = measure(design, s);
        // The folder is made after the measuring, so a job that fails on its bodies leaves no
        // empty folder behind.
        const RunFiles files = run_files(s.output_dir, names.stem);
        std::optional<Nested> nested;
        // The nest changes the generator: its statistics, oversize parts and notch counts are what
        // the documents read. From the next line on it is used as constant.
        if (s.nesting) nested = nest(*m.gen, design, nest_options_of(*s.nesting, s.cut_gap), files.dir, hooks, ui);
        const auto& gen = *m.gen;
        const LayoutMessage layout =
            nested ? nesting_section(gen, nested->result, s.nesting->layout_3d, s.unit) : LayoutMessage{};
        // Stays unset without nesting, which the label and CSV steps take as the sign to work from
        // the parts and not from boards.
        std::optional<std::vector<takeoff::Sheet>> sheets;
        if (nested) sheets = nested->result.sheets;
        const PaperRun run{gen, sheets, s.unit, names, files};

        util::Report said;  // the documents' summary lines, in order
        // Adds a document's lines and failures to the run's and gives back its file. A document
        // that failed does not stop the next one.
        auto take = [&](Paper p) {
            said.add(p.lines);
            out.failed_documents.insert(out.failed_documents.end(), p.failed.begin(), p.failed.end());
            return p.file;
        };
        fs::path labels_file, nest_map_file;
        if (s.csv) take(csv_paper(run));
        if (s.labels) labels_file = take(labels_paper(run, s.label_size));
        if (s.assembly) take(assembly_papers(run, hooks, m.left_out, m.dishwasher_gaps));
        if (s.nest_map) nest_map_file = take(nest_map_paper(run, s.nesting && s.nesting->door_face_up));
        // Comes after both steps, since it stores the paths they returned; a step that was off or
        // failed leaves its path empty.
        if (nested) record_papers(nested->layouts, labels_file, nest_map_file);
        if (s.order) take(order_paper(run, hooks, s.bodies, m.left_out));

        // Bodies left out or measured askew are told with the failures.
        out.attention = _attention_lines(layout, said);
        // Compares the gap that was asked for with the one the lumber plan used, and says so when
        // there is something to tell. Without face frames there is no plan to speak of.
        if (!gen.lumber_components.empty() && gen.lumber_stats)
            if (auto note = cutlist_gap::lumber_note(s.cut_gap, gen.lumber_stats->cut_gap)) out.attention.push_back(*note);
        out.attention.insert(out.attention.end(), gen.measure_warnings.begin(), gen.measure_warnings.end());
        out.text = "Bodies processed: " + std::to_string(s.bodies.size()) +
                   "\nComponents found: " + std::to_string(gen.components.size()) + counted_lines(gen, m.dishwasher_gaps) +
                   "\n\n" + (said.notes.empty() ? std::string("No reports generated") : util::join(said.notes, "\n")) +
                   layout.text + "\n\nFiles saved to:\n" + files.dir.string();
    } catch (...) {
        // Replaces the whole result, so a partly filled summary is not shown beside the failure.
        // Files written before the error stay on disk.
        out = failed_now();
    }
    return out;
}

// A refusal comes first, as the text of a job that did not start; then a failure with its trail;
// then the summary with its attention lines.
std::string shown_text(const CutListResult& r) {
    if (r.refusal) return *r.refusal;
    if (r.failure) return "Cut List generation failed:\n" + *r.failure;
    return morvel::log::finish_text(r.text, r.attention);
}

void tell(const Ptr<core::UserInterface>& ui, const CutListResult& r) {
    // Just a finished job goes through the log's closing message; a refusal or failure is a plain
    // message box and needs a ui.
    if (!r.refusal && !r.failure) return morvel::log::finish(ui, "Morvel Cut List", r.text, r.attention);
    if (ui) ui->messageBox(shown_text(r));
}

void TakeoffExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    morvel::log::guard("Cut List", [&] {
        auto app = core::Application::get();
        const auto design = app ? fusion::Design::cast(app->activeProduct()) : nullptr;
        // Without an open design there is nothing to work on, and the command ends without a
        // message.
        if (!design) return;
        const auto ui = app->userInterface();
        CutListResult result;
        try {
            // Reading the dialog can fail too, which is why there is a try here as well as in
            // cut_list; both failures are shown the same way.
            const CutListSettings settings = _settings_of(args->command()->commandInputs());
            // The unit is saved here too, because a unit the dialog opened with does not pass
            // through the changed handler. An empty selection, which is refused anyway, and a unit
            // for one run are not remembered.
            if (!settings.bodies.empty() && units::row(settings.unit).remembered) {
                morvel::log::best_effort("Cut List: remembering the unit", [&] {
                    if (auto saved = units::set_unit(settings.unit); !saved)
                        morvel::log::get_logger().warning("Cut List: the unit could not be remembered: %s", saved.error);
                });
            }
            result = cut_list(design, settings, hooks_, ui);
        } catch (...) {
            result = failed_now();
        }
        tell(ui, result);
    });
}

Hooks default_hooks() {
    Hooks h;
    // Copies the gathered record into the document writer's own type, so a field added to
    // AssemblyRecord must be copied here to reach the page.
    h.write_assembly_pdf = [](const std::filesystem::path& path, const AssemblyRecord& rec) {
        assembly::Cabinet cab;
        cab.job = rec.job;
        cab.cabinet = rec.cabinet;
        cab.unit = rec.unit;
        cab.dims = rec.dims;
        cab.top_outline = rec.top_outline;
        cab.not_in_order = rec.not_in_order;
        cab.gap = rec.gap;
        for (const auto& p : rec.parts)
            cab.parts.push_back({p.part, p.qty, p.width, p.height, p.thickness, p.material, p.finish});
        assembly::write_assembly_pdf(path, cab);
    };
    h.write_order = [](const OrderRequest& q) {
        order::BuildOrderOptions opt;
        opt.unit = q.unit;
        opt.band_total_unit = q.band_total_unit;
        opt.band_runs = q.band_runs;
        // A thickness of zero or less is not passed on, and the order builder's own default stays.
        if (q.band_thickness_mm > 0) opt.band_thickness_mm = q.band_thickness_mm;
        for (const auto& [key, n] : q.hardware) opt.hardware[key] = n;
        // The printed job falls back to the stem when there is no title. The files are named from
        // the stem in either case.
        opt.job = q.job_title.empty() ? q.job : q.job_title;
        opt.not_in_order = q.not_in_order;
        // Lumber is set just when sticks are needed, so that an order without face frames has no
        // lumber entry.
        if (q.lumber_sticks > 0)
            opt.lumber = order::LumberOrder{q.lumber_sticks, q.lumber_members, q.lumber_stock_unit, q.lumber_section};
        for (const auto& p : q.not_nested)
            opt.not_nested.push_back({p.name, p.w, p.h, p.stock.material, p.stock.thickness, p.stock.color});
        const order::OrderView view = order::build_order(q.rows, opt);
        const order::OrderFiles files = order::write_order(q.output_dir, q.job, view, q.timestamp);
        // These lines go to the log alone. The summary gets the counts and the items not stocked
        // from the outcome returned below.
        for (const auto& w : view.report.lines) morvel::log::get_logger().warning("Supplier Order: %s", w);
        for (const auto& w : files.report.lines) morvel::log::get_logger().warning("Supplier Order: %s", w);
        OrderOutcome out{files.csv_path, view.n_lines, view.n_unmapped, {}};
        for (const auto& n : view.not_stocked) out.not_stocked.push_back(n.item);
        return out;
    };
    // CAM preparation seeds its cutout bit and stock side offset from these.
    h.save_nest_params = [](orvane::CutGap cut_gap, double margin_cm) {
        machining_setup::save_nest_params(cut_gap, margin_cm);
    };
    return h;
}

}  // namespace morvel::takeoff_tool
