/*
 * Turns what was picked in the design into the sheets to set up, each with its board, the board's
 * box and the parts lying on it. _selection_paths reduces the picks to occurrence paths, and
 * _resolve_selection matches these against the layouts that _gather_layouts finds by component
 * name. A part may be an occurrence beside the boards or a body inside a board, and Part hides
 * that difference from the rest. Which board a part belongs to is decided by position, from the
 * centre of its box, not by the component tree. Failures on one body, board or layout are logged
 * and cost that item, so the remaining ones still resolve.
 */
#include "morvel/cam/sheet_picks.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

#include "morvel/cam/machining_setup.h"
#include "morvel/core/log.h"

namespace morvel::machining_setup {

namespace fusion = host::fusion;
namespace core = host::core;

namespace {

// The result is flat: minimum x, y, z at 0 to 2, maximum x, y, z at 3 to 5. The code below relies
// on k and k + 3 being the two ends of axis k.
util::WorldBox read_box(const Ptr<core::BoundingBox3D>& bb) {
    auto b = detail::need(bb, "a bounding box");
    auto lo = detail::need(b->minPoint(), "a box corner");
    auto hi = detail::need(b->maxPoint(), "a box corner");
    return {lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()};
}

}  // namespace

namespace detail {

// Orders paths with digit runs compared as numbers, so "Sheet_2" comes before "Sheet_10": the
// texts agree up to the runs "2" and "10", and the shorter run is the smaller number. Plain text
// order would put "Sheet_10" first.
bool board_path_less(std::string_view a, std::string_view b) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie])) ++ie;
            while (je < b.size() && digit(b[je])) ++je;
            // Leading zeros are dropped but the last digit stays, so "000" compares as "0". The
            // ends ie and je still mark the full runs, which lets the walk step past the zeros
            // too.
            std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // With the zeros gone, the longer run is the larger number, and runs of equal length
            // compare correctly as text. Nothing is converted to an integer, so a long run of
            // digits cannot overflow.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
            continue;
        }
        // Compared as unsigned, because char may be signed, and the bytes of a non-ASCII name
        // would then sort before the letters on some platforms.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // Without this tie-break "Sheet_01" and "Sheet_1" would count as equal, and a set ordered by
    // this function would keep just one of the two boards.
    if (i == a.size() && j == b.size()) return a < b;  // equal but for leading zeros
    return i == a.size();
}

// Members initialise in declaration order, so bRepBodies must stay declared before _b: body is
// moved into _b, and a copy taken afterwards would come from a moved-from pointer.
BodyPart::BodyPart(Ptr<fusion::BRepBody> body, const std::string& sheet_path) : bRepBodies{body}, _b(std::move(body)) {
    std::string name = "Part";
    try {
        name = detail::need(_b, "the part body")->name();
    } catch (const std::exception&) {
        log::step_failed("CAM: reading the name of a nested part body");
        name = "Part";
    }
    component.name = name;
    // Two bodies of the same name on one board get the same path, so the path is a label and not a
    // key; identity() tells them apart.
    fullPathName = sheet_path + "::" + name;
}

Ptr<core::BoundingBox3D> BodyPart::boundingBox() const { return detail::need(_b, "the part body")->boundingBox(); }

}  // namespace detail

// ---- Part -------------------------------------------------------------------

std::string Part::fullPathName() const {
    // The occurrence is asked first and the adapter otherwise, here and in the accessors below, so
    // callers need not know which kind of part they hold.
    if (auto o = occurrence()) return o->fullPathName();
    return detail::need(adapter(), "a part")->fullPathName;
}

std::string Part::component_name() const {
    if (auto o = occurrence()) return detail::need(o->component(), "the part's component")->name();
    return detail::need(adapter(), "a part")->component.name;
}

std::size_t Part::body_count() const {
    if (auto o = occurrence()) return detail::need(o->bRepBodies(), "the part's bodies")->count();
    return detail::need(adapter(), "a part")->bRepBodies.count;
}

Ptr<fusion::BRepBody> Part::body(std::size_t i) const {
    if (auto o = occurrence()) return detail::need(o->bRepBodies(), "the part's bodies")->item(i);
    return detail::need(adapter(), "a part")->bRepBodies.item(i);
}

Ptr<core::BoundingBox3D> Part::boundingBox() const {
    if (auto o = occurrence()) return o->boundingBox();
    return detail::need(adapter(), "a part")->boundingBox();
}

// The address of the held object serves as the key. Copies of a Part share it, but a second
// _gather_layouts call wraps a board's body in a new BodyPart and so gives it another identity. An
// address is unique only while its object lives.
const void* Part::identity() const {
    if (const auto* o = std::get_if<Ptr<fusion::Occurrence>>(&h_)) return o->get();
    if (const auto* a = std::get_if<Ptr<detail::BodyPart>>(&h_)) return a->get();
    return nullptr;
}

Ptr<fusion::Occurrence> Part::occurrence() const {
    const auto* o = std::get_if<Ptr<fusion::Occurrence>>(&h_);
    return o ? *o : nullptr;
}

Ptr<detail::BodyPart> Part::adapter() const {
    const auto* a = std::get_if<Ptr<detail::BodyPart>>(&h_);
    return a ? *a : nullptr;
}

// ---- nested bodies and boards ----------------------------------------------

std::optional<util::WorldBox> _occ_bbox(const Part& occ) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inside out so that the first body read replaces all six values. Bodies
    // spanning x 2 to 62 and x 70 to 100 give 2 to 100.
    util::WorldBox u{inf, inf, inf, -inf, -inf, -inf};
    bool any = false;
    try {
        const std::size_t n = occ.body_count();
        for (std::size_t i = 0; i < n; ++i) {
            auto body = detail::need(occ.body(i), "a body");
            auto bb = body->boundingBox();
            if (!bb) continue;
            const util::WorldBox b = read_box(bb);
            for (int k = 0; k < 3; ++k) {
                u[k] = std::min(u[k], b[k]);
                u[k + 3] = std::max(u[k + 3], b[k + 3]);
            }
            any = true;
        }
    } catch (const std::exception&) {
        // One body that fails discards the whole measurement: a box over only some of the bodies
        // would have a shifted centre and could put the part on the wrong board.
        log::step_failed("CAM: measuring the bodies of a nested part or board");
        return std::nullopt;
    }
    // With no body measured the box is still infinite and has no usable centre, so no box is
    // reported instead.
    if (!any) return std::nullopt;
    return u;
}

// The faces are read and dropped; the call matters for its effect on the body alone. It has to
// come before _occ_bbox for the same part to save any work.
void _make_for_cut(const Part& part) {
    log::best_effort("CAM: reading the faces of a nested part", [&] {
        for (std::size_t i = 0; i < part.body_count(); ++i)
            if (auto body = part.body(i)) (void)body->faces();
    });
}

// A record missing on the body itself, or failing to read there, is looked for on the native body.
// Null at the end means "not a nested part" to the callers: _board_body may take such a body for
// the board, and _gather_layouts leaves it out of the parts.
Ptr<fusion::Attribute> _nest_attr(const Ptr<fusion::BRepBody>& body) {
    if (!body) return nullptr;
    try {
        if (auto a = detail::need(body->attributes(), "the body's attributes")->itemByName(FEATURES_GROUP, orvane::feature_kinds::NEST_ATTRIBUTE))
            return a;
    } catch (const std::exception&) {
        log::step_failed("CAM: reading a body's nest record");  // the native body is asked next
    }
    try {
        auto native = body->nativeObject();
        if (!native) return nullptr;
        return detail::need(native->attributes(), "the body's attributes")->itemByName(FEATURES_GROUP, orvane::feature_kinds::NEST_ATTRIBUTE);
    } catch (const std::exception&) {
        log::step_failed("CAM: reading the native body's nest record");
        return nullptr;
    }
}

// The board is the first body without a nest record: for part, board, part it is the one at index
// 1. If each body carries a record, the first one stands in.
Ptr<fusion::BRepBody> _board_body(const Ptr<fusion::Occurrence>& board_occ) {
    try {
        auto bodies = detail::need(detail::need(board_occ, "a board")->bRepBodies(), "the board's bodies");
        const std::size_t n = bodies->count();
        for (std::size_t i = 0; i < n; ++i) {
            auto b = bodies->item(i);
            if (!_nest_attr(b)) return b;
        }
        return n != 0 ? bodies->item(0) : nullptr;
    } catch (const std::exception&) {
        log::step_failed("CAM: finding the board body of a sheet");
        return nullptr;
    }
}

// The board body is measured alone because part bodies may share its occurrence, and one that
// overhangs would widen the box. The whole occurrence is measured only when that body or its box
// cannot be had.
std::optional<util::WorldBox> _board_bbox(const Ptr<fusion::Occurrence>& board_occ) {
    if (auto body = _board_body(board_occ)) {
        try {
            if (auto bb = body->boundingBox()) return read_box(bb);
        } catch (const std::exception&) {
            log::step_failed("CAM: measuring a board body");  // the whole board occurrence next
        }
    }
    if (!board_occ) return std::nullopt;
    return _occ_bbox(Part(board_occ));
}

// ---- layout discovery --------------------------------------------------------

std::vector<NestLayout> _gather_layouts(const Ptr<fusion::Design>& design) {
    std::vector<NestLayout> out;
    // A failure in these first reads reaches the caller, while one inside the loop costs a single
    // layout or child.
    auto root = detail::need(detail::need(design, "the design")->rootComponent(), "the root component");
    auto occs = detail::need(root->occurrences(), "the root's occurrences");
    const std::size_t n = occs->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto occ = occs->item(i);
        try {
            detail::need(occ, "a top-level occurrence");
            // A prefix test, case-sensitive, on the component's name and not the occurrence's.
            // Only top-level occurrences are looked at.
            if (detail::need(occ->component(), "a component")->name().rfind("Nest", 0) != 0) continue;
            NestLayout lay;
            auto children = detail::need(occ->childOccurrences(), "the layout's children");
            const std::size_t nc = children->count();
            for (std::size_t j = 0; j < nc; ++j) {
                auto child = children->item(j);
                try {
                    detail::need(child, "a child occurrence");
                    if (detail::need(child->component(), "a component")->name().rfind("Sheet_", 0) == 0)
                        lay.boards.push_back(child);
                    else
                        lay.parts.emplace_back(child);
                } catch (const std::exception&) {
                    log::step_failed("CAM: reading a child of a nested layout");  // neither board nor part
                }
            }
            // Bodies with a nest record inside a board become parts too, placed after the child
            // occurrences and wrapped so that both kinds read alike.
            for (const auto& board : lay.boards) {
                try {
                    auto bodies = detail::need(board->bRepBodies(), "the board's bodies");
                    const std::size_t nb = bodies->count();
                    for (std::size_t k = 0; k < nb; ++k) {
                        auto body = bodies->item(k);
                        if (!_nest_attr(body)) continue;
                        lay.parts.emplace_back(std::make_shared<detail::BodyPart>(body, board->fullPathName()));
                    }
                } catch (const std::exception&) {
                    log::step_failed("CAM: reading the part bodies of a board");  // what was found stays
                }
            }
            // A component whose name merely begins with "Nest" but has no sheet among its children
            // is no layout.
            if (lay.boards.empty()) continue;
            lay.occ = occ;
            lay.name = detail::need(occ->component(), "a component")->name();
            out.push_back(std::move(lay));
        } catch (const std::exception&) {
            log::step_failed("CAM: reading a nested layout");  // this layout is left out
        }
    }
    return out;
}

// ---- selection resolution -------------------------------------------------------

std::vector<std::string> _selection_paths(const Ptr<core::SelectionCommandInput>& sel_input) {
    std::vector<std::string> out;
    if (!sel_input) return out;
    const int n = sel_input->selectionCount();
    for (int i = 0; i < n; ++i) {
        try {
            auto entity = detail::need(sel_input->selection(i), "a selection")->entity();
            Ptr<fusion::Occurrence> occ;
            // A picked body stands for the occurrence it sits in. One without an assembly context
            // yields no path and is dropped. Repeated paths are kept here, and the set in
            // _resolve_selection merges them.
            if (entity && entity->objectType() == fusion::BRepBody::classType())
                occ = detail::need(fusion::BRepBody::cast(entity), "a picked body")->assemblyContext();
            else if (entity && entity->objectType() == fusion::Occurrence::classType())
                occ = detail::need(fusion::Occurrence::cast(entity), "a picked occurrence");
            if (occ) out.push_back(occ->fullPathName());
        } catch (const std::exception&) {
            log::step_failed("CAM: reading a pick");  // this pick is skipped
        }
    }
    return out;
}

// The character after the parent must be a slash: "Nest:1/Sheet_1:10" begins with
// "Nest:1/Sheet_1:1" but is not under it. The length check comes first so that this character
// exists.
bool _under(std::string_view child_path, std::string_view parent_path) {
    if (child_path == parent_path) return true;
    return child_path.size() > parent_path.size() && child_path.substr(0, parent_path.size()) == parent_path &&
           child_path[parent_path.size()] == '/';
}

// Only the centre counts, and height is ignored. A part from x -5 to 15 on a board starting at 0
// has its centre at 5 and belongs to it despite the overhang.
bool _center_in_board(const util::WorldBox& part_bb, const util::WorldBox& board_bb, double tol) {
    const double cx = (part_bb[0] + part_bb[3]) / 2.0;
    const double cy = (part_bb[1] + part_bb[4]) / 2.0;
    return board_bb[0] - tol <= cx && cx <= board_bb[3] + tol && board_bb[1] - tol <= cy &&
           cy <= board_bb[4] + tol;
}

std::vector<PickedSheet> _resolve_selection(const Ptr<fusion::Design>& design,
                                            const std::vector<std::string>& sel_paths) {
    std::vector<PickedSheet> picked;
    for (auto& gathered : _gather_layouts(design)) {
        // The sheets of a layout share this one const copy. Its parts cannot be added to or moved,
        // so the Part pointers taken below stay valid.
        auto lay = std::make_shared<const NestLayout>(std::move(gathered));
        const std::string lay_path = lay->occ->fullPathName();

        // The boards that have a box, by path, in board order.
        struct BoardEntry {
            std::string path;
            Ptr<fusion::Occurrence> occ;
            util::WorldBox bb;
        };
        std::vector<BoardEntry> board_bbs;
        for (const auto& board : lay->boards) {
            const auto bb = _board_bbox(board);
            if (!bb) continue;
            const std::string path = board->fullPathName();
            // A path seen again replaces the earlier entry in place. Paths thus stay unique, which
            // the count behind all_cut and the lookup by path further down depend on.
            auto same = std::find_if(board_bbs.begin(), board_bbs.end(), [&](const auto& e) { return e.path == path; });
            if (same != board_bbs.end())
                *same = {path, board, *bb};
            else
                board_bbs.push_back({path, board, *bb});
        }

        std::set<std::string, detail::BoardPathLess> selected_board_paths;
        for (const auto& sp : sel_paths) {
            // A pick is tried from widest to narrowest: the layout itself selects each board that
            // has a box, a path at or under a board selects that board, and a part selects the
            // first board holding its centre. A part off the boards selects nothing.
            if (sp == lay_path) {
                for (const auto& e : board_bbs) selected_board_paths.insert(e.path);
                continue;
            }
            if (!_under(sp, lay_path)) continue;
            auto by_path = std::find_if(board_bbs.begin(), board_bbs.end(), [&](const auto& e) { return _under(sp, e.path); });
            if (by_path != board_bbs.end()) {
                selected_board_paths.insert(by_path->path);
                continue;
            }
            const Part* part = nullptr;
            for (const auto& p : lay->parts)
                if (_under(sp, p.fullPathName())) {
                    part = &p;
                    break;
                }
            if (!part) continue;
            const auto pbb = _occ_bbox(*part);
            if (!pbb) continue;
            for (const auto& e : board_bbs)
                if (_center_in_board(*pbb, e.bb)) {
                    selected_board_paths.insert(e.path);
                    break;
                }
        }
        if (selected_board_paths.empty()) continue;

        // With every board picked every part is cut: its shape is made for
        // the cut before its box is measured, so that it is made once. A box
        // alone makes a shape it does not keep, and a nest's part copy costs
        // several readings of its text to make.
        const bool all_cut = selected_board_paths.size() == board_bbs.size();
        // Parts are measured once per layout, not once per sheet, since each selected board tests
        // the same boxes.
        std::vector<std::pair<const Part*, std::optional<util::WorldBox>>> part_bbs;
        for (const auto& p : lay->parts) {
            if (all_cut) _make_for_cut(p);
            part_bbs.emplace_back(&p, _occ_bbox(p));
        }
        for (const auto& path : selected_board_paths) {  // in board order
            // Dereferenced without a check for the end because the selected paths were all taken
            // from board_bbs.
            const auto& e = *std::find_if(board_bbs.begin(), board_bbs.end(), [&](const auto& b) { return b.path == path; });
            PickedSheet sheet{lay, e.occ, e.bb, {}};
            // A part without a box is placed on no sheet. A picked board on which no part lies is
            // still returned, with an empty part list.
            for (const auto& [p, pbb] : part_bbs)
                if (pbb && _center_in_board(*pbb, e.bb)) sheet.parts.emplace_back(*p, *pbb);
            picked.push_back(std::move(sheet));
        }
    }
    return picked;
}

}  // namespace morvel::machining_setup
