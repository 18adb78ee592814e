// The planner of a built-under cooker housing (a base cabinet with a hob in
// its top and an oven beneath it): the vertical zones (top, hob clearance,
// oven niche, support shelf, drawer or fixed front, base with a vent slot) and
// the front plan (niche across the width, dividers, fascia, fillers). Plain
// numbers in centimetres, cabinet-local; no host.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/plan_geometry.h"

namespace morvel::cooker_plan {

using util::Json;

// The fallback of every setting the planner reads: the built-in shop
// standard's cooker_plan section (cm).
const util::OrderedJson& DEFAULTS();
// The height of the oven a housing is planned for when the sketch gives
// none (a single oven's aperture, cm).
inline constexpr double OVEN_H_DEFAULT = 59.5;
// The oven height of a sketch's oven code: its own when written and not 0,
// else OVEN_H_DEFAULT.
constexpr double oven_height(const std::optional<double>& oven_cm) {
    return oven_cm && *oven_cm != 0.0 ? *oven_cm : OVEN_H_DEFAULT;
}
// The least air beside each niche divider.
inline constexpr double DIVIDER_MIN_GAP = 1.0;

// cfg[key] when cfg is an object holding a non-null value there, else the
// default, as a number by the planners' one rule (plan_settings::number:
// numeric text and true/false too). Throws std::out_of_range for a key that
// has no default, and std::invalid_argument when the value reads as no
// number.
double cfg_value(const Json& cfg, std::string_view key);

// The section read once, every key by cfg_value (cm).
// A default-made value holds the built-in values: DEFAULTS() read so.
struct Settings {
    Settings();
    double hob_clear{};          // oven top to the top panel, under the hob
    double shelf_setback{};      // the oven shelf's front edge back from the carcass front
    double drawer_min{};         // the least clear height for a drawer under the oven
    double vent_w{}, vent_d{};   // the base's vent slot
    double niche_min{};          // the lowest oven niche planned
    double niche_w{};            // a built-in oven's niche width
    double fascia_w{};           // the oven's fascia width
    double fascia_short{};       // how much lower the fascia is than the niche
    double face_gap{};           // between the fascia and the fillers
    double filler_min{};         // the narrowest filler made

private:
    struct Unread {};
    explicit Settings(Unread) {}  // every field zero: the reader's start
};
// Throws as cfg_value does, for the first key that reads as no number.
Settings read_settings(const Json& cfg);

// What closes the space under the oven: a drawer where its clear height
// allows one, else a fixed panel. Written in the layout's line as "drawer"
// or "panel".
enum class BelowOven { Drawer, Panel };
constexpr std::string_view word(BelowOven b) { return b == BelowOven::Drawer ? "drawer" : "panel"; }

struct OvenZoneLayout {
    bool ok = false;
    std::string why;   // empty when ok
    std::string mend;  // a cabinet's own mend of `why`, when it has one (the height or the OV to write)
    double H = 0.0, t = 0.0, oven_h = 0.0, hob_clear = 0.0, setback = 0.0;
    // when ok:
    double niche_top = 0.0, niche_bottom = 0.0, shelf_z = 0.0, drawer_clear = 0.0;
    BelowOven mode = BelowOven::Panel;
    std::optional<util::Box> vent;        // in the base plane
    double vent_area = 0.0;
    std::optional<double> oven_depth;           // sd - setback; none without sd
    double back_strip_h = 0.0;
};

// The vertical layout of a housing H high in t stock with an oven niche
// oven_h high; sd (to the back panel's front face) and W place the vent slot.
// A niche below niche_min or a carcass too low for it comes back not ok with
// the reason.
OvenZoneLayout layout(double H, double t, double oven_h, const Settings& s, std::optional<double> sd = std::nullopt,
                      std::optional<double> W = std::nullopt);
// The same with the section read first (read_settings).
OvenZoneLayout layout(double H, double t, double oven_h, const Json& cfg = nullptr,
                      std::optional<double> sd = std::nullopt, std::optional<double> W = std::nullopt);
// One line for the log.
std::string describe(const OvenZoneLayout& lay);

struct Divider {
    std::string name;  // "L" or "R"
    double x0 = 0.0, x1 = 0.0;
};
struct Filler {
    std::string name;  // "Top", "L" or "R"
    double x0 = 0.0, x1 = 0.0, z0 = 0.0, z1 = 0.0;
};
// The fascia in slot-local terms: x0 from the niche's left edge, z0 from its
// floor, its size and thickness.
struct Face {
    double x0 = 0.0, z0 = 0.0, w = 0.0, h = 0.0, t = 0.0;
};
struct OvenFrontPlan {
    bool ok = false;
    std::vector<std::string> warnings;
    double niche_x0 = 0.0, niche_w = 0.0;
    std::vector<Divider> dividers;
    std::array<double, 4> fascia{};  // left x, bottom z, right x, top z
    std::vector<Filler> fillers;
    Face face;
};

// The oven's fascia across a carcass `W` wide (its left x and its width):
// the fronts' span (the carcass less the side gaps and `trim` at each end),
// the fascia `fascia_w` wide, or no wider than that span, centred in it.
std::array<double, 2> fascia_span(double W, double fascia_w, double side_gap, std::array<double, 2> trim);
// The fronts of the oven zone for a layout (none or not ok: a plan not made).
// `trim` keeps every front that much further in from the left and right
// ends, where a perpendicular run's fronts or a cover stand before an end:
// the fascia is then no wider than the fronts' span, and centred in it.
OvenFrontPlan front_plan(const OvenZoneLayout* lay, double W, const Settings& s, double side_gap = 0.3,
                         double top_gap = 0.45, double door_t = 1.8, std::array<double, 2> trim = {0.0, 0.0});
// The same with the section read first (read_settings).
OvenFrontPlan front_plan(const OvenZoneLayout* lay, double W, const Json& cfg = nullptr, double side_gap = 0.3,
                         double top_gap = 0.45, double door_t = 1.8, std::array<double, 2> trim = {0.0, 0.0});
// One line for the log.
std::string describe_front(const OvenFrontPlan& fp);

}  // namespace morvel::cooker_plan
