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
#include "morvel/cam/rules/cutlist_gap.h"
#include "morvel/documents/assembly.h"
#include "trade/naming.h"
#include "morvel/documents/order/order.h"
#include "morvel/planning/handlers.h"
#include "trade/bandrules.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/core/state.h"
#include "morvel/standards/store/standards.h"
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

// The saw cut gap the dialog starts at: the shop standard's, when it is a
// width a blade can have, else the CNC cutter's.
double _cut_gap_seed_cm() {
    const double cm = standards::val_real("sheet.cut_gap_cm", orvane::cut_gap::CNC.cm());
    return std::isfinite(cm) && cm > 0.0 && cm < 10.0 ? cm : orvane::cut_gap::CNC.cm();
}
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
units::Unit unit_of_item(const std::string& name) { return units::of_item(name).value_or(units::Unit::Mm); }

// The face frames' stock in all, `cm` long, in the job's unit: whole
// millimetres, centimetres to one place, feet to one place in an inch job.
std::string lumber_total_text(double cm, units::Unit unit) {
    switch (unit) {
        case units::Unit::In: return util::fixed(cm / 30.48, 1) + " ft";
        case units::Unit::Mm: return util::fixed(cm * 10.0, 0) + " mm";
        case units::Unit::Cm: break;
    }
    return util::fixed(cm, 1) + " cm";
}

std::vector<naming::BoardStock> stocks_of(const std::vector<takeoff::Sheet>& sheets) {
    std::vector<naming::BoardStock> out;
    for (const auto& s : sheets) out.push_back({s.material, s.thickness, s.color});
    return out;
}

std::string local_timestamp() { return util::local_time_text("%Y%m%d_%H%M%S"); }

std::string file_name(const fs::path& p) { return p.filename().string(); }

Ptr<core::UserInterface> app_ui() {
    auto app = core::Application::get();
    return app ? app->userInterface() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Host readers

std::string _cabinet_name_for_body(const Ptr<fusion::BRepBody>& body, const std::string& fallback) {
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

Ptr<fusion::BRepBody> _host_body(const takeoff::BodyPtr& body) {
    if (auto* hb = dynamic_cast<const takeoff::HostBody*>(body.get())) return hb->brep();
    return nullptr;
}

std::string _edges_for_component(const takeoff::Component* comp) { return comp ? comp->banded_edges : ""; }

std::optional<std::array<double, 3>> _occ_dims_unit(const Ptr<fusion::BRepBody>& body,
                                                    const std::function<double(double)>& conv) {
    try {
        if (!body) return std::nullopt;
        auto occ = body->assemblyContext();
        if (!occ) return std::nullopt;
        auto box = occ->boundingBox();
        if (!box) return std::nullopt;
        auto lo = box->minPoint(), hi = box->maxPoint();
        const double dx = hi->x() - lo->x(), dy = hi->y() - lo->y(), dz = hi->z() - lo->z();
        // A cabinet is built with its front along its own x: W is the extent
        // along the world axis that x turns to through the occurrences
        // (a cabinet on a side wall runs its front along y), D the other.
        std::array<double, 3> along{1.0, 0.0, 0.0};
        int depth = 0;
        for (auto o = occ; o && depth < 64; o = o->assemblyContext(), ++depth) {
            const auto m = o->transform();
            if (!m) break;
            std::array<double, 3> turned{};
            for (int r = 0; r < 3; ++r)
                turned[static_cast<std::size_t>(r)] =
                    m->getCell(r, 0) * along[0] + m->getCell(r, 1) * along[1] + m->getCell(r, 2) * along[2];
            along = turned;
        }
        const bool front_along_x = std::abs(along[0]) >= std::abs(along[1]);
        return std::array<double, 3>{conv(front_along_x ? dx : dy), conv(dz), conv(front_along_x ? dy : dx)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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

std::optional<std::array<double, 4>> _notch_on_board(const takeoff::Rectangle& rect, const takeoff::Component* comp,
                                                     units::Unit unit_type, bool door_face_up) {
    auto body = piece_body(rect, comp);
    if (!body) return std::nullopt;
    std::vector<std::string> trouble;
    std::optional<std::array<double, 4>> out;
    morvel::log::best_effort("Nest map: the outline of " + rect.name, [&] {
        if (auto native = body->nativeObject()) body = native;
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
    for (const auto& t : trouble) morvel::log::get_logger().warning("Nest map: %s", t);
    return out;
}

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
    std::vector<labels::LabelRecord> out;
    if (sheets && !sheets->empty()) {
        const auto codes = naming::board_codes(stocks_of(*sheets), units::code(unit_type));
        for (std::size_t b = 0; b < sheets->size() && b < codes.size(); ++b) {
            const auto& sheet = (*sheets)[b];
            const auto& [number, code] = codes[b];
            const auto cut = code.rfind("_Sheet");
            const std::string stock = cut == std::string::npos ? code : code.substr(0, cut);
            int pos = 0;
            for (const auto& rp : sheet.rectangles) {
                ++pos;
                if (!rp) continue;
                const auto& r = *rp;
                const auto* comp = _component_of(gen, r);
                auto body = piece_body(r, comp);
                labels::LabelRecord rec;
                rec.job = project_name;
                rec.cabinet = body ? _cabinet_name_for_body(body) : "";
                rec.part = comp ? comp->name : (r.name.empty() ? "Part" : r.name);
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
        for (int k = 0; k < std::max(1, c->quantity); ++k) out.push_back(rec);
    }
    return out;
}

std::string _board_edges_for(const takeoff::Rectangle& rect, const takeoff::Component* comp, bool door_face_up) {
    const std::string recorded = _edges_for_component(comp);
    const int turns = orvane::nesting::quarter_turns(rect);
    if (recorded.empty()) return recorded;
    // The letters turn with the part; the notch is the notch however it lies.
    const std::string sides = bandrules::edge_letters(recorded);
    const std::string notch = bandrules::bands_notch(recorded) ? "+" + std::string(bandrules::NOTCH) : "";
    // The part lies as the nested layout lays it: by its box frame, flipped
    // when its machined side is the other face.
    if (auto body = piece_body(rect, comp)) {
        std::vector<std::string> trouble;
        std::optional<orvane::visualization::PartLay> lay;
        morvel::log::best_effort("Cut List: how " + comp->name + " lies on its board", [&] {
            auto native = body->nativeObject();
            lay = orvane::visualization::lay_part(native ? native : body, door_face_up, &trouble);
        });
        for (const auto& line : trouble) morvel::log::get_logger().warning("Cut List: %s: %s", comp->name, line);
        if (lay)
            if (auto where = orvane::visualization::placement_of(*lay, turns))
                return bandrules::normalize_sides(orvane::nest_frame::board_edges(*where, sides) + notch);
    }
    return bandrules::board_frame_edges(recorded, turns);
}

std::vector<sheetmap::BoardRecord> _gather_nest_boards(const takeoff::PartList& gen,
                                                       const std::vector<takeoff::Sheet>& sheets,
                                                       units::Unit unit_type, bool door_face_up) {
    std::vector<sheetmap::BoardRecord> out;
    if (sheets.empty()) return out;
    const auto codes = naming::board_codes(stocks_of(sheets), units::code(unit_type));
    for (std::size_t b = 0; b < sheets.size() && b < codes.size(); ++b) {
        const auto& sheet = sheets[b];
        sheetmap::BoardRecord rec;
        rec.index = static_cast<int>(b + 1);
        rec.sheet = codes[b].first;
        rec.code = codes[b].second;
        rec.material = sheet.material;
        rec.finish = sheet.color.value_or("");
        try {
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
            rec.parts.push_back({_part_label_for(r, comp), r.x, r.y, r.width, r.height,
                                 _board_edges_for(r, comp, door_face_up), pos, comp ? comp->width : r.width,
                                 comp ? comp->height : r.height, _notch_on_board(r, comp, unit_type, door_face_up)});
        }
        out.push_back(std::move(rec));
    }
    return out;
}

std::optional<util::Ring> _l_plan_outline(const Ptr<fusion::BRepBody>& body) {
    std::optional<util::Ring> out;
    if (!body) return out;
    morvel::log::best_effort("Assembly sheets: the outline of " + body->name(), [&] {
        auto native = body->nativeObject();
        if (!native) native = body;
        const auto box = native->boundingBox();
        if (!box) return;
        const double dx = box->maxPoint()->x() - box->minPoint()->x(), dy = box->maxPoint()->y() - box->minPoint()->y();
        const double dz = box->maxPoint()->z() - box->minPoint()->z();
        // Lying flat, and less than its box: a slab needs no look at its faces.
        if (!(dz < dx && dz < dy) || native->volume() >= 0.99 * dx * dy * dz) return;
        const auto ring = machining_setup::_bottom_outline_ring(nullptr, native);
        if (!ring) return;
        if (!orvane::notch::outline_notches(*ring, 0, orvane::CutGap::from_cm(0.0)).empty()) out = *ring;
    });
    return out;
}

std::vector<AssemblyRecord> _gather_assembly_cabinets(const takeoff::PartList& gen, const std::string& project_name,
                                                      units::Unit unit_type) {
    struct Entry {
        std::map<std::tuple<std::string, double, double, double>, std::size_t> index;
        std::vector<AssemblyPart> lines;
        Ptr<fusion::BRepBody> body;
        std::optional<util::Vec2> low;  // the parts' boxes' lowest x and y, cm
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
    auto r3 = [](double v) { return util::round_half_even(v, 3); };
    for (const auto& c : gen.components) {
        auto body = c->body ? _host_body(c->body) : nullptr;
        std::string cab = body ? _cabinet_name_for_body(body) : "";
        if (cab.empty()) cab = project_name;
        Ptr<fusion::Component> comp;
        try {
            if (body) comp = body->assemblyContext() ? body->assemblyContext()->component() : body->parentComponent();
        } catch (const std::exception&) {
            morvel::log::step_failed("Assembly sheets: the component of a part of " + cab);
        }
        auto it = std::find_if(cabinets.begin(), cabinets.end(),
                               [&](const Cabinet& e) { return e.name == cab && e.component == comp; });
        if (it == cabinets.end()) {
            cabinets.push_back({cab, comp, Entry{}});
            it = std::prev(cabinets.end());
            it->entry.body = body;
        }
        auto& e = it->entry;
        if (body) {
            morvel::log::best_effort("Assembly sheets: the box of " + c->name, [&] {
                auto native = body->nativeObject();
                const auto box = (native ? native : body)->boundingBox();
                if (!box) return;
                const util::Vec2 lo{box->minPoint()->x(), box->minPoint()->y()};
                e.low = e.low ? util::Vec2{std::min((*e.low)[0], lo[0]), std::min((*e.low)[1], lo[1])} : lo;
            });
            if (auto l = _l_plan_outline(body)) {
                double area = 0.0;  // the shoelace sum: the base or top over a shelf
                for (std::size_t k = 0; k < l->size(); ++k) {
                    const auto& [ax, ay] = (*l)[k];
                    const auto& [bx, by] = (*l)[(k + 1) % l->size()];
                    area += (ax * by - bx * ay) / 2.0;
                }
                if (std::abs(area) > e.l_area + 1e-6) {
                    e.l_area = std::abs(area);
                    e.l_outline = std::move(*l);
                }
            }
        }
        const auto key = std::make_tuple(c->name, r3(c->width), r3(c->height), r3(c->thickness));
        if (auto f = e.index.find(key); f != e.index.end()) {
            e.lines[f->second].qty += c->quantity;
        } else {
            e.index.emplace(key, e.lines.size());
            e.lines.push_back({c->name, c->quantity, c->width, c->height, c->thickness, c->material, c->color});
        }
    }
    std::vector<AssemblyRecord> out;
    for (auto& [cab, comp, e] : cabinets) {
        AssemblyRecord rec{project_name, cab, unit_type, std::nullopt, std::move(e.lines), {}};
        if (e.body) rec.dims = _occ_dims_unit(e.body, [&](double v) { return gen._convert_units(v); });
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
    std::sort(d.begin(), d.end(), std::greater<>());
    return d;
}

std::optional<SlabOutline> _slab_outline(const Ptr<fusion::BRepBody>& body) {
    Ptr<fusion::BRepBody> native = body;
    if (auto n = body->nativeObject()) native = n;
    auto faces = native->faces();
    double best = -1.0;
    SlabOutline out;
    for (std::size_t i = 0; faces && i < faces->count(); ++i) {
        auto f = faces->item(i);
        auto fb = f ? f->boundingBox() : nullptr;
        if (!fb || std::abs(fb->maxPoint()->z() - fb->minPoint()->z()) > 1e-6) continue;
        const double a = f->area();
        if (a <= best) continue;
        best = a;
        out = {a, 0};
        auto loops = f->loops();
        for (std::size_t k = 0; loops && k < loops->count(); ++k) {
            auto loop = loops->item(k);
            if (!loop || loop->isOuter()) continue;
            ++out.holes;
            if (auto lb = loop->boundingBox())
                out.area_cm2 += (lb->maxPoint()->x() - lb->minPoint()->x()) * (lb->maxPoint()->y() - lb->minPoint()->y());
        }
    }
    if (best > 0) return out;
    return std::nullopt;
}

double _stone_area_cm2(const Ptr<fusion::BRepBody>& body, int* cutouts) {
    const auto d = _extents_cm(body);
    const double box = d[0] * d[1];
    std::optional<SlabOutline> outline;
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
        outline.reset();
    }
    if (cutouts) *cutouts = outline ? outline->holes : 0;
    if (d[2] > 0.0 && d[2] <= 15.0) return outline ? outline->area_cm2 : box;
    // Waterfall ends: the stone is as long as its volume over its thickness.
    const auto v = standards::val("materials.counter_thickness_cm", 4.0);
    const double t = standards::truthy(v) ? standards::to_real(v) : 4.0;
    double area = box;
    try {
        const double unfolded = body->volume() / t;
        if (t > 0 && unfolded > area) area = unfolded + (outline ? outline->area_cm2 - top_face : 0.0);
    } catch (const std::exception&) {
        morvel::log::step_failed("Measuring a countertop's volume (its box area is taken)");
    }
    return area;
}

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
        morvel::log::best_effort("Left out: measuring a body the material filter left out", [&] {
            const auto& body = bodies[i];
            item.name = body->name();
            if (auto m = body->material()) item.material = m->name();
            item.cabinet = _cabinet_name_for_body(body);
            item.dims_cm = _extents_cm(body);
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
        if (e && e->objectType() == fusion::BRepBody::classType())
            if (auto b = fusion::BRepBody::cast(e)) out.push_back(b);
    }
    return out;
}

std::set<std::string> _takeoff_exclude_categories(const Ptr<core::CommandInputs>& inputs) {
    std::set<std::string> out;
    const std::pair<const char*, const char*> switches[] = {{"excludeCountertop", "countertop"},
                                                            {"excludeGlass", "glass"},
                                                            {"excludeAluminum", "aluminum"},
                                                            {"excludeScene", "scene"}};
    for (const auto& [id, cat] : switches)
        if (check_of(inputs, id).value_or(false)) out.insert(cat);
    return out;
}

std::pair<double, double> _current_sheet_cm(const Ptr<core::CommandInputs>& inputs) {
    auto w = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetWidth"));
    auto h = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetHeight"));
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
    if (name.empty()) return;
    for (const auto& p : units::sheet_presets()) {
        if (p.label != name) continue;
        if (auto w = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetWidth"))) w->value(p.width_cm);
        if (auto h = core::ValueCommandInput::cast(dialogs::input(inputs, "sheetHeight"))) h->value(p.height_cm);
        _rebuild_takeoff_material_table(inputs);
        return;
    }
}

void _rebuild_takeoff_material_table(const Ptr<core::CommandInputs>& inputs) {
    auto table = core::TableCommandInput::cast(dialogs::input(inputs, "matTable"));
    if (!table) return;
    auto hint = core::TextBoxCommandInput::cast(dialogs::input(inputs, "matTableHint"));
    table->clear();
    state::_takeoff_combo_keys = {};
    const auto bodies = _takeoff_selected_bodies(inputs);
    if (bodies.empty()) {
        if (hint) hint->text("Select bodies above to list material / thickness / finish combinations.");
        return;
    }
    auto design = fusion::Design::cast(core::Application::get()->activeProduct());
    takeoff::TakeoffGenerator gen(design, units::Unit::Cm);
    const auto rows = gen.scan_material_combos(takeoff::host_bodies(bodies), _takeoff_exclude_categories(inputs));
    for (const auto& w : gen.scan_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    for (const auto& w : gen.read_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    if (rows.empty()) {
        if (hint) hint->text("No nestable combinations found in the current selection.");
        return;
    }
    if (hint)
        hint->text(std::to_string(rows.size()) + " combination(s). Tick the ones to nest and set each sheet size.");
    const std::string unit = units::fusion_unit(units::get_unit());
    const auto [w0, h0] = _current_sheet_cm(inputs);
    auto cells = table->commandInputs();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = rows[i];
        const std::string n = std::to_string(i);
        state::_takeoff_combo_keys.push_back(c.key);
        auto inc = cells->addBoolValueInput("mc_inc_" + n, "", true, "", true);
        auto lbl = cells->addTextBoxCommandInput("mc_lbl_" + n, "", c.label, 1, true);
        auto w = cells->addValueInput("mc_w_" + n, "", unit, core::ValueInput::createByReal(w0));
        auto h = cells->addValueInput("mc_h_" + n, "", unit, core::ValueInput::createByReal(h0));
        auto grain = cells->addBoolValueInput("mc_grain_" + n, "Grain", true, "", c.grain);
        grain->tooltip("Grain lock \xE2\x80\x94 keep this material's parts un-rotated in the nest");
        const Ptr<core::CommandInput> row[] = {inc, lbl, w, h, grain};
        for (int col = 0; col < 5; ++col) table->addCommandInput(row[col], static_cast<int>(i), col);
    }
}

std::string _excluded_what(const std::map<std::string, int>& by_category) {
    // In the order and words of the dialog's Material Filter switches.
    static const std::pair<const char*, const char*> kWords[] = {{"countertop", "countertop / stone"},
                                                                 {"glass", "glass"},
                                                                 {"aluminum", "aluminum"},
                                                                 {"scene", "room / appliances"}};
    std::vector<std::string> parts;
    for (const auto& [category, words] : kWords)
        if (const auto it = by_category.find(category); it != by_category.end() && it->second > 0)
            parts.push_back(std::to_string(it->second) + " " + words);
    for (const auto& entry : by_category) {
        const bool worded = std::any_of(std::begin(kWords), std::end(kWords),
                                        [&entry](const auto& w) { return entry.first == w.first; });
        if (entry.second > 0 && !worded) parts.push_back(std::to_string(entry.second) + " " + entry.first);
    }
    if (parts.empty()) return "";
    return " (" + util::join(parts, ", ") + "), not cut from sheet stock";
}

std::string _group_names(const std::vector<takeoff::Stock>& groups, units::Unit unit) {
    std::vector<std::string> names;
    for (const auto& g : groups) {
        std::optional<std::string_view> color;
        if (!g.color.empty()) color = g.color;
        names.push_back(naming::stock_tag(naming::nest_layout_name(g.material, g.thickness, units::code(unit), color)));
    }
    return util::join(names, ", ");
}

takeoff::ProgressCallback _make_progress_cb(const Ptr<core::ProgressDialog>* prog) {
    return [prog](int step, int total, const std::string& msg) -> bool {
        if (!prog || !*prog) return true;
        try {
            const auto& p = *prog;
            if (p->wasCancelled()) return false;
            p->maximumValue(std::max(1, total));
            p->progressValue(std::min(step, total));
            p->message(msg);
            core::doEvents();
        } catch (const std::exception&) {
            morvel::log::step_failed("Cut List: progress display");
        }
        return true;
    };
}

std::vector<std::string> _attention_lines(const LayoutMessage& layout, const util::Report& outputs) {
    std::vector<std::string> out;
    for (const auto& l : layout.attention) out.push_back(util::strip(l));
    for (const auto& l : outputs.attention_notes()) out.push_back(util::strip(l));
    return out;
}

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
    morvel::log::get_logger().info("Cut List: %s", line);
    if (auto info = core::TextBoxCommandInput::cast(dialogs::input(inputs, "takeoffInfo")))
        info->formattedText(std::string(INFO_TEXT) + "<br><br>" + line);
}

}  // namespace

void TakeoffInputChangedHandler::notify(const Ptr<core::InputChangedEventArgs>& args) {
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
                const auto said = cutlist_gap::replaced_note(orvane::CutGap::from_cm(gap->value()), strategy);
                gap->value(cutlist_gap::for_strategy(strategy).cm());
                if (said) _say_in_dialog(inputs, *said);
            }
        } else if (id == "sheetPreset") {
            _apply_sheet_preset(inputs);
        } else if (id == "takeoffSelection" || id == "excludeCountertop" || id == "excludeGlass" ||
                   id == "excludeAluminum" || id == "excludeScene") {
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

void TakeoffCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Cut List dialog", [&] {
        try {
            state::_takeoff_combo_keys = {};
            auto cmd = args->command();
            docket::attach(cmd);
            cmd->isExecutedWhenPreEmpted(false);
            if (!mode_guard::require_hybrid(args)) return;
            auto inputs = cmd->commandInputs();
            _add_banner(inputs);

            auto sel = inputs->addSelectionInput("takeoffSelection", "Select Bodies",
                                                 "Select one or more bodies for the cut list");
            sel->addSelectionFilter("Bodies");
            sel->setSelectionLimits(0, 0);
            inputs->addStringValueInput("takeoffProjectName", "Project Name", "My_Project");
            const units::Unit u = units::get_unit();
            auto unit = inputs->addDropDownCommandInput("takeoffUnit", "Unit", core::DropDownStyles::LabeledIconDropDownStyle);
            // Centimetres are a choice for one run: the dialog opens on the current unit only when it is
            // one the dialogs remember.
            for (const auto& row : units::ROWS)
                unit->listItems()->add(std::string(row.item), row.remembered && row.id == u);

            auto filter = inputs->addGroupCommandInput("materialFilterGroup", "Material Filter (exclude from cut list)");
            filter->isExpanded(true);
            auto fc = filter->children();
            fc->addBoolValueInput("excludeCountertop", "Exclude Countertop / Stone", true, "", true);
            fc->addBoolValueInput("excludeGlass", "Exclude Glass", true, "", true);
            fc->addBoolValueInput("excludeAluminum", "Exclude Aluminum", true, "", true);
            fc->addBoolValueInput("excludeScene", "Exclude Room / Appliances (scene)", true, "", true);

            auto stock = inputs->addGroupCommandInput("materialStockGroup",
                                                      "Materials to Nest (per-combination sheet size)");
            stock->isExpanded(true);
            auto sc = stock->children();
            const auto [dw0, dh0] = units::default_sheet_cm(u);
            auto preset = sc->addDropDownCommandInput("sheetPreset", "Sheet Size", core::DropDownStyles::TextListDropDownStyle);
            for (const auto& p : units::sheet_presets())
                preset->listItems()->add(p.label, std::abs(p.width_cm - dw0) < 0.01 && std::abs(p.height_cm - dh0) < 0.01);
            preset->listItems()->add("Custom", false);
            sc->addTextBoxCommandInput("matTableHint", "",
                                       "Select bodies above to list material / thickness / finish combinations. Pick a "
                                       "Sheet Size to fill all rows; edit any row's W/H to give that material a "
                                       "different sheet.",
                                       3, true);
            auto table = sc->addTableCommandInput("matTable", "Combinations", 5, "1:6:3:3:2");
            table->minimumVisibleRows(1);
            table->maximumVisibleRows(14);
            table->columnSpacing(1);
            table->rowSpacing(1);

            auto outg = inputs->addGroupCommandInput("outputsGroup", "Outputs");
            outg->isExpanded(true);
            auto oc = outg->children();
            oc->addBoolValueInput("generateCsv", "CSV Export", true, "", true)
                ->tooltip("The spreadsheet cut list (CSV), one row per part.");
            oc->addBoolValueInput("genLabels", "Part Labels (PDF)", true, "", false);
            auto ls = oc->addDropDownCommandInput("labelSize", "Label Size", core::DropDownStyles::TextListDropDownStyle);
            ls->listItems()->add("70 x 36 mm", u == units::Unit::Mm);
            ls->listItems()->add("4 x 2 in", u == units::Unit::In);
            ls->tooltip("One printable label per nested part with a QR code (job|cabinet|part) and the finished size, "
                        "material, sheet number + position, and edge-banding marks.");
            oc->addBoolValueInput("genAssembly", "Assembly Sheets (PDF)", true, "", false)
                ->tooltip("One PDF per cabinet: exploded-order parts table + three outline views (Front / Side / Top).");
            oc->addBoolValueInput("genNestMap", "Nest Map (PDF)", true, "", false)
                ->tooltip("One printable page per nested board: the packed layout to scale, each piece labelled along "
                          "its long side, with a tick on every edge-banded side. Requires the Nesting Layout to be on.");
            oc->addBoolValueInput("genOrder", "Supplier Order", true, "", false)
                ->tooltip("What to BUY for this job, grouped per supplier: full sheets per material (from the real "
                          "nest), edge-tape rolls, and hardware totals. SKUs, suppliers and pack sizes come from "
                          "Documents/Morvel_Settings/suppliers.json \xE2\x80\x94 each run adds blank entries for new "
                          "items so you only fill in the blanks. Requires Nesting on.");
            const bool band_finished = standards::truthy(standards::val("banding.band_to_finished_size", false));
            oc->addBoolValueInput("bandToFinishedSize", "Band to finished size", true, "", band_finished)
                ->tooltip("Deduct the edge-banding thickness from each banded panel so the FINISHED (taped) part is "
                          "the nominal size. Off by default \xE2\x80\x94 Morvel dimensions already allow for the tape.");
            const std::string fu = units::fusion_unit(u);
            const double band_mm = standards::to_real(
                standards::val("banding.thickness_mm", bandrules::DEFAULT_BAND_THICKNESS_MM));
            oc->addValueInput("bandThickness", "Edge-band thickness", fu, core::ValueInput::createByReal(band_mm / 10.0))
                ->tooltip("Edge-banding tape thickness (default 1.5 mm).");

            auto nest = inputs->addGroupCommandInput("nestingGroup", "Nesting Layout Options");
            nest->isExpanded(true);
            auto nc = nest->children();
            nc->addBoolValueInput("enableNesting", "Generate Nesting Layout", true, "", true);
            auto strat = nc->addDropDownCommandInput("nestStrategy", "Cut Strategy", core::DropDownStyles::TextListDropDownStyle);
            for (const auto& row : orvane::nest_strategy::ROWS)
                strat->listItems()->add(std::string(row.item), row.id == orvane::NestStrategy::Cnc);
            strat->tooltip("CNC packs as tight as possible (any router path). Table saw produces only straight "
                           "edge-to-edge cuts: the board is ripped into strips, each strip crosscut into stacks, each "
                           "stack trimmed into its parts \xE2\x80\x94 with a numbered cut order.");
            const auto [sw0, sh0] = units::default_sheet_cm(u);
            auto sw = nc->addValueInput("sheetWidth", "Sheet Width", fu, core::ValueInput::createByReal(sw0));
            auto sh = nc->addValueInput("sheetHeight", "Sheet Height", fu, core::ValueInput::createByReal(sh0));
            sw->isVisible(false);
            sh->isVisible(false);
            nc->addValueInput("cutGap", "Cut Gap (Blade Width)", fu, core::ValueInput::createByReal(_cut_gap_seed_cm()));
            nc->addValueInput("lumberStockLength", "Lumber Stock Length", fu, core::ValueInput::createByReal(orvane::lumber_runs::DEFAULT_STOCK_CM));
            nc->addValueInput("edgeMargin", "Edge Margin", fu, core::ValueInput::createByReal(1.0));
            nc->addBoolValueInput("allowRotation", "Allow 90\xC2\xB0 Rotation", true, "", true);
            nc->addBoolValueInput("nestDoorFaceUp", "Nest Doors Face-Up", true, "", false)
                ->tooltip("Parts nest machined-side up so their toolpaths are selectable from the top. For hinged "
                          "doors this chooses which side is up: OFF (default) = hinge side up (the bore side), ON = "
                          "decorative face up.");
            nc->addBoolValueInput("create3DVisualization", "3D Layout in Fusion", true, "", true)
                ->tooltip("Build the nest as real part bodies on boards in the design (needed for Prepare CAM and "
                          "Flip).");
            nc->addBoolValueInput("showLabels", "Show Component Labels", true, "", true);
            nc->addValueInput("zSpacing", "Sheet Spacing", fu, core::ValueInput::createByReal(10.0))
                ->tooltip("Gap between the boards laid out in the 3D layout.");
            auto info = inputs->addTextBoxCommandInput("takeoffInfo", "", "", 4, true);
            info->formattedText(INFO_TEXT);
            cmd->setDialogInitialSize(550, 700);

            auto exec = std::make_shared<TakeoffExecuteHandler>();
            cmd->execute().add(exec);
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
// The job

namespace {

// One row of "Materials to Nest" that is ticked: its combination and sheet.
struct NestRow {
    std::size_t index = 0;
    std::string key;
    double width = 0.0, height = 0.0;
    bool grain_locked = false;
};

// One cut-list job: what the dialog asked for, then what the run made.
struct Job {
    Ptr<core::UserInterface> ui;
    Ptr<core::CommandInputs> inputs;
    Ptr<fusion::Design> design;
    // Read from the dialog (read_job).
    std::vector<Ptr<fusion::BRepBody>> selected_bodies;
    units::Unit unit_type = units::Unit::Mm;
    std::string project_name;  // the file stem of every document
    std::string job_title;     // the job as every document prints it: the name as typed
    bool enable_nesting = false;
    std::optional<orvane::CutGap> cut_gap_input;  // the dialog's cut gap, read whether nesting or not
    // The nesting run's options, as the engine takes them: the dialog's
    // values when nesting is on, else the engine's defaults.
    takeoff::NestOptions nest_options;
    std::vector<NestRow> rows;  // the ticked material rows (nesting on)
    bool gen_csv = false, gen_labels = false, gen_assembly = false, gen_nestmap = false, gen_order = false;
    std::string label_preset = "70x36mm";
    std::set<std::string> exclude_categories;
    // Made by the run.
    std::unique_ptr<takeoff::TakeoffGenerator> gen;
    std::vector<left_out::Item> left_out;  // what the material filter left out, measured
    std::vector<std::string> dishwasher_gaps;  // the build's gaps with no carcass, by cabinet name
    fs::path output_dir;
    std::string timestamp;
    fs::path csv_path;
    util::Report outputs_lines;  // the documents' summary lines
    std::vector<std::string> failed_documents;  // those of them that tell a document not written
    LayoutMessage layout_message;
    std::optional<std::vector<takeoff::Sheet>> sheets;
    bool csv_ok = false;
    takeoff::NestResult nest;
    // The nested layouts this run made, and the labels and nest map it
    // printed for them (recorded on the layouts when both steps are done).
    std::vector<Ptr<fusion::Component>> layouts;
    fs::path labels_path, nest_map_path;
};

void tell(const Job& job, const std::string& text) {
    if (job.ui) job.ui->messageBox(text);
}

bool finite_nonneg(double v) { return std::isfinite(v) && v >= 0.0; }
bool finite_pos(double v) { return std::isfinite(v) && v > 0.0; }

// 1. The dialog read into the job: the selection, the unit (remembered), the
// project name, the nesting options and ticked material rows, the outputs.
void read_job(Job& job) {
    auto& in = job.inputs;
    job.selected_bodies = _takeoff_selected_bodies(in);
    job.unit_type = unit_of_item(dialogs::choice_of(in, "takeoffUnit", ""));
    std::string name;
    if (auto s = dialogs::text_of(in, "takeoffProjectName")) name = *s;
    job.project_name = naming::safe_stem(name, {.default_stem = "Selected_Bodies"});
    // The papers print the job as the user named it ("Smith kitchen"), as
    // the quote does; only the files' names take the stem.
    job.job_title = util::one_line(util::strip(name), 200);
    if (job.job_title.empty()) job.job_title = job.project_name;
    job.enable_nesting = check_of(in, "enableNesting").value_or(false);
    if (const auto gap_cm = value_of(in, "cutGap")) job.cut_gap_input = orvane::CutGap::from_cm(*gap_cm);
    auto& opt = job.nest_options;
    opt.group_sheet_sizes.emplace();
    if (job.enable_nesting) {
        opt.sheet_width = value_of(in, "sheetWidth").value_or(opt.sheet_width);
        opt.sheet_height = value_of(in, "sheetHeight").value_or(opt.sheet_height);
        if (job.cut_gap_input) opt.cut_gap = *job.cut_gap_input;
        opt.edge_margin = value_of(in, "edgeMargin").value_or(opt.edge_margin);
        opt.rotation_allowed = check_of(in, "allowRotation").value_or(opt.rotation_allowed);
        opt.create_3d_visualization = check_of(in, "create3DVisualization").value_or(opt.create_3d_visualization);
        opt.show_labels = check_of(in, "showLabels").value_or(opt.show_labels);
        opt.z_spacing = value_of(in, "zSpacing").value_or(opt.z_spacing);
        opt.door_face_up = check_of(in, "nestDoorFaceUp").value_or(opt.door_face_up);
        const auto& keys = state::_takeoff_combo_keys;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string n = std::to_string(i);
            if (!check_of(in, "mc_inc_" + n).value_or(false)) continue;
            job.rows.push_back({i, keys[i], value_of(in, "mc_w_" + n).value_or(opt.sheet_width),
                                value_of(in, "mc_h_" + n).value_or(opt.sheet_height),
                                check_of(in, "mc_grain_" + n).value_or(false)});
        }
        if (!keys.empty()) {
            opt.selected_keys.emplace();
            opt.grain_locked_keys.emplace();
            for (const auto& r : job.rows) {
                opt.selected_keys->insert(r.key);
                (*opt.group_sheet_sizes)[r.key] = {r.width, r.height};
                if (r.grain_locked) opt.grain_locked_keys->insert(r.key);
            }
        }
        opt.strategy = orvane::nest_strategy::of_item(dialogs::choice_of(in, "nestStrategy", ""));
    }
    job.gen_csv = check_of(in, "generateCsv").value_or(false);
    job.gen_labels = check_of(in, "genLabels").value_or(false);
    job.gen_assembly = check_of(in, "genAssembly").value_or(false);
    job.gen_nestmap = check_of(in, "genNestMap").value_or(false);
    job.gen_order = check_of(in, "genOrder").value_or(false);
    if (dialogs::choice_of(in, "labelSize", "").find("in") != std::string::npos) job.label_preset = "4x2in";
    job.exclude_categories = _takeoff_exclude_categories(in);
}

// 2. What the job cannot serve, refused before anything is measured: no
// selection, no output, outputs that need nesting, sizes the engine cannot
// work with, no material row ticked.
std::optional<std::string> refused(const Job& job) {
    if (job.selected_bodies.empty())
        return "Please select at least one body to generate a cut list.\n\nTip: Click on bodies in the browser or in "
               "the canvas.";
    if (!job.gen_csv && !job.enable_nesting && !job.gen_labels && !job.gen_assembly)
        return "Please enable at least one output: CSV, Nesting Layout, Part Labels, or Assembly Sheets.";
    if (job.gen_nestmap && !job.enable_nesting)
        return "Nest Map (PDF) needs the Nesting Layout on \xE2\x80\x94 enable it or turn off the Nest Map.";
    if (job.gen_order && !job.enable_nesting)
        return "Supplier Order needs the Nesting Layout on \xE2\x80\x94 the sheets-to-buy counts come from the real "
               "pack.";
    if (const auto gap = job.cut_gap_input; gap && !finite_nonneg(gap->cm()))
        return util::format("The cut gap cannot be negative (it is %s cm). Enter 0 or more.", util::repr(gap->cm()));
    if (!job.enable_nesting) return std::nullopt;
    const auto& opt = job.nest_options;
    if (!finite_nonneg(opt.edge_margin))
        return util::format("The edge margin cannot be negative (it is %s cm). Enter 0 or more.",
                            util::repr(opt.edge_margin));
    if (!finite_pos(opt.sheet_width) || !finite_pos(opt.sheet_height))
        return util::format("The sheet size must be larger than zero (it is %s x %s cm).", util::repr(opt.sheet_width),
                            util::repr(opt.sheet_height));
    for (const auto& r : job.rows)
        if (!finite_pos(r.width) || !finite_pos(r.height))
            return util::format("The sheet size of row %d (%s) must be larger than zero (it is %s x %s cm).",
                                static_cast<int>(r.index + 1), r.key, util::repr(r.width), util::repr(r.height));
    if (opt.selected_keys && opt.selected_keys->empty())
        return "No material combinations are selected for nesting.\n\nTick at least one row in \"Materials to "
               "Nest\", or turn off nesting.";
    return std::nullopt;
}

// 3. The selected bodies measured into parts, the lumber plan, and the
// files' folder, stamp and CSV name.
void extract(Job& job) {
    auto& in = job.inputs;
    job.gen = std::make_unique<takeoff::TakeoffGenerator>(job.design, job.unit_type);
    auto& gen = *job.gen;
    gen.band_to_finished_size = check_of(in, "bandToFinishedSize").value_or(false);
    if (auto t = value_of(in, "bandThickness")) gen.band_thickness_cm = *t;
    const auto engine_bodies = takeoff::host_bodies(job.selected_bodies);
    gen.extract_components_from_bodies(engine_bodies, job.exclude_categories);
    job.left_out = _left_out_items(gen, job.selected_bodies, engine_bodies, job.exclude_categories);
    gen.not_listed = left_out::order_line(job.left_out, "Not in this cut list");
    job.dishwasher_gaps = handlers::dishwasher_gaps_of(job.design);
    if (!job.dishwasher_gaps.empty()) gen.gaps_line = left_out::gap_line(job.dishwasher_gaps) + ".";
    for (const auto& w : gen.measure_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    for (const auto& w : gen.read_warnings) morvel::log::get_logger().warning("Cut List: %s", w);
    // The nested sheets are laid out in the design from the run's own bodies,
    // and dense runs fill the notches of L-shaped parts.
    const auto resolve = orvane::visualization::resolve_by_identity(engine_bodies, job.selected_bodies);
    orvane::visualization::bind_services(
        gen.services, {.resolve_body = resolve,
                       .warn = [](const std::string& w) { morvel::log::get_logger().warning("Nested layout: %s", w); }});
    orvane::notch::bind_services(
        gen.services, {.resolve_body = resolve,
                       .warn = [](const std::string& w) { morvel::log::get_logger().warning("Notch filling: %s", w); }});
    gen.build_lumber_plan(value_of(in, "lumberStockLength"), job.cut_gap_input);

    job.output_dir = output_dir_override ? *output_dir_override : util::documents_dir() / "Morvel_Takeoffs";
    if (const std::string w = util::make_folders(job.output_dir); !w.empty()) throw std::runtime_error(w);
    job.timestamp = _free_timestamp(job.output_dir, job.project_name, local_timestamp());
    job.csv_path = job.output_dir / (job.project_name + "_" + job.timestamp + ".csv");
}

// 4. The nesting run, with its progress dialog; the nest parameters handed
// to CAM preparation first.
void nest(Job& job) {
    auto& opt = job.nest_options;
    if (hooks.save_nest_params) {
        morvel::log::best_effort("Cut List: saving the nest parameters",
                                 [&] { hooks.save_nest_params(opt.cut_gap, opt.edge_margin); });
    } else {
        morvel::log::get_logger().info("Cut List: nest parameters not handed to CAM preparation (not built yet)");
    }
    Ptr<core::ProgressDialog> prog;
    try {
        prog = job.ui ? job.ui->createProgressDialog() : nullptr;
        if (prog) {
            prog->isCancelButtonShown(true);
            prog->show("Morvel \xE2\x80\x94 Nesting", "Preparing parts\xE2\x80\xA6", 0, 100, 0);
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Cut List: progress dialog");
        prog = nullptr;
    }
    auto hide = [&] {
        if (prog) morvel::log::best_effort("Cut List: hiding the progress dialog", [&] { prog->hide(); });
    };
    opt.progress_cb = _make_progress_cb(&prog);
    std::set<const void*> before;
    if (job.design)
        for (const auto& occ : job.design->rootComponent()->occurrences()->snapshot()) before.insert(occ.get());
    try {
        job.nest = job.gen->generate_nesting_layout(job.output_dir.string(), opt);
        if (job.design)
            for (const auto& occ : job.design->rootComponent()->occurrences()->snapshot())
                if (!before.count(occ.get()) && occ->component()->name().rfind("Nest", 0) == 0)
                    job.layouts.push_back(occ->component());
    } catch (...) {
        hide();
        throw;
    }
    hide();
    opt.progress_cb = nullptr;  // it holds the dialog of this run only
    job.sheets = job.nest.sheets;
}

// Reads the dialog, refuses what cannot be served, measures and nests.
// False when the job stopped early (its message shown).
bool run_first_half(Job& job) {
    read_job(job);
    if (!job.selected_bodies.empty() && units::row(job.unit_type).remembered) {
        morvel::log::best_effort("Cut List: remembering the unit", [&] {
            if (auto saved = units::set_unit(job.unit_type); !saved)
                morvel::log::get_logger().warning("Cut List: the unit could not be remembered: %s", saved.error);
        });
    }
    if (auto why = refused(job)) {
        tell(job, *why);
        return false;
    }
    extract(job);
    if (job.enable_nesting) nest(job);
    return true;
}

LayoutMessage nesting_section(const Job& job) {
    const auto& gen = *job.gen;
    const auto& n = job.nest;
    LayoutMessage out;
    // A line of the section that needs attention: in the text after its
    // blank line, and on the attention list.
    auto warn = [&](const std::string& line) {
        out.text += "\n\n" + line;
        out.attention.push_back(line);
    };
    if (!n.ok) {
        const std::string line = "Nesting layout generation failed: " + n.reason;
        out.text = "\n\n" + line;
        out.attention.push_back(util::split(line, "\n").front());
        return out;
    }
    std::string& m = out.text;
    m = "\n\nNesting Layout:\n" + std::to_string(n.board_count) + " sheets required\n" +
                    (job.nest_options.create_3d_visualization ? std::to_string(n.created.size()) : std::string("Layout")) +
                    " bodies created";
    const auto& st = gen.nesting_stats;
    if (st) {
        m += "\n\nPacking diagnostics:\n- Parts nested: " + std::to_string(st->parts) + " across " +
             std::to_string(st->boards) + " sheet(s) in " + std::to_string(st->groups) +
             " combination(s)\n- Allow rotation: " + (st->rotation ? "yes" : "no") +
             "\n- Overall utilization: " + util::fixed(st->overall_pct, 1) +
             "%\n- Theoretical min sheets (per-group area bound): " + std::to_string(st->theo_min_total) + " vs " +
             std::to_string(st->boards) + " used";
        m += "\n- Per combination (material, thickness, finish): parts / sheets / util / min:";
        const std::string unit(units::code(st->unit));
        for (const auto& g : st->group_rows) {
            // Material and colour names come from the design: each row stays one line.
            m += "\n   \xE2\x80\xA2 " + util::escape_controls(g.stock.material + (g.stock.color.empty() ? "" : ", " + g.stock.color)) + " " +
                 util::fixed(g.stock.thickness, 1) + unit + " [" + util::fixed(g.sheet_w, 0) + "x" +
                 util::fixed(g.sheet_h, 0) + unit + "]: " + std::to_string(g.parts) + " parts / " +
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
        for (const auto& l : util::split("Notch fill error: " + gen.notch_error, "\n"))
            if (util::contains(l, "\xE2\x9A\xA0") || util::contains(lower(l), "failed")) out.attention.push_back(l);
    }
    // The groups' thicknesses are in the nest's unit.
    const units::Unit group_unit = st ? st->unit : job.unit_type;
    if (!gen.grain_relaxed_groups.empty()) {
        std::vector<takeoff::Stock> g;
        for (const auto& r : gen.grain_relaxed_groups) g.push_back(r.stock);
        warn("\xE2\x9A\xA0 Grain lock relaxed for " + std::to_string(g.size()) +
             " group(s) \xE2\x80\x94 parts would not fit the sheet without rotating (cross-grain): " +
             util::escape_controls(_group_names(g, group_unit)));
    }
    if (!gen.oversize_parts.empty()) {
        const std::string u(units::code(st ? st->unit : job.unit_type));
        const auto& ov = gen.oversize_parts;
        const std::string heading = "\xE2\x9A\xA0 " + std::to_string(ov.size()) +
                                    " part(s) too big for their sheet were SKIPPED (enlarge the sheet or split the part):";
        // Said once: the heading on the attention list too, which the
        // summary does not repeat (log::finish_text), and each part by its
        // cabinet, as the labels and the quote name it.
        m += "\n\n" + heading;
        out.attention.push_back(heading);
        const auto named = [](const takeoff::OversizeRecord& o) {
            const auto body = o.component && o.component->body ? _host_body(o.component->body) : nullptr;
            const std::string cab = body ? _cabinet_name_for_body(body) : "";
            return !cab.empty() && o.name.find(cab) == std::string::npos ? cab + " / " + o.name : o.name;
        };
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

// One document step under its own guard: a failure becomes its summary line.
template <class F>
void document_step(Job& job, const std::string& name, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        morvel::log::step_failed("Cut List: " + name);
        job.outputs_lines.warn(name + " failed: " + e.what());
        job.failed_documents.push_back(job.outputs_lines.notes.back());
    }
}

void run_second_half(Job& job) {
    auto& gen = *job.gen;
    if (job.enable_nesting) job.layout_message = nesting_section(job);

    if (job.gen_csv) {
        auto [ok, text] = gen.generate_csv_report(job.csv_path.string(), job.sheets);
        job.csv_ok = ok;
        if (ok) {
            job.outputs_lines.note("CSV Export: " + file_name(job.csv_path));
        } else {
            job.outputs_lines.warn("CSV Export failed: " + text);
            job.failed_documents.push_back(job.outputs_lines.notes.back());
        }
    }
    if (job.gen_labels) {
        document_step(job, "Part Labels", [&] {
            const auto recs = _gather_label_records(gen, job.sheets, job.job_title, job.unit_type, gen.oversize_parts);
            if (recs.empty()) {
                job.outputs_lines.note("Part Labels: no parts to label");
                return;
            }
            const auto path = job.output_dir / (job.project_name + "_labels_" + job.timestamp + ".pdf");
            labels::write_labels_pdf(path, recs, job.label_preset);
            job.labels_path = path;
            const int per_page = std::max(1, labels::grid_dims(job.label_preset).per_page);
            const int n = static_cast<int>(recs.size());
            job.outputs_lines.note("Part Labels: " + file_name(path) + " (" + std::to_string(n) + " labels, " +
                                   std::to_string((n + per_page - 1) / per_page) + " page(s))");
            const auto no_code = std::count_if(recs.begin(), recs.end(),
                                               [](const labels::LabelRecord& r) { return !labels::has_qr_code(r); });
            if (no_code > 0)
                job.outputs_lines.warn("\xE2\x9A\xA0 Part Labels: " + std::to_string(no_code) +
                                       " label(s) without a QR code (job, cabinet and part name too long "
                                       "for one): their text is printed");
        });
    }
    if (job.gen_assembly) {
        document_step(job, "Assembly Sheets", [&] {
            if (!hooks.write_assembly_pdf) {
                job.outputs_lines.note("Assembly Sheets: not built yet");
                return;
            }
            assembly::SheetNames names;
            int written = 0;
            std::vector<std::string> missed;  // one sheet that fails does not stop the others
            for (auto rec : _gather_assembly_cabinets(gen, job.job_title, job.unit_type)) {
                std::vector<left_out::Item> own;
                for (const auto& item : job.left_out)
                    if (item.cabinet == rec.cabinet) own.push_back(item);
                rec.not_in_order = left_out::order_line(own);
                try {
                    const std::string file =
                        hooks.assembly_file_name ? hooks.assembly_file_name(rec.cabinet) : names.next(rec.cabinet);
                    hooks.write_assembly_pdf(job.output_dir / file, rec);
                    ++written;
                } catch (const std::exception& e) {
                    morvel::log::step_failed("Cut List: the assembly sheet of " + util::repr(rec.cabinet));
                    missed.push_back(util::repr(rec.cabinet) + " (" + e.what() + ")");
                }
            }
            // A gap with no carcass gets a sheet of its own among the
            // cabinets' that says why there is nothing to assemble.
            int gap_sheets = 0;
            if (written > 0 || !missed.empty()) {
                for (const auto& gap : job.dishwasher_gaps) {
                    AssemblyRecord rec;
                    rec.job = job.job_title;
                    rec.cabinet = gap;
                    rec.unit = job.unit_type;
                    rec.gap = left_out::gap_line({gap}) + ".";
                    try {
                        const std::string file = hooks.assembly_file_name ? hooks.assembly_file_name(gap) : names.next(gap);
                        hooks.write_assembly_pdf(job.output_dir / file, rec);
                        ++gap_sheets;
                    } catch (const std::exception& e) {
                        morvel::log::step_failed("Cut List: the assembly sheet of the gap " + util::repr(gap));
                        missed.push_back(util::repr(gap) + " (" + e.what() + ")");
                    }
                }
            }
            if (written == 0 && missed.empty()) {
                job.outputs_lines.note("Assembly Sheets: no cabinets found");
                return;
            }
            job.outputs_lines.note("Assembly Sheets: " + std::to_string(written) + " PDF(s) (assembly_<cabinet>.pdf)" +
                                   (gap_sheets == 0 ? std::string()
                                                    : " and " + std::to_string(gap_sheets) + " for " +
                                                          (gap_sheets == 1 ? "the dishwasher gap" : "the dishwasher gaps")));
            if (!missed.empty()) {
                job.outputs_lines.warn("Assembly Sheets failed: " + std::to_string(missed.size()) +
                                       " sheet(s) not written: " + util::join(missed, "; "));
                job.failed_documents.push_back(job.outputs_lines.notes.back());
            }
        });
    }
    if (job.gen_nestmap) {
        document_step(job, "Nest Map", [&] {
            if (!job.sheets || job.sheets->empty()) {
                job.outputs_lines.note("Nest Map: no nested boards to draw");
                return;
            }
            const auto boards = _gather_nest_boards(gen, *job.sheets, job.unit_type, job.nest_options.door_face_up);
            const auto path = job.output_dir / (job.project_name + "_nestmap_" + job.timestamp + ".pdf");
            sheetmap::write_nest_pdf(path, boards, {.unit = job.unit_type, .job = job.job_title});
            job.nest_map_path = path;
            job.outputs_lines.note("Nest Map: " + file_name(path) + " (" + std::to_string(boards.size()) +
                                   " board page(s))");
        });
    }
    if (!job.layouts.empty() && (!job.labels_path.empty() || !job.nest_map_path.empty()))
        morvel::log::best_effort("Cut List: recording the labels and nest map on the nested layouts", [&] {
            for (const auto& layout : job.layouts) {
                layout->attributes()->add(gcode_plan::DOCUMENTS_GROUP, gcode_plan::LABELS_ATTRIBUTE,
                                          job.labels_path.empty() ? "" : fs::absolute(job.labels_path).string());
                layout->attributes()->add(gcode_plan::DOCUMENTS_GROUP, gcode_plan::NEST_MAP_ATTRIBUTE,
                                          job.nest_map_path.empty() ? "" : fs::absolute(job.nest_map_path).string());
            }
        });
    if (job.gen_order) {
        document_step(job, "Supplier Order", [&] {
            std::vector<takeoff::GroupRow> rows;
            if (gen.nesting_stats) rows = gen.nesting_stats->group_rows;
            if (rows.empty()) {
                job.outputs_lines.note("Supplier Order: no nested sheet groups");
                return;
            }
            if (!hooks.write_order) {
                job.outputs_lines.note("Supplier Order: not built yet");
                return;
            }
            OrderRequest req;
            req.rows = rows;
            req.not_nested = gen.oversize_parts;
            req.unit = job.unit_type;
            req.not_in_order = left_out::order_line(job.left_out);
            for (const auto& c : gen.components) {
                try {
                    const double length = c->band_length() * c->quantity;
                    req.band_total_unit += length;
                    if (length > 0) req.band_runs.push_back({c->material, c->thickness, c->color, length});
                } catch (const std::exception&) {
                    morvel::log::step_failed("Cut List: tape length of " + c->name);
                }
            }
            if (hooks.gather_counts) {
                morvel::log::best_effort("Cut List: hardware counts",
                                         [&] { req.hardware = hooks.gather_counts(gen, job.selected_bodies); });
            } else {
                morvel::log::get_logger().info("Cut List: hardware counts not built yet; the order has none");
            }
            if (gen.lumber_stats && gen.lumber_stats->stick_count > 0) {
                req.lumber_sticks = gen.lumber_stats->stick_count;
                req.lumber_members = static_cast<int>(gen.lumber_components.size());
                req.lumber_stock_unit = gen._convert_units(gen.lumber_stats->stock_length);
                req.lumber_section = gen.lumber_section_text();
            }
            req.band_thickness_mm = gen.band_thickness_cm * 10.0;
            req.job = job.project_name;
            req.job_title = job.job_title;
            req.output_dir = job.output_dir;
            req.timestamp = job.timestamp;
            const auto res = hooks.write_order(req);
            job.outputs_lines.note("Supplier Order: " + file_name(res.csv_path) + " + PDF (" +
                                   std::to_string(res.n_lines) + " line(s), " + std::to_string(res.n_unmapped) +
                                   " without SKU \xE2\x80\x94 fill Morvel_Settings/suppliers.json)");
            if (!res.not_stocked.empty())
                job.outputs_lines.note("Supplier Order: not ordered, of a thickness the shop does not stock: " +
                                       util::join(res.not_stocked, ", "));
        });
    }

    std::string excluded_line, lumber_line;
    std::optional<std::string> lumber_said;  // a gap the lumber plan did not cut with
    if (gen.excluded_count != 0)
        excluded_line = "\nExcluded by material filter: " + std::to_string(gen.excluded_count) +
                        _excluded_what(gen.excluded_by_category);
    if (!gen.lumber_components.empty()) {
        const double stock = gen.lumber_stats ? gen.lumber_stats->stock_length : 0.0;
        const int sticks = gen.lumber_stats ? gen.lumber_stats->stick_count : 0;
        lumber_line = "\nFace-frame lumber: " + std::to_string(gen.lumber_components.size()) + " members \xE2\x86\x92 " +
                      std::to_string(sticks) + " stock stick(s) (~" + lumber_total_text(stock * sticks, gen.unit_type) + ")";
        if (const std::string section = gen.lumber_section_text(); !section.empty()) lumber_line += ", " + section;
        if (gen.lumber_stats) lumber_said = cutlist_gap::lumber_note(job.cut_gap_input, gen.lumber_stats->cut_gap);
    }
    // A dishwasher gap the build met has a name but no carcass: the lists
    // skip its number, and the summary says why.
    std::string gap_line;
    if (!job.dishwasher_gaps.empty()) gap_line = "\n" + left_out::gap_line(job.dishwasher_gaps, "these lists");
    // Bodies left out or measured askew are told with the failures.
    auto attention = _attention_lines(job.layout_message, job.outputs_lines);
    if (lumber_said) attention.push_back(*lumber_said);
    attention.insert(attention.end(), gen.measure_warnings.begin(), gen.measure_warnings.end());
    std::string text = "Bodies processed: " + std::to_string(job.selected_bodies.size()) +
                       "\nComponents found: " + std::to_string(gen.components.size()) + excluded_line + gap_line + lumber_line +
                       "\n\n" + (job.outputs_lines.notes.empty() ? std::string("No reports generated")
                                                                 : util::join(job.outputs_lines.notes, "\n")) +
                       job.layout_message.text + "\n\nFiles saved to:\n" + job.output_dir.string();
    last_failed_documents = job.failed_documents;
    morvel::log::finish(job.ui, "Morvel Cut List", text, attention);
}

}  // namespace

void TakeoffExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    morvel::log::guard("Cut List", [&] {
        try {
            auto app = core::Application::get();
            Job job;
            job.design = app ? fusion::Design::cast(app->activeProduct()) : nullptr;
            if (!job.design) return;
            job.ui = app->userInterface();
            job.inputs = args->command()->commandInputs();
            if (!run_first_half(job)) return;
            run_second_half(job);
        } catch (...) {
            const std::string trail = morvel::log::current_trail();
            morvel::log::get_logger().write(morvel::log::Level::Error, "Cut List generation failed: " + trail);
            if (auto ui = state::_ui ? state::_ui : app_ui()) ui->messageBox("Cut List generation failed:\n" + trail);
        }
    });
}

Hooks default_hooks() {
    Hooks h;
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
        if (q.band_thickness_mm > 0) opt.band_thickness_mm = q.band_thickness_mm;
        for (const auto& [key, n] : q.hardware) opt.hardware[key] = n;
        opt.job = q.job_title.empty() ? q.job : q.job_title;
        opt.not_in_order = q.not_in_order;
        if (q.lumber_sticks > 0)
            opt.lumber = order::LumberOrder{q.lumber_sticks, q.lumber_members, q.lumber_stock_unit, q.lumber_section};
        for (const auto& p : q.not_nested)
            opt.not_nested.push_back({p.name, p.w, p.h, p.stock.material, p.stock.thickness, p.stock.color});
        const order::OrderView view = order::build_order(q.rows, opt);
        const order::OrderFiles files = order::write_order(q.output_dir, q.job, view, q.timestamp);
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
