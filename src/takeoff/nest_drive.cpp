/*
 * Groups the parts of a cut list by stock, packs each group's pieces onto boards, and gathers the
 * layout, statistics and failure reasons. `run` drives it: it converts centimetre settings to the
 * run's unit, then takes each selected group through `nest_one_group`, which calls `pack_group` up
 * to three times with looser terms. Packed boards are stamped with their stock, notch-filled where
 * the strategy allows, stood upright and optionally laid out in the design. Packer errors travel
 * through the shared `last_pack_error_`, which each `pack_group` call clears, so it must be read
 * before the next one. `compute_stats` comes last and works from the finished boards and their
 * part records.
 */
#include "takeoff/nest_drive.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "orvane/dense_fill.h"
#include "orvane/saw_stages.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/text.h"

namespace takeoff {

// ---------------------------------------------------------------------------
// Services

Services Services::defaults() {
    // `make_layout` stays unset here, and `run` tests for that before asking for a layout.
    Services s;
    // Each call builds a new packer object, so no packer member state carries over from one
    // request to the next.
    s.guillotine_pack = [](const PackRequest& r) { return orvane::saw_stages::GuillotinePacker{}.pack(r); };
    s.dense_pack = [](const PackRequest& r) { return orvane::dense_fill::MaxRectsPacker{}.pack(r); };
    // `run` catches this throw, so a dense run with these defaults keeps its packed boards and
    // only puts the text into `notch_error`.
    s.fill_notches = [](std::vector<Sheet>, orvane::CutGap, bool, double) -> std::pair<std::vector<Sheet>, NotchInfo> {
        throw std::runtime_error("notch filling is not available");
    };
    s.optimize_linear = [](const std::vector<std::pair<double, std::string>>& parts, double stock,
                           orvane::CutGap cut_gap) {
        return orvane::lumber_runs::optimize_linear(parts, stock, cut_gap);
    };
    return s;
}

// ---------------------------------------------------------------------------
// Group packing

bool NestDrive::fits_usable(double w, double h, double usable_w, double usable_h, bool allow_rot) {
    // The tolerance absorbs rounding from the unit conversion, so a piece exactly as large as the
    // usable area still counts as fitting. With a usable area of 242 x 120, a 110 x 200 piece
    // fails upright (200 > 120) but passes turned, because 200 <= 242 and 110 <= 120.
    const double tol = 1e-9;
    if (w <= usable_w + tol && h <= usable_h + tol) return true;
    if (allow_rot) return h <= usable_w + tol && w <= usable_h + tol;
    return false;
}

// A thrown packer error and an honest "no fit" both come back as an empty result; only
// `last_pack_error_` tells them apart. It is cleared before the empty-input return, so it never
// describes an earlier call.
PackResult NestDrive::pack_group(const Services& services, const std::vector<Rectangle>& rectangles,
                                 orvane::NestStrategy strategy, double sheet_width_unit, double sheet_height_unit,
                                 double cut_gap_unit, double edge_margin_unit, bool rotation, Attempts attempts) {
    last_pack_error_.clear();
    if (rectangles.empty()) return {};
    const bool guillotine = strategy == orvane::NestStrategy::Guillotine;
    // The guillotine packer gets its seed explicitly; the dense packer takes
    // none and runs on the search's own.
    const PackRequest req{.rects = rectangles,
                          .sheet_width = sheet_width_unit,
                          .sheet_height = sheet_height_unit,
                          .cut_gap = cut_gap_unit,
                          .edge_margin = edge_margin_unit,
                          .rotation_allowed = rotation,
                          .attempts = attempts,
                          .seed = guillotine ? std::optional(orvane::saw_stages::DEFAULT_SEED) : std::nullopt};
    try {
        const auto& packer = guillotine ? services.guillotine_pack : services.dense_pack;
        // An unset packer is raised inside the try block, so it ends as a recorded failure of this
        // group and the other groups still get packed.
        if (!packer) throw std::runtime_error("no packer is available for strategy \"" + std::string(orvane::nest_strategy::word(strategy)) + "\"");
        return packer(req);
    } catch (const std::exception& e) {
        // Degrade to "no fit", but keep the reason for the failure record.
        last_pack_error_ = e.what();
        // An exception may carry an empty text, and an empty error means "no layout found" to
        // readers of the failure record, hence the substitute.
        if (last_pack_error_.empty()) last_pack_error_ = "packer error";
        return {};
    }
}

// A linear search in a vector keeps the groups in the order their keys first occur, which `run`
// then follows for packing, progress and results. The group's stock is taken from the first
// component with that key.
StockGroups NestDrive::stock_groups(const PartList& parts) {
    StockGroups groups;
    for (const auto& c : parts.components) {
        const std::string key = c->combo_key();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) {
            groups.emplace_back(key, StockGroup{c->stock(), {}});
            it = groups.end() - 1;
        }
        it->second.components.push_back(c);
    }
    return groups;
}

std::vector<Rectangle> NestDrive::piece_rects(const std::vector<ComponentPtr>& comps, bool rotation) {
    std::vector<Rectangle> out;
    // A quantity of 3 yields three separate rectangles, and zero or less yields none. In a group
    // that may not turn, a 60 x 200 record with its grain along the height is laid as 200 x 60;
    // `nest_one_group` and `run` both have to allow for that swap later.
    for (const auto& c : comps)
        for (int k = 0; k < c->quantity; ++k)
            if (!rotation && c->grain_along_height)
                // Unturned pieces lie with their width along the board's
                // length, which is its grain: this one lies across.
                out.emplace_back(c->height, c->width, c->name, c, rotation, c->body);
            else
                out.emplace_back(c->width, c->height, c->name, c, rotation, c->body);
    return out;
}

// ---------------------------------------------------------------------------
// Nesting drive

std::pair<PackResult, bool> NestDrive::nest_one_group(const Services& services, const StockGroup& g,
                                                      std::vector<Rectangle>& rects, orvane::NestStrategy strategy,
                                                      double sw, double sh, double cut_gap_unit, double margin_unit,
                                                      bool rotation, bool grain_locked, bool rotation_allowed,
                                                      Attempts attempts) {
    // Packing is tried in up to three steps: as asked, then with the grain lock lifted if the
    // options allow turning, then with only the pieces that fit a board by themselves. The first
    // step that gives boards ends the search.
    std::string error;
    // Keeps the latest non-empty error across the attempts. If the first attempt throws and the
    // second merely finds no fit, `pack_group` has cleared the member by then, but the first text
    // survives here.
    auto note = [&] {
        if (!last_pack_error_.empty()) error = last_pack_error_;
    };
    auto packed = pack_group(services, rects, strategy, sw, sh, cut_gap_unit, margin_unit, rotation, attempts);
    note();
    if (!packed.sheets.empty()) return {std::move(packed), false};
    bool unlocked = false;
    if (grain_locked && rotation_allowed) {
        // This changes the caller's rectangles, and `fits_usable` below reads the same flags, so
        // after unlocking a piece counts as oversize only if it fits neither way round.
        for (auto& r : rects) r.rotation_allowed = true;
        unlocked = true;
        packed = pack_group(services, rects, strategy, sw, sh, cut_gap_unit, margin_unit, true, attempts);
        note();
        if (!packed.sheets.empty()) return {std::move(packed), true};
    }
    // Whether a piece was laid across its record's frame (piece_rects), so the
    // oversize record gives the record's width and height.
    const auto across = [&](const Rectangle& r) {
        if (rotation) return false;
        for (const auto& c : g.components)
            if (c.get() == r.component.get()) return c->grain_along_height;
        return false;
    };
    const auto record_in = [&](const Rectangle& r) -> const Component* {
        for (const auto& c : g.components)
            if (c.get() == r.component.get()) return c.get();
        return nullptr;
    };
    // The margin is taken off both sides: a 244 x 122 board with a margin of 1 leaves 242 x 120.
    const double usable_w = sw - 2.0 * margin_unit;
    const double usable_h = sh - 2.0 * margin_unit;
    std::vector<Rectangle> fitting;
    for (const auto& r : rects) {
        if (fits_usable(r.width, r.height, usable_w, usable_h, r.rotation_allowed))
            fitting.push_back(r);
        else
            oversize_parts.push_back(OversizeRecord{r.name, g.stock, record_in(r), across(r) ? r.height : r.width,
                                                    across(r) ? r.width : r.height, sw, sh});
    }
    PackResult partial;
    // If every piece fits by itself, packing them all has already failed above, so there is
    // nothing smaller to try. If none fits, there is nothing to pack.
    if (!fitting.empty() && fitting.size() < rects.size()) {
        partial = pack_group(services, fitting, strategy, sw, sh, cut_gap_unit, margin_unit, true, attempts);
        note();
    }
    // Puts the remembered text back for `run`, which reads it right after this call when the group
    // got no boards.
    last_pack_error_ = error;
    // Boards packed from pieces whose grain lock was lifted are reported as
    // relaxed, so turned grain-locked parts never go unrecorded.
    const bool relaxed = unlocked && !partial.sheets.empty();
    return {std::move(partial), relaxed};
}

// Failures come back as a result with `ok` false and a reason, because exceptions from the body
// are caught at the end. Cancelling or failing returns a new, empty result, so boards of groups
// already packed are not in it, while records already added to the drive's lists stay.
NestResult NestDrive::run(const PartList& parts, const Services& services,
                          const std::shared_ptr<host::fusion::Design>& design, const NestOptions& opt) {
    auto _convert_units = [&](double cm) { return parts._convert_units(cm); };
    const units::Unit unit_type = parts.unit_type;
    auto fail = [](std::string reason) {
        NestResult r;
        r.reason = std::move(reason);
        return r;
    };
    try {
        const auto sizes = opt.group_sheet_sizes ? *opt.group_sheet_sizes
                                                 : std::map<std::string, std::pair<double, double>>{};
        const double cut_gap_unit = _convert_units(opt.cut_gap.cm());
        const double margin_unit = _convert_units(opt.edge_margin);
        const StockGroups groups = stock_groups(parts);
        // These pointers refer into `groups`, which is const and lives as long as they do. Copying
        // or resizing that vector while they are in use would leave them dangling.
        std::vector<const std::pair<std::string, StockGroup>*> keys;
        for (const auto& g : groups)
            if (!opt.selected_keys || opt.selected_keys->count(g.first)) keys.push_back(&g);
        std::unique_ptr<NestLayout> layout;
        if (opt.create_3d_visualization && design && services.make_layout) layout = services.make_layout(design, opt.cut_gap);
        NestResult res;
        // Each group reports twice, once for packing and once for placing or skipping, so three
        // groups give six steps. The minimum of 1 keeps the total above zero when no group is
        // selected.
        const int total = std::max<int>(1, 2 * static_cast<int>(keys.size()));
        int step = 0;
        auto tick = [&](const std::string& msg) {
            ++step;
            if (!opt.progress_cb) return true;
            try {
                return static_cast<bool>(opt.progress_cb(step, total, msg));
            } catch (...) {
                // A callback that throws counts as "go on", so a broken progress display cannot
                // stop the nesting.
                return true;
            }
        };
        const Attempts attempts = orvane::layout_hunt::whole_attempts(opt.optimization_attempts);
        const int n_keys = static_cast<int>(keys.size());
        for (int gi = 1; gi <= n_keys; ++gi) {
            const auto& [key, g] = *keys[gi - 1];
            if (!tick(util::format("Packing %s (%d/%d)\u2026", g.stock.material, gi, n_keys)))
                return fail("Nesting cancelled.");
            double w_cm = opt.sheet_width, h_cm = opt.sheet_height;
            // A group's own sheet size replaces the general one. Both are in centimetres at this
            // point and are converted just below.
            if (auto it = sizes.find(key); it != sizes.end()) std::tie(w_cm, h_cm) = it->second;
            const double sw = _convert_units(w_cm);
            const double sh = _convert_units(h_cm);
            bool locked;
            // When the set of locked keys is given, it alone decides and the components' own flags
            // are ignored, so an empty set unlocks every group. Without it, one grain-locked
            // component locks its whole group.
            if (opt.grain_locked_keys)
                locked = opt.grain_locked_keys->count(key) > 0;
            else
                locked = std::any_of(g.components.begin(), g.components.end(),
                                     [](const ComponentPtr& c) { return c->grain_locked; });
            const bool rotation = opt.rotation_allowed && !locked;
            auto rects = piece_rects(g.components, rotation);
            auto [packed, relaxed] = nest_one_group(services, g, rects, opt.strategy, sw, sh, cut_gap_unit, margin_unit,
                                                     rotation, locked, opt.rotation_allowed, attempts);
            std::vector<Sheet> sheets = std::move(packed.sheets);
            if (sheets.empty()) {
                // The count covers all of the group's pieces, including those also listed as
                // oversize.
                pack_failures.push_back(PackFailure{g.stock, static_cast<int>(rects.size()), last_pack_error_});
                tick(util::format("Skipped %s (no fit)\u2026", g.stock.material));
                continue;
            }
            // Recorded before notch filling, so the board count is the packer's own and can be
            // compared with its lower bound.
            res.packs.push_back(GroupPack{key, static_cast<int>(sheets.size()), packed.lower_bound,
                                          packed.layout_ok, packed.stats});
            // The group counts as relaxed only if boards were actually made after its lock was
            // lifted.
            if (relaxed) grain_relaxed_groups.push_back(GrainRelaxation{g.stock});
            // This tests the group's original `rotation`, which stays false even when the lock was
            // lifted, since `piece_rects` laid the pieces across before that. Notch filling and
            // `stand_upright` then receive pieces whose turns already include this one.
            if (!rotation)
                // A piece laid across its record's frame (grain along the
                // record's height) counts that quarter turn.
                for (auto& s : sheets)
                    for (auto& p : s.rectangles)
                        if (const Component* rec = p ? parts.record_of(*p) : nullptr; rec && rec->grain_along_height)
                            p->turns = orvane::nesting::quarter_turns(*p) + 1;
            // `compute_stats` relies on these stamps for the rows' stock and for boards on which
            // no piece has a part record.
            for (auto& s : sheets) {
                s.material = g.stock.material;
                s.thickness = g.stock.thickness;
                s.color = g.stock.color;
            }
            // A piece moved into the void of an L-shaped part need not be reachable by
            // edge-to-edge cuts, so guillotine boards skip this step.
            if (opt.strategy != orvane::NestStrategy::Guillotine) {
                try {
                    if (!services.fill_notches) throw std::runtime_error("notch filling is not available");
                    // The vector is passed by copy, so `sheets` still has its boards if the
                    // filling throws. The last argument is the number of nesting units in a
                    // centimetre, for example 10 when the unit is millimetres.
                    auto [filled, info] = services.fill_notches(sheets, opt.cut_gap, rotation, _convert_units(1.0));
                    sheets = std::move(filled);
                    notch_voids += info.notches;
                    notch_moves += info.moves;
                    notch_compacted += info.compacted;
                    if (!info.error.empty()) notch_error = info.error;
                } catch (const std::exception& e) {
                    notch_error = e.what();
                }
            }
            for (auto& s : sheets) orvane::nesting::stand_upright(s);
            // Copied rather than moved, because the layout below still needs this group's boards.
            for (const auto& s : sheets) res.sheets.push_back(s);
            if (!tick(util::format("Placing %d sheet(s) of %s in the design\u2026", static_cast<int>(sheets.size()),
                                   g.stock.material)))
                return fail("Nesting cancelled.");
            if (layout) {
                auto occ = layout->create_nested_visualization(sheets, unit_type, _convert_units(opt.z_spacing),
                                                               opt.show_labels, opt.door_face_up);
                for (auto& o : occ) res.created.push_back(std::move(o));
            }
        }
        if (res.sheets.empty()) return fail(no_layout_reason());
        // Statistics are an extra: if they fail they are dropped, and the nesting itself still
        // succeeds.
        try {
            nesting_stats = compute_stats(parts, res.sheets, opt.rotation_allowed);
        } catch (const std::exception&) {
            nesting_stats.reset();
        }
        res.ok = true;
        res.board_count = static_cast<int>(res.sheets.size());
        return res;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// ---------------------------------------------------------------------------
// Statistics

std::string NestDrive::no_layout_reason() const {
    // Only the first oversize record is quoted as an example, with sizes rounded to whole units.
    // The general text at the end serves when neither list has an entry, as when no group was
    // selected on a new drive.
    std::vector<std::string> parts;
    if (!oversize_parts.empty()) {
        const auto& r = oversize_parts.front();
        parts.push_back(util::format(
            "%d part(s) are larger than their sheet \u2014 e.g. \"%s\" %.0fx%.0f (sheet %.0fx%.0f). Use a bigger "
            "sheet, allow rotation, or unlock grain.",
            static_cast<int>(oversize_parts.size()), r.name, r.w, r.h, r.sheet_w, r.sheet_h));
    }
    if (!pack_failures.empty())
        parts.push_back(
            util::format("%d material group(s) could not be nested.", static_cast<int>(pack_failures.size())));
    const std::string s = util::join(parts, " ");
    return s.empty() ? std::string("Nesting returned no layout") : s;
}

// Works in passes: give each board a stock key, total the boards by key, then turn the totals into
// rows sorted by board count.
std::optional<NestingStats> NestDrive::compute_stats(const PartList& parts, const std::vector<Sheet>& all_sheets,
                                                    bool rotation_allowed) const {
    const units::Unit unit_type = parts.unit_type;
    if (all_sheets.empty()) return std::nullopt;
    struct Tally {
        std::string key;
        Stock stock;
        int sheets = 0;
        double area = 0.0;
        int parts = 0;
        double board_area = 0.0;
        double sw = 0.0, sh = 0.0;
    };
    // Boards group by the same stock-combination key as the nesting, so
    // 19 mm and 3/4 in stock (equal after two decimals of an inch) stay
    // apart. The key comes from any piece with a part record of this run; a
    // board without one (an empty board, or one holding foreign pieces)
    // joins the first board of the same stamped stock that has a record,
    // and otherwise keys from its stamps, with the thickness taken back to cm.
    auto stamped = [](const Sheet& b) {
        return std::tuple{b.material, util::round_half_even(b.thickness, 2), b.color.value_or("")};
    };
    // (key, native thickness) of each board
    std::vector<std::optional<std::pair<std::string, double>>> keys(all_sheets.size());
    for (std::size_t i = 0; i < all_sheets.size(); ++i)
        for (const auto& r : all_sheets[i].rectangles)
            if (const Component* rec = r ? parts.record_of(*r) : nullptr) {
                keys[i] = {rec->combo_key(), rec->thickness_cm};
                break;
            }
    // A snapshot of the keys that came from records. Boards without one borrow from this copy
    // only, so a key worked out from stamps is never passed on to another board.
    const auto from_records = keys;
    const double per_cm = parts._convert_units(1.0);
    for (std::size_t i = 0; i < all_sheets.size(); ++i) {
        if (keys[i]) continue;
        const auto stock = stamped(all_sheets[i]);
        for (std::size_t j = 0; j < all_sheets.size() && !keys[i]; ++j)
            if (from_records[j] && stamped(all_sheets[j]) == stock) keys[i] = from_records[j];
        if (!keys[i]) {
            const Sheet& b = all_sheets[i];
            // The stamp is in the run's unit while keys use centimetres: 19 in a millimetre run,
            // at 10 per centimetre, gives 1.9.
            const double t_cm = per_cm != 0.0 ? b.thickness / per_cm : b.thickness;
            keys[i] = {material_combo_key(b.material, t_cm, b.color.value_or("")), t_cm};
        }
    }
    std::vector<Tally> groups;
    for (std::size_t i = 0; i < all_sheets.size(); ++i) {
        const Sheet& b = all_sheets[i];
        const std::string& key = keys[i]->first;
        const double t_cm = keys[i]->second;
        const double t2 = util::round_half_even(b.thickness, 2);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Tally& t) { return t.key == key; });
        if (it == groups.end()) {
            // The first board of a group sets the sheet size used for the row and its theoretical
            // minimum, while `board_area` adds up each board's real size.
            groups.push_back(Tally{key, Stock{b.material, t2, b.color.value_or(""), t_cm}, 0, 0.0, 0, 0.0, b.width,
                                   b.height});
            it = groups.end() - 1;
        }
        it->sheets += 1;
        // Pieces count with their full width times height, so an L-shaped part includes its void
        // and a piece moved into that void is counted on top of it.
        for (const auto& r : b.rectangles) it->area += r->width * r->height;
        it->parts += static_cast<int>(b.rectangles.size());
        it->board_area += b.width * b.height;
    }
    // The stable sort leaves groups with equal board counts in the order they were first met.
    std::stable_sort(groups.begin(), groups.end(), [](const Tally& a, const Tally& b) { return a.sheets > b.sheets; });
    NestingStats st;
    st.boards = static_cast<int>(all_sheets.size());
    st.groups = static_cast<int>(groups.size());
    st.rotation = rotation_allowed;
    st.unit = unit_type;
    double used = 0.0, board = 0.0;
    for (const auto& g : groups) {
        GroupRow row;
        row.stock = g.stock;
        row.parts = g.parts;
        row.sheets = g.sheets;
        // The cap at 1.0 is needed because full rectangles can add up to more than the board once
        // voids are filled. For example, 45000 of pieces on two 244 x 122 boards (59536 together)
        // gives about 75.6 percent.
        row.util_pct = g.board_area != 0.0 ? std::min(g.area / g.board_area, 1.0) * 100.0 : 0.0;
        const double one = g.sw * g.sh;
        // An estimate by area alone, without cut gaps, margins or shapes: 45000 / 29768 is about
        // 1.51, so 2 boards.
        row.theo_min = one != 0.0 ? static_cast<int>(std::ceil(g.area / one)) : 0;
        row.sheet_w = g.sw;
        row.sheet_h = g.sh;
        used += g.area;
        board += g.board_area;
        st.parts += g.parts;
        st.theo_min_total += row.theo_min;
        st.group_rows.push_back(std::move(row));
    }
    // Taken from the summed areas, not as a mean of the row percentages, so groups with more board
    // area weigh more.
    st.overall_pct = board != 0.0 ? std::min(used / board, 1.0) * 100.0 : 0.0;
    return st;
}

}  // namespace takeoff
