/*
 * Computes areas, utilization and text for parts and boards, and turns a finished landscape board
 * upright in place. The turning works in two passes: the first checks the part references, cuts
 * and strips and may throw, the second rewrites them using the old width and height. Parts are
 * held by shared pointer, so other holders of a part see it move.
 */
#include "orvane/nesting.h"

#include <stdexcept>
#include <utility>

#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"

namespace orvane::nesting {

Rectangle::Rectangle(double width_, double height_, std::string name_, Ref component_, bool rotation_allowed_,
                     Ref original_body_)
    : width(width_),
      height(height_),
      name(std::move(name_)),
      component(std::move(component_)),
      original_body(std::move(original_body_)),
      rotation_allowed(rotation_allowed_) {}

double Rectangle::area() const { return width * height; }

std::string Rectangle::repr() const {
    return "Rectangle(" + util::repr(std::string_view(name)) + ", " + util::format("%g", width) + " x " +
           util::format("%g", height) + " at (" + util::format("%g", x) + ", " + util::format("%g", y) + ")" +
           (rotated ? ", turned" : "") + ")";
}

Sheet::Sheet(double width_, double height_, std::string material_, double thickness_)
    : width(width_), height(height_), material(std::move(material_)), thickness(thickness_) {}

void Sheet::add_rectangle(RectPtr rect) { rectangles.push_back(std::move(rect)); }

double Sheet::utilization_percent() const {
    const double board = width * height;
    // An exact zero test is enough to keep the division below defined; a board with either side 0
    // reports 0 percent.
    if (board == 0.0) return 0.0;
    util::NeumaierSum s;
    for (const auto& r : rectangles) s.add(r->area());
    return (100.0 * s.value()) / board;
}

int quarter_turns(const Rectangle& rect) {
    // A set turns value wins over rotated, even when it is 0. The floored modulo maps negative
    // counts into 0..3 too: -1 gives 3, where % would give -1.
    if (rect.turns) return static_cast<int>(util::floormod(static_cast<std::int64_t>(*rect.turns), 4));
    return rect.rotated ? 1 : 0;
}

Sheet& stand_upright(Sheet& sheet) {
    const double W = sheet.width;
    const double H = sheet.height;
    if (W <= H) return sheet;

    // Check every record before anything moves, so a bad record leaves the
    // sheet as it was.
    for (const auto& r : sheet.rectangles)
        if (!r) throw std::invalid_argument("stand_upright: the sheet holds an empty part reference");
    if (sheet.cuts) {
        for (const auto& c : *sheet.cuts)
            if (c.axis == "h" && !c.pos)
                throw std::invalid_argument("stand_upright: horizontal cut " + std::to_string(c.seq) +
                                            " has no position");
    }
    if (sheet.strips) {
        for (const auto& s : *sheet.strips)
            if (!s.y0 || !s.h) throw std::invalid_argument("stand_upright: a strip record lacks y0 or h");
    }

    for (const auto& r : sheet.rectangles) {
        const int t = quarter_turns(*r);
        // The old upper-left corner becomes the new lower-left one, so the height must be read
        // before the swap: with H = 122, y = 1 and height 40, x becomes 81.
        const double nx = H - (r->y + r->height);
        const double ny = r->x;
        r->x = nx;
        r->y = ny;
        std::swap(r->width, r->height);
        r->turns = (t + 1) % 4;
    }
    if (sheet.cuts && !sheet.cuts->empty()) {
        const double kerf = sheet.cut_gap.value_or(0.0);
        for (auto& c : *sheet.cuts) {
            const double lo = c.span[0];
            const double hi = c.span[1];
            if (c.axis == "h") {
                c.axis = "v";
                // The kerf above the line (pos .. pos + kerf) lands left of
                // H - pos; pos names the material edge before the kerf.
                c.pos = H - *c.pos - kerf;
            } else {
                c.axis = "h";
                // Mirroring y reverses the order of the ends, so they trade places to keep lo
                // first: {1, 41.3} with H = 122 becomes {80.7, 121}. The position stays, as the
                // new y is the old x.
                c.span = {H - hi, H - lo};
            }
        }
    }
    if (sheet.strips && !sheet.strips->empty()) {
        // Fresh records leave y0 and h empty, which marks the strips as turned.
        std::vector<StripRecord> turned;
        turned.reserve(sheet.strips->size());
        for (const auto& s : *sheet.strips) {
            StripRecord n;
            n.x0 = H - (*s.y0 + *s.h);
            n.w = *s.h;
            turned.push_back(n);
        }
        sheet.strips = std::move(turned);
    }
    // From here the width is below the height, so a second call returns early.
    sheet.width = H;
    sheet.height = W;
    return sheet;
}

}  // namespace orvane::nesting
