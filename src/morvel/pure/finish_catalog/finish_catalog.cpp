/*
 * Holds the built-in finish and stone tables and finds the entry that looks closest to a given
 * colour. The accessors flatten the tables into fresh lists on each call, so callers may change or
 * move from what they get. For a match, nearest() converts colours to Lab, scores each candidate
 * with the CIEDE2000 difference and sorts them. library_match() then applies the selection rules
 * of choose_stone() and choose_flat() to that ranking. The only shared state is the two static
 * tables, whose row order also settles equal distances.
 */
#include "morvel/pure/finish_catalog/finish_catalog.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "util/numeric.h"
#include "util/text.h"

namespace morvel::finish_catalog {

// Built on the first call and shared by reference afterwards. Row order matters: finishes() keeps
// it, and nearest() breaks equal distances by it. For pure black, Supermatt Black, Ecomatt Black
// and Gloss Carbon Black all score 0, and Supermatt Black wins because it comes first. The kind is
// matched literally by the filters, so a new kind is not offered by library_match() until it is
// added there.
const std::vector<Collection>& COLLECTIONS() {
    static const std::vector<Collection> table = {
        {"supermatt", "Supermatt", "Gizir Technomatt (anti-fingerprint supermatt acrylic)", {
            {"Supermatt White", "AF10", {255, 255, 255}, "solid"},
            {"Supermatt Milk", "AF11", {255, 252, 249}, "solid"},
            {"Supermatt Beige", "AF22", {248, 240, 216}, "solid"},
            {"Supermatt Cappuccino", "AF25", {173, 159, 147}, "solid"},
            {"Supermatt Terracotta", "AF30", {109, 72, 68}, "solid"},
            {"Supermatt Grey", "AF34", {137, 137, 137}, "solid"},
            {"Supermatt Light Grey", "AF35", {213, 211, 210}, "solid"},
            {"Supermatt Cashmere", "AF36", {219, 215, 212}, "solid"},
            {"Supermatt Dark Grey", "AF37", {61, 61, 60}, "solid"},
            {"Supermatt Shadow", "AF38", {64, 68, 71}, "solid"},
            {"Supermatt Warm Grey", "AF39", {93, 90, 88}, "solid"},
            {"Supermatt Black", "AF41", {0, 0, 0}, "solid"},
            {"Supermatt Sky Blue", "AF50", {162, 176, 192}, "solid"},
            {"Supermatt Midnight Blue", "AF51", {46, 59, 78}, "solid"},
            {"Supermatt Mist Green", "AF60", {159, 171, 174}, "solid"},
            {"Supermatt Clay Green", "AF70", {88, 92, 88}, "solid"},
        }},
        {"ecomatt", "Ecomatt", "Gizir Ecomatt (eco matte panel)", {
            {"Ecomatt Snow", "PT10", {255, 253, 253}, "solid"},
            {"Ecomatt Linen", "PT26", {231, 224, 216}, "solid"},
            {"Ecomatt Clay", "PT27", {188, 179, 174}, "solid"},
            {"Ecomatt Silver", "PT34", {207, 206, 207}, "solid"},
            {"Ecomatt Charcoal", "PT36", {82, 80, 80}, "solid"},
            {"Ecomatt Pewter", "PT38", {135, 135, 136}, "solid"},
            {"Ecomatt Black", "PT40", {0, 0, 0}, "solid"},
        }},
        {"gloss", "High Gloss", "Gizir Polylac (high-gloss lacquered panel)", {
            {"Gloss Ice White", "9513", {255, 255, 255}, "solid"},
            {"Gloss Sand Beige", "9523", {252, 247, 234}, "solid"},
            {"Gloss Cashmere", "9436", {231, 224, 218}, "solid"},
            {"Gloss Soft Silver", "9528", {226, 222, 220}, "solid"},
            {"Gloss Greige", "9407", {207, 199, 190}, "solid"},
            {"Gloss Urban Grey", "9527", {190, 189, 188}, "solid"},
            {"Gloss Anthracite", "9545", {57, 62, 65}, "solid"},
            {"Gloss Carbon Black", "9440", {0, 0, 0}, "solid"},
        }},
        {"acrylic", "Acrylic", "Gizir Acrylic Panel (Senosan acrylic foil — A = gloss, AS = matt)", {
            {"Acrylic Gloss White", "A110", {255, 255, 255}, "solid"},
            {"Acrylic Gloss Cream", "A120", {234, 224, 203}, "solid"},
            {"Acrylic Gloss Mocha", "A125", {168, 147, 122}, "solid"},
            {"Acrylic Gloss Graphite", "A145", {68, 67, 70}, "solid"},
            {"Acrylic Gloss Black", "A140", {0, 0, 0}, "solid"},
            {"Acrylic Matt White", "AS10", {255, 255, 255}, "solid"},
            {"Acrylic Matt Pearl Grey", "AS35", {200, 198, 194}, "solid"},
            {"Acrylic Matt Graphite", "AS37", {68, 67, 70}, "solid"},
            {"Acrylic Matt Black", "AS40", {0, 0, 0}, "solid"},
        }},
        {"pvc", "PVC Foil", "Gizir Matte & Glossy PVC Panel (S = supermatt foil, 6xxx = gloss foil)", {
            {"PVC Matt White", "S010", {255, 255, 255}, "solid"},
            {"PVC Matt Cream", "S020", {255, 242, 212}, "solid"},
            {"PVC Matt Winter White", "S034", {214, 209, 199}, "solid"},
            {"PVC Matt Light Grey", "S037", {233, 227, 222}, "solid"},
            {"PVC Matt Pebble Grey", "S029", {203, 196, 183}, "solid"},
            {"PVC Matt Sand Mink", "S032", {198, 181, 162}, "solid"},
            {"PVC Matt Mink", "S027", {179, 165, 154}, "solid"},
            {"PVC Matt Dust Grey", "S038", {162, 160, 159}, "solid"},
            {"PVC Matt Stone Grey", "S028", {155, 156, 151}, "solid"},
            {"PVC Matt Dark Grey", "S036", {120, 122, 123}, "solid"},
            {"PVC Matt Graphite", "S039", {84, 88, 91}, "solid"},
            {"PVC Matt Black", "S040", {64, 64, 66}, "solid"},
            {"PVC Matt Sage", "S063", {137, 164, 155}, "solid"},
            {"PVC Matt Steel Blue", "S064", {93, 116, 129}, "solid"},
            {"PVC Marble Grey", "S068", {204, 203, 208}, "stone"},
            {"PVC Gloss Cream", "6020", {240, 224, 198}, "solid"},
            {"PVC Gloss Coffee", "6025", {178, 148, 121}, "solid"},
            {"PVC Gloss Mink", "6027", {166, 153, 144}, "solid"},
            {"PVC Gloss Silver Grey", "6038", {147, 149, 151}, "solid"},
            {"PVC Gloss Grey", "6035", {67, 65, 61}, "solid"},
            {"PVC Gloss Anthracite", "6045", {64, 65, 69}, "solid"},
            {"PVC Gloss Charcoal", "6039", {41, 41, 41}, "solid"},
            {"PVC Gloss Black", "6010", {0, 0, 0}, "solid"},
            {"PVC Gloss Jet Black", "6040", {0, 0, 2}, "solid"},
            {"PVC Inox", "6170", {139, 139, 139}, "metallic"},
            {"PVC Gold Inox", "6370", {222, 190, 109}, "metallic"},
            {"PVC Pearl Matrix", "6183", {207, 204, 193}, "metallic"},
            {"PVC White Sparkle", "6210", {244, 238, 219}, "sparkle"},
            {"PVC Cream Sparkle", "6220", {241, 224, 181}, "sparkle"},
            {"PVC Honey Sparkle", "6189", {199, 173, 145}, "sparkle"},
            {"PVC Black Sparkle", "6241", {17, 17, 17}, "sparkle"},
            {"PVC Light Oak", "2060", {186, 172, 119}, "wood"},
            {"PVC Tobacco", "7080", {69, 36, 22}, "wood"},
        }},
        {"oak", "Oak Woodgrain", "Gizir Madera (oak woodgrain panel) — flat average tone", {
            {"Oak Vanilla", "VM500", {235, 218, 196}, "wood"},
            {"Oak Natural", "VM000", {204, 164, 123}, "wood"},
            {"Oak Amber", "VM501", {189, 153, 98}, "wood"},
            {"Oak Hazel", "VM502", {188, 134, 78}, "wood"},
            {"Oak Caramel", "VM503", {168, 137, 92}, "wood"},
            {"Oak Chestnut", "VM504", {119, 92, 54}, "wood"},
            {"Oak Truffle", "VM507", {68, 50, 36}, "wood"},
            {"Oak Tobacco", "VM505", {57, 49, 37}, "wood"},
            {"Oak Ebony", "VM506", {34, 28, 20}, "wood"},
        }},
    };
    return table;
}

// The kind must be lower case, because choose_stone() searches for it inside a lower-cased hint.
// The names must differ from each other, since they serve as keys for the pictures.
const std::vector<StoneTuple>& STONE_TEXTURES() {
    static const std::vector<StoneTuple> table = {
        {"Marble Calacatta White", "marble021.jpg", {244, 243, 242}, "marble", "ambientCG Marble021"},
        {"Onyx Silver Wave", "onyx015.jpg", {206, 204, 201}, "marble", "ambientCG Onyx015"},
        {"Marble Crema Marfil", "marble014.jpg", {211, 199, 180}, "marble", "ambientCG Marble014"},
        {"Marble Carrara Grey", "marble012.jpg", {176, 177, 186}, "marble", "ambientCG Marble012"},
        {"Marble Nero Marquina", "marble016.jpg", {57, 58, 58}, "marble", "ambientCG Marble016"},
        {"Travertine Classic", "travertine009.jpg", {221, 201, 170}, "travertine", "ambientCG Travertine009"},
        {"Granite Baltic Brown", "granite001a.jpg", {168, 147, 129}, "granite", "ambientCG Granite001A"},
        {"Granite Colonial White", "granite002a.jpg", {190, 186, 181}, "granite", "ambientCG Granite002A"},
        {"Granite Steel Grey", "granite003a.jpg", {161, 155, 154}, "granite", "ambientCG Granite003A"},
        {"Granite Sand Brown", "granite005a.jpg", {161, 152, 154}, "granite", "ambientCG Granite005A"},
    };
    return table;
}

// ---- accessors ---------------------------------------------------------------

std::vector<int> _clamp(const std::vector<double>& rgb) {
    std::vector<int> out;
    out.reserve(rgb.size());
    for (double c : rgb) {
        // Truncation toward zero first: 12.9 gives 12 before the floor applies.
        // Held within the range before the cast, so 1e308 is RENDER_MAX; a
        // channel that is no number is the floor.
        const double v = std::isnan(c) ? RENDER_MIN : std::clamp(std::trunc(c), double(RENDER_MIN), double(RENDER_MAX));
        out.push_back(static_cast<int>(v));
    }
    return out;
}

// Whole-number form used for the catalogue's colours. Channels already within the range pass
// unchanged, and the others move to the nearer bound.
Rgb _clamp(const Rgb& rgb) {
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = std::max(std::min(rgb[i], RENDER_MAX), RENDER_MIN);
    return out;
}

// Turns the rows into owning entries, all with the same tile size STONE_TILE_CM.
std::vector<StoneEntry> stone_textures() {
    std::vector<StoneEntry> out;
    for (const auto& t : STONE_TEXTURES())
        out.push_back({std::string(t.name), std::string(t.file), t.rgb, std::string(t.kind),
                       std::string(t.source), STONE_TILE_CM});
    return out;
}

std::vector<std::pair<std::string, Rgb>> stone_items() {
    std::vector<std::pair<std::string, Rgb>> out;
    for (const auto& t : STONE_TEXTURES()) out.emplace_back(std::string(t.name), t.rgb);
    return out;
}

std::vector<std::string> stone_names() {
    std::vector<std::string> out;
    for (const auto& t : STONE_TEXTURES()) out.emplace_back(t.name);
    return out;
}

std::vector<std::pair<std::string, StoneEntry>> stone_by_name() {
    std::vector<std::pair<std::string, StoneEntry>> out;
    for (auto& e : stone_textures()) out.emplace_back(e.name, e);
    return out;
}

// One list in collection order, each entry tagged with its collection's id. It carries both the
// exact colour, which chips and matching use, and the clamped one meant for rendering.
std::vector<FinishEntry> finishes() {
    std::vector<FinishEntry> out;
    // The present total: 16 + 7 + 8 + 9 + 33 + 9 rows. It only saves reallocations, so a longer
    // table still works.
    out.reserve(82);
    for (const auto& c : COLLECTIONS())
        for (const auto& e : c.entries)
            out.push_back({std::string(e.name), std::string(e.ref), e.rgb, _clamp(e.rgb),
                           std::string(e.kind), std::string(c.id)});
    return out;
}

std::vector<std::pair<std::string, Rgb>> swatch_rgb() {
    std::vector<std::pair<std::string, Rgb>> out;
    for (auto& f : finishes()) out.emplace_back(f.name, f.rgb);
    return out;
}

// Differs from swatch_rgb() only where a channel lies outside the render range.
std::vector<std::pair<std::string, Rgb>> render_rgb() {
    std::vector<std::pair<std::string, Rgb>> out;
    for (auto& f : finishes()) out.emplace_back(f.name, f.render_rgb);
    return out;
}

std::vector<std::pair<std::string, Rgb>> finish_items() { return swatch_rgb(); }

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& f : finishes()) out.push_back(f.name);
    return out;
}

std::optional<FinishEntry> lookup(const std::optional<std::string_view>& name) {
    // An exact spelling wins before the looser comparison is tried.
    if (name) {
        for (auto& f : finishes())
            if (f.name == *name) return f;
    }
    // The second pass ignores case and surrounding blanks, so " pvc matt sage " finds "PVC Matt
    // Sage". A missing name becomes an empty key, which equals no catalogue name and gives none.
    const std::string key = util::lower(util::strip(name ? *name : std::string_view{}));
    for (auto& f : finishes())
        if (util::lower(f.name) == key) return f;
    return std::nullopt;
}

// ---- colour arithmetic ---------------------------------------------------------

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// 25 to the seventh power, the constant in both chroma terms of CIEDE2000.
constexpr double k25pow7 = 6103515625.0;

// Undoes the sRGB gamma for a channel on the 0 to 255 scale. Dark values use the straight segment:
// 10 / 255 is about 0.039, below the threshold, and gives about 0.003. From 11 upward whole-number
// channels take the power curve, and 255 gives 1.
double lin(double component) {
    double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Cube root with a straight line near zero, where the root would be too steep. At 0 it gives
// 16/116, which makes the lightness of black 116 * 16/116 - 16 = 0.
double lab_f(double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; }

// Hue angle from 0 up to 360. atan2 can return a negative angle, so -90 becomes 270. A colour
// without chroma has no hue and reports 0, a value the mean hue in delta_e2000_lab() relies on.
double hue_deg(double b, double ap, double cp) {
    if (cp == 0.0) return 0.0;
    return util::floormod(std::atan2(b, ap) * kRadToDeg, 360.0);
}

}  // namespace

Lab srgb_to_lab(const Srgb& rgb) {
    const double r = lin(rgb[0]), g = lin(rgb[1]), b = lin(rgb[2]);
    // X and Z are divided by the D65 white point; Y needs no division because its weights add up
    // to 1. White therefore comes out at lightness 100 with a and b close to 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Lab srgb_to_lab(const std::vector<double>& rgb) {
    // The length is checked before indexing, so a short or long list throws instead of being read
    // out of bounds or cut.
    if (rgb.size() != 3)
        throw std::invalid_argument("an sRGB colour has three components, not " + std::to_string(rgb.size()));
    return srgb_to_lab(Srgb{rgb[0], rgb[1], rgb[2]});
}

double delta_e2000_lab(const Lab& lab1, const Lab& lab2) {
    const auto [L1, a1, b1] = lab1;
    const auto [L2, a2, b2] = lab2;
    const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2);
    const double cb7 = std::pow((c1 + c2) / 2.0, 7);
    // Stretches the a axis for colours near grey. The factor 1 + g is 1.5 at zero chroma, about
    // 1.15 at a mean chroma of 25, and approaches 1 for vivid colours. The added constant also
    // keeps the division defined when both chromas are 0.
    const double g = 0.5 * (1.0 - std::sqrt(cb7 / (cb7 + k25pow7)));
    const double a1p = (1.0 + g) * a1, a2p = (1.0 + g) * a2;
    const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);
    const double h1p = hue_deg(b1, a1p, c1p), h2p = hue_deg(b2, a2p, c2p);

    const double dl = L2 - L1;
    const double dc = c2p - c1p;
    double dh = 0.0;
    // Takes the short way round the hue circle: from 350 to 10 the raw difference is -340, which
    // becomes 20. If either colour is grey the difference stays 0.
    if (c1p * c2p != 0.0) {
        dh = h2p - h1p;
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
    }
    // Turns the hue angle into a distance comparable with dl and dc. It keeps the sign of dh,
    // which the cross term at the end needs.
    const double dH = 2.0 * std::sqrt(c1p * c2p) * std::sin(dh / 2.0 * kDegToRad);

    const double lbp = (L1 + L2) / 2.0;
    const double cbp = (c1p + c2p) / 2.0;
    double hbp;
    // With a grey on one side that hue is 0, so the sum is simply the other colour's hue and must
    // not be halved.
    if (c1p * c2p == 0.0)
        hbp = h1p + h2p;
    else if (std::fabs(h1p - h2p) <= 180.0)
        hbp = (h1p + h2p) / 2.0;
    else if (h1p + h2p < 360.0)
        hbp = (h1p + h2p + 360.0) / 2.0;
    else
        hbp = (h1p + h2p - 360.0) / 2.0;

    // Hue-dependent factor that goes into sh and so sets how strongly a hue difference counts at
    // this mean hue.
    const double t = 1.0 - 0.17 * std::cos((hbp - 30.0) * kDegToRad) + 0.24 * std::cos(2.0 * hbp * kDegToRad) +
                     0.32 * std::cos((3.0 * hbp + 6.0) * kDegToRad) - 0.20 * std::cos((4.0 * hbp - 63.0) * kDegToRad);
    // The rotation term matters only around hue 275, the blues, where dtheta peaks at 30 degrees;
    // it fades quickly on both sides. rc scales it with chroma, so greys are not affected.
    const double dtheta = 30.0 * std::exp(-std::pow((hbp - 275.0) / 25.0, 2));
    const double cbp7 = std::pow(cbp, 7);
    const double rc = 2.0 * std::sqrt(cbp7 / (cbp7 + k25pow7));
    const double rt = -std::sin(2.0 * dtheta * kDegToRad) * rc;
    const double lm = (lbp - 50.0) * (lbp - 50.0);
    // Lightness differences count in full at a mean lightness of 50, where sl is 1. Towards black
    // or white sl grows, to about 1.75 at 100, and the same difference counts for less.
    const double sl = 1.0 + 0.015 * lm / std::sqrt(20.0 + lm);
    const double sc = 1.0 + 0.045 * cbp;
    const double sh = 1.0 + 0.015 * cbp * t;
    const double tl = dl / sl, tc = dc / sc, th = dH / sh;
    // The last product couples chroma and hue and can be negative, so both signs have to survive
    // up to this point.
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

double delta_e2000(const Srgb& rgb1, const Srgb& rgb2) {
    return delta_e2000_lab(srgb_to_lab(rgb1), srgb_to_lab(rgb2));
}

// ---- ranking and matching --------------------------------------------------------

const std::string& entry_name(const PoolEntry& e) {
    // The explicit reference return type is needed: without it the lambda would return a copy, and
    // the accessor would hand out a reference to a dead temporary. The result lives only as long
    // as the entry passed in. Each type held by PoolEntry must have the members these four
    // accessors read.
    return std::visit([](const auto& x) -> const std::string& { return x.name; }, e);
}
const Rgb& entry_rgb(const PoolEntry& e) {
    return std::visit([](const auto& x) -> const Rgb& { return x.rgb; }, e);
}
const std::string& entry_kind(const PoolEntry& e) {
    return std::visit([](const auto& x) -> const std::string& { return x.kind; }, e);
}
const std::string& entry_collection(const PoolEntry& e) {
    return std::visit([](const auto& x) -> const std::string& { return x.collection; }, e);
}

Ranked nearest(const Srgb& rgb, const NearestOptions& opts) {
    std::vector<PoolEntry> pool;
    for (auto& f : finishes()) {
        // An absent filter admits everything, while a present but empty set admits no flat finish.
        // Both filters apply to flat finishes only, not to the stones added below.
        if (opts.kinds && !opts.kinds->count(f.kind)) continue;
        if (opts.collections && !opts.collections->count(f.collection)) continue;
        pool.emplace_back(std::move(f));
    }
    if (opts.include_stone) {
        for (auto& s : stone_textures()) {
            StonePick p;
            // Fills only the StoneEntry part of the pick and leaves its collection at the default,
            // since the stone table has none.
            static_cast<StoneEntry&>(p) = std::move(s);
            pool.emplace_back(std::move(p));
        }
    }
    Ranked ranked;
    ranked.reserve(pool.size());
    for (auto& e : pool) {
        // The distance is computed before the entry is moved into the ranking, because the move
        // empties it.
        double d = delta_e2000(rgb, to_srgb(entry_rgb(e)));
        ranked.emplace_back(d, std::move(e));
    }
    // Compares distances alone and keeps the pool order for equal ones: catalogue rows first, then
    // stones.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Zero or a negative n still keeps one entry. Raising it before the cast also stops a negative
    // number from turning into a huge size.
    const std::size_t keep = static_cast<std::size_t>(std::max(1, opts.n));
    if (ranked.size() > keep) ranked.resize(keep);
    return ranked;
}

bool is_matt(const std::optional<std::string>& name, const std::optional<std::string>& collection) {
    // These two collections are matt as a whole, whatever the entry's name says.
    if (collection && (*collection == "supermatt" || *collection == "ecomatt")) return true;
    // The padding makes "matt" match as a whole word, even at either end of the name. "Acrylic
    // Matt White" qualifies, while "Supermatt White" does so only through its collection.
    const std::string padded = " " + util::lower(name.value_or("")) + " ";
    return padded.find(" matt ") != std::string::npos;
}

bool is_matt(const FinishEntry& e) { return is_matt(e.name, e.collection); }

bool is_matt(const PoolEntry& e) { return is_matt(entry_name(e), entry_collection(e)); }

namespace detail {

std::optional<Match> choose_stone(const Ranked& pics, std::string_view hint, double limit) {
    // Expects the list sorted nearest first, so the first hit is the closest picture of a kind
    // named in the hint. With marble at 2, granite at 4, a limit of 5 and the hint "white
    // granite", granite wins.
    for (const auto& [d, e] : pics)
        if (d <= limit && hint.find(entry_kind(e)) != std::string_view::npos) return Match{entry_name(e), d};
    // Without a usable hint the closest picture of any kind is taken. In the example above a limit
    // of 3 rules out the granite, so the marble is returned.
    if (!pics.empty() && pics.front().first <= limit) return Match{entry_name(pics.front().second), pics.front().first};
    return std::nullopt;
}

std::optional<Match> choose_flat(const Ranked& ranked, double limit, double tie) {
    // The limit is tested against the nearest entry; the search below is bounded by the tie margin
    // instead.
    if (ranked.empty() || ranked.front().first > limit) return std::nullopt;
    const auto& [best_d, best] = ranked.front();
    if (is_matt(best)) return Match{entry_name(best), best_d};
    for (std::size_t i = 1; i < ranked.size(); ++i) {
        const auto& [d, e] = ranked[i];
        // Entries are in ascending order, so nothing further on can be within the margin. With a
        // gloss best at 1.0 and a tie of 0.5, a matt entry at 1.4 replaces it, but one at 1.6 ends
        // the loop and the gloss stays.
        if (d > best_d + tie) break;
        if (is_matt(e)) return Match{entry_name(e), d};
    }
    return Match{entry_name(best), best_d};
}

}  // namespace detail

std::optional<Match> library_match(const Srgb& rgb, const MatchOptions& opts) {
    if (opts.stone) {
        // The empty kinds set shuts out the flat finishes, so only pictures are ranked. Asking for
        // as many as the table has lets a hinted kind be found even when it ranks last.
        Ranked pics = nearest(rgb, {.kinds = std::set<std::string>{},
                                    .include_stone = true,
                                    .n = static_cast<int>(STONE_TEXTURES().size())});
        const std::string hint = opts.name_hint ? util::lower(*opts.name_hint) : std::string();
        // A stone request with no picture within the limit carries on to the flat finishes below.
        if (auto m = detail::choose_stone(pics, hint, opts.limit)) return m;
    }
    // Stone, metallic and sparkle foils are left out, so a flat match is a plain colour or a wood
    // tone. The full ranking is requested because choose_flat() may have to look past several
    // near-equal entries to reach a matt one.
    Ranked ranked = nearest(rgb, {.kinds = std::set<std::string>{"solid", "wood"},
                                  .n = static_cast<int>(finishes().size())});
    return detail::choose_flat(ranked, opts.limit, opts.tie);
}

}  // namespace morvel::finish_catalog
