/*
 * Turns a parsed drawn-batch document into planner input, runs the plan and prints its warnings.
 * Control starts in plan_file, which has read_drawn_batch pass the sections of the document,
 * wrapped in a Fields that carries the section's name, to their readers. The readers return no
 * error codes: a wrong field throws, the rest of the document is left unread, and plan_file turns
 * the exception into one line on the error stream. Warnings do not stop the reading; they gather
 * in the batch and are printed ahead of the plan's own.
 */
#include "batch_file.h"

#include <stdexcept>

#include "json_fields.h"
#include "morvel/pure/plans/island.h"
#include "morvel/pure/plans/plan_settings.h"
#include "morvel/pure/plans/room.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "util/text.h"

namespace driver {

namespace bp = morvel::batch_plan;
namespace sc = morvel::sketch_codes;
using util::OrderedJson;

namespace {

// Works on a default-constructed PlanSettings: each value_or falls back on the value the field
// already has, so no default number is repeated here.
bp::PlanSettings read_settings(const Fields& f) {
    bp::PlanSettings s;
    auto& d = s.dialog;
    d.width = f.opt_num("width").value_or(d.width);
    d.height = f.opt_num("height").value_or(d.height);
    d.depth = f.opt_num("depth").value_or(d.depth);
    d.thickness = f.opt_num("thickness").value_or(d.thickness);
    d.back = f.opt_num("back").value_or(d.back);
    // An empty word counts as none given and keeps the default interior.
    if (const std::string interior = f.text("interior", false); !interior.empty()) {
        d.interior = sc::interior_of(interior);
        if (d.interior == sc::Interior::Unknown) {
            // The message is built from the table itself, so a word added there is listed here
            // without a change.
            std::string words;
            for (const auto& row : morvel::code_words::INTERIORS)
                words += (words.empty() ? "\"" : ", \"") + std::string(row.word) + "\"";
            f.fail("interior", "expected one of " + words);
        }
    }
    d.upper = f.flag("upper");
    d.lighting = f.flag("lighting");
    // The three numbers fall back one by one: a slot that gives only its depth keeps the default
    // width and distance.
    if (f.find("slot")) {
        const Fields slot = f.nested(*f.find("slot"), "slot");
        s.slot.width = slot.opt_num("width").value_or(s.slot.width);
        s.slot.depth = slot.opt_num("depth").value_or(s.slot.depth);
        s.slot.distance = slot.opt_num("distance").value_or(s.slot.distance);
    }
    s.gola_grip = f.flag("gola_grip");
    // Assigned only when the key is present, so a left-out key keeps the struct's default while an
    // explicit false overrides it. The countertop below works the same way.
    if (const OrderedJson* v = f.find("mdf_covers")) {
        if (!v->is_boolean()) f.fail("mdf_covers", "expected true or false");
        s.mdf_covers = v->get<bool>();
    }
    s.cover_t = f.opt_num("cover_t").value_or(s.cover_t);
    s.counter_t = f.opt_num("counter_t").value_or(s.counter_t);
    if (const OrderedJson* v = f.find("countertop")) {
        if (!v->is_boolean()) f.fail("countertop", "expected true or false");
        s.countertop = v->get<bool>();
    }
    // These two stay optional: a missing value is passed on as missing, with no default filled in
    // here.
    s.room_wall_t = f.opt_num("room_wall_t");
    s.room_height = f.opt_num("room_height");
    for (const char* key : {"island", "room"})
        if (const OrderedJson* v = f.find(key)) {
            if (!v->is_object()) f.fail(key, "expected an object");
            // The key is a char pointer, so it is wrapped in a string to compare letters, not
            // addresses. The island section is parsed at once; the room section is kept as raw
            // JSON. This "room" holds settings and is not the top-level "room", which holds the
            // drawing.
            if (std::string(key) == "island")
                s.island = morvel::plan_settings::read_section(*v, morvel::island::read_settings);
            else
                s.room_cfg = *v;
        }
    return s;
}

// The texts of an item or the room: a text alone at `centre`, or placed.
std::vector<sc::PlacedText> read_texts(const Fields& f, const std::optional<util::Vec3>& centre) {
    std::vector<sc::PlacedText> out;
    const OrderedJson* list = f.find("texts");
    if (!list) return out;
    if (!list->is_array()) f.fail("texts", "expected a list");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& t = (*list)[i];
        const std::string key = "texts[" + std::to_string(i) + "]";
        if (t.is_string()) {
            // Only a cabinet given by a frame has a centre. For an outline or the room the caller
            // passes none, and a bare text is an error there.
            if (!centre) f.fail(key, "a text needs its place (\"at\") here");
            out.push_back({*centre, t.get<std::string>()});
            continue;
        }
        if (!t.is_object()) f.fail(key, "expected text or an object");
        // The nested reader carries the indexed key, so an error inside the third text is told of
        // texts[2].
        const Fields placed = f.nested(t, key);
        out.push_back({placed.vec<3>("at"), placed.text("text", true)});
    }
    return out;
}

std::array<util::Vec3, 6> read_outline(const Fields& f) {
    const auto rows = f.rows("outline", 3);
    // Checked before the copy, which reads rows 0 to 5 without a further test. The corners keep
    // the file's order.
    if (rows.size() != 6) f.fail("outline", "expected six corners");
    std::array<util::Vec3, 6> out{};
    for (std::size_t i = 0; i < 6; ++i) out[i] = {rows[i][0], rows[i][1], rows[i][2]};
    return out;
}

bp::DrawnItem read_cabinet(const Fields& f, std::size_t index, std::vector<std::string>& warnings) {
    bp::DrawnItem d;
    d.name = f.text("name", false);
    // The index counts from 0 and the name from 1: index 0 gives "Cabinet 1". An empty name is
    // treated like a missing one, while `where` below keeps the index from 0.
    if (d.name.empty()) d.name = "Cabinet " + std::to_string(index + 1);
    d.where = {f.text("sketch", false), index};
    std::optional<util::Vec3> centre;
    // A frame wins when both it and an outline are given; the outline is then not read.
    if (const OrderedJson* fr = f.find("frame")) {
        const Fields frame = f.nested(*fr, "frame");
        const util::Vec3 pos = frame.vec<3>("pos");
        const util::Vec3 w = frame.opt_vec<3>("wdir").value_or(util::Vec3{1, 0, 0});
        const util::Vec3 dd = frame.opt_vec<3>("ddir").value_or(util::Vec3{0, 1, 0});
        const double W = frame.num("W"), D = frame.num("D");
        // Squared as the build squares a drawn frame, with its warning.
        const auto sq = sc::square_frame(w, dd, {0, 0, 1}, d.where);
        if (sq.warning) warnings.push_back(*sq.warning);
        // The rectangle takes the squared directions, not the file's. Its width stays W and its
        // depth is scaled: a D of 60 with a factor of 0.5 gives 30.
        d.rect = bp::Frame{pos, sq.wdir, sq.ddir, W, D * sq.depth_factor};
        centre = util::add(util::add(pos, util::scaled(d.rect->wdir, W / 2)), util::scaled(d.rect->ddir, D / 2));
    } else if (f.find("outline")) {
        d.outline = read_outline(f);
    } else {
        f.fail("frame", "missing (give a frame or an outline)");
    }
    d.texts = read_texts(f, centre);
    for (auto& l : f.rows("lines", 6)) d.lines.push_back(std::move(l));
    return d;
}

bp::DrawnItem read_room(const Fields& f) {
    bp::DrawnItem item;
    item.name = "Room";
    bp::RoomDrawing r;
    // The room is no cabinet, so its place carries the sketch name and no index.
    r.where = {f.text("sketch", false), std::nullopt};
    if (f.find("boundary")) {
        const OrderedJson& b = *f.find("boundary");
        if (!b.is_array() || b.size() < 3) f.fail("boundary", "expected three or more points");
        std::vector<util::Vec3> pts;
        for (std::size_t i = 0; i < b.size(); ++i) {
            const auto& p = b[i];
            // Size and types are tested before any element is used, since the lines below index p
            // directly.
            if (!p.is_array() || p.size() < 2 || p.size() > 3 || !p[0].is_number() || !p[1].is_number() ||
                (p.size() == 3 && !p[2].is_number()))
                f.fail("boundary[" + std::to_string(i) + "]", "expected 2 to 3 numbers");
            const std::string key = "boundary[" + std::to_string(i) + "]";
            // A point of two numbers lies at height 0: [100, 200] becomes (100, 200, 0).
            pts.push_back({f.length(p[0], key), f.length(p[1], key), p.size() == 3 ? f.length(p[2], key) : 0.0});
        }
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            // The modulo closes the loop: with four points, i = 3 gives (3 + 1) % 4 = 0, so the
            // last edge runs back to the first point. The file need not repeat that point;
            // repeating it adds an edge of zero length.
            const auto& e = pts[(i + 1) % pts.size()];
            r.edges.push_back({a[0], a[1], a[2], e[0], e[1], e[2]});
        }
    } else {
        // Edges are taken as given, in the file's order, and read only when there is no boundary.
        for (auto& e : f.rows("edges", 6)) r.edges.push_back(std::move(e));
        if (r.edges.empty()) f.fail("boundary", "missing (give the boundary points or its edges)");
    }
    // Walls are the edges seen in plan: elements 2 and 5, the heights, are dropped. The edge {0,
    // 0, 5, 400, 0, 5} gives the wall from (0, 0) to (400, 0).
    for (const auto& e : r.edges) r.walls.push_back({morvel::island::Vec2{e[0], e[1]}, morvel::island::Vec2{e[3], e[4]}});
    if (const OrderedJson* rects = f.find("rects")) {
        if (!rects->is_array()) f.fail("rects", "expected a list");
        for (std::size_t i = 0; i < rects->size(); ++i) {
            const std::string key = "rects[" + std::to_string(i) + "]";
            const auto& c = (*rects)[i];
            if (!c.is_array() || c.size() != 4) f.fail(key, "expected four corners");
            std::array<util::Vec3, 4> corners{};
            for (std::size_t k = 0; k < 4; ++k) {
                const auto& q = c[k];
                // Unlike a boundary point, a corner must give its height too.
                if (!q.is_array() || q.size() != 3 || !q[0].is_number() || !q[1].is_number() || !q[2].is_number())
                    f.fail(key + "[" + std::to_string(k) + "]", "expected three numbers");
                const std::string at = key + "[" + std::to_string(k) + "]";
                corners[k] = {f.length(q[0], at), f.length(q[1], at), f.length(q[2], at)};
            }
            r.rects.push_back(corners);
        }
    }
    for (const auto& l : f.rows("lines", 4)) r.lines.push_back({l[0], l[1], l[2], l[3]});
    r.texts = read_texts(f, std::nullopt);
    // Copied before the move on the next line, which empties r of its contents.
    item.where = r.where;
    item.room = std::move(r);
    return item;
}

}  // namespace

DrawnBatch read_drawn_batch(const OrderedJson& doc) {
    DrawnBatch out;
    const Fields top(doc, "");
    // A file of another shape (an older one) would plan nothing and say
    // "none": it is refused, naming what it holds.
    if (!top.find("cabinets") && !top.find("room")) {
        std::string found;
        std::size_t n = 0;
        for (auto it = doc.begin(); it != doc.end(); ++it, ++n) {
            // Eight names are listed and the rest counted: a file of ten sections ends in ", and 2
            // more".
            if (n == 8) {
                found += ", and " + std::to_string(doc.size() - n) + " more";
                break;
            }
            // Keys come from the file, so they are shortened and their control characters escaped
            // before they reach the message.
            found += (n ? ", \"" : "\"") + util::escape_controls(util::utf8_prefix(it.key(), 40)) + "\"";
        }
        throw std::runtime_error("no \"cabinets\" or \"room\" section, so nothing to plan (the file holds " +
                                 (found.empty() ? std::string("no section") : found) + ")");
    }
    if (const OrderedJson* s = top.find("settings")) out.settings = read_settings(top.nested(*s, "settings"));
    // Counted before any is read: the plan's bound, as the build's.
    if (const OrderedJson* c = top.find("cabinets"); c && c->is_array() && c->size() > bp::MAX_CABINETS)
        throw std::runtime_error("the file holds " + std::to_string(c->size()) + " cabinets; one plan takes at most " +
                                 std::to_string(bp::MAX_CABINETS) + ", as one build does: plan the kitchen in parts");
    const auto cabinets = top.objects("cabinets");
    for (std::size_t i = 0; i < cabinets.size(); ++i) out.items.push_back(read_cabinet(cabinets[i], i, out.warnings));
    // A second pass, run before the room is appended, so read_item gets cabinets only. Its
    // warnings therefore follow the frame warnings of all cabinets instead of alternating with
    // them.
    for (auto& d : out.items)
        for (const auto& w : bp::read_item(d)) out.warnings.push_back(w);
    if (const OrderedJson* room = top.find("room")) out.items.push_back(read_room(top.nested(*room, "room")));
    return out;
}

std::optional<PlannedBatch> plan_file(const std::string& cmd, const std::string& path, std::ostream& err) {
    try {
        PlannedBatch p;
        // Planning stands inside the try as well, so an exception from plan_batch is reported like
        // one from reading. Callers must test the result before using it.
        p.batch = read_drawn_batch(read_batch_file(path));
        p.plan = bp::plan_batch(p.batch.items, p.batch.settings);
        return p;
    } catch (const std::exception& e) {
        err << "morvel-host " << cmd << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

void print_warnings(const PlannedBatch& p, std::ostream& out) {
    out << "warnings\n";
    // A copy, so the batch keeps its own list while the plan's lines are added behind it. "none"
    // is printed only if all five sources are empty.
    std::vector<std::string> lines = p.batch.warnings;
    for (const auto& [name, why] : p.plan.failed) lines.push_back("failed: " + name + ": " + why);
    for (const auto& [name, why] : p.plan.skipped) lines.push_back("not built: " + name + ": " + why);
    lines.insert(lines.end(), p.plan.warnings.begin(), p.plan.warnings.end());
    // What the doors meet as they swing, as the build tells it of a cabinet built.
    for (const auto& c : p.plan.cabinets) lines.insert(lines.end(), c.built_lines.begin(), c.built_lines.end());
    if (lines.empty()) out << "  none\n";
    for (const auto& l : lines) out << "  " << l << "\n";
}

std::string frame_text(const bp::Frame& f) {
    return "origin " + tuple(f.origin) + " wdir " + tuple(f.wdir) + " ddir " + tuple(f.ddir) + " W " + num(f.width) +
           " D " + num(f.depth);
}

}  // namespace driver
