#include "morvel/addin_tests/test_support_kitchen_gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "util/format.h"
#include "util/random.h"

namespace morvel::kitchen_gen {

namespace {

using util::OrderedJson;
using Pt = std::array<double, 2>;

// One sketch as the design file holds it: points, lines and texts in sketch
// space, on the floor or raised to `z` (a wall-cabinet sketch's own plane).
struct Sketch {
    std::string name;
    double z = 0.0;
    std::vector<Pt> points;
    std::vector<std::array<int, 2>> lines;
    std::vector<bool> construction;
    std::vector<std::pair<std::string, Pt>> texts;

    int point(Pt p) {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (std::abs(points[i][0] - p[0]) < 1e-9 && std::abs(points[i][1] - p[1]) < 1e-9) return static_cast<int>(i);
        points.push_back(p);
        return static_cast<int>(points.size() - 1);
    }
    void line(Pt a, Pt b, bool cons = false) {
        lines.push_back({point(a), point(b)});
        construction.push_back(cons);
    }
    void polygon(const std::vector<Pt>& pts, bool cons = false) {
        for (std::size_t i = 0; i < pts.size(); ++i) line(pts[i], pts[(i + 1) % pts.size()], cons);
    }
    void rect(double x0, double y0, double x1, double y1, bool cons = false) {
        polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, cons);
    }
    void text(const std::string& t, Pt at) {
        if (!t.empty()) texts.push_back({t, at});
    }
    // A cabinet: its rectangle and its codes 4 cm in from its lower left, as
    // the bundled kitchen writes them (nearer on a narrow box).
    void cabinet(double x0, double y0, double x1, double y1, const std::string& codes) {
        rect(x0, y0, x1, y1);
        text(codes, {x0 + std::min(4.0, (x1 - x0) / 3), y0 + std::min(10.0, (y1 - y0) / 3)});
    }

    OrderedJson json() const {
        OrderedJson s = OrderedJson::object();
        s["name"] = name;
        if (z == 0.0) s["originPlane"] = "xy";
        s["frame"] = {{"origin", {0.0, 0.0, z}}, {"x", {1, 0, 0}}, {"y", {0, 1, 0}}, {"n", {0, 0, 1}}};
        OrderedJson pts = OrderedJson::array();
        for (const auto& p : points) pts.push_back({{"p", {p[0], p[1], 0.0}}});
        s["points"] = pts;
        OrderedJson curves = OrderedJson::array();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            OrderedJson c = {{"type", "line"}, {"start", lines[i][0]}, {"end", lines[i][1]}};
            if (construction[i]) c["construction"] = true;
            curves.push_back(c);
        }
        s["curves"] = curves;
        OrderedJson ts = OrderedJson::array();
        for (const auto& [t, at] : texts)
            ts.push_back({{"text", t}, {"height", 2}, {"corner", {at[0], at[1], 0.0}}, {"diagonal", {at[0] + 20, at[1] + 3, 0.0}}});
        s["texts"] = ts;
        return s;
    }
};

class Gen {
public:
    explicit Gen(std::uint64_t seed) : r_(seed) { out_.seed = seed; }

    Kitchen run() {
        room();
        const bool with_island = W_ >= 420 && D_ >= 420 && chance(0.45);
        with_peninsula_ = !with_island && W_ >= 380 && D_ >= 340 && chance(0.3);
        runs();
        if (with_island) island();
        if (with_peninsula_) peninsula();
        OrderedJson sketches = OrderedJson::array();
        for (const Sketch* s : {&base_, &side_, &wall_, &tall_, &island_, &pen_, &angled_, &over_, &room_})
            if (!s->lines.empty()) sketches.push_back(s->json());
        out_.design = {{"format", "morvel-host-design"},
                       {"version", 1},
                       {"designIntent", 2},
                       {"components", {{{"name", util::format("Kitchen %d", static_cast<int>(out_.seed))},
                                        {"sketches", sketches}}}}};
        return std::move(out_);
    }

private:
    util::Random r_;
    Kitchen out_;
    double W_ = 0, D_ = 0, ceiling_ = 2500;
    double run_end_ = 0;            // x where the back run ends
    double fronts_end_ = 0;         // x where its last cabinet with fronts ends (a cover strip may follow)
    double run_front_ = 0;          // y of the back run's front line
    double run_start_ = 0;          // x where the back run's first cabinet past the corner starts
    // The back run's cabinets as drawn past the corner (the filler zone's
    // among them, no cover strip), x from and to.
    std::vector<std::array<double, 2>> run_drawn_;
    std::array<double, 3> side_lane_{0, 0, 0};  // the side run's front x and its y from, to (none when to <= from)
    std::vector<std::array<double, 3>> wall_slots_;  // x0, x1, 1 when over a hob
    Sketch base_{"Base run"}, side_{"Side run"}, wall_{"Wall cabinets", 145.0}, tall_{"Tall units"},
        island_{"Island"}, pen_{"Peninsula"}, angled_{"Angled"}, over_{"Another run"}, room_{"Room"};
    // Where the back wall is set in (a chimney breast): x0, x1, depth.
    std::array<double, 3> breast_{0, 0, 0};
    double chamfer_ = 0;  // the back-right corner cut at 45 degrees, along each wall
    std::vector<std::array<double, 4>> cut_;  // the parts of the plan the room's outline leaves out

    // Whether a box of the plan lies in the room, clear of its walls by `gap`.
    bool in_room(double x0, double y0, double x1, double y1, double gap = 0) const {
        if (x0 < gap || y0 < gap || x1 > W_ - gap || y1 > D_ - gap) return false;
        for (const auto& c : cut_)
            if (x0 < c[2] + gap && x1 > c[0] - gap && y0 < c[3] + gap && y1 > c[1] - gap) return false;
        return chamfer_ == 0 || x1 + y1 < W_ + D_ - chamfer_ - gap * 1.5;
    }
    bool into_breast(double x0, double x1) const { return breast_[2] > 0 && x0 < breast_[1] && x1 > breast_[0]; }
    std::string kerb_;    // the run's plinth code, shared or not
    bool corner_on_corner_ = false;  // the angled cabinet's front corner drawn on the back run's
    bool with_peninsula_ = false;

    bool chance(double p) { return r_.random() < p; }
    template <class T>
    T pick(const std::vector<T>& xs) {
        return r_.choice(xs);
    }
    void note(const std::string& f) {
        if (std::find(out_.features.begin(), out_.features.end(), f) == out_.features.end()) out_.features.push_back(f);
    }
    // A cabinet's rectangle and its codes, kept with where they are written.
    void put(Sketch& s, Context where, double x0, double y0, double x1, double y1, const std::string& codes) {
        s.cabinet(x0, y0, x1, y1, codes);
        written(where, codes);
    }
    void written(Context where, const std::string& codes) {
        if (!codes.empty()) out_.texts.emplace_back(where, codes);
    }
    // An orientation arrow as the codes sheet draws it: a triangle of
    // construction lines inside the cabinet, its base longer than its legs,
    // its apex toward the front. `m` is the base's middle, `along` the
    // base's direction and `to` the way the front faces (unit vectors).
    void arrow(Sketch& s, Pt m, Pt along, Pt to, double base, double height) {
        s.polygon({{m[0] - along[0] * base / 2, m[1] - along[1] * base / 2},
                   {m[0] + along[0] * base / 2, m[1] + along[1] * base / 2},
                   {m[0] + to[0] * height, m[1] + to[1] * height}},
                  true);
        note("orientation-arrow");
    }

    // ------------------------------------------------------------ the room
    void room() {
        W_ = 10.0 * r_.randint(34, 70);
        D_ = 10.0 * r_.randint(28, 52);
        ceiling_ = pick<double>({2200, 2300, 2400, 2500, 2600, 2900, 3200});
        note(ceiling_ <= 2300 ? "low-ceiling" : ceiling_ >= 2900 ? "high-ceiling" : "ceiling");
        const int shape = static_cast<int>(r_.randbelow(5));
        std::vector<Pt> outline;
        if (shape == 1) {  // L: the front right corner taken out
            const double a = 10.0 * r_.randint(10, 16), b = 10.0 * r_.randint(8, 14);
            outline = {{0, 0}, {W_ - a, 0}, {W_ - a, b}, {W_, b}, {W_, D_}, {0, D_}};
            cut_.push_back({W_ - a, 0, W_, b});
            note("L-room");
        } else if (shape == 2) {  // U: a bay taken out of the front wall's middle
            const double a = 10.0 * r_.randint(8, 14), b = 10.0 * r_.randint(6, 10), x = 10.0 * r_.randint(10, 16);
            outline = {{0, 0}, {x, 0}, {x, b}, {x + a, b}, {x + a, 0}, {W_, 0}, {W_, D_}, {0, D_}};
            cut_.push_back({x, 0, x + a, b});
            note("U-room");
        } else if (shape == 3) {  // the back right corner chamfered
            chamfer_ = 10.0 * r_.randint(6, 12);
            outline = {{0, 0}, {W_, 0}, {W_, D_ - chamfer_}, {W_ - chamfer_, D_}, {0, D_}};
            note("chamfered-corner");
        } else if (shape == 4) {  // a chimney breast standing out of the back wall
            const double bw = 10.0 * r_.randint(6, 12), bd = 10.0 * r_.randint(3, 4);
            const double bx = 10.0 * r_.randint(14, static_cast<int>((W_ - bw) / 10) - 6);
            breast_ = {bx, bx + bw, bd};
            cut_.push_back({bx, D_ - bd, bx + bw, D_});
            outline = {{0, 0}, {W_, 0}, {W_, D_}, {bx + bw, D_}, {bx + bw, D_ - bd}, {bx, D_ - bd}, {bx, D_}, {0, D_}};
            note("chimney-breast");
        } else {
            outline = {{0, 0}, {W_, 0}, {W_, D_}, {0, D_}};
            note("rect-room");
        }
        room_.polygon(outline);
        room_.text(pick<std::string>({util::format("CEILING%d", static_cast<int>(ceiling_)),
                                      util::format("CEIL%d", static_cast<int>(ceiling_))}),
                   {W_ / 2, D_ / 2});
        if (chance(0.2)) room_.text(pick<std::string>({"WALL150", "WALL100", "WALL250"}), {W_ / 2, D_ / 2 - 20});
        // An entry in the front wall or the right wall.
        if (shape != 2 && chance(0.6)) {
            const double x = 10.0 * r_.randint(4, static_cast<int>(W_ / 10) - 14);
            room_.rect(x, 0, x + 90, 10);
            room_.text(pick<std::string>({"DOOR", "DOOR2100", "DOOR2000"}), {x + 3, 3});
            note("door");
        } else if (shape != 1 && chamfer_ == 0) {
            const double y = 10.0 * r_.randint(4, std::max(5, static_cast<int>(D_ / 10) - 22));
            room_.rect(W_ - 10, y, W_, y + 90);
            room_.text("DOOR", {W_ - 7, y + 5});
            note("door");
        }
        // Drawn wrong: a door in the back wall, where the run will stand.
        if (chance(0.05)) {
            const double x = 10.0 * r_.randint(2, 8);
            room_.rect(x, D_ - 10, x + 90, D_);
            room_.text("DOOR", {x + 3, D_ - 7});
            note("door-behind-run");
        }
    }

    void window_in_back(double x0, double x1) {
        if (x1 - x0 < 60) return;
        room_.rect(x0 + 5, D_ - 10, x1 - 5, D_);
        room_.text(pick<std::string>({"WINDOW1200x1000", "WIN", "WINDOW1000x1100", "WINDOW1800x1000", "WINDOW"}),
                   {x0 + 8, D_ - 7});
        note("window-back");
    }

    // ------------------------------------------------------------ codes
    std::string height() {
        if (chance(0.04)) {  // at and beside the height's limits
            note("height-limit");
            return pick<std::string>({"100mm", "99mm", "10cm", "3000mm", "3010mm"});
        }
        return pick<std::string>({"720mm", "720mm", "720mm", "720 mm", "72cm", "720", "", "780mm", "870mm", "720MM"});
    }
    std::string extras() {
        std::string out;
        if (chance(0.12)) {
            out += " " + pick<std::string>({"T18", "T25", "T16", "B6", "B3", "T3", "T50", "T2", "T51", "B2", "B30",
                                            "B31", "T19 B8"});
            note("thickness");
        }
        if (chance(0.08)) out += " " + pick<std::string>({"OAK", "WHITE", "oak"}), note("finish");
        if (chance(0.06)) out += " " + pick<std::string>({"MC", "NMC"}), note("mdf-covers");
        if (chance(0.05)) out += " " + pick<std::string>({"LED", "HL", "HR"});
        if (chance(0.05)) {
            out += " " + pick<std::string>({"XQ7", "TK400", "12D", "GL 40", "SHELVES", "OAK WHITE", "HL HR", "G NG",
                                            "720mm 780mm", "CS4", "UP"});
            note("wrong-code");
        }
        return out;
    }
    // A floor cabinet's codes for its width (in a run or a peninsula).
    std::string base_codes(double w, bool& hob) {
        hob = false;
        std::vector<std::string> menu = {
            "2DR", "DR", "3D", "4D", "1D+2DR", "2D+DR", "2 shelf DR", "3 shelves 2DR", "shelf DR", "D+OPEN", "OPEN",
            "3D G", "FF 2DR", "FF 3D", "FF DR HL", "NFF 2DR", "G 2DR", "GOLA 3D", "NG 2DR", "NOGOLA DR", "G450 2DR",
            "3AD", "AD", "3AD PGH450", "3AD PGG", "3AD PHH", "3AD PGH250", "3AD PGH700", "3AD PGH240", "3AD PGH710", "2AD", "G300 3D",
            "NFP 3D", "10 drawers", "10D", "11D", "3 drawers", "D", "DR HR", "DOOR HL", "2 doors", "2DR LED",
            "GL DR", "GLASS 2DR", "GL40 2DR", "2DR 3D", "0 shelf DR", "10 shelf DR", "11 shelf DR", "DR LIFTUP"};
        if (w >= 74) menu.insert(menu.end(), {"SINK740 2DR", "SINK 2DR", "ST750", "SINK ST", "STOVE750"});
        if (w >= 60)
            menu.insert(menu.end(), {"ST", "ST OV600", "ST OV500", "ST OV400", "ST OV390", "ST OV410", "ST OV562",
                                     "SINK 2DR", "2DR ST", "ST 2DR", "STOVE", "SINK 1D+2DR", "SINK200 DR"});
        if (w == 60 || w == 45) menu.insert(menu.end(), {"DW", "DISHWASHER"});
        std::string c = pick(menu);
        // A sink over drawers, in each form the sheet gives it.
        if (c == "SINK 1D+2DR") c = pick<std::string>({"SINK 1D+2DR", "SINK 3D", "SINK 2D+DR", "SINK 3AD"});
        if (c.rfind("ST", 0) == 0 || c == "2DR ST" || c == "SINK ST") hob = true;
        if (c.find("FF") != std::string::npos) note("face-frame");
        if (c.find("G") == 0 || c.find(" G") != std::string::npos) note("gola");
        if (c.find("AD") != std::string::npos) note("alu-drawers");
        if (c.find("PGH700") != std::string::npos) note("long-slider");
        if (c.find("SINK") != std::string::npos) note("sink");
        if (c.find("OV400") != std::string::npos) note("oven-niche-min");
        if (hob) note("hob");
        if (c == "DW" || c == "DISHWASHER") {
            note("dishwasher");
            return chance(0.2) ? c + kerb_ : c;
        }
        const std::string h = height();
        return (h.empty() ? "" : h + " ") + c + kerb_ + extras();
    }
    double width() {
        if (chance(0.12)) {
            note("width-limit");
            return pick<double>({15, 20, 28, 30, 31, 100, 110, 120});
        }
        return pick<double>({30, 40, 45, 50, 60, 60, 60, 80, 80, 90});
    }
    // A corner box's codes: its height alone, with what leaves it a corner.
    std::string corner_codes() {
        std::string c = pick<std::string>({"720mm", "720mm", "72cm", "720"}) + kerb_;
        if (chance(0.3)) c += " " + pick<std::string>({"T18", "B6", "OAK", "WHITE", "MC", "NMC"});
        return c;
    }

    // ------------------------------------------------------------ runs
    void runs() {
        kerb_ = chance(0.2) ? " " + pick<std::string>({"TK100", "TK150", "TK0", "TK80", "TK300", "TK310"}) : "";
        if (!kerb_.empty()) note("plinth");
        const double depth = 60;
        double x = 0;
        // The left corner: an L corner unit, a blind corner (the corner box
        // in the back run or in the side run, written with its height
        // alone), or none.
        const int corner = static_cast<int>(r_.randbelow(4));
        const double y_back = D_ - depth;
        if (corner == 1) {
            base_.polygon({{0, D_ - 100}, {60, D_ - 100}, {60, D_ - 60}, {100, D_ - 60}, {100, D_}, {0, D_}});
            std::string c = "720mm" + std::string(chance(0.3) ? " " + pick<std::string>({"CS4", "CS0", "CS10", "CS11"}) : "");
            if (chance(0.35)) c += " " + pick<std::string>({"FF", "HR", "HL", "FF HR", "2 shelf"});
            c += kerb_;
            base_.text(c, {10, D_ - 30});
            written(Context::Corner, c);
            x = 100;
            side_run(D_ - 100);
            note("L-corner-unit");
        } else if (corner == 2) {
            // The box in the back run, wider than the side run is deep: its
            // door opens beside the side run's end.
            const double w = pick<double>({90, 100, 105, 110, 120});
            put(base_, Context::Corner, 0, y_back, w, D_, corner_codes());
            x = w;
            side_run(D_ - depth);
            note("blind-corner");
        } else if (corner == 3) {
            // The box in the side run, reaching into the corner square.
            const double w = pick<double>({90, 100, 110});
            put(side_, Context::Corner, 0, D_ - w, 60, D_, corner_codes());
            x = 60;
            side_run(D_ - w);
            note("blind-corner");
        }
        run_start_ = x;
        if (chance(0.15) && !into_breast(x, x + 60)) {
            // A filler zone at the run's start, split off by a construction line.
            const double w = 60;
            base_.rect(x, y_back, x + w, D_);
            base_.line({x + 5, y_back}, {x + 5, D_}, true);
            base_.text("SP", {x + 1, y_back + 20});
            base_.text("720mm 3D" + kerb_, {x + 10, y_back + 10});
            written(Context::Run, "SP 720mm 3D" + kerb_);
            run_drawn_.push_back({x, x + w});
            x += w;
            note("filler");
        }
        double end = chamfer_ > 0 ? W_ - chamfer_ - 10 : W_ - 5;
        if (with_peninsula_) end = std::min(end, W_ - 140);
        // A run that meets the chamfer's wall, for a cabinet on it to meet.
        const bool to_chamfer = chamfer_ > 0 && !with_peninsula_ && chance(0.5);
        if (to_chamfer) end = W_ - chamfer_;
        // Or its last front corner on the angled cabinet's, that cabinet's
        // back on the chamfer wall: the run ends 60 (sqrt 2 - 1) cm short of
        // the wall's turn, its last cabinet drawn as wide as reaches there.
        corner_on_corner_ = to_chamfer && chance(0.5);
        if (corner_on_corner_) end = W_ - chamfer_ - 60.0 * (std::sqrt(2.0) - 1.0);
        bool window_done = false;
        // A tall unit or a tower somewhere in the run: at its end most often.
        int tall_kind = static_cast<int>(r_.randbelow(5));  // 0 none, 1 larder, 2 tower, 3 fridge, 4 two
        if (to_chamfer) tall_kind = 0;
        const double tall_w = tall_kind == 0 ? 0 : tall_kind == 4 ? 120 : 60;
        const double tall_at_end = end - tall_w;
        while (x < tall_at_end - 15) {
            if (breast_[2] > 0 && x + 15 > breast_[0] && x < breast_[1]) {
                // Stop at the breast and go on beyond it, with a cover at
                // each side now and then, or (drawn wrong) a cabinet into it.
                if (x < breast_[0] - 1.8 && chance(0.3)) {
                    put(base_, Context::Run, x, y_back, breast_[0], D_, "CVR");
                    note("cover");
                } else if (chance(0.08)) {
                    put(base_, Context::Run, x, y_back, breast_[0] + 30, D_, "720mm 2DR");
                    run_drawn_.push_back({x, breast_[0] + 30});
                    note("into-breast");
                }
                x = breast_[1];
                continue;
            }
            double w = width();
            if (x + w > tall_at_end || (corner_on_corner_ && x + w > tall_at_end - 15))
                w = corner_on_corner_ ? tall_at_end - x : std::floor(tall_at_end - x);
            if (breast_[2] > 0 && x < breast_[0] && x + w > breast_[0]) w = breast_[0] - x;
            if (w < 15) break;
            bool hob = false;
            const std::string codes = base_codes(w, hob);
            put(base_, Context::Run, x, y_back, x + w, D_, codes);
            run_drawn_.push_back({x, x + w});
            if (!window_done && codes.find("SINK") != std::string::npos && chance(0.6)) {
                window_in_back(x, x + w);
                window_done = true;
            } else if (codes != "DW" && codes != "DISHWASHER") {
                wall_slots_.push_back({x, x + w, hob ? 1.0 : 0.0});
            }
            x += w;
        }
        fronts_end_ = x;
        if (tall_kind > 0 && x < tall_at_end + 1 && !into_breast(x, x + tall_w)) {
            const std::vector<std::string> larders = {"2100mm 4 shelf DR", "2200mm FF 4 shelf DR", "2000mm 2DR 5 shelf",
                                                      "2100mm 3 shelves 2DR HL", "2100mm OAK 4 shelf DR",
                                                      "2100mm 10 shelf 2DR", "3000mm 4 shelf DR", "2100mm GL DR 4 shelf"};
            const std::vector<std::string> towers = {"2200mm MO OV600 MW400", "2100mm MO OV500 MW300", "MO",
                                                     "2200mm MO OV300 MW200", "2200mm OM OV600", "2200mm MO OV1000",
                                                     "2200mm MO OV600 MW700", "2200mm MO OV290", "2100mm MO MW400",
                                                     "2200mm MO OV600 MW710"};
            const std::vector<std::string> fridges = {"2200mm F400", "2100mm FRIDGE", "2100mm F", "2200mm F0",
                                                      "2200mm F1000", "2100mm FRIDGE400"};
            for (int k = 0; k < (tall_kind == 4 ? 2 : 1); ++k) {
                const int kind = tall_kind == 4 ? static_cast<int>(r_.randint(1, 3)) : tall_kind;
                std::string c = kind == 1 ? pick(larders) : kind == 2 ? pick(towers) : pick(fridges);
                if (c.find("MO") != std::string::npos || c.find("OM") != std::string::npos) note("tower");
                if (c.find("OV300") != std::string::npos) note("tower-oven-min");
                if (c.find('F') != std::string::npos && kind == 3) note("fridge");
                note("tall-unit");
                if (ceiling_ <= 2200 && c.rfind("22", 0) == 0) c = "2100" + c.substr(4);
                if (chance(0.15)) c += kerb_;
                put(tall_, Context::Tall, x, y_back, x + 60, D_, c);
                x += 60;
            }
            fronts_end_ = x;
            if (chance(0.5)) {
                put(tall_, Context::Tall, x, y_back, x + 1.8, D_, pick<std::string>({"CVR", "COVER", "CVR2000"}));
                x += 1.8;
                note("cover");
            }
        } else if (chance(0.4) && x + 1.8 < end) {
            put(base_, Context::Run, x, y_back, x + 1.8, D_, pick<std::string>({"CVR", "CVR", "COVER", "CVR720"}));
            x += 1.8;
            note("cover");
        }
        run_end_ = x;
        run_front_ = y_back;
        if (chamfer_ > 0 && !with_peninsula_ && chance(0.9)) angled_cabinet(to_chamfer);
        if (!window_done && chance(0.5)) window_in_back(10, std::min(150.0, run_end_ - 10));
        // Drawn wrong: a cabinet of another sketch drawn over the back run's
        // front, a few cm into it.
        if (chance(0.05) && run_end_ - run_start_ > 130) {
            double x0 = run_start_ + 40;
            const double into = pick<double>({2, 5, 10});
            // Over a drawn cabinet of the run: where a chimney breast cuts
            // the run there, it would stand in the breast's gap, touching a
            // cabinet's end at most; it goes to the first cabinet beyond,
            // else to the last one before.
            double over = 0;
            for (const auto& [a, b] : run_drawn_) over += std::max(0.0, std::min(b, x0 + 60) - std::max(a, x0));
            if (over <= 1.0 && !run_drawn_.empty()) {
                const double at = x0;
                x0 = run_drawn_.front()[0];
                for (const auto& [a, b] : run_drawn_) {
                    if (a < at) x0 = a;
                    if (a >= at && a + 60 <= run_end_) {
                        x0 = a;
                        break;
                    }
                }
            }
            put(over_, Context::Run, x0, y_back - 60 + into, x0 + 60, y_back + into, "720mm 2DR");
            note("overlapping-outlines");
        }
        wall_units();
    }

    void side_run(double y_top) {
        // Down the left wall from the corner, its front facing +x.
        double y = y_top;
        const int n = static_cast<int>(r_.randint(1, 3));
        for (int i = 0; i < n && y > 150; ++i) {
            const double w = pick<double>({40, 45, 60, 60, 80});
            bool hob = false;
            put(side_, Context::Run, 0, y - w, 60, y, base_codes(w, hob));
            y -= w;
        }
        side_lane_ = {60, y, y_top};
        if (chance(0.4)) {
            put(side_, Context::Run, 0, y - 1.8, 60, y, "CVR");
            side_lane_[1] = y - 1.8;
            note("cover");
        }
        if (chance(0.5)) {  // a window in the side wall beside the run
            const double wy = std::max(20.0, y - 120);
            room_.rect(0, wy, 10, wy + 100);
            room_.text("WINDOW1200x1000", {3, wy + 5});
            note("window-side");
        }
        note("side-run");
    }

    // A cabinet on the chamfer wall, its back on the wall at 45 degrees: clear
    // of the back run, meeting it at an obtuse angle where the run reaches
    // the chamfer (its near side through the run's front corner, or its
    // front corner on the run's), or, drawn wrong, a few cm into the run's
    // end; with an orientation arrow now and then.
    void angled_cabinet(bool to_chamfer) {
        const double c = chamfer_;
        const Pt a{W_ - c, D_}, b{W_, D_ - c};  // the chamfer wall
        const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        double w = std::min(80.0, std::floor(len - 10));
        if (w < 30) return;
        const double ux = (b[0] - a[0]) / len, uy = (b[1] - a[1]) / len;  // along the wall
        const double nx = uy, ny = -ux;                                     // into the room
        const double band = 4.0;
        // Its side nearest the run runs from the wall at q0 to its front
        // corner q3: where it passes the run's end line (x = run_end_).
        auto y_at_end = [&](double s) {
            const Pt q0{a[0] + ux * s, a[1] + uy * s};
            const Pt q3{q0[0] + nx * 60, q0[1] + ny * 60};
            return q0[1] + (run_end_ - q0[0]) * (q3[1] - q0[1]) / (q3[0] - q0[0]);
        };
        auto clear_of_run = [&](double s) {
            const Pt q0{a[0] + ux * s, a[1] + uy * s};
            const Pt q3{q0[0] + nx * 60, q0[1] + ny * 60};
            // Clear when it passes the run's end before its front, its corner
            // out of the lane the run's last drawers are pulled through.
            if (q3[0] >= run_end_) return true;
            if (q3[0] < fronts_end_ && q3[1] < run_front_) return false;
            return y_at_end(s) <= run_front_ - band;
        };
        double s = (len - w) / 2;
        std::string how = "angled-wall";
        if (corner_on_corner_) {
            // Its near side from the wall to the run's front corner (none
            // where the run stopped short of its end).
            const Pt q0{run_end_ - nx * 60, run_front_ - ny * 60};
            if (std::abs((q0[0] - a[0]) * nx + (q0[1] - a[1]) * ny) > 1e-6) return;
            s = (q0[0] - a[0]) * ux + (q0[1] - a[1]) * uy;
            how = "angled-corner-on-corner";
            w = std::min(w, std::floor(len - s - 2));
            if (s < 0 || w < 30) return;
        } else if (to_chamfer) {
            // Meeting the run: along the wall until its near side passes
            // through the run's front corner (or, drawn wrong, `into` cm
            // into the run's end).
            const double into = chance(0.4) ? pick<double>({1.0, 2.4, 4.0}) : 0.0;
            // y_at_end falls by one per cm along the wall (45 degrees).
            s = 0;
            for (int k = 0; k < 2; ++k) s += (y_at_end(s) - (run_front_ + into * std::sqrt(2.0))) / std::sqrt(2.0);
            how = into > 0 ? "angled-into-run" : "angled-meets-run";
            w = std::min(w, std::floor(len - s - 2));
            if (s < 0 || w < 30) return;
        } else {
            for (double t = s; !clear_of_run(s) && t <= len - w; t += 1.0) s = t;
            if (!clear_of_run(s)) return;
        }
        const Pt p0{a[0] + ux * s, a[1] + uy * s}, p1{p0[0] + ux * w, p0[1] + uy * w};
        const Pt p2{p1[0] + nx * 60, p1[1] + ny * 60}, p3{p0[0] + nx * 60, p0[1] + ny * 60};
        // The wall's normal points into the room only if the chamfer runs so.
        const double mx = 0.5 * (p0[0] + p2[0]), my = 0.5 * (p0[1] + p2[1]);
        if (!(mx < W_ && my < D_ && mx + my < W_ + D_ - c)) return;
        angled_.polygon({p0, p1, p2, p3});
        // Doors only: the drawer check pulls a drawer along the plan's axes,
        // which a drawer at 45 degrees does not run along.
        const std::string codes = pick<std::string>({"720mm 2DR", "720mm DR HL", "720mm 2 shelf 2DR"}) + kerb_;
        angled_.text(codes, {p0[0] + nx * 20 + ux * 10, p0[1] + ny * 20 + uy * 10});
        written(Context::Run, codes);
        if (chance(0.5)) {
            // Inside it, mid-depth, its apex toward the front (into the room).
            const Pt m{0.5 * (p0[0] + p1[0]) + nx * 30, 0.5 * (p0[1] + p1[1]) + ny * 30};
            arrow(angled_, m, {ux, uy}, {nx, ny}, pick<double>({20.0, 30.0}), pick<double>({6.0, 10.0}));
        }
        note(how);
        note("angled-wall");
    }

    void wall_units() {
        if (wall_slots_.empty() || !chance(0.75)) return;
        std::vector<std::string> menu = {"DR", "2DR", "LIFTUP", "2LIFTUP", "GL DR", "GL40 2DR", "GLASS DR", "2DR LED",
                                         "FF DR", "FF 2DR HR", "DR HL", "DR HR", "OPEN", "OPEN 3 shelf", "2 shelf 2DR",
                                         "G 2DR", "NG DR", "DR LIFTUP", "LIFTUP LED", "3LIFTUP", "T16 DR", "WHITE 2DR",
                                         "OAK DR", "GL10 DR", "GL9 DR", "GL100 DR", "GL101 DR", "2DR TK100", "NMC 2DR", "MC DR"};
        for (const auto& s : wall_slots_) {
            if (!chance(0.7)) continue;
            std::string c;
            if (s[2] > 0) {
                c = pick<std::string>({"HOOD", "HOOD60", "HOOD90", "HOOD HOOD90", "2DR", "HOOD DR"});
                note("hood");
            } else {
                c = pick(menu);
            }
            if (c.find("LIFTUP") != std::string::npos) note("lift-up");
            if (c.find("GL") != std::string::npos) note("glass");
            if (c.find("LED") != std::string::npos) note("lights");
            const std::string h = pick<std::string>({"720mm", "720mm", "600mm", "900mm", "360mm"});
            const std::string bottom = pick<std::string>({"Z1450", "Z1450", "Z1500", "Z1400"});
            // UP written, UPPER, or left out (the sketch hangs it).
            const std::string up = pick<std::string>({"UP ", "UP ", "UPPER ", ""});
            put(wall_, Context::Wall, s[0], D_ - 35, s[1], D_, up + bottom + " " + h + " " + c);
            note("wall-unit");
        }
    }

    // ------------------------------------------------------------ island, peninsula
    void island() {
        double w = 10.0 * r_.randint(16, std::min(30, static_cast<int>(W_ / 10) - 14));
        const double d = pick<double>({90, 100, 110});
        double x0 = std::floor((W_ - w) / 2);
        double y0 = std::floor((D_ - 60 - d) / 2);
        // A walkway of 80 cm or more to every wall and run.
        if (!in_room(x0, y0, x0 + w, y0 + d, 80) || y0 + d > D_ - 60 - 80) return;
        // The side run's drawers are pulled towards the island's end: where
        // the two face each other, the island moves along and shortens to
        // keep the walkway, and is left out when too little of it is left.
        if (side_lane_[2] > side_lane_[1] && y0 < side_lane_[2] && y0 + d > side_lane_[1] && x0 < side_lane_[0] + 80) {
            x0 = side_lane_[0] + 80;
            w = std::min(w, 10.0 * std::floor((W_ - 80 - x0) / 10));
            if (w < 160 || !in_room(x0, y0, x0 + w, y0 + d, 80)) return;
        }
        // Drawn wrong: the stone against the back run's fronts, or in the
        // lane they open into.
        if (chance(0.15) && x0 + w <= fronts_end_ && x0 >= run_start_) {
            y0 = run_front_ - d - pick<double>({0.0, 30.0});
            note("island-against-run");
        }
        island_.rect(x0, y0, x0 + w, y0 + d);
        const std::string stone = "ISLAND" + std::string(chance(0.2) ? pick<std::string>({" TK100", " TK0"}) : "") +
                                  std::string(chance(0.15) ? pick<std::string>({" 900mm", " 1050mm"}) : "");
        island_.text(stone, {x0 + 5, y0 + d - 5});
        note("island");
        const int kind = static_cast<int>(r_.randbelow(5));  // 0 default carcass, 1 plain box, 2/3 compartments, 4 two boxes
        if (kind == 0) {
            const std::string c = pick<std::string>({"2DR", "4D", "SINK 2DR", "ST", "FF 2DR", "3AD"});
            island_.text(c, {x0 + 30, y0 + d / 2});
            written(Context::IslandBox, c);
            return;
        }
        const double bx0 = x0 + 20, bx1 = x0 + w - 20, by0 = y0 + 30, by1 = y0 + d - 10;
        const std::vector<std::string> box_menu = {"GL DR", "4D", "SINK 2DR", "ST", "3AD", "ST OV600", "FF 2DR", "G 3D",
                                                   "OAK 4D", "2 shelf 2DR", "GL 2DR", "3AD PGH700", "ST OV400"};
        if (kind == 4) {
            // Two boxes under one stone, side by side.
            const double mid = 0.5 * (bx0 + bx1);
            for (const auto& [a, b] : {std::pair{bx0, mid - 10}, std::pair{mid + 10, bx1}}) {
                island_.rect(a, by0, b, by1, true);
                const std::string c = pick(box_menu);
                island_.text(c, {a + 8, by0 + 10});
                written(Context::IslandBox, c);
            }
            note("two-island-boxes");
            return;
        }
        island_.rect(bx0, by0, bx1, by1, true);
        if (kind == 1) {
            if (chance(0.8)) {
                const std::string c = pick(box_menu);
                island_.text(c, {bx0 + 10, by0 + 10});
                written(Context::IslandBox, c);
            } else {
                note("hollow-island");
            }
            return;
        }
        const int parts = kind == 2 ? 2 : 3;
        const double step = (bx1 - bx0) / parts;
        const std::vector<std::string> menu = {"SINK 2DR", "ST", "ST OV600", "ST OV400", "4D", "3AD", "OPEN 2 shelf",
                                               "DR HR", "SINK", "3D", "DW", "DR HL", "GL DR", "FF 2DR", "3AD PGH700",
                                               "SINK 3D", "SINK 2D+DR", "SINK 3AD"};
        for (int k = 0; k < parts; ++k) {
            if (k > 0) island_.line({bx0 + k * step, by0}, {bx0 + k * step, by1}, true);
            const std::string c = pick(menu);
            if (c == "DW") note("island-dishwasher");
            island_.text(c, {bx0 + k * step + 8, by0 + 10});
            written(Context::IslandCompartment, c);
        }
        note("divided-island");
    }

    void peninsula() {
        // Out of the back run's right end into the room.
        const double x0 = run_end_;
        if (x0 + 60 > W_ - 20) return;
        const double y_top = D_ - 60;
        const int n = static_cast<int>(r_.randint(1, 3));
        double y = y_top;
        const bool arrows = chance(0.5);
        const double face = chance(0.5) ? -1.0 : 1.0;  // the arrows' way: toward the run's room side, or the other
        for (int i = 0; i < n && y - 60 > 120 && in_room(x0, y - 60, x0 + 60, y, 20); ++i) {
            bool hob = false;
            const std::string codes = chance(0.15) ? (note("dishwasher"), std::string("DW")) : base_codes(60, hob);
            put(pen_, Context::Peninsula, x0, y - 60, x0 + 60, y, codes);
            if (arrows) arrow(pen_, {x0 + 30, y - 30}, {0, 1}, {face, 0}, 24, 8);
            y -= 60;
            note("peninsula");
        }
    }
};

}  // namespace

std::string_view context_name(Context c) {
    switch (c) {
        case Context::Run: return "run";
        case Context::Corner: return "corner";
        case Context::IslandBox: return "island box";
        case Context::IslandCompartment: return "island compartment";
        case Context::Peninsula: return "peninsula";
        case Context::Tall: return "tall unit";
        case Context::Wall: return "wall unit";
    }
    return "?";
}

Kitchen generate(std::uint64_t seed) { return Gen(seed).run(); }

std::vector<std::uint64_t> parse_seeds(const std::string& text) {
    std::vector<std::uint64_t> out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        const auto dash = word.find('-');
        try {
            std::size_t used = 0;
            const std::uint64_t a = std::stoull(word.substr(0, dash), &used);
            if (used != (dash == std::string::npos ? word.size() : dash)) throw std::invalid_argument(word);
            std::uint64_t b = a;
            if (dash != std::string::npos) {
                const std::string tail = word.substr(dash + 1);
                b = std::stoull(tail, &used);
                if (used != tail.size() || b < a || b - a > 100000) throw std::invalid_argument(word);
            }
            for (std::uint64_t s = a; s <= b; ++s) out.push_back(s);
        } catch (const std::exception&) {
            throw std::invalid_argument("not a seed or a range of seeds: \"" + word + "\"");
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\n') flush();
        else word += c;
    }
    flush();
    return out;
}

}  // namespace morvel::kitchen_gen
