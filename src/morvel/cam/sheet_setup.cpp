/*
 * Sets a CAM setup's work coordinates to the stock's top lower-left corner with Y along the
 * board's long side, dumps parameters to text files, deletes what earlier runs left for a sheet,
 * and stores notes per setup on the layout's component. The clean-up goes by name: a sheet label,
 * with an optional " (n)" suffix and, for sketches and planes, a fixed prefix, decides what is
 * deleted, so setups, sketches and planes must be named from the same label. One EarlierIndex can
 * serve several clean-ups, because deleted rows leave it. Host failures caught here end in the log
 * or as a report note telling the user what to set by hand.
 */
#include "morvel/cam/sheet_setup.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "host/core/geometry.h"
#include "host/fusion/sketch.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/core/log.h"
#include "util/files.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::machining_setup {

// ---- work coordinate system -----------------------------------------------------------

namespace {

// These words are looked for as plain substrings of lower-cased text, so entries must be lower
// case; a capital letter here would match nothing.
constexpr std::string_view kLeftWords[] = {"left", "xmin"};
constexpr std::string_view kFrontWords[] = {"front", "lower", "ymin"};
// One of these outweighs both bonuses together: "top left front side" scores 2 + 2 - 5 = -1 and
// falls below the threshold of 2. A choice naming a wrong side or a centre is therefore dropped,
// not just ranked lower.
constexpr std::string_view kPenaltyWords[] = {"right", "back",  "rear", "center", "middle",
                                              "upper", "xmax", "ymax", "side"};
// Fallback values tried after the scored choices, even when the parameter lists no choices to
// score. They run from the most specific wording to the loosest.
constexpr std::string_view kCornerLiterals[] = {"top front left", "top left front", "top lower left", "top left"};

template <std::size_t N>
bool any_in(const std::string& text, const std::string_view (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return util::contains(text, w); });
}

}  // namespace

// Tries "top 1" first, then the parameter's own choices ranked by their wording, then fixed
// literals, and stops at the first value that is accepted. True means a corner was set. On false
// the report tells the user to set it in the dialog; misses gets an entry only when the parameter
// exists but took no value.
bool _set_origin_lower_left(const Ptr<cam::CAMParameters>& prm, const std::string& label, util::Report& report,
                            ParamMisses& misses) {
    Ptr<cam::CAMParameter> p;
    try {
        p = prm->itemByName("wcs_origin_boxPoint");
    } catch (const std::exception&) {
        // A lookup that throws leaves p null, so it ends in the same note as a parameter that does
        // not exist.
        log::step_failed("CAM work coordinates: looking up wcs_origin_boxPoint");
    }
    if (!p) {
        report.note(label +
                        ": wcs_origin_boxPoint not found — set the WCS origin to the stock top lower-left point in the "
                        "Setup dialog.");
        return false;
    }
    // The expected value is accepted without a note; a fallback corner is reported, so the user
    // can check which one was taken.
    if (_assign_choice(p, "top 1")) return true;
    const auto pairs = _choice_pairs(p);
    std::vector<std::pair<int, std::string>> scored;
    for (const auto& [name, value] : pairs) {
        // Name and value are scored as one text, because either of them may carry the descriptive
        // words. The value alone is what gets assigned later.
        const std::string lv = util::lower(name + " " + value);
        if (!util::contains(lv, "top")) continue;
        int score = 0;
        if (any_in(lv, kLeftWords)) score += 2;
        if (any_in(lv, kFrontWords)) score += 2;
        if (any_in(lv, kPenaltyWords)) score -= 5;
        // Two points means a left or a front word and no penalty word: "top left" scores 2 and
        // stays, "top front left" scores 4 and goes before it, plain "top" scores 0 and is
        // dropped.
        if (score >= 2) scored.emplace_back(score, value);
    }
    // The sort is stable, so choices with equal scores keep the order in which the parameter lists
    // them.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // "top 1" heads the list so that add() drops it as a duplicate; the loop below starts at 1
    // because it has been tried already.
    std::vector<std::string> cands{"top 1"};
    auto add = [&](const std::string& v) {
        if (std::find(cands.begin(), cands.end(), v) == cands.end()) cands.push_back(v);
    };
    for (const auto& [score, value] : scored) add(value);
    for (auto w : kCornerLiterals) add(std::string(w));
    for (std::size_t i = 1; i < cands.size(); ++i) {
        if (_assign_choice(p, cands[i])) {
            report.note(util::format("%s: WCS origin corner -> %s.", label, util::repr(cands[i])));
            return true;
        }
    }
    misses.add("wcs_origin_boxPoint");
    std::vector<std::string> values;
    for (const auto& [name, value] : pairs) values.push_back(value);
    const std::string valid = pairs.empty() ? "" : " (valid: " + util::join(values, " | ") + ")";
    report.note(util::format(
        "%s: origin corner not settable%s — pick the stock top lower-left point in the Setup dialog.", label, valid));
    return false;
}

// Compares the board's world extents. A board already long in Y, or square, uses the model axes;
// one long in X gets Z from a vertical edge and Y from a long edge of its body. Nothing is thrown
// to the caller for a failure here: it becomes a log entry and a note for the Setup dialog.
void _orient_wcs_y_long(const Ptr<cam::CAMParameters>& prm, const Ptr<fusion::Occurrence>& board_occ,
                        const std::optional<util::WorldBox>& board_bb, const std::string& label, util::Report& report,
                        ParamMisses& misses) {
    try {
        // Thrown to reach this function's own catch, so a board without a box gets the same note
        // as a host failure.
        if (!board_bb) throw std::invalid_argument("the board has no box");
        const double dy = (*board_bb)[4] - (*board_bb)[1];
        const double dx = (*board_bb)[3] - (*board_bb)[0];
        if (dy >= dx) {
            // The inner single quotes belong to the parameter expression, which takes a choice as
            // a quoted text.
            if (!_set_first(prm, {{"wcs_orientation_mode", "'modelOrientation'"}}, &misses))
                report.note(label +
                                ": WCS orientation could not be set to the model axes — set it in the Setup dialog.");
            return;
        }
        const double long_len = dx;
        auto body = _board_body(board_occ);
        // Falls back to the occurrence's first body when no board body is found.
        if (!body) body = board_occ->bRepBodies()->item(0);
        if (!body) throw std::runtime_error("the board occurrence has no body");
        Ptr<fusion::BRepEdge> vert_edge, long_edge;
        double vert_dir = 1.0, long_dir = 1.0;
        auto edges = body->edges();
        const std::size_t count = edges->count();
        // Stops as soon as both edges are found. Each edge is read in its own guarded step, so one
        // unreadable edge is skipped and the search goes on; a return inside the lambda moves to
        // the next edge.
        for (std::size_t i = 0; i < count && !(vert_edge && long_edge); ++i) {
            log::best_effort("CAM work coordinates: one board edge", [&] {
                auto e = edges->item(i);
                auto g = e ? e->geometry() : nullptr;
                if (!g || g->objectType() != host::core::Line3D::classType()) return;
                auto line = host::core::Line3D::cast(g);
                auto s = line->startPoint();
                auto t = line->endPoint();
                const double d[3] = {t->x() - s->x(), t->y() - s->y(), t->z() - s->z()};
                const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // A degenerate edge has no direction, and dividing by its length would give
                // meaningless components.
                if (len < 1e-6) return;
                const double u[3] = {d[0] / len, d[1] / len, d[2] / len};
                // Above 0.99 the edge lies within about 8 degrees of the axis. The absolute value
                // accepts edges drawn either way; the signed component is kept for the flips
                // further down.
                if (!vert_edge && std::abs(u[2]) > 0.99) {
                    vert_edge = e;
                    vert_dir = u[2];
                }
                // The length must also fit the board's X extent to within 0.5 cm, which keeps
                // short edges along X, such as a notch's, from being taken. For a 244 cm board an
                // edge of 243.7 cm passes and one of 240 cm does not.
                if (!long_edge && std::abs(u[0]) > 0.99 && std::abs(len - long_len) < 0.5) {
                    long_edge = e;
                    long_dir = u[0];
                }
            });
        }
        if (!vert_edge || !long_edge) {
            report.note(label + ": WCS orientation edges not found — Y-along-long-side left for the Setup dialog.");
            return;
        }
        // The mode is set before the axis edges are selected. Both spellings of the choice are
        // offered; if neither can be set, the axes are left alone.
        if (!_set_first(prm, {{"wcs_orientation_mode", "'axesZY'"}, {"wcs_orientation_mode", "'axes Z Y'"}}, &misses)) {
            report.note(label +
                            ": WCS orientation mode param not found — set Y = board long edge in the Setup dialog (see "
                            "cam_setup_params.txt).");
            return;
        }
        int assigned = 0;
        // Each axis has two possible parameter names, and the first that accepts the edge wins.
        // The count therefore reaches 2 only when both Z and Y are selected.
        const std::pair<std::array<const char*, 2>, Ptr<fusion::BRepEdge>> axes[] = {
            {{"wcs_orientation_axisZ", "wcs_orientation_zAxis"}, vert_edge},
            {{"wcs_orientation_axisY", "wcs_orientation_yAxis"}, long_edge}};
        for (const auto& axis : axes) {
            const Ptr<fusion::BRepEdge>& edge = axis.second;  // named: the lambda below reads it
            for (const char* name : axis.first) {
                // Stays false when the parameter is not found, holds another kind of value or
                // throws, so the next name is tried.
                bool ok = false;
                log::best_effort(std::string("CAM work coordinates: selecting ") + name, [&] {
                    auto p = prm->itemByName(name);
                    auto v = p ? cam::CadObjectParameterValue::cast(p->value()) : nullptr;
                    ok = v && v->value(std::vector<Ptr<host::core::Base>>{edge});
                });
                if (ok) {
                    ++assigned;
                    break;
                }
            }
        }
        // An edge's direction is arbitrary: without the flips an edge drawn
        // downward would leave Z pointing down.
        _set_bool_param(prm, "wcs_orientation_flipZ", vert_dir < 0);
        // A long edge running from x = 244 to x = 0 has long_dir = -1 and needs the flip; drawn
        // the other way it has +1 and does not.
        _set_bool_param(prm, "wcs_orientation_flipY", long_dir < 0);
        if (assigned < 2)
            report.note(label + ": WCS axis selection incomplete — verify the Z/Y axes in the Setup dialog.");
    } catch (const std::exception&) {
        log::step_failed("CAM work coordinates of " + label);
        report.note(label +
                        ": WCS orientation not settable on this build — set Y = board long edge in the Setup dialog.");
    }
}

// ---- parameter dumps -------------------------------------------------------------------------

namespace {

// "name = expression" and, for a choice of two or more values, its first 24
// values; throws when the parameter cannot be read.
std::string param_line(const Ptr<cam::CAMParameter>& p) {
    std::string line = p->name() + " = " + p->expression();
    const auto values = _choice_values(p);
    if (values.size() >= 2) {
        const std::vector<std::string> shown(values.begin(), values.begin() + std::min<std::size_t>(values.size(), 24));
        // The ellipsis shows that the list was cut: 24 values are printed whole, 25 or more end in
        // " | …".
        line += "   [choices: " + util::join(shown, " | ") + (values.size() >= 25 ? " | …" : "") + "]";
    }
    return line + "\n";
}

// Appends one line per parameter to out. A line is built completely before it is added, so a
// parameter that fails leaves no partial text. A failure of count() itself goes to the caller.
void param_lines(const Ptr<cam::CAMParameters>& prm, std::string& out) {
    const std::size_t n = prm->count();
    for (std::size_t i = 0; i < n; ++i)
        log::best_effort("CAM parameter dump: one parameter", [&] {
            auto p = prm->item(i);
            if (!p) throw std::runtime_error("no parameter at this index");
            out += param_line(p);
        });
}

// The file name is fixed, so a later dump replaces the earlier one of the same kind. Returns the
// path, or nothing after logging why the write failed.
std::optional<std::filesystem::path> write_dump(const char* file, const std::string& text) {
    const auto path = log::base_dir() / file;
    auto wrote = util::atomic_write(path, text);
    if (!wrote) {
        log::get_logger().warning("CAM parameter dump %s not written: %s", path.string(), wrote.error);
        return std::nullopt;
    }
    return path;
}

}  // namespace

// The text is collected in full before anything is written, so a failure while reading the setup
// leaves an earlier dump file as it was.
std::optional<std::filesystem::path> _dump_setup_params(const Ptr<cam::Setup>& setup, const std::string& label) {
    try {
        std::string text = "Morvel CAM setup parameter dump - " + label + "\n";
        text += "(send this file to tune stock/WCS parameter names)\n\n";
        param_lines(setup->parameters(), text);
        return write_dump("cam_setup_params.txt", text);
    } catch (const std::exception&) {
        log::step_failed("CAM setup parameter dump of " + label);
        return std::nullopt;
    }
}

// Writes one section per operation, under the operation's position in the setup counted from 1. A
// failing operation does not shift the numbers of those after it.
std::optional<std::filesystem::path> _dump_op_params(const Ptr<cam::Setup>& setup, const std::string& label) {
    try {
        std::string text = "Morvel CAM OPERATION parameter dump - " + label + "\n";
        text += "(send this file to pin cutout/drill/pocket op param names)\n\n";
        auto ops = setup->operations();
        const std::size_t n = ops->count();
        for (std::size_t i = 0; i < n; ++i) {
            // A section that fails part-way keeps what it wrote, without its
            // closing empty line.
            log::best_effort("CAM operation parameter dump: one operation", [&] {
                auto op = ops->item(i);
                if (!op) throw std::runtime_error("no operation at this index");
                std::string strategy;
                // Read in a guarded step of its own: an unreadable strategy leaves empty brackets
                // in the heading and the parameters are still listed.
                log::best_effort("CAM operation parameter dump: an operation's strategy",
                                 [&] { strategy = op->strategy(); });
                text += util::format("=== OP %d: %s [%s] ===\n", static_cast<int>(i + 1), op->name(), strategy);
                param_lines(op->parameters(), text);
                text += "\n";
            });
        }
        return write_dump("cam_op_params.txt", text);
    } catch (const std::exception&) {
        log::step_failed("CAM operation parameter dump of " + label);
        return std::nullopt;
    }
}

// ---- clean-up of earlier runs ------------------------------------------------------------

namespace detail {

// Puts a backslash before each character with a meaning in a pattern, so that a label matches
// literally: "Oak (A.1)" becomes "Oak \(A\.1\)". Without it the parentheses would form a group and
// the dot would match any character.
std::string regex_escape(const std::string& text) {
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Drops a counter suffix from a numbered board, so "Sheet_1 (2)" and "Sheet_1" of one layout share
// the label "<layout> / Sheet_1" and the clean-up finds either's setups. Any other board name
// stays whole, "Offcut (2)" included.
std::string sheet_label(const std::string& layout, const std::string& board) {
    static const std::regex counted("(Sheet_[0-9]{1,6}) \\([0-9]{1,9}\\)");
    std::smatch m;
    return layout + " / " + (std::regex_match(board, m, counted) ? m[1].str() : board);
}

// Matches the label itself or the label with one counter: for "A / Sheet_1" it takes "A / Sheet_1
// (3)" but not "A / Sheet_10", which belongs to another sheet.
std::regex label_pattern(const std::string& label) {
    return std::regex("^" + regex_escape(label) + "( \\([0-9]+\\))?$", std::regex::ECMAScript);
}

}  // namespace detail

namespace {

// Clean-up recognises guide sketches and planes by these exact prefixes followed by the label.
// After a change here, objects carrying the old prefix would no longer be found.
constexpr const char* kGuidePrefix = "Morvel CAM Guides - ";
constexpr const char* kPlanePrefix = "Morvel CAM Plane - ";

// Lists a collection as names with their objects. A failure part-way is logged and the rows read
// so far are kept; an empty slot becomes a row with no object, which the deletion skips.
template <class Coll>
std::vector<IndexRow> rows_of(const Ptr<Coll>& coll, const char* what) {
    std::vector<IndexRow> rows;
    try {
        if (!coll) throw std::runtime_error("no collection");
        const std::size_t n = coll->count();
        for (std::size_t i = 0; i < n; ++i) {
            auto item = coll->item(i);
            rows.push_back({item ? item->name() : std::string(), item});
        }
    } catch (const std::exception&) {
        log::step_failed(std::string("CAM clean-up: reading the ") + what);
    }
    return rows;
}

// Tries the three kinds the clean-up handles and passes on the host's answer. False means the
// object is still there, or is of another kind.
bool delete_object(const Ptr<host::core::Base>& o) {
    if (auto s = cam::Setup::cast(o)) return s->deleteMe();
    if (auto s = fusion::Sketch::cast(o)) return s->deleteMe();
    if (auto p = fusion::ConstructionPlane::cast(o)) return p->deleteMe();
    return false;
}

// The prefix test has to come first: substr throws when the name is shorter than the prefix. With
// an empty prefix the whole name is matched, as for setups.
bool belongs(const std::string& name, const std::string& prefix, const std::regex& pattern) {
    return util::startswith(name, prefix) && std::regex_match(name.substr(prefix.size()), pattern);
}

// Deletes the rows of the kind that belong to the label and are `wanted`,
// last first; a deleted row leaves the list. The number really deleted.
template <class Filter>
int delete_rows(std::vector<IndexRow>& rows, const std::string& prefix, const std::regex& pattern, Filter wanted) {
    int deleted = 0;
    // The loop walks a copy because rows loses entries on the way; erasing from the list being
    // iterated would invalidate the iterators.
    const std::vector<IndexRow> copy = rows;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        if (!it->object || !belongs(it->name, prefix, pattern) || !wanted(*it)) continue;
        log::best_effort("CAM clean-up: deleting " + it->name, [&] {
            // A refused deletion keeps its row, so the index still shows the object as present.
            // The orphan clean-up relies on that when it asks whether a label is still in use.
            if (!delete_object(it->object)) return;
            auto at = std::find_if(rows.begin(), rows.end(), [&](const IndexRow& r) { return r.object == it->object; });
            if (at != rows.end()) rows.erase(at);
            ++deleted;
        });
    }
    return deleted;
}

// A setup with no models left; a setup whose models cannot be read counts as
// holding some.
bool has_no_models(const Ptr<host::core::Base>& o) {
    try {
        auto s = cam::Setup::cast(o);
        // An object that is not a setup also gives false, which keeps it from being deleted as
        // empty.
        return s && s->models()->count() == 0;
    } catch (const std::exception&) {
        log::step_failed("CAM clean-up: reading a setup's models");
        return false;
    }
}

}  // namespace

// Reads the three lists separately, so a failure in one leaves the others usable. A null cam or
// root is logged and gives empty lists.
EarlierIndex _earlier_index(const Ptr<cam::CAM>& cam, const Ptr<fusion::Component>& root) {
    EarlierIndex index;
    // The getter runs inside the try because fetching the collection can throw as well as reading
    // it.
    auto read = [](auto get, const char* what) {
        try {
            return rows_of(get(), what);
        } catch (const std::exception&) {
            log::step_failed(std::string("CAM clean-up: reading the ") + what);
            return std::vector<IndexRow>{};
        }
    };
    index.setups = read([&] { return cam ? cam->setups() : nullptr; }, "setups");
    index.sketches = read([&] { return root ? root->sketches() : nullptr; }, "sketches");
    index.constructionPlanes = read([&] { return root ? root->constructionPlanes() : nullptr; }, "construction planes");
    return index;
}

// Deletes the setups, guide sketches and planes that carry this sheet's label. A caller handling
// several sheets can pass one index, which is kept current as rows are deleted; with null a fresh
// one is read. Objects created after the index was read are not seen. The report counts setups
// only.
void _clear_earlier_runs(const Ptr<cam::CAM>& cam, const Ptr<fusion::Component>& root, const std::string& label,
                         util::Report& report, EarlierIndex* index) {
    try {
        const std::regex pattern = detail::label_pattern(label);
        EarlierIndex own;
        if (!index) {
            own = _earlier_index(cam, root);
            index = &own;
        }
        auto all = [](const IndexRow&) { return true; };
        const int setups = delete_rows(index->setups, "", pattern, all);
        delete_rows(index->sketches, kGuidePrefix, pattern, all);
        delete_rows(index->constructionPlanes, kPlanePrefix, pattern, all);
        if (setups > 0) report.note(util::format("%s: %d earlier setup(s) for this sheet replaced.", label, setups));
    } catch (const std::exception&) {
        log::step_failed("CAM clean-up of " + label);
    }
}

// Works in two passes: first it deletes nest setups without models and collects their labels, then
// for each label it clears the remaining empty setups, the sketches and the planes. A failure in
// the first pass still lets the second handle the labels collected so far.
void _clear_orphan_setups(const Ptr<cam::CAM>& cam, const Ptr<fusion::Component>& root, util::Report& report) {
    int removed = 0;
    std::vector<std::string> labels;
    try {
        auto setups = cam->setups();
        // Counts down because a deletion moves the later items forward; going up would skip the
        // one after each deleted setup.
        for (std::size_t i = setups->count(); i-- > 0;) {
            auto s = setups->item(i);
            if (!s) continue;
            // Emptiness and name are read before the deletion, while the setup still exists.
            const bool empty = has_no_models(s);
            const std::string name = s->name();
            if (!util::startswith(name, "Nest - ") || !empty) continue;
            // Only a real deletion counts; a setup the host keeps keeps its
            // guide sketch and plane too.
            if (s->deleteMe()) {
                ++removed;
                // The counter is cut off so that the label finds its siblings: "Nest - A / Sheet_1
                // (2)" gives "Nest - A / Sheet_1".
                labels.push_back(std::regex_replace(name, std::regex(" \\([0-9]+\\)$"), ""));
            }
        }
    } catch (const std::exception&) {
        log::step_failed("CAM clean-up: the orphan setups");
    }
    for (const auto& label : labels) {
        log::best_effort("CAM clean-up: what the orphan " + label + " left", [&] {
            // The label's other setups go only when they have no models
            // either, and its sketch and plane only when no setup with models
            // still carries the label: a prepared sheet keeps what it uses.
            const std::regex pattern = detail::label_pattern(label);
            // Read anew for each label, since the deletions above and those for earlier labels
            // have changed the document.
            EarlierIndex index = _earlier_index(cam, root);
            removed += delete_rows(index.setups, "", pattern, [](const IndexRow& r) { return has_no_models(r.object); });
            // Looks at the rows left after the deletion: setups with models, setups whose models
            // could not be read and setups the host kept. Any one of them protects the sketch and
            // the plane.
            const bool carried = std::any_of(index.setups.begin(), index.setups.end(), [&](const IndexRow& r) {
                return r.object && belongs(r.name, "", pattern);
            });
            if (carried) return;
            auto all = [](const IndexRow&) { return true; };
            delete_rows(index.sketches, kGuidePrefix, pattern, all);
            delete_rows(index.constructionPlanes, kPlanePrefix, pattern, all);
        });
    }
    if (removed > 0)
        report.note(util::format("%d earlier Morvel setup(s) whose nest no longer exists were removed.", removed));
}

// Stores the text as an attribute of the layout's component under the group and setup name. An
// empty text removes the attribute, so a note from an earlier run does not outlive its reason.
void _record_board_note(const Ptr<fusion::Occurrence>& layout, const char* group, const std::string& setup_name,
                        const std::string& text) {
    log::best_effort(std::string("CAM: recording ") + group + " of " + setup_name, [&] {
        auto attrs = detail::need(detail::need(detail::need(layout, "nest layout")->component(), "layout component")->attributes(),
                                  "layout attributes");
        if (!text.empty())
            attrs->add(group, setup_name, text);
        else if (auto a = attrs->itemByName(group, setup_name))
            a->deleteMe();
    });
}

// Reads back what _record_board_note stored, finding the layout by its component's name among the
// root's occurrences. Empty means no design, no such layout, no note or a failed read; callers
// cannot tell these apart.
std::string _board_note(const Ptr<fusion::Design>& design, const std::string& layout_name, const char* group,
                        const std::string& setup_name) {
    std::string text;
    if (!design) return text;
    log::best_effort(std::string("CAM: reading ") + group + " of " + setup_name, [&] {
        for (const auto& occ : design->rootComponent()->occurrences()->snapshot()) {
            const auto comp = occ->component();
            if (!comp || comp->name() != layout_name) continue;
            if (auto a = comp->attributes()->itemByName(group, setup_name)) text = a->value();
            // The first occurrence with the name decides, whether or not it holds a note.
            break;
        }
    });
    return text;
}

// Returns a sheet name and a reason for each numbered sheet setup that has models but no cut-out
// operation. Setups without models are left out, and so is one whose check fails, which is logged.
std::vector<std::pair<std::string, std::string>> _setups_not_cut_out(const Ptr<cam::CAM>& cam,
                                                                      const Ptr<fusion::Design>& design) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!cam) return out;
    std::vector<Ptr<cam::Setup>> setups;
    log::best_effort("CAM: reading the setups", [&] {
        for (std::size_t i = 0; i < cam->setups()->count(); ++i) setups.push_back(cam->setups()->item(i));
    });
    std::vector<std::string> names;
    for (const auto& s : setups) names.push_back(s->name());
    // The ids run parallel to names and setups, so the index i below must mean the same setup in
    // all three lists.
    const auto ids = gcode_plan::sheet_ids(names);
    for (std::size_t i = 0; i < setups.size(); ++i) {
        // A setup whose name gives no sheet number is not one of the nest's sheets and is passed
        // over.
        if (ids[i].sheet <= 0) continue;
        log::best_effort("CAM: looking for the cut-out of " + names[i], [&] {
            if (setups[i]->models()->count() == 0) return;
            // One cut-out operation is enough: the return leaves the lambda and the setup is not
            // listed. The stage is told from the operation's name, so renaming an operation can
            // change the result.
            for (const auto& op : *setups[i]->allOperations())
                if (op_kinds::stage_of_name(op->name()) == op_kinds::Stage::Cutout) return;
            // The general wording stands in when no specific reason is found, so a listed sheet
            // has a text to show.
            std::string why = _not_cut_out_why(design, ids[i].nest, names[i]);
            out.emplace_back(gcode_plan::sheet_name(ids[i].tag, ids[i].sheet), why.empty() ? "no cut-out operation was made" : why);
        });
    }
    return out;
}

}  // namespace morvel::machining_setup
