// The kitchen checks that hold what was written, and what the summary says,
// against what was built (test_support_assembled.h holds those of the solids
// alone, which cannot see what was dropped):
//
// - the profiles counted: each drawn profile is built, refused for a reason
//   the docs give (a row of `refusal_rows()`: where the docs say that drawing
//   is refused and the mend they name), or failed (refused for any other
//   reason, or dropped without a word);
// - the code account: every code the reader took for every built cabinet and
//   compartment is matched with its evidence in the model (a row of
//   `code_rows()`, keyed by the reader's key and, for a closed set, by the
//   value's word of code_words), or with a summary line naming the cabinet
//   and the code; a code with neither is a finding;
// - the lines held against the solids: each kind of attention line the build
//   prints is a row of `line_rows()` with what the model shows where it says
//   so; a line of no kind, or one the solids deny, is a finding.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "morvel/addin_tests/test_support_assembled.h"
#include "morvel/pure/plans/batch_plan.h"
#include "morvel/pure/plans/code_words.h"
#include "morvel/pure/plans/island.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "trade/body_names.h"
#include "util/plan_geometry.h"
#include "util/text.h"
#include "util/vec.h"

namespace morvel::test_accounts {

using test_assembled::Built;
using test_assembled::has;
using test_assembled::Owned;
using test_assembled::starts;
using batch_plan::CabinetPlan;
using sketch_codes::Codes;
using util::Vec3;

// The failures a check reports, as text, kept out of the test's result:
// for a check run over a drawing it must find something in.
inline std::vector<std::string> captured(const std::function<void()>& check) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        check();
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
    return out;
}

// ------------------------------------------------------------ words of lines

// Whether `line` names the cabinet `name` as a whole word ("Cabinet 1" is
// not "Cabinet 12").
inline bool names_cabinet(const std::string& line, const std::string& name) {
    for (auto at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if (end >= line.size() || !std::isdigit(static_cast<unsigned char>(line[end]))) return true;
    }
    return false;
}

// Whether `line` holds `word`, letter case aside, with no letter or digit
// either side.
inline bool names_word(const std::string& line, const std::string& word) {
    if (word.empty()) return false;
    std::string l = line, w = word;
    for (auto& ch : l) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (auto& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto alnum = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; };
    for (auto at = l.find(w); at != std::string::npos; at = l.find(w, at + 1)) {
        const std::size_t end = at + w.size();
        if ((at == 0 || !alnum(l[at - 1])) && (end >= l.size() || !alnum(l[end]))) return true;
    }
    return false;
}

// The bodies of one top-level component.
inline std::vector<const Owned*> bodies_of(const Built& k, const std::string& owner) {
    std::vector<const Owned*> out;
    for (const auto& o : k.bodies)
        if (o.owner == owner) out.push_back(&o);
    return out;
}

inline bool in_list(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ------------------------------------------------------------ the profiles

// What became of one drawn profile.
enum class Outcome { Built, Refused, Failed };
inline const char* outcome_text(Outcome o) {
    return o == Outcome::Built ? "built" : o == Outcome::Refused ? "refused" : "failed";
}

// A reason the build refuses a profile for, as the docs give it: its words
// in the summary's line, where the docs say that drawing is refused (a file
// of the source tree and words it holds), the mend they name, and, where the
// docs refuse only some drawings for it, which (by the profile's codes as
// the reader took them).
struct RefusalRow {
    const char* name;
    std::regex reason;
    const char* doc;
    const char* doc_says;
    std::regex mend;  // the mend the refusal's line names
    // none: every drawing refused so; else whether this drawing is one (the
    // kitchen, the profile and the refusal's reason).
    std::function<bool(const Built&, const CabinetPlan&, const std::string&)> applies;
};

// How deep a plan point lies inside a drawn rectangle: its distance to the
// nearest side, less than zero outside.
inline double depth_in(const batch_plan::Frame& r, double x, double y) {
    const double u = (x - r.origin[0]) * r.wdir[0] + (y - r.origin[1]) * r.wdir[1];
    const double v = (x - r.origin[0]) * r.ddir[0] + (y - r.origin[1]) * r.ddir[1];
    return std::min({u, r.width - u, v, r.depth - v});
}
// Points over a drawn rectangle: a grid of 61 by 61, its corners and sides
// among them.
inline std::vector<std::array<double, 2>> points_over(const batch_plan::Frame& r) {
    std::vector<std::array<double, 2>> out;
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 60; ++j) {
            const double u = r.width * i / 60.0, v = r.depth * j / 60.0;
            out.push_back({r.origin[0] + u * r.wdir[0] + v * r.ddir[0], r.origin[1] + u * r.wdir[1] + v * r.ddir[1]});
        }
    return out;
}
// Points over where two drawn rectangles overlap in plan: a grid of 61 by 61
// over the overlap's extent along `a`'s sides, only those inside `b` kept
// (none where they do not overlap). A grid over the whole of `a` steps over
// an overlap thinner than its step: a cabinet drawn 1 cm into a run's end at
// 45 degrees reaches in by a sliver no point of it lands on.
inline std::vector<std::array<double, 2>> points_over_overlap(const batch_plan::Frame& a, const batch_plan::Frame& b) {
    using Pt = std::array<double, 2>;
    auto at = [](const batch_plan::Frame& r, double u, double v) {
        return Pt{r.origin[0] + u * r.wdir[0] + v * r.ddir[0], r.origin[1] + u * r.wdir[1] + v * r.ddir[1]};
    };
    auto uv = [](const batch_plan::Frame& r, const Pt& q) {
        const double x = q[0] - r.origin[0], y = q[1] - r.origin[1];
        return Pt{x * r.wdir[0] + y * r.wdir[1], x * r.ddir[0] + y * r.ddir[1]};
    };
    // `a`'s outline clipped by each side of `b` in turn.
    std::vector<Pt> poly = {at(a, 0, 0), at(a, a.width, 0), at(a, a.width, a.depth), at(a, 0, a.depth)};
    const std::array<std::function<double(const Pt&)>, 4> inside = {
        [&](const Pt& q) { return uv(b, q)[0]; }, [&](const Pt& q) { return b.width - uv(b, q)[0]; },
        [&](const Pt& q) { return uv(b, q)[1]; }, [&](const Pt& q) { return b.depth - uv(b, q)[1]; }};
    for (const auto& f : inside) {
        poly = util::clip_to_half_plane(poly, f);
        if (poly.empty()) return {};
    }
    Pt lo{1e18, 1e18}, hi{-1e18, -1e18};
    for (const auto& q : poly) {
        const Pt w = uv(a, q);
        lo = {std::min(lo[0], w[0]), std::min(lo[1], w[1])};
        hi = {std::max(hi[0], w[0]), std::max(hi[1], w[1])};
    }
    std::vector<Pt> out;
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 60; ++j) {
            const Pt q = at(a, lo[0] + (hi[0] - lo[0]) * i / 60.0, lo[1] + (hi[1] - lo[1]) * j / 60.0);
            if (depth_in(b, q[0], q[1]) >= -1e-9) out.push_back(q);
        }
    return out;
}
// Whether a point over `c` stands in the lane before `run`'s front that the
// reason `why` says its fronts open into ("open N cm out of it": its depth
// and two fronts), up to `front` before its front line.
inline bool in_lane(const CabinetPlan& run, const CabinetPlan& c, const std::string& why, double front) {
    std::smatch m;
    if (!std::regex_search(why, m, std::regex("open ([0-9.]+) cm out of it"))) return false;
    const double reach = std::atof(m[1].str().c_str());
    const auto& r = *run.rect;
    if (reach < r.depth || reach > r.depth + 8.0) return false;  // its depth and two fronts
    for (const auto& q : points_over(*c.rect)) {
        const double u = (q[0] - r.origin[0]) * r.wdir[0] + (q[1] - r.origin[1]) * r.wdir[1];
        const double v = (q[0] - r.origin[0]) * r.ddir[0] + (q[1] - r.origin[1]) * r.ddir[1];
        if (u > 0.5 && u < r.width - 0.5 && v > -reach + 0.5 && v < front) return true;
    }
    return false;
}
// The cabinet a refusal's reason names after `words`, in the plan.
inline const CabinetPlan* named_after(const Built& k, const std::string& why, const char* words) {
    std::smatch m;
    if (!k.plan || !std::regex_search(why, m, std::regex(std::string(words) + " (Cabinet [0-9]+)"))) return nullptr;
    for (const auto& c : k.plan->cabinets)
        if (c.name == m[1].str()) return &c;
    return nullptr;
}

inline const std::vector<RefusalRow>& refusal_rows() {
    static const std::vector<RefusalRow> rows = [] {
        std::vector<RefusalRow> r;
        using Drawn = std::function<bool(const Built&, const CabinetPlan&, const std::string&)>;
        auto drawn_row = [&](const char* name, const char* reason, const char* doc, const char* says, const char* mend,
                             Drawn applies) {
            r.push_back({name, std::regex(reason), doc, says, std::regex(mend, std::regex::icase), std::move(applies)});
        };
        auto row = [&](const char* name, const char* reason, const char* doc, const char* says, const char* mend,
                       std::function<bool(const CabinetPlan&)> applies = {}) {
            drawn_row(name, reason, doc, says, mend,
                      applies ? Drawn([applies](const Built&, const CabinetPlan& c, const std::string&) {
                          return applies(c);
                      })
                              : Drawn());
        };
        row("through a wall", "drawn through a wall", "CHEATSHEET.md",
            "a cabinet drawn through a wall (past the room's outline, or into a chimney breast) is not built",
            "move it or shorten it");
        row("under the ceiling", "leaves [0-9.]+ cm under the ceiling", "CHEATSHEET.md",
            "(one that would be left under 12 cm is not built)", "lower it|raise the ceiling");
        row("wall unit covered", "its front is covered by .*wall corners are not planned", "CHEATSHEET.md",
            "a wall unit whose front stands behind the end of the neighbouring wall unit is not built",
            "shorten it or move it", [](const CabinetPlan& c) { return c.spec.upper; });
        // A corner box is refused for a covered front where its codes turn
        // corner planning off, or where its whole front stands behind the
        // side run's end: with its height alone, and a door opening left, it
        // is a blind corner and builds.
        row("corner with codes covered", "its front is covered by .*turn corner planning off", "CHEATSHEET.md",
            "A corner rectangle whose codes turn corner planning off is not built either when the neighbouring run "
            "covers its front",
            "remove .* to build the blind corner",
            [](const CabinetPlan& c) { return c.codes.sets_more_than_kind_and_height(); });
        // Any base box the corner plan left out, its front covered in whole
        // or in part (the box beside a corner box drawn too narrow).
        row("corner box left out", "its front is covered by .*no blind corner is planned", "CHEATSHEET.md",
            "Nor is a base box the corner plan makes no blind corner of, where the side run's end covers its front",
            "shorten it or move it|draw it wider, past the end of .*, or move it",
            [](const CabinetPlan& c) { return !c.spec.upper; });
        // A dishwasher gap, a fridge surround or a tower, its front behind
        // the side run's end: no corner plan is made of one.
        row("appliance front covered", "its front is covered by .*(the dishwasher's door|its doors) would run through",
            "CHEATSHEET.md",
            "A dishwasher gap, a fridge surround or a tower whose front the neighbouring run's end covers is not built",
            "move it", [](const CabinetPlan& c) { return c.kind.has_value(); });
        row("corner box with no opening", "no door opening is left", "CHEATSHEET.md",
            "Nor is a base box the corner plan makes no blind corner of", "shorten it or move it");
        row("tower with no height", "an appliance tower needs its height code", "CHEATSHEET.md",
            "a tower too low for its zones is refused, saying it needs a height code", "needs its height code");
        row("L with a kind", "L-shaped \"[a-z]+\" profile is not built|L-shaped wall cabinet is not built",
            "docs/build.md", "an L with a kind code are listed as not built", "draw|rectangle");
        row("strip touching nothing", "the cover strip touches no cabinet", "docs/build.md",
            "a strip touching nothing is listed as not built", "write its height");
        row("strip under a wall unit", "hangs over the cover strip, leaving it no height", "docs/build.md",
            "where that leaves less than 5 cm it is listed as not built, naming the unit over it",
            "draw the strip beside");
        row("strip too thick", "thicker than any board the shop stocks", "docs/build.md",
            "is listed as not built with the width to draw", "draw the strip [0-9.]+ cm wide");
        row("strip under the ceiling", "the cover strip starts at .* too close under the ceiling", "CHEATSHEET.md",
            "(one that would be left under 12 cm is not built)", "lower it");
        row("oven niche under the least", "oven niche [0-9.]+ cm is below the [0-9.]+ cm minimum", "CHEATSHEET.md",
            "a smaller one (`OV300`) refuses the cabinet", "write OV[0-9]+ or more");
        row("oven niche over the carcass", "oven niche [0-9.]+ \\+ shelf \\+ hob clearance need [0-9.]+ cm of carcass",
            "CHEATSHEET.md", "so does a niche its carcass cannot hold under the hob",
            "write its height as [0-9]+mm or more");
        row("under a carcass's least", "under the [0-9.]+ cm a carcass needs", "CHEATSHEET.md",
            "A cabinet under 120 mm high, wide or deep is not built",
            "write its height as [0-9]+mm or more|draw it [0-9.]+ cm (wide|deep) or more", [](const CabinetPlan& c) {
                return c.rect && std::min({c.rect->width, c.rect->depth, c.spec.height}) < batch_plan::MIN_CABINET_CM;
            });
        row("the room's profile", "it is the room's profile", "docs/build.md", "picked as the room", ".");
        row("arrow of plain lines", "a triangle of plain lines is a profile of its own", "CHEATSHEET.md",
            "drawn with plain lines it is a profile of its own, and is not built",
            "draw an orientation arrow with construction lines", [](const CabinetPlan& c) { return c.triangle; });
        // Two drawn rectangles sharing plan at a height they share: the one
        // refused reaches into the other named, no deeper than it says.
        drawn_row("drawn into another", "it is drawn ([0-9.]+) cm into Cabinet [0-9]+ .*would share that space",
                  "CHEATSHEET.md", "a cabinet drawn into another (a rectangle of one sketch over one of another",
                  "move it or shorten it",
                  [](const Built& k, const CabinetPlan& c, const std::string& why) {
                      const CabinetPlan* other = named_after(k, why, "cm into");
                      if (!other || !c.rect || !other->rect) return false;
                      const double z0 = c.rect->origin[2], o0 = other->rect->origin[2];
                      if (std::min(z0 + c.spec.height, o0 + other->spec.height) - std::max(z0, o0) <= 1.0) return false;
                      double deepest = -1e9;
                      for (const auto& q : points_over_overlap(*c.rect, *other->rect))
                          deepest = std::max(deepest, std::min(depth_in(*c.rect, q[0], q[1]),
                                                               depth_in(*other->rect, q[0], q[1])));
                      std::smatch m;
                      std::regex_search(why, m, std::regex("drawn ([0-9.]+) cm into"));
                      return deepest > 0.2 && deepest <= 0.5 * std::atof(m[1].str().c_str()) + 0.5;
                  });
        // One of the two drawn wholly inside the other (a box in a box), at
        // a height they share.
        drawn_row("drawn inside another", "it is drawn (inside|round) Cabinet [0-9]+ .*would share that space",
                  "CHEATSHEET.md", "one drawn wholly inside another, or round it, is not built",
                  "draw it beside that cabinet",
                  [](const Built& k, const CabinetPlan& c, const std::string& why) {
                      const bool inside = has(why, "drawn inside");
                      const CabinetPlan* other = named_after(k, why, inside ? "drawn inside" : "drawn round");
                      if (!other || !c.rect || !other->rect) return false;
                      const double z0 = c.rect->origin[2], o0 = other->rect->origin[2];
                      if (std::min(z0 + c.spec.height, o0 + other->spec.height) - std::max(z0, o0) <= 1.0) return false;
                      const batch_plan::Frame& in = inside ? *c.rect : *other->rect;
                      const batch_plan::Frame& out = inside ? *other->rect : *c.rect;
                      for (const auto& q : points_over(in))
                          if (depth_in(out, q[0], q[1]) < -0.1) return false;
                      return true;
                  });
        // An island's stone in the lane a floor cabinet's fronts open into:
        // its depth and two fronts before it.
        drawn_row("island before fronts", "the island's stone stands [0-9.]+ cm before the front of Cabinet [0-9]+",
                  "CHEATSHEET.md",
                  "an island whose stone stands before a run's fronts, nearer than they open (the cabinet's depth and "
                  "two fronts), is not built",
                  "move the island clear",
                  [](const Built& k, const CabinetPlan& c, const std::string& why) {
                      const CabinetPlan* run = named_after(k, why, "the front of");
                      if (c.kind != sketch_codes::CabinetKind::Island || !c.rect || !run || !run->rect || run->spec.upper)
                          return false;
                      return in_lane(*run, c, why, 0.5);
                  });
        // A cabinet drawn at an angle standing in that lane: tilted, some
        // point of it before the named cabinet's front within its reach.
        drawn_row("angled before fronts", "it stands [0-9.]+ cm into the lane before the front of Cabinet [0-9]+",
                  "CHEATSHEET.md",
                  "a cabinet drawn at an angle that stands in that lane (its side through the run's front corner, its "
                  "front corner further out) is not built",
                  "move it clear",
                  [](const Built& k, const CabinetPlan& c, const std::string& why) {
                      const CabinetPlan* run = named_after(k, why, "the front of");
                      if (!c.rect || !run || !run->rect || run->spec.upper) return false;
                      if (std::max(std::abs(c.rect->wdir[0]), std::abs(c.rect->wdir[1])) > 1.0 - 1e-6) return false;
                      return in_lane(*run, c, why, -0.5);
                  });
        // A wall at an angle across the lane before the front: a wall of
        // the room stands before it as near as said, none nearer.
        drawn_row("wall across the lane", "a wall of the room stands ([0-9.]+) cm before its front, across it",
                  "CHEATSHEET.md", "or a wall at an angle across the lane before its front", "move it clear of the wall",
                  [](const Built& k, const CabinetPlan& c, const std::string& why) {
                      std::smatch m;
                      if (!c.rect || !std::regex_search(why, m, std::regex("stands ([0-9.]+) cm before"))) return false;
                      const double said = std::atof(m[1].str().c_str());
                      const auto& r = *c.rect;
                      auto wall_within = [&](double out) {
                          for (double u = 1.0; u < r.width - 0.5; u += 2.0) {
                              const double x = r.origin[0] + u * r.wdir[0] - out * r.ddir[0];
                              const double y = r.origin[1] + u * r.wdir[1] - out * r.ddir[1];
                              for (const auto& o : k.bodies)
                                  if (starts(o.body.name, "Room_Wall") &&
                                      test_assembled::solid_at(o.body, x, y, r.origin[2] + 40.0, 1.0))
                                      return true;
                          }
                          return false;
                      };
                      return said < r.depth && wall_within(said + 1.5) && !wall_within(said - 1.5);
                  });
        // A front turned to face a wall (its arrow toward it): a wall of the
        // room stands before it nearer than it is deep.
        drawn_row("front facing a wall", "its front faces a wall of the room nearer than its ([0-9.]+) cm depth",
                  "docs/build.md", "nor is one whose planned front faces a wall nearer than it is deep",
                  "turn it .* or move it", [](const Built& k, const CabinetPlan& c, const std::string&) {
                      if (!c.rect) return false;
                      const auto& r = *c.rect;
                      const double z = r.origin[2] + 40.0;
                      for (const double u : {0.25 * r.width, 0.5 * r.width, 0.75 * r.width})
                          for (double out = 0.5; out < r.depth - 0.5; out += 1.0) {
                              const double x = r.origin[0] + u * r.wdir[0] - out * r.ddir[0];
                              const double y = r.origin[1] + u * r.wdir[1] - out * r.ddir[1];
                              for (const auto& o : k.bodies) {
                                  const double* b = o.body.box;
                                  if (!starts(o.body.name, "Room_Wall") || x < b[0] || x > b[3] || y < b[1] ||
                                      y > b[4] || z < b[2] || z > b[5])
                                      continue;
                                  if (test_assembled::solid_at(o.body, x, y, z, 0.4)) return true;
                              }
                          }
                      return false;
                  });
        return r;
    }();
    return rows;
}

// Every drawn profile of the plan with what became of it: built (its
// component holds bodies, or it is a dishwasher gap), refused by a line
// whose reason a row gives for that drawing, or failed.
struct ProfileVerdict {
    std::string cabinet;
    Outcome outcome = Outcome::Built;
    std::string line;  // the line that refuses it, when one does
    std::string why;   // a failed profile: what is wrong
};

inline std::vector<ProfileVerdict> profile_verdicts(const Built& k) {
    std::vector<ProfileVerdict> out;
    if (!k.plan || !k.report) return out;
    const auto& rep = *k.report;
    std::set<std::string> with_bodies;
    for (const auto& o : k.bodies) with_bodies.insert(o.owner);
    for (const auto& c : k.plan->cabinets) {
        ProfileVerdict v{c.name, Outcome::Built, "", ""};
        // A cover strip is counted among the cover panels, not the cabinets.
        const bool built = in_list(rep.built, c.name) || in_list(rep.dishwasher_gaps, c.name) ||
                           with_bodies.count(c.name);
        std::vector<std::pair<std::string, std::string>> said;  // "Failed"/"Not built", reason
        for (const auto& [name, why] : rep.failed)
            if (names_cabinet(name, c.name)) said.push_back({"Failed", why});
        for (const auto& [name, why] : rep.skipped)
            if (names_cabinet(name, c.name)) said.push_back({"Not built", why});
        if (built && said.empty()) {
            if (!with_bodies.count(c.name) && !in_list(rep.dishwasher_gaps, c.name)) {
                v.outcome = Outcome::Failed;
                v.why = "counted built, but no body of it is in the model";
            }
            out.push_back(v);
            continue;
        }
        if (said.empty() && c.strip_copy) {  // a cover strip drawn again: built once, with the first
            out.push_back(v);
            continue;
        }
        if (said.empty()) {
            v.outcome = Outcome::Failed;
            v.why = c.planned_away ? "taken by a planner, with no line saying so" : "not built, and no line says so";
            std::vector<std::string> texts;
            for (const auto& t : c.texts) texts.push_back(t.text);
            v.line = sketch_codes::describe(c.where) + ", its texts \"" + util::join(texts, "\", \"") + "\"";
            out.push_back(v);
            continue;
        }
        v.line = said.front().first + ": " + c.name + ": " + said.front().second;
        const RefusalRow* taken = nullptr;
        for (const auto& row : refusal_rows())
            if (std::regex_search(said.front().second, row.reason) &&
                (!row.applies || row.applies(k, c, said.front().second))) {
                taken = &row;
                break;
            }
        v.outcome = taken && std::regex_search(said.front().second, taken->mend) ? Outcome::Refused : Outcome::Failed;
        if (!taken) v.why = "refused for a reason the docs do not give for this drawing";
        else if (v.outcome == Outcome::Failed) v.why = std::string("refused (") + taken->name + ") naming no mend";
        out.push_back(v);
    }
    return out;
}

// Each failed profile is a finding.
inline void expect_refusals_as_documented(const Built& k) {
    ASSERT_TRUE(k.plan && k.report) << "the build's plan and report were not kept";
    for (const auto& v : profile_verdicts(k))
        if (v.outcome == Outcome::Failed)
            ADD_FAILURE() << v.cabinet << ": " << v.why << (v.line.empty() ? "" : ": " + v.line);
}

// ------------------------------------------------------------ scopes

// Where a cabinet's compartments lie: the dividers along its width, and the
// place along the width of a world point (none for a cabinet of one
// compartment).
struct Dividers {
    std::vector<double> at;
    std::function<double(const Vec3&)> along;
};
inline std::optional<Dividers> dividers_of(const CabinetPlan& c) {
    if (c.island && !c.island->dividers.empty() && c.island->plan.frame_ok()) {
        const auto& w = *c.island;
        return Dividers{w.dividers, [&w](const Vec3& p) {
                            const auto q = island::to_local(p, w.frame.pos, w.frame.wdir, w.frame.ddir);
                            return island::island_to_carcass(w.plan, q[0], q[1])[0];
                        }};
    }
    if (!c.island && c.rect && !c.partitions.empty() && c.spec.dividers) {
        const auto r = *c.rect;
        return Dividers{c.partitions, [r](const Vec3& p) {
                            return (p[0] - r.origin[0]) * r.wdir[0] + (p[1] - r.origin[1]) * r.wdir[1] +
                                   (p[2] - r.origin[2]) * r.wdir[2];
                        }};
    }
    return std::nullopt;
}
inline std::size_t compartment_at(const Dividers& d, double x) {
    return static_cast<std::size_t>(std::upper_bound(d.at.begin(), d.at.end(), x) - d.at.begin());
}
inline Vec3 centre_of(const Owned& o) {
    return {0.5 * (o.body.box[0] + o.body.box[3]), 0.5 * (o.body.box[1] + o.body.box[4]),
            0.5 * (o.body.box[2] + o.body.box[5])};
}

// What a code is held against: a built cabinet, or one compartment of it.
struct Scope {
    const Built& k;
    const CabinetPlan& c;
    std::vector<const Owned*> bodies;        // the cabinet's own, or those standing over the compartment
    std::optional<std::size_t> compartment;  // none: the whole cabinet
    std::vector<std::string> texts;          // the texts written in it
    const Codes& codes;                      // what the reader took of them
    // Whether a world point lies over the scope in plan: inside the drawn
    // outline (an island's stone) and, for a compartment, between its
    // dividers.
    bool over(const Vec3& p) const {
        bool inside = false;
        if (c.rect) {
            const auto& r = *c.rect;
            const double u = (p[0] - r.origin[0]) * r.wdir[0] + (p[1] - r.origin[1]) * r.wdir[1];
            const double v = (p[0] - r.origin[0]) * r.ddir[0] + (p[1] - r.origin[1]) * r.ddir[1];
            inside = u > -1.0 && u < r.width + 1.0 && v > -1.0 && v < r.depth + 1.0;
        } else if (c.outline) {
            const auto& q = *c.outline;
            for (std::size_t i = 0, j = q.size() - 1; i < q.size(); j = i++)
                if ((q[i][1] > p[1]) != (q[j][1] > p[1]) &&
                    p[0] < (q[j][0] - q[i][0]) * (p[1] - q[i][1]) / (q[j][1] - q[i][1]) + q[i][0])
                    inside = !inside;
        }
        if (!inside || !compartment) return inside;
        const auto d = dividers_of(c);
        return d && compartment_at(*d, d->along(p)) == *compartment;
    }
};

// ------------------------------------------------------------ what a scope holds

inline bool door_leaf(const std::string& n) {
    return (starts(n, "Cabinet_Door") || has(n, "_Door") || starts(n, "Door")) && !has(n, "LiftUp") &&
           !has(n, "Drawer") && !starts(n, "Room_") && !starts(n, "Appliance_") && !has(n, "Oven");
}
inline bool liftup_leaf(const std::string& n) { return has(n, "LiftUp"); }

// The leaves of the scope's doors (those of `pick`), as columns: the pieces
// of one leaf and the leaves one over another across a mid-height gola
// channel count once.
inline int columns(const std::vector<const Owned*>& bodies, const std::function<bool(const std::string&)>& pick) {
    std::vector<std::array<double, 6>> cols;
    for (const Owned* o : bodies) {
        if (!pick(o->body.name)) continue;
        const double* b = o->body.box;
        bool joined = false;
        for (auto& c : cols) {
            const double ox = std::min(c[3], b[3]) - std::max(c[0], b[0]);
            const double oy = std::min(c[4], b[4]) - std::max(c[1], b[1]);
            const bool along_x = b[3] - b[0] >= b[4] - b[1];
            // A piece narrower than 2 cm (a glass pane in a narrow frame)
            // joins the column it lies in by half its width.
            const int q = along_x ? 0 : 1;
            const double least = std::min(1.0, 0.5 * std::min(b[q + 3] - b[q], c[q + 3] - c[q]));
            if ((along_x ? ox : oy) > least && (along_x ? oy : ox) > -0.5) {
                for (int i = 0; i < 3; ++i) c[i] = std::min(c[i], b[i]), c[i + 3] = std::max(c[i + 3], b[i + 3]);
                joined = true;
                break;
            }
        }
        if (!joined) cols.push_back({b[0], b[1], b[2], b[3], b[4], b[5]});
    }
    return static_cast<int>(cols.size());
}
// Leaves, one per piece-group (a glass leaf's frame and pane are one).
inline int leaves(const std::vector<const Owned*>& bodies, const std::function<bool(const std::string&)>& pick) {
    std::vector<std::pair<std::string, const Owned*>> seen;
    int n = 0;
    for (const Owned* o : bodies) {
        if (!pick(o->body.name)) continue;
        const std::string leaf = test_assembled::leaf_of(o->body.name);
        bool again = false;
        for (const auto& [name, other] : seen)
            if (name == leaf && test_assembled::overlap(other->body.box, o->body.box, 2) > 1.0 &&
                (test_assembled::overlap(other->body.box, o->body.box, 0) > 0.5 ||
                 test_assembled::overlap(other->body.box, o->body.box, 1) > 0.5))
                again = true;
        if (!again) ++n;
        seen.push_back({leaf, o});
    }
    return n;
}

// The drawers of the scope: its drawer fronts (the pieces of one face
// once), and its boxes (a wooden box by its base, an aluminium one by its
// bottom).
inline int drawer_fronts(const std::vector<const Owned*>& bodies) {
    std::vector<std::pair<std::string, const Owned*>> seen;
    int n = 0;
    for (const Owned* o : bodies) {
        const auto kind = body_names::drawer_front(o->body.name);
        if (!kind) continue;
        const std::string key = std::to_string(static_cast<int>(*kind)) + body_names::drawer_front_of(o->body.name).value_or("?");
        bool again = false;
        for (const auto& [k, other] : seen)
            if (k == key && test_assembled::overlap(other->body.box, o->body.box, 2) > 0.5 &&
                std::max(test_assembled::overlap(other->body.box, o->body.box, 0),
                         test_assembled::overlap(other->body.box, o->body.box, 1)) > 0.5)
                again = true;
        if (!again) ++n;
        seen.push_back({key, o});
    }
    return n;
}
inline int drawer_boxes(const std::vector<const Owned*>& bodies) {
    static const std::regex base("(.*_)?Drawer_\\d+_Base");
    int n = 0;
    for (const Owned* o : bodies) n += std::regex_match(o->body.name, base) || starts(o->body.name, "Alu_Bottom_");
    return n;
}
inline int count_of(const std::vector<const Owned*>& bodies, const std::regex& name) {
    int n = 0;
    for (const Owned* o : bodies) n += std::regex_match(o->body.name, name);
    return n;
}
inline bool any_of(const std::vector<const Owned*>& bodies, const std::function<bool(const std::string&)>& pick) {
    return std::any_of(bodies.begin(), bodies.end(), [&](const Owned* o) { return pick(o->body.name); });
}
// The box of the bodies `pick` takes; none when it takes none.
inline std::optional<std::array<double, 6>> box_of(const std::vector<const Owned*>& bodies,
                                                   const std::function<bool(const Owned&)>& pick) {
    std::optional<std::array<double, 6>> b;
    for (const Owned* o : bodies) {
        if (!pick(*o)) continue;
        if (!b) b = std::array<double, 6>{1e9, 1e9, 1e9, -1e9, -1e9, -1e9};
        for (int q = 0; q < 3; ++q) {
            (*b)[q] = std::min((*b)[q], o->body.box[q]);
            (*b)[q + 3] = std::max((*b)[q + 3], o->body.box[q + 3]);
        }
    }
    return b;
}
// A carcass's own boards: no plinth, stone, cover, waterfall or appliance.
inline bool carcass_board(const Owned& o) {
    const std::string& n = o.body.name;
    return !starts(n, "Toekick") && !starts(n, "Countertop") && !test_assembled::cover_part(o) &&
           !starts(n, "Island_Waterfall") && !has(n, "Waterfall") && !starts(n, "Appliance_") &&
           !has(n, "Spacer") && !starts(n, "Backsplash") && !door_leaf(n) && !liftup_leaf(n) &&
           !body_names::drawer_front(n) && !starts(n, "Face_Frame_") && !has(n, "Glass") && !has(n, "Front_Panel");
}
// The thinnest extent of a body's box: a board's thickness.
inline double thin(const Owned& o) {
    const double* b = o.body.box;
    return std::min({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
}
// The thickness of a carcass's sides, and of its back: the first side (the
// back) of the bodies, a drawer's or an aluminium set's aside; none when it
// has none.
inline std::optional<double> side_thickness(const std::vector<const Owned*>& bodies) {
    for (const Owned* o : bodies)
        if (has(o->body.name, "Left_Side") || has(o->body.name, "Side_X") || o->body.name == "Cabinet_Side")
            return thin(*o);
    return std::nullopt;
}
inline std::optional<double> back_thickness(const std::vector<const Owned*>& bodies) {
    for (const Owned* o : bodies)
        if (has(o->body.name, "_Back") && !has(o->body.name, "Drawer") && !starts(o->body.name, "Alu_"))
            return thin(*o);
    return std::nullopt;
}
// A fitting's width: its extent along its cabinet's width (an island's
// carcass runs along its stone's frame), not its box's longer side (a bowl
// narrower than it is deep).
inline double width_in(const CabinetPlan& c, const Owned& o) {
    const Vec3* w = c.island ? &c.island->frame.wdir : c.rect ? &c.rect->wdir : nullptr;
    if (!w) return std::max(o.body.box[3] - o.body.box[0], o.body.box[4] - o.body.box[1]);
    const double n = std::hypot((*w)[0], (*w)[1]);
    return test_assembled::extent_along(o.body, {(*w)[0] / n, (*w)[1] / n});
}
// The appliance units standing over the scope: each unit's body named
// `part`, by its centre in plan.
inline std::vector<const Owned*> appliances_over(const Scope& s, const char* part) {
    std::vector<const Owned*> out;
    for (const auto& o : s.k.bodies)
        if (o.owner == "Appliances" && o.body.name == part && s.over(centre_of(o))) out.push_back(&o);
    return out;
}
inline std::string cm(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f cm", v);
    return buf;
}

// The hinge side of each hung leaf of the scope, as seen from before it:
// true for the left.
// A door turned off the plan's axes (a cabinet at an angle) is read in its
// cabinet's planned frame `turned`, whose width runs left to right as the
// front is seen.
inline std::vector<bool> hinge_sides(const std::vector<const Owned*>& bodies,
                                     const batch_plan::Frame* turned = nullptr) {
    std::vector<bool> out;
    for (const Owned* d : bodies) {
        if (d->hinges.size() < 2 || liftup_leaf(d->body.name)) continue;
        const double* b = d->body.box;
        double h[3] = {0, 0, 0};
        for (const auto& p : d->hinges)
            for (int q = 0; q < 3; ++q) h[q] += p[q] / d->hinges.size();
        double lo_z = 1e9, hi_z = -1e9;
        for (const auto& p : d->hinges) lo_z = std::min(lo_z, p[2]), hi_z = std::max(hi_z, p[2]);
        if (hi_z - lo_z < 1.0) continue;  // a flap hung on its top edge
        if (!test_assembled::square_to_plan(d->body, false)) {
            // Its box's centre is the leaf's: the hinges on its left half or its right.
            if (!turned) continue;
            const double cx = 0.5 * (b[0] + b[3]), cy = 0.5 * (b[1] + b[4]);
            out.push_back((h[0] - cx) * turned->wdir[0] + (h[1] - cy) * turned->wdir[1] < 0);
            continue;
        }
        const int t = b[3] - b[0] < b[4] - b[1] ? 0 : 1, u = 1 - t;
        // The cups open on the back face: the front looks the other way.
        const bool front_hi = std::abs(b[t] - h[t]) < std::abs(b[t + 3] - h[t]);
        // Looking at the front (along -n), the right hand points along
        // (-n) x up: for n = -y that is +x.
        const double n[2] = {t == 0 ? (front_hi ? 1.0 : -1.0) : 0.0, t == 1 ? (front_hi ? 1.0 : -1.0) : 0.0};
        const double right[2] = {-n[1], n[0]};
        const double mid_u = 0.5 * (b[u] + b[u + 3]);
        out.push_back((h[u] - mid_u) * right[u] < 0);
    }
    return out;
}

// ------------------------------------------------------------ the code rows

// One code's evidence: the reader's key (sketch_codes::Codes, as
// `set_to_json` writes it), the value's word for a closed set (empty: any
// value), what the model shows of it built as written, and the words a line
// uses to tell it was built otherwise (beside the code as written).
struct CodeRow {
    const char* key;
    std::string value;
    const char* evidence;
    // Empty where the model shows it; else what the model shows instead.
    std::function<std::string(const Scope&, const util::Json&)> check;
    const char* told = "";
};

inline const std::vector<CodeRow>& code_rows() {
    using code_words::word;
    namespace cw = code_words;
    static const std::vector<CodeRow> rows = [] {
        std::vector<CodeRow> r;
        auto row = [&](const char* key, std::string value, const char* evidence,
                       std::function<std::string(const Scope&, const util::Json&)> check, const char* told = "") {
            r.push_back({key, std::move(value), evidence, std::move(check), told});
        };
        auto kind = [](sketch_codes::CabinetKind k) { return sketch_codes::kind_text(k); };
        auto need = [](bool ok, const std::string& shows) { return ok ? std::string() : shows; };
        auto n_of = [](const util::Json& v) { return v.is_number() ? v.get<double>() : 0.0; };

        // The kinds.
        row("kind", kind(sketch_codes::CabinetKind::Dishwasher),
            "a dishwasher gap: a dishwasher stand-in over it and no carcass or front of its own there",
            [need](const Scope& s, const util::Json&) {
                if (appliances_over(s, "Appliance_Dishwasher_Body").empty())
                    return std::string("no dishwasher stands there");
                return need(!s.compartment ? s.bodies.empty()
                                           : !any_of(s.bodies, [](const std::string& n) {
                                                 return door_leaf(n) || body_names::drawer_front(n).has_value();
                                             }),
                            "a front of its own stands over the gap");
            },
            "dishwasher");
        row("kind", kind(sketch_codes::CabinetKind::Fridge), "a fridge surround (its legs and top box)",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, [](const std::string& n) { return starts(n, "Fridge_"); }),
                            "no fridge surround");
            },
            "fridge");
        row("kind", kind(sketch_codes::CabinetKind::Tower), "an appliance tower's boards",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, [](const std::string& n) { return starts(n, "Tower_"); }), "no tower");
            },
            "tower");
        row("kind", kind(sketch_codes::CabinetKind::Cover), "an MDF panel",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, [](const std::string& n) { return has(n, "Cover"); }), "no panel");
            },
            "cover|panel");
        row("kind", kind(sketch_codes::CabinetKind::Island), "an island: listed among the summary's islands",
            [need](const Scope& s, const util::Json&) {
                return need(s.k.report && in_list(s.k.report->islands, s.c.name), "no island of that name");
            },
            "island");

        // Sizes of the carcass.
        row("height_cm", "", "the carcass that tall (with its plinth, or without), an island's stone at that height",
            [](const Scope& s, const util::Json& v) {
                if (s.compartment) return std::string();
                const double want = v.get<double>();
                const auto all = box_of(s.bodies, [](const Owned& o) { return carcass_board(o); });
                if (!all) return std::string("no carcass");
                const auto plinth = box_of(s.bodies, [](const Owned& o) { return starts(o.body.name, "Toekick"); });
                const double floor = plinth ? std::min((*plinth)[2], (*all)[2]) : (*all)[2];
                for (const double h : {(*all)[5] - (*all)[2], (*all)[5] - floor})
                    if (std::abs(h - want) <= 0.6) return std::string();
                if (s.c.kind == sketch_codes::CabinetKind::Island) {
                    for (const auto& o : s.k.bodies)
                        if (starts(o.body.name, "Countertop") && s.over(centre_of(o)) &&
                            std::abs(o.body.box[5] - want) <= 0.6)
                            return std::string();
                }
                return "a carcass " + cm((*all)[5] - (*all)[2]) + " tall";
            },
            "tall|high|height|ceiling");
        row("carcass_cm", "", "its sides that thick",
            [](const Scope& s, const util::Json& v) {
                const auto t = side_thickness(s.bodies);
                if (!t) return std::string("no carcass side");
                return std::abs(*t - v.get<double>()) <= 0.05 ? std::string() : "a side " + cm(*t) + " thick";
            },
            "thick|board|stock");
        row("back_cm", "", "its back that thick",
            [](const Scope& s, const util::Json& v) {
                const auto t = back_thickness(s.bodies);
                if (!t) return std::string("no back");
                return std::abs(*t - v.get<double>()) <= 0.05 ? std::string() : "a back " + cm(*t) + " thick";
            },
            "thick|board|stock|back");
        row("toekick_cm", "", "the carcass standing that high on its plinth (a dishwasher gap's stone over it as high)",
            [](const Scope& s, const util::Json& v) {
                // A dishwasher gap has no carcass: its machine stands on the
                // floor, and its plinth raises the stone the gap carries.
                if (s.c.kind == sketch_codes::CabinetKind::Dishwasher && !s.compartment && s.c.rect) {
                    const auto& r = *s.c.rect;
                    const double x = r.origin[0] + 0.5 * (r.width * r.wdir[0] + r.depth * r.ddir[0]);
                    const double y = r.origin[1] + 0.5 * (r.width * r.wdir[1] + r.depth * r.ddir[1]);
                    const double under = v.get<double>() + s.c.spec.height;
                    auto stone_at = [&](double z) {
                        for (const auto& o : s.k.bodies)
                            if (o.owner == "Countertops" && test_assembled::solid_at(o.body, x, y, z, 0.4)) return true;
                        return false;
                    };
                    return stone_at(under + 1.0) && !stone_at(under - 1.0)
                               ? std::string()
                               : "no stone over the gap with its underside at " + cm(under);
                }
                const auto all = box_of(s.bodies, [](const Owned& o) {
                    return carcass_board(o) && !body_names::drawer_front(o.body.name) && !door_leaf(o.body.name);
                });
                if (!all) return std::string("no carcass");
                return std::abs((*all)[2] - v.get<double>()) <= 0.6 ? std::string()
                                                                      : "the carcass at " + cm((*all)[2]);
            },
            "plinth|toe-kick|toekick|step");
        row("z_cm", "", "the cabinet's bottom at that height",
            [](const Scope& s, const util::Json& v) {
                const auto all = box_of(s.bodies, [](const Owned& o) { return carcass_board(o); });
                if (!all) return std::string("no carcass");
                return std::abs((*all)[2] - v.get<double>()) <= 0.6 ? std::string() : "its bottom at " + cm((*all)[2]);
            },
            "bottom|ceiling|height");
        row("upper", "", "a wall unit: its bottom 100 cm or more over the floor",
            [n_of](const Scope& s, const util::Json& v) {
                const auto all = box_of(s.bodies, [](const Owned& o) { return carcass_board(o); });
                if (!all) return std::string("no carcass");
                const bool up = (*all)[2] >= 100.0 - 0.6;
                (void)n_of;
                return up == v.get<bool>() ? std::string() : "its bottom at " + cm((*all)[2]);
            },
            "wall unit|upper");

        // The interiors.
        row("interior", std::string(word(cw::Interior::Shelf)), "an open or door cabinet (its shelves by their own code)",
            [need](const Scope& s, const util::Json&) {
                return need(!any_of(s.bodies, [](const std::string& n) { return body_names::drawer_front(n).has_value(); }),
                            "drawers");
            });
        row("interior", std::string(word(cw::Interior::StructureOnly)), "a carcass with nothing inside",
            [need](const Scope& s, const util::Json&) {
                return need(drawer_boxes(s.bodies) == 0, "drawers inside");
            });
        row("interior", std::string(word(cw::Interior::Drawers)), "drawer boxes",
            [need](const Scope& s, const util::Json&) { return need(drawer_boxes(s.bodies) > 0, "no drawer box"); },
            "drawer");
        row("interior", std::string(word(cw::Interior::Combo)), "drawers over doors",
            [need](const Scope& s, const util::Json&) {
                return need(drawer_boxes(s.bodies) > 0, "no drawer box");
            },
            "drawer|door");
        row("interior", std::string(word(cw::Interior::CookerPlan)), "an oven niche: its floor and an oven in it",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, [](const std::string& n) { return has(n, "Oven"); }) &&
                                !appliances_over(s, "Appliance_Oven_Body").empty(),
                            "no oven niche with its oven");
            },
            "oven|niche");
        row("interior", std::string(word(cw::Interior::LiftUp)), "lift-up flaps",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, liftup_leaf), "no lift-up flap");
            },
            "lift-up|flap");
        row("shelf_count", "", "that many shelves",
            [](const Scope& s, const util::Json& v) {
                static const std::regex shelf("(Cabinet|Tower_Top|Corner_L|Comp\\d+)?_?Shelf(_\\d+)?");
                const int n = count_of(s.bodies, shelf);
                return n == v.get<int>() ? std::string() : std::to_string(n) + " shelves";
            },
            "shel");
        row("drawer_count", "", "that many drawers, each with its box (and its front unless NFP)",
            [](const Scope& s, const util::Json& v) {
                const int boxes = drawer_boxes(s.bodies);
                const bool alu = s.codes.drawer_style == sketch_codes::DrawerStyle::Alu;
                const int want = alu ? sketch_codes::ALU_SET_DRAWERS : v.get<int>();
                return boxes == want ? std::string() : std::to_string(boxes) + " drawer boxes";
            },
            "drawer|boxes");
        row("drawer_style", std::string(word(cw::DrawerStyle::Wood)), "wooden drawer boxes",
            [need](const Scope& s, const util::Json&) {
                static const std::regex base("(.*_)?Drawer_\\d+_Base");
                return need(count_of(s.bodies, base) > 0, "no wooden box");
            },
            "drawer");
        row("drawer_style", std::string(word(cw::DrawerStyle::Alu)), "aluminium drawer sets",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, [](const std::string& n) { return starts(n, "Alu_Bottom_"); }),
                            "no aluminium drawer");
            },
            "alumin|drawer");
        row("front_panels", "", "drawer fronts on the boxes (NFP: none)",
            [](const Scope& s, const util::Json& v) {
                const int fronts = drawer_fronts(s.bodies);
                if (v.get<bool>()) return fronts > 0 || drawer_boxes(s.bodies) == 0 ? std::string() : "no drawer front";
                return fronts == 0 ? std::string() : std::to_string(fronts) + " drawer fronts";
            },
            "front");
        for (const auto& a : cw::ALU_CONFIGS)
            row("alu_config", std::string(a.word), "an aluminium drawer set (its configuration's three drawers)",
                [](const Scope& s, const util::Json&) {
                    int n = 0;
                    for (const Owned* o : s.bodies) n += starts(o->body.name, "Alu_Bottom_");
                    return n == sketch_codes::ALU_SET_DRAWERS ? std::string()
                                                              : std::to_string(n) + " aluminium drawers";
                },
                "ignored|alumin");
        row("alu_slider_cm", "", "aluminium drawer bottoms that long (up to 5 cm more), inside the carcass",
            [](const Scope& s, const util::Json& v) {
                const auto carcass = box_of(s.bodies, [](const Owned& o) {
                    return carcass_board(o) && !starts(o.body.name, "Alu_") &&
                           (has(o.body.name, "Side") || has(o.body.name, "_Back") || has(o.body.name, "Base"));
                });
                std::string out;
                for (const Owned* o : s.bodies) {
                    if (!starts(o->body.name, "Alu_Bottom_") || !carcass) continue;
                    const double* b = o->body.box;
                    // Its length front to back: across the drawers' fronts.
                    bool along_y = true;
                    for (const Owned* f : s.bodies)
                        if (starts(f->body.name, "Alu_Front_")) along_y = test_assembled::plate_axis(f->body) == 1;
                    const double len = along_y ? b[4] - b[1] : b[3] - b[0];
                    for (int q = 0; q < 2; ++q)
                        if (b[q] < (*carcass)[q] - 0.1 || b[q + 3] > (*carcass)[q + 3] + 0.1)
                            out = o->body.name + " runs out of the carcass";
                    // The bottom is the slide and its front and back fittings.
                    if (out.empty() && (len < v.get<double>() - 1.0 || len > v.get<double>() + 5.0))
                        out = o->body.name + " " + cm(len) + " long";
                }
                return out;
            },
            "slide|slider|longer|shorten");
        row("combo_drawers", "", "that many drawers over the doors",
            [](const Scope& s, const util::Json& v) {
                const int n = drawer_fronts(s.bodies);
                return n == v.get<int>() ? std::string() : std::to_string(n) + " drawer fronts";
            },
            "drawer");
        row("combo_doors", "", "that many doors under the drawers",
            [](const Scope& s, const util::Json& v) {
                const int n = columns(s.bodies, door_leaf);
                return n == v.get<int>() ? std::string() : std::to_string(n) + " doors";
            },
            "door");
        row("door_count", "", "that many doors (OPEN: none)",
            [](const Scope& s, const util::Json& v) {
                const int n = columns(s.bodies, door_leaf);
                return n == v.get<int>() ? std::string() : std::to_string(n) + " doors";
            },
            "door|open");
        row("liftup_doors", "", "that many lift-up flaps",
            [](const Scope& s, const util::Json& v) {
                const int n = leaves(s.bodies, liftup_leaf);
                return n == v.get<int>() ? std::string() : std::to_string(n) + " flaps";
            },
            "flap|lift");

        // Construction and fronts.
        row("construction", std::string(word(cw::Construction::FaceFrame)), "face-frame members",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, [](const std::string& n) { return starts(n, "Face_Frame_"); }),
                            "no face frame");
            },
            "frameless|face frame|frame");
        row("construction", std::string(word(cw::Construction::Frameless)), "no face-frame member",
            [need](const Scope& s, const util::Json&) {
                return need(!any_of(s.bodies, [](const std::string& n) { return starts(n, "Face_Frame_"); }),
                            "a face frame");
            },
            "frame");
        row("hinge_left", "", "each door hung on that side",
            [](const Scope& s, const util::Json& v) {
                const auto sides = hinge_sides(s.bodies, s.c.rect ? &*s.c.rect : nullptr);
                if (sides.empty()) return std::string("no hung door");
                const int wrong = static_cast<int>(std::count(sides.begin(), sides.end(), !v.get<bool>()));
                return wrong == 0 ? std::string()
                                  : std::to_string(wrong) + " of " + std::to_string(sides.size()) + " doors hung on the " +
                                        (v.get<bool>() ? "right" : "left");
            },
            "hinge|hung|opens");
        row("gola", "", "a gola channel cut into the cabinet (NG: none)",
            [](const Scope& s, const util::Json& v) {
                bool cut = false;
                if (const auto at = s.k.sketches.find(s.c.name); at != s.k.sketches.end())
                    for (const auto& n : at->second) cut = cut || body_names::gola_sketch(n);
                return cut == v.get<bool>() ? std::string() : cut ? "a gola channel" : "no gola channel";
            },
            "gola");
        // The channel's height is measured up the carcass, from the
        // underside of its base (a plinth under it, or a wall unit's Z, aside).
        row("gola_z_cm", "", "the doors split where the channel stands",
            [](const Scope& s, const util::Json& v) {
                std::optional<double> floor;
                for (const Owned* o : s.bodies)
                    if (carcass_board(*o)) floor = std::min(floor.value_or(o->body.box[2]), o->body.box[2]);
                for (const Owned* o : s.bodies)
                    if (floor && door_leaf(o->body.name) && has(o->body.name, "Lower") &&
                        std::abs(o->body.box[5] - *floor - v.get<double>()) < 8.0)
                        return std::string();
                return std::string("no door split there");
            },
            "gola|channel");
        row("door_style", std::string(word(cw::DoorMaterial::AluGlass)), "aluminium-framed glass doors",
            [need](const Scope& s, const util::Json&) {
                return need(any_of(s.bodies, [](const std::string& n) { return has(n, "Glass"); }), "no glass door");
            },
            "glass|wooden door");
        row("door_style", std::string(word(cw::DoorMaterial::Solid)), "solid doors",
            [need](const Scope& s, const util::Json&) {
                return need(!any_of(s.bodies, [](const std::string& n) { return has(n, "Glass"); }), "a glass door");
            },
            "glass");
        row("alu_profile_w", "",
            "glass doors in an aluminium frame of that profile (the frame that much wider than its pane)",
            [](const Scope& s, const util::Json& v) {
                bool framed = false;
                for (const Owned* o : s.bodies) {
                    const auto at = o->body.name.find("_Alu_Frame");
                    if (at == std::string::npos) continue;
                    framed = true;
                    const std::string pane = o->body.name.substr(0, at) + "_Glass";
                    for (const Owned* p : s.bodies)
                        if (p->body.name == pane) {
                            const double profile = (width_in(s.c, *o) - width_in(s.c, *p)) / 2.0;
                            if (std::abs(profile - v.get<double>()) > 0.02)
                                return o->body.name + " is framed in " + cm(profile) + " profile";
                        }
                }
                return framed ? std::string() : std::string("no aluminium frame");
            },
            "glass|profile");
        row("lighting", "", "an LED groove cut into the carcass",
            [](const Scope& s, const util::Json& v) {
                bool cut = false;
                if (const auto at = s.k.sketches.find(s.c.name); at != s.k.sketches.end())
                    for (const auto& n : at->second) cut = cut || starts(n, "LED_");
                return cut == v.get<bool>() ? std::string() : cut ? "an LED groove" : "no LED groove";
            },
            "LED|light");
        for (const auto& w : cw::WOODS)
            row("finish", std::string(w.word), "its boards in that finish",
                [](const Scope& s, const util::Json& v) {
                    const std::string want = v.get<std::string>();
                    for (const Owned* o : s.bodies)
                        if (names_word(o->look, want) || has(o->look, want.c_str())) return std::string();
                    return std::string("no board in it");
                },
                "finish|colour|color");
        row("mdf_covers", "", "MDF covers where its sides stand bare (NMC: none of its own)",
            [](const Scope& s, const util::Json& v) {
                if (v.get<bool>()) return std::string();  // the cover planner's: where a side stands bare
                return any_of(s.bodies, [](const std::string& n) { return has(n, "MDF_Cover_Side"); })
                           ? std::string("a side cover")
                           : std::string();
            },
            "cover");
        row("spacer", "", "a filler's fixed front",
            [](const Scope& s, const util::Json& v) {
                const bool front = any_of(s.bodies, [](const std::string& n) { return has(n, "Spacer"); });
                return front == v.get<bool>() ? std::string() : front ? "a filler" : "no filler";
            },
            "filler|spacer");

        // Appliances and their openings.
        row("fridge_top_cm", "", "the fridge surround's top box that tall",
            [](const Scope& s, const util::Json& v) {
                const auto top = box_of(s.bodies, [](const Owned& o) { return starts(o.body.name, "Fridge_TopBox"); });
                if (!top) return std::string("no top box");
                return std::abs((*top)[5] - (*top)[2] - v.get<double>()) <= 0.6 ? std::string()
                                                                                  : "a top box " + cm((*top)[5] - (*top)[2]);
            },
            "top box|fridge");
        row("oven_cm", "", "an oven standing in a niche of its own",
            [](const Scope& s, const util::Json&) {
                return appliances_over(s, "Appliance_Oven_Body").empty() ? std::string("no oven") : std::string();
            },
            "oven|niche");
        row("microwave_cm", "", "a microwave in the tower",
            [](const Scope& s, const util::Json&) {
                return appliances_over(s, "Appliance_Microwave_Body").empty() ? std::string("no microwave")
                                                                               : std::string();
            },
            "microwave");
        row("sink", "", "a sink bowl over it",
            [](const Scope& s, const util::Json& v) {
                const bool bowl = !appliances_over(s, "Appliance_Sink_Basin").empty();
                return bowl == v.get<bool>() ? std::string() : bowl ? "a sink" : "no sink";
            },
            "sink");
        row("sink_w_cm", "", "the sink's bowl that wide",
            [](const Scope& s, const util::Json& v) {
                for (const Owned* b : appliances_over(s, "Appliance_Sink_Basin")) {
                    const double w = width_in(s.c, *b);
                    return std::abs(w - v.get<double>()) <= 1.0 ? std::string() : "a bowl " + cm(w) + " wide";
                }
                return std::string("no sink");
            },
            "sink|wide|narrow");
        row("stove", "", "a hob over it",
            [](const Scope& s, const util::Json& v) {
                const bool hob = !appliances_over(s, "Appliance_Hob_Glass").empty();
                return hob == v.get<bool>() ? std::string() : hob ? "a hob" : "no hob";
            },
            "hob|stove");
        row("stove_w_cm", "", "the hob's cut-out that wide",
            [](const Scope& s, const util::Json& v) {
                for (const Owned* b : appliances_over(s, "Appliance_Hob_Glass")) {
                    const double w = width_in(s.c, *b) - 4.0;
                    return std::abs(w - v.get<double>()) <= 1.0 ? std::string() : "a hob " + cm(w) + " wide";
                }
                return std::string("no hob");
            },
            "hob|wide|narrow");
        row("hood", "", "a hood in the wall unit over the hob",
            [](const Scope& s, const util::Json& v) {
                const bool hood = !appliances_over(s, "Appliance_Hood_Body").empty();
                return hood == v.get<bool>() ? std::string() : hood ? "a hood" : "no hood";
            },
            "hood");
        row("hood_class", "", "a hood of that class: a 60 within 62 cm, a 90 wider",
            [](const Scope& s, const util::Json& v) {
                for (const Owned* b : appliances_over(s, "Appliance_Hood_Body")) {
                    const double w = width_in(s.c, *b);
                    return (w <= 62.0) == (v.get<int>() <= 60) ? std::string() : "a hood " + cm(w) + " wide";
                }
                return std::string("no hood");
            },
            "hood");
        row("cover_h_cm", "", "the panel that tall",
            [](const Scope& s, const util::Json& v) {
                const auto p = box_of(s.bodies, [](const Owned& o) { return has(o.body.name, "Cover"); });
                if (!p) return std::string("no panel");
                return std::abs((*p)[5] - (*p)[2] - v.get<double>()) <= 0.6 ? std::string()
                                                                              : "a panel " + cm((*p)[5] - (*p)[2]);
            },
            "cover|panel|tall");
        row("corner_shelves", "", "that many corner shelves",
            [](const Scope& s, const util::Json& v) {
                static const std::regex shelf("Corner_L_Shelf(_\\d+)?");
                const int n = count_of(s.bodies, shelf);
                return n == v.get<int>() ? std::string() : std::to_string(n) + " corner shelves";
            },
            "shel");
        return r;
    }();
    return rows;
}

// The row of a code set to `value`: a closed set's row by its word, any
// other code's by its key alone; none when the table has none.
inline const CodeRow* row_of(const std::string& key, const util::Json& value) {
    const CodeRow* any = nullptr;
    for (const auto& r : code_rows()) {
        if (key != r.key) continue;
        if (r.value.empty()) any = &r;
        else if (value.is_string() && value.get<std::string>() == r.value) return &r;
    }
    return any;
}

// ------------------------------------------------------------ the account

// A code of a built cabinet with no evidence and no line.
struct Unaccounted {
    std::string cabinet, written, key, shows;
};

// The codes that stand for a compartment of their own; the rest are the
// cabinet's whole.
inline bool compartment_key(const std::string& key) {
    return key == "interior" || key == "shelf_count" || key == "drawer_count" || key == "drawer_style" ||
           key == "liftup_doors" || key == "gola" || key == "door_count" || key == "kind" || key == "sink" ||
           key == "sink_w_cm" || key == "stove" || key == "stove_w_cm" || key == "front_panels" ||
           key == "combo_drawers" || key == "combo_doors" || key == "oven_cm";
}

// The words of `texts` that set the code `key` as the reader reads them all:
// each word (or run of neighbouring words, "2 shelf") without which the
// code is read otherwise. A code that only counts among others ("PGH700",
// read with "3AD") is found so too.
inline std::vector<std::string> written_words(const std::vector<std::string>& texts, const std::string& key) {
    auto value = [&](const std::vector<std::string>& t) {
        const util::Json j = sketch_codes::parse(t).codes.set_to_json();
        return j.contains(key) ? j[key].dump() : std::string();
    };
    const std::string whole = value(texts);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string t = texts[i];
        std::replace_if(t.begin(), t.end(), [](char ch) { return ch == ',' || ch == ';'; }, ' ');
        const auto tokens = util::split(t);
        std::string run;
        for (std::size_t j = 0; j <= tokens.size(); ++j) {
            bool sets = false;
            if (j < tokens.size()) {
                std::vector<std::string> without = texts;
                std::vector<std::string> rest(tokens.begin(), tokens.end());
                rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(j));
                without[i] = util::join(rest, " ");
                sets = value(without) != whole;
            }
            if (sets) {
                run += (run.empty() ? "" : " ") + tokens[j];
            } else if (!run.empty()) {
                out.push_back(run);
                run.clear();
            }
        }
    }
    return out;
}

// The carcass boxes drawn on an island's stone (closed rectangles of its
// construction lines) that no carcass of the island stands in and no line
// of the island tells of: one box is the island's carcass, and a second one
// drawn under the same stone is built or told, never dropped.
// The closed boxes drawn on an island's stone other than the carcass the
// plan took, in the stone's own frame, largest first.
inline std::vector<island::Box> other_stone_boxes(const Built& k, const CabinetPlan& c) {
    std::vector<island::Box> out;
    if (!c.island || !c.rect || !c.island->plan.frame_ok()) return out;
    const auto item = std::find_if(k.drawn.begin(), k.drawn.end(), [&](const auto& i) { return i.name == c.name; });
    if (item == k.drawn.end()) return out;
    const auto& f = c.island->frame;
    std::vector<island::Segment> segments;
    for (const auto& l : item->lines) {
        const auto a = island::to_local(Vec3{l[0], l[1], l[2]}, f.pos, f.wdir, f.ddir);
        const auto b = island::to_local(Vec3{l[3], l[4], l[5]}, f.pos, f.wdir, f.ddir);
        if (island::point_in_stone(a[0], a[1], f.W, f.D, island::INSIDE_TOL) &&
            island::point_in_stone(b[0], b[1], f.W, f.D, island::INSIDE_TOL))
            segments.push_back({a[0], a[1], b[0], b[1]});
    }
    for (int n = 0; n < 8; ++n) {
        const auto box = island::find_box(segments, f.W, f.D);
        if (!box) break;
        for (const int i : box->used) segments[i] = {};
        if (c.island->box && *c.island->box == box->box) continue;  // the carcass the plan took
        out.push_back(box->box);
    }
    return out;
}

inline std::vector<std::string> dropped_boxes(const Built& k) {
    std::vector<std::string> out;
    if (!k.plan) return out;
    for (const auto& c : k.plan->cabinets) {
        if (bodies_of(k, c.name).empty()) continue;  // not built: its own line tells
        const auto boxes = other_stone_boxes(k, c);
        if (boxes.empty()) continue;
        const auto& f = c.island->frame;
        const bool told = std::any_of(k.attention.begin(), k.attention.end(), [&](const std::string& l) {
            return names_cabinet(l, c.name) && std::regex_search(l, std::regex("box", std::regex::icase));
        });
        for (const auto& box : boxes) {
            bool stands = false;
            for (const auto& o : k.bodies) {
                if (o.owner != c.name || !carcass_board(o)) continue;
                const auto q = island::to_local(centre_of(o), f.pos, f.wdir, f.ddir);
                stands = stands || island::point_in_box(q[0], q[1], box);
            }
            if (!stands && !told)
                out.push_back(c.name + ": the carcass box drawn at (" + cm(box[0]) + ", " + cm(box[1]) + ") - (" +
                              cm(box[2]) + ", " + cm(box[3]) + ") of its stone");
        }
    }
    return out;
}

inline std::vector<Unaccounted> unaccounted_codes(const Built& k) {
    std::vector<Unaccounted> out;
    if (!k.plan || !k.report) return out;
    for (const auto& v : profile_verdicts(k)) {
        if (v.outcome != Outcome::Built) continue;
        const CabinetPlan* cp = nullptr;
        for (const auto& c : k.plan->cabinets)
            if (c.name == v.cabinet) cp = &c;
        if (!cp || cp->texts.empty()) continue;
        const CabinetPlan& c = *cp;
        const auto all = bodies_of(k, c.name);
        std::vector<std::string> texts;
        for (const auto& t : c.texts) texts.push_back(t.text);
        // The scopes: the whole cabinet, then each compartment with the
        // texts written in it (an island's those inside its carcass box).
        struct Part {
            std::optional<std::size_t> at;
            std::vector<std::string> texts;
            Codes codes;
        };
        std::vector<Part> parts;
        const auto d = dividers_of(c);
        if (d) {
            std::vector<std::vector<std::string>> own(d->at.size() + 1);
            std::vector<std::string> outside;
            for (const auto& t : c.texts) {
                const bool in_box = !c.island || !c.island->box ||
                                    island::point_in_box(island::to_local(t.pos, c.island->frame.pos, c.island->frame.wdir,
                                                                          c.island->frame.ddir)[0],
                                                         island::to_local(t.pos, c.island->frame.pos, c.island->frame.wdir,
                                                                          c.island->frame.ddir)[1],
                                                         c.island->box);
                if (in_box) own[compartment_at(*d, d->along(t.pos))].push_back(t.text);
                else outside.push_back(t.text);
            }
            Codes whole = sketch_codes::parse_compartments(own, c.where, c.island.has_value()).whole;
            if (!outside.empty()) {
                // The stone's own codes are the island's.
                const Codes stone = sketch_codes::parse(outside, c.where, false).codes;
                if (stone.kind) whole.kind = stone.kind;
                if (stone.height_cm) whole.height_cm = stone.height_cm;
                if (stone.toekick_cm) whole.toekick_cm = stone.toekick_cm;
            }
            parts.push_back({std::nullopt, texts, whole});
            for (std::size_t i = 0; i < own.size(); ++i)
                if (!own[i].empty()) parts.push_back({i, own[i], sketch_codes::parse(own[i], c.where).codes});
        } else {
            // What is written in another box drawn on an island's stone is
            // that box's: it is built or told (`dropped_boxes`), not read
            // against the carcass the plan took.
            const auto others = other_stone_boxes(k, c);
            std::vector<std::string> own;
            for (const auto& t : c.texts) {
                bool elsewhere = false;
                if (c.island)
                    for (const auto& b : others) {
                        const auto q = island::to_local(t.pos, c.island->frame.pos, c.island->frame.wdir,
                                                        c.island->frame.ddir);
                        elsewhere = elsewhere || island::point_in_box(q[0], q[1], b);
                    }
                if (!elsewhere) own.push_back(t.text);
            }
            parts.push_back({std::nullopt, own, sketch_codes::parse(own, c.where, !c.island.has_value()).codes});
        }
        // A divided cabinet's hinge side is read for the whole, but it hangs
        // the doors of the compartments it is written in: a pair elsewhere
        // hangs outward, as a pair does.
        std::vector<const Owned*> hinged;
        if (d)
            for (const auto& part : parts)
                if (part.at && part.codes.hinge_left) {
                    const Scope in{k, c, {}, part.at, part.texts, part.codes};
                    for (const Owned* o : all)
                        if (in.over(centre_of(*o))) hinged.push_back(o);
                }
        for (const auto& part : parts) {
            Scope s{k, c, {}, part.at, part.texts, part.codes};
            for (const Owned* o : all)
                if (!part.at || s.over(centre_of(*o))) s.bodies.push_back(o);
            const util::Json set = part.codes.set_to_json();
            for (auto it = set.begin(); it != set.end(); ++it) {
                const std::string key = it.key();
                // A divided cabinet's compartment codes are held against
                // their compartment, the rest against the whole.
                if (d && (part.at.has_value() != compartment_key(key))) continue;
                if (c.island && !part.at && key == "kind") {
                    if (*it != sketch_codes::kind_text(sketch_codes::CabinetKind::Island)) continue;
                }
                const CodeRow* row = row_of(key, *it);
                const auto words = written_words(part.texts, key);
                const std::string written = words.empty() ? key : util::join(words, " ");
                Scope held = s;
                if (key == "hinge_left" && !hinged.empty()) held.bodies = hinged;
                const std::string shows = row ? row->check(held, *it) : "no row of evidence for it";
                if (shows.empty()) continue;
                // A line that names the cabinet and the code says what was
                // built instead.
                const std::regex told(row && *row->told ? row->told : "$^", std::regex::icase);
                const bool said = std::any_of(k.attention.begin(), k.attention.end(), [&](const std::string& line) {
                    if (!names_cabinet(line, c.name)) return false;
                    for (const auto& w : words)
                        if (names_word(line, w)) return true;
                    return std::regex_search(line, told);
                });
                if (!said)
                    out.push_back({c.name + (part.at ? " compartment " + std::to_string(*part.at + 1) : ""), written,
                                   key, shows});
            }
        }
    }
    return out;
}

inline void expect_codes_accounted(const Built& k) {
    ASSERT_TRUE(k.plan && k.report) << "the build's plan and report were not kept";
    int reported = 0;
    for (const auto& u : unaccounted_codes(k))
        if (reported++ < 12)
            ADD_FAILURE() << u.cabinet << ": `" << u.written << "` (" << u.key << ") is not built as written ("
                          << u.shows << ") and no line says so";
    for (const auto& d : dropped_boxes(k))
        ADD_FAILURE() << d << " is not built and no line says so";
}

// ------------------------------------------------------------ the lines

// The cabinet a line is about: its first "Cabinet N".
inline std::string cabinet_named(const std::string& line) {
    static const std::regex cab("Cabinet [0-9]+");
    std::smatch m;
    return std::regex_search(line, m, cab) ? m.str() : std::string();
}
inline const CabinetPlan* plan_of(const Built& k, const std::string& name) {
    if (!k.plan) return nullptr;
    for (const auto& c : k.plan->cabinets)
        if (c.name == name) return &c;
    return nullptr;
}
// The carcass of a cabinet across its drawn width: its boards' extent along
// the drawn frame's width direction, from the drawn origin; none for a
// cabinet with no frame or no board.
inline std::optional<std::array<double, 2>> carcass_across(const Built& k, const CabinetPlan& c) {
    if (!c.rect) return std::nullopt;
    const auto& r = *c.rect;
    std::optional<std::array<double, 2>> out;
    for (const auto& o : k.bodies) {
        if (o.owner != c.name || !(has(o.body.name, "Side") || has(o.body.name, "Base") || has(o.body.name, "Top")) ||
            test_assembled::cover_part(o) || !carcass_board(o))
            continue;
        for (const double x : {o.body.box[0], o.body.box[3]})
            for (const double y : {o.body.box[1], o.body.box[4]}) {
                const double u = (x - r.origin[0]) * r.wdir[0] + (y - r.origin[1]) * r.wdir[1];
                if (!out) out = std::array<double, 2>{u, u};
                (*out)[0] = std::min((*out)[0], u), (*out)[1] = std::max((*out)[1], u);
            }
    }
    return out;
}
inline double number_in(const std::smatch& m, int i) { return std::atof(m[i].str().c_str()); }

// A body's extent along a drawn frame's width direction, from its origin.
inline std::array<double, 2> span_along(const batch_plan::Frame& r, const Owned& o) {
    std::array<double, 2> out{1e9, -1e9};
    for (const double x : {o.body.box[0], o.body.box[3]})
        for (const double y : {o.body.box[1], o.body.box[4]}) {
            const double u = (x - r.origin[0]) * r.wdir[0] + (y - r.origin[1]) * r.wdir[1];
            out[0] = std::min(out[0], u), out[1] = std::max(out[1], u);
        }
    return out;
}

// A carcass's boards in an island's stone frame: their extent (x0, y0, x1,
// y1), none when it has none.
inline std::optional<std::array<double, 4>> carcass_on_stone(const Built& k, const CabinetPlan& c) {
    if (!c.island) return std::nullopt;
    const auto& f = c.island->frame;
    std::optional<std::array<double, 4>> out;
    for (const auto& o : k.bodies) {
        if (o.owner != c.name || !carcass_board(o)) continue;
        for (const double x : {o.body.box[0], o.body.box[3]})
            for (const double y : {o.body.box[1], o.body.box[4]}) {
                const auto q = island::to_local(Vec3{x, y, o.body.box[2]}, f.pos, f.wdir, f.ddir);
                if (!out) out = std::array<double, 4>{q[0], q[1], q[0], q[1]};
                (*out)[0] = std::min((*out)[0], q[0]), (*out)[1] = std::min((*out)[1], q[1]);
                (*out)[2] = std::max((*out)[2], q[0]), (*out)[3] = std::max((*out)[3], q[1]);
            }
    }
    return out;
}

// One kind of attention line: its words, what the model shows where it
// says so, and the check of it (empty where the model shows it). A kind
// that tells of no solid (a code read, a note on the papers) says so in
// `holds` and checks nothing: the code account holds the codes it tells.
struct LineRow {
    const char* name;
    std::regex pattern;
    const char* holds;
    std::function<std::string(const Built&, const std::string&, const std::smatch&)> check;
};

inline const std::vector<LineRow>& line_rows() {
    static const std::vector<LineRow> rows = [] {
        std::vector<LineRow> r;
        auto row = [&](const char* name, const char* pattern, const char* holds,
                       std::function<std::string(const Built&, const std::string&, const std::smatch&)> check = {}) {
            r.push_back({name, std::regex(pattern), holds, std::move(check)});
        };
        // What became of a profile: the cabinet named has no body.
        row("not built", "^(Failed|Not built): (Cabinet [0-9]+)", "no body of the cabinet named",
            [](const Built& k, const std::string&, const std::smatch& m) {
                return bodies_of(k, m[2].str()).empty() ? std::string() : m[2].str() + " has bodies";
            });
        row("not built, other", "^(Failed|Not built): ", "what it names was not made (the refusal rule holds it)");
        // A cover said to take a strip off a cabinet stands in that strip
        // (with what its own cover or filler takes, said after it).
        row("cover takes a strip",
            "(Cabinet [0-9]+).*: the tall unit's cover beside it takes ([0-9.]+) cm off (its left|its right|each) "
            "side(?:, and [^:]*)?: it is built ([0-9.]+) cm wide",
            "a cover in the strip beside the carcass, the carcass that wide",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->rect) return std::string("no such cabinet");
                const auto across = carcass_across(k, *c);
                if (!across) return std::string("no carcass");
                const double wide = (*across)[1] - (*across)[0], want = number_in(m, 4), t = number_in(m, 2);
                if (std::abs(wide - want) > 0.15) return "its carcass is " + cm(wide) + " wide";
                const auto& rr = *c->rect;
                const auto own = box_of(bodies_of(k, c->name), [](const Owned& o) { return carcass_board(o); });
                std::string out;
                for (const bool left : {true, false}) {
                    if ((left && m[3] == "its right") || (!left && m[3] == "its left")) continue;
                    const double lo = left ? (*across)[0] - t : (*across)[1], hi = lo + t;
                    bool stands = false;
                    for (const auto& o : k.bodies) {
                        if (!test_assembled::cover_part(o)) continue;
                        double u0 = 1e9, u1 = -1e9;
                        for (const double x : {o.body.box[0], o.body.box[3]})
                            for (const double y : {o.body.box[1], o.body.box[4]}) {
                                const double u = (x - rr.origin[0]) * rr.wdir[0] + (y - rr.origin[1]) * rr.wdir[1];
                                u0 = std::min(u0, u), u1 = std::max(u1, u);
                            }
                        const double z_common = std::min(o.body.box[5], (*own)[5]) - std::max(o.body.box[2], (*own)[2]);
                        if (u0 > lo - 0.2 && u1 < hi + 0.2 && u1 - u0 > 0.5 * t &&
                            z_common > 0.5 * ((*own)[5] - (*own)[2]))
                            stands = true;
                    }
                    if (!stands) out = std::string("no cover stands in the ") + cm(t) + " strip at its " +
                                       (left ? "left" : "right") + " side";
                }
                return out;
            });
        // A door said to open only so far meets what the line names there,
        // and names each cabinet it meets turned one step (5°) further.
        row("door stop", "^(Cabinet [0-9]+).*: its (.*) opens only to ([0-9]+)°: it meets (.*) \\(",
            "the door turned 5° further meets the part named, and meets no cabinet the line does not name",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const std::string cab = m[1].str(), met = m[4].str();
                const int deg = std::stoi(m[3].str());
                bool any = false, meets = false;
                std::string unnamed;
                for (const auto& d : k.bodies) {
                    if (d.owner != cab || d.hinges.size() < 2) continue;
                    for (const int more : {5, 10}) {
                        const auto open = test_assembled::leaf_opened(d, std::min(deg + more, 180));
                        if (!open) continue;
                        any = true;
                        for (const auto& [o, v] : test_assembled::leaf_meets(k.bodies, d, *open)) {
                            if (names_cabinet(met, o->owner) || has(met, "wall") || has(met, "oven") ||
                                has(met, "hood") || o->owner == "Room" || o->owner == "Appliances" ||
                                (has(met, "the stone of ") && starts(o->body.name, "Countertop")))
                                meets = true;
                            else if (more == 5 && o->owner != cab && starts(o->owner, "Cabinet ") && unnamed.empty())
                                unnamed = o->owner + "'s " + o->body.name;
                        }
                    }
                }
                if (!any) return std::string();  // a leaf the box cannot turn (on an angled wall)
                if (!meets) return "no door of it meets " + met + " by " + std::to_string(deg + 10) + "°";
                return unnamed.empty() ? std::string()
                                       : "turned to " + std::to_string(deg + 5) + "° it meets " + unnamed +
                                             ", which the line does not name";
            });
        // A worktop step is a step between slabs.
        row("worktop step", "the worktop steps at (Cabinet [0-9]+)", "the stone over it at another height than beside it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                // An L corner unit has no drawn rectangle: its carcass tells.
                auto box = box_of(bodies_of(k, c->name), [](const Owned& o) { return carcass_board(o); })
                               .value_or(std::array<double, 6>{});
                // A dishwasher gap has no carcass: its drawn outline up to the stone.
                if (c->kind == sketch_codes::CabinetKind::Dishwasher) {
                    if (!c->rect) return std::string("no drawn outline");
                    const auto& r = *c->rect;
                    box = {1e9, 1e9, r.origin[2], -1e9, -1e9, r.origin[2] + c->spec.height};
                    for (const double u : {0.0, r.width})
                        for (const double v : {0.0, r.depth}) {
                            const double x = r.origin[0] + u * r.wdir[0] + v * r.ddir[0];
                            const double y = r.origin[1] + u * r.wdir[1] + v * r.ddir[1];
                            box[0] = std::min(box[0], x), box[3] = std::max(box[3], x);
                            box[1] = std::min(box[1], y), box[4] = std::max(box[4], y);
                        }
                }
                const double cx = 0.5 * (box[0] + box[3]), cy = 0.5 * (box[1] + box[4]);
                const Owned* own = nullptr;
                for (const auto& o : k.bodies)
                    if (starts(o.body.name, "Countertop") && o.body.box[0] < cx && o.body.box[3] > cx &&
                        o.body.box[1] < cy && o.body.box[4] > cy && o.body.box[2] >= box[5] - 0.5)
                        own = &o;
                if (!own) return std::string("no stone over it");
                // The slab beside meets the slab over it, and stands within
                // 5 cm of its carcass: a cover on its end (1.8 cm) and the
                // stone's front overhang lie between carcass and neighbour.
                auto gap = [](const double* a, const double* b) {
                    return std::max(std::max(a[0] - b[3], b[0] - a[3]), std::max(a[1] - b[4], b[1] - a[4]));
                };
                for (const auto& o : k.bodies) {
                    if (!starts(o.body.name, "Countertop") || &o == own) continue;
                    if (gap(o.body.box, own->body.box) < 1.0 && gap(o.body.box, box.data()) < 5.0 &&
                        std::abs(o.body.box[5] - own->body.box[5]) > 0.5)
                        return std::string();
                }
                return std::string("the stone beside it stands at its height");
            });
        row("built width", "^(Cabinet [0-9]+)[^:]*: .*is built ([0-9.]+) cm wide, not ([0-9.]+)",
            "its part that wide (the oven's fascia)");
        row("window", "(Cabinet [0-9]+).*: it hangs in front of a window of the room for ([0-9.]+) cm",
            "the wall unit before a window's opening", [](const Built& k, const std::string&, const std::smatch& m) {
                const auto b = box_of(bodies_of(k, m[1].str()), [](const Owned&) { return true; }).value_or(std::array<double, 6>{});
                for (const auto& o : k.bodies)
                    if (o.owner == "Room" && has(o.body.name, "Window")) {
                        const double common = std::max(std::min(b[3], o.body.box[3]) - std::max(b[0], o.body.box[0]),
                                                       std::min(b[4], o.body.box[4]) - std::max(b[1], o.body.box[1]));
                        if (common > 1.0 && std::min(b[5], o.body.box[5]) > std::max(b[2], o.body.box[2]))
                            return std::string();
                    }
                return std::string("no window behind it");
            });
        // A cabinet before a door of the room: its bodies along the door's
        // opening (the leaf and frame set in the wall behind it) that far,
        // its own covers with them (a wall unit's inside its drawn width); a
        // dishwasher gap, which has no carcass, by its drawn outline where its
        // stand-in stands.
        row("door of the room", "^(Cabinet [0-9]+)[^:]*: it stands in front of a door of the room for ([0-9.]+) cm",
            "the cabinet standing against a door's opening, along it that far",
            [](const Built& k, const std::string&, const std::smatch& m) {
                auto b = box_of(bodies_of(k, m[1].str()), [](const Owned&) { return true; });
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!b && c && c->rect && c->kind == sketch_codes::CabinetKind::Dishwasher) {
                    const auto& r = *c->rect;
                    std::array<double, 6> gap{1e9, 1e9, r.origin[2], -1e9, -1e9, r.origin[2] + c->spec.height};
                    for (const double u : {0.0, r.width})
                        for (const double v : {0.0, r.depth})
                            for (int q = 0; q < 2; ++q) {
                                const double x = r.origin[q] + u * r.wdir[q] + v * r.ddir[q];
                                gap[q] = std::min(gap[q], x), gap[q + 3] = std::max(gap[q + 3], x);
                            }
                    for (const auto& o : k.bodies) {
                        const Vec3 p = centre_of(o);
                        if (o.owner == "Appliances" && starts(o.body.name, "Appliance_Dishwasher") && p[0] > gap[0] - 2.0 &&
                            p[0] < gap[3] + 2.0 && p[1] > gap[1] - 2.0 && p[1] < gap[4] + 2.0)
                            b = gap;
                    }
                }
                if (!b) return std::string("no such cabinet");
                std::map<std::string, std::array<double, 6>> doors;  // each door's parts, one box
                static const std::regex entry("Room_Entry_([0-9]+)_.*");
                for (const auto& o : k.bodies) {
                    std::smatch e;
                    if (o.owner != "Room" || !std::regex_match(o.body.name, e, entry)) continue;
                    auto& d = doors.try_emplace(e[1].str(), std::array<double, 6>{1e9, 1e9, 1e9, -1e9, -1e9, -1e9})
                                  .first->second;
                    for (int q = 0; q < 3; ++q)
                        d[q] = std::min(d[q], o.body.box[q]), d[q + 3] = std::max(d[q + 3], o.body.box[q + 3]);
                }
                double most = 0.0;
                for (const auto& [n, d] : doors) {
                    const double cx = std::min((*b)[3], d[3]) - std::max((*b)[0], d[0]);
                    const double cy = std::min((*b)[4], d[4]) - std::max((*b)[1], d[1]);
                    // Along the wall they share a stretch, across it the
                    // cabinet stands against the wall the door is set in.
                    const double along = std::max(cx, cy), across = std::min(cx, cy);
                    if (across > -30.0 && std::min((*b)[5], d[5]) - std::max((*b)[2], d[2]) > 1.0)
                        most = std::max(most, along);
                }
                if (most < 1.0) return std::string("no door of the room behind it");
                return most >= number_in(m, 2) - 2.0 ? std::string() : "it stands before a door for " + cm(most);
            });
        // UP on a cabinet standing on the drawn room's floor with no Z.
        row("UP on the floor",
            "^(Cabinet [0-9]+)[^:]*: UP is written, but it stands on the floor with no Z: built as a floor cabinet",
            "its carcass standing on the floor",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto b = box_of(bodies_of(k, m[1].str()), [](const Owned& o) { return carcass_board(o); });
                if (!b) return std::string("no carcass");
                return (*b)[2] < 40.0 ? std::string() : "its bottom at " + cm((*b)[2]);
            });
        // Aluminium slides longer than the carcass is deep inside: the
        // longest that fits, each drawer's bottom inside the carcass.
        row("slides shortened",
            "^(Cabinet [0-9]+)[^:]*: (?:compartment [0-9]+: )?its [0-9.]+ cm aluminium drawer slides are longer than "
            "its [0-9.]+ cm inside depth: ([0-9.]+) cm slides are built",
            "aluminium drawer bottoms for slides that long, inside the carcass",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto own = bodies_of(k, m[1].str());
                const auto carcass = box_of(own, [](const Owned& o) {
                    return carcass_board(o) && !starts(o.body.name, "Alu_") &&
                           (has(o.body.name, "Side") || has(o.body.name, "_Back") || has(o.body.name, "Base"));
                });
                if (!carcass) return std::string("no carcass");
                int bottoms = 0;
                for (const Owned* o : own) {
                    if (!starts(o->body.name, "Alu_Bottom_")) continue;
                    ++bottoms;
                    const double* b = o->body.box;
                    for (int q = 0; q < 2; ++q)
                        if (b[q] < (*carcass)[q] - 0.1 || b[q + 3] > (*carcass)[q + 3] + 0.1)
                            return o->body.name + " runs out of the carcass";
                    // A bottom runs up to 5 cm past its slide, as written.
                    if (std::min(b[3] - b[0], b[4] - b[1]) > number_in(m, 2) + 5.1)
                        return o->body.name + " is longer than " + cm(number_in(m, 2)) + " slides take";
                }
                return bottoms ? std::string() : std::string("no aluminium drawer");
            });
        // A cabinet drawn on a hanging sketch with no UP hangs as a wall unit.
        row("wall unit with no UP",
            "^(Cabinet [0-9]+)[^:]* stands ([0-9.]+) cm above the floor with no UP: built as a wall unit",
            "its carcass hung with its bottom at that height, on no plinth",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto own = bodies_of(k, m[1].str());
                const auto b = box_of(own, [](const Owned& o) { return carcass_board(o); });
                if (!b) return std::string("no carcass");
                if (std::abs((*b)[2] - number_in(m, 2)) > 0.6) return "its bottom at " + cm((*b)[2]);
                return any_of(own, [](const std::string& n) { return starts(n, "Toekick"); }) ? std::string("a plinth under it")
                                                                                              : std::string();
            });
        // A thickness the shop does not stock is built as written, told.
        row("board not stocked",
            "^(Cabinet [0-9]+)[^:]*: \"[TB][0-9.]+\" builds its (carcass|back) of ([0-9.]+) mm board, a board the shop "
            "does not stock",
            "its sides (its back) of that board, as written",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto own = bodies_of(k, m[1].str());
                const auto t = m[2] == "carcass" ? side_thickness(own) : back_thickness(own);
                if (!t) return "no " + std::string(m[2] == "carcass" ? "side" : "back");
                return std::abs(*t - number_in(m, 3) / 10.0) <= 0.05 ? std::string() : "it is " + cm(*t) + " thick";
            });
        // A mid-height channel where no doors split: a plain gola, no door
        // split.
        row("channel read as G",
            "^(Cabinet [0-9]+)[^:]*: \"G[0-9.]+\" splits a door cabinet's doors at a mid-height channel, and (.*); it is "
            "read as G$",
            "a gola channel cut into it, and no door of it split at a channel",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto own = bodies_of(k, m[1].str());
                if (any_of(own, [](const std::string& n) { return door_leaf(n) && has(n, "Door_Lower"); }))
                    return std::string("a door split at a channel");
                if (m[2] == "this is an appliance tower") return std::string();  // its channels stand between its zones
                bool cut = false;
                if (const auto at = k.sketches.find(m[1].str()); at != k.sketches.end())
                    for (const auto& n : at->second) cut = cut || body_names::gola_sketch(n);
                return cut ? std::string() : std::string("no gola channel");
            });
        // Covers and fillers that leave no carcass are left off it.
        row("too narrow for covers",
            "^(Cabinet [0-9]+) is too narrow for its covers and filler zones; it is built at its drawn width without them",
            "its carcass as wide as drawn, with no side cover or filler of its own",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->rect) return std::string("no such cabinet");
                const auto across = carcass_across(k, *c);
                if (!across) return std::string("no carcass");
                if (std::abs((*across)[1] - (*across)[0] - c->rect->width) > 0.15)
                    return "its carcass is " + cm((*across)[1] - (*across)[0]) + " wide";
                for (const Owned* o : bodies_of(k, c->name))
                    if (has(o->body.name, "Cover_Side") || has(o->body.name, "Spacer")) return o->body.name + " stands";
                return std::string();
            });
        // An L corner unit's two doors each hang on the end of their arm,
        // away from the corner between them, whatever hinge side is written.
        row("hinge side on an L corner",
            "^(Cabinet [0-9]+)[^:]*: H[RL] is not built on an L corner unit: each of its two doors hangs on the end of "
            "its own arm",
            "two hung doors, each hinged at its end away from the other",
            [](const Built& k, const std::string&, const std::smatch& m) {
                std::vector<const Owned*> doors;
                for (const Owned* o : bodies_of(k, m[1].str()))
                    if (starts(o->body.name, "Corner_L_Door_")) doors.push_back(o);
                if (doors.size() != 2) return std::to_string(doors.size()) + " doors";
                for (std::size_t i = 0; i < 2; ++i) {
                    const Owned& d = *doors[i];
                    const Owned& other = *doors[1 - i];
                    if (d.hinges.size() < 2) return d.body.name + " is hung on no hinge";
                    const double* b = d.body.box;
                    const int a = b[3] - b[0] >= b[4] - b[1] ? 0 : 1;  // along the door
                    double h = 0.0;
                    for (const auto& p : d.hinges) h += p[a] / static_cast<double>(d.hinges.size());
                    const double toward = 0.5 * (other.body.box[a] + other.body.box[a + 3]);
                    // Its corner end: the end nearer the other door.
                    const bool corner_lo = std::abs(b[a] - toward) < std::abs(b[a + 3] - toward);
                    const bool hinged_lo = std::abs(h - b[a]) < std::abs(h - b[a + 3]);
                    if (hinged_lo == corner_lo) return d.body.name + " is hinged at the corner";
                }
                return std::string();
            });
        row("hinge side on a blind corner",
            "^(Cabinet [0-9]+)[^:]*: H[RL] is not built on a blind corner unit: its door hangs on its (left|right), at "
            "its open end",
            "its door hung on that side",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto sides = hinge_sides(bodies_of(k, m[1].str()));
                if (sides.empty()) return std::string("no hung door");
                const bool left = m[2] == "left";
                return std::all_of(sides.begin(), sides.end(), [&](bool s) { return s == left; })
                           ? std::string()
                           : std::string("a door hung on the other side");
            });
        // A corner rectangle whose codes turned the corner plan off: built
        // as written, an ordinary cabinet with no blind corner made of it.
        row("corner planning off",
            "^(Cabinet [0-9]+)[^:]*: .* turn corner planning off, so it is built as an ordinary cabinet and not as a "
            "blind corner against (Cabinet [0-9]+)",
            "the cabinet built, and no blind corner of it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                if (c->corner) return std::string("a corner unit is planned of it");
                return bodies_of(k, m[1].str()).empty() ? std::string("no body of it") : std::string();
            });
        // A corner box whose neighbour is not built: built as drawn alone,
        // an ordinary cabinet, and a cabinet of the sketch named is not
        // built.
        row("corner against a cabinet not built",
            "^(Cabinet [0-9]+)[^:]*: it is built as an ordinary cabinet and not as a blind corner: the cabinet of "
            "sketch \"([^\"]+)\" whose end would cover its front is not built",
            "the cabinet built, no blind corner of it, and a cabinet of that sketch not built",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                if (c->corner) return std::string("a corner unit is planned of it");
                if (bodies_of(k, m[1].str()).empty()) return std::string("no body of it");
                const bool left_out = std::any_of(k.plan->cabinets.begin(), k.plan->cabinets.end(), [&](const CabinetPlan& o) {
                    return o.where.sketch == m[2].str() && o.planned_away && bodies_of(k, o.name).empty();
                });
                return left_out ? std::string() : "every cabinet of sketch \"" + m[2].str() + "\" is built";
            });
        // A dishwasher gap at an inside corner: the stand-in's front stops
        // that far in from the gap's end.
        row("dishwasher front short",
            "^(Cabinet [0-9]+)[^:]*: the dishwasher's front is shown ([0-9.]+) cm short of its (left|right) end",
            "the dishwasher stand-in's front ending that far in from the gap's end",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->rect) return std::string("no such cabinet");
                Scope s{k, *c, {}, std::nullopt, {}, c->codes};
                const auto fronts = appliances_over(s, "Appliance_Dishwasher_Front");
                if (fronts.empty()) return std::string("no dishwasher front over it");
                const auto u = span_along(*c->rect, *fronts.front());
                const double short_by = m[3] == "left" ? u[0] : c->rect->width - u[1];
                return std::abs(short_by - number_in(m, 2)) <= 0.15 ? std::string()
                                                                    : "its front stops " + cm(short_by) + " short";
            });
        // A dishwasher gap taller than the standard's machine: the stand-in,
        // that high on the floor, that far under the stone over it.
        row("dishwasher gap height",
            "^(Cabinet [0-9]+)[^:]*: its dishwasher gap is ([0-9.]+) cm high to the worktop, ([0-9.]+) cm over the "
            "shop standard's ([0-9.]+) cm dishwasher",
            "the dishwasher stand-in that high on the floor, the stone over it that high",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->rect) return std::string("no such cabinet");
                Scope s{k, *c, {}, std::nullopt, {}, c->codes};
                const auto dw = appliances_over(s, "Appliance_Dishwasher_Body");
                if (dw.empty()) return std::string("no dishwasher over it");
                const double* b = dw.front()->body.box;
                const double cx = 0.5 * (b[0] + b[3]), cy = 0.5 * (b[1] + b[4]);
                double under = 1e9;
                for (const auto& o : k.bodies)
                    if (starts(o.body.name, "Countertop") && o.body.box[0] < cx && o.body.box[3] > cx &&
                        o.body.box[1] < cy && o.body.box[4] > cy && o.body.box[2] >= b[5] - 0.5)
                        under = std::min(under, o.body.box[2]);
                if (under > 1e8) return std::string("no stone over it");
                if (std::abs(b[5] - b[2] - number_in(m, 4)) > 0.15) return "its dishwasher is " + cm(b[5] - b[2]) + " high";
                if (std::abs(under - b[2] - number_in(m, 2)) > 0.15)
                    return "its stone stands " + cm(under - b[2]) + " over the dishwasher's floor";
                return std::abs(under - b[5] - number_in(m, 3)) <= 0.15
                           ? std::string()
                           : "its dishwasher stands " + cm(under - b[5]) + " under the stone";
            });
        // One carcass box to a stone: the largest built, the other not.
        row("second island box",
            "^(Cabinet [0-9]+) \\(island\\): the construction box of ([0-9.]+) x ([0-9.]+) cm under its stone.* is not "
            "built: an island takes one carcass box, and the largest \\(([0-9.]+) x ([0-9.]+) cm\\) is built",
            "the carcass in the box of that size, none in the other",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->island || !c->island->box) return std::string("no island box");
                const auto& f = c->island->frame;
                const auto& box = *c->island->box;
                if (std::abs(box[2] - box[0] - number_in(m, 4)) > 0.15 || std::abs(box[3] - box[1] - number_in(m, 5)) > 0.15)
                    return "its carcass box is " + cm(box[2] - box[0]) + " x " + cm(box[3] - box[1]);
                const auto others = other_stone_boxes(k, *c);
                bool in_box = false;
                for (const auto& o : k.bodies) {
                    if (o.owner != c->name || !carcass_board(o)) continue;
                    const auto q = island::to_local(centre_of(o), f.pos, f.wdir, f.ddir);
                    in_box = in_box || island::point_in_box(q[0], q[1], box);
                    for (const auto& other : others)
                        if (std::abs(other[2] - other[0] - number_in(m, 2)) <= 0.15 &&
                            std::abs(other[3] - other[1] - number_in(m, 3)) <= 0.15 &&
                            island::point_in_box(q[0], q[1], other))
                            return o.body.name + " stands in the box not built";
                }
                return in_box ? std::string() : std::string("no carcass in the largest box");
            });
        // The seating overhang told: the stone past its carcass that far.
        row("seating overhang", "^(Cabinet [0-9]+) \\(island\\): seating overhang ([0-9.]+) cm (needs support|is tight)",
            "the stone reaching that far past its carcass, front or back",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->island) return std::string("no island");
                const auto b = carcass_on_stone(k, *c);
                if (!b) return std::string("no carcass");
                const double want = number_in(m, 2);
                for (const double ov : {(*b)[1], c->island->frame.D - (*b)[3]})
                    if (std::abs(ov - want) <= 1.0) return std::string();
                return "the stone reaches " + cm((*b)[1]) + " and " + cm(c->island->frame.D - (*b)[3]) +
                       " past its carcass";
            });
        row("too long for a sheet", "^(?:(Cabinet [0-9]+)'s )?([A-Za-z_0-9]+) is ([0-9.]+) cm long, too big for their sheet",
            "a part that long",
            [](const Built& k, const std::string&, const std::smatch& m) {
                for (const auto& o : k.bodies)
                    if ((m[1].matched ? o.owner == m[1].str() && o.body.name == m[2].str()
                                      : o.owner == m[2].str() || o.body.name == m[2].str())) {
                        const double* b = o.body.box;
                        const double len = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
                        return std::abs(len - number_in(m, 3)) <= 0.15 ? std::string() : o.body.name + " is " + cm(len);
                    }
                return std::string("no such part");
            });
        row("FF not built", "(Cabinet [0-9]+)[^:]*: FF is not built on", "no face-frame member in it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                return any_of(bodies_of(k, m[1].str()), [](const std::string& n) { return starts(n, "Face_Frame_"); })
                           ? std::string("a face frame stands")
                           : std::string();
            });
        row("GL not built", "(Cabinet [0-9]+)[^:]*: GL is not built on a face-frame cabinet", "no glass in it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                return any_of(bodies_of(k, m[1].str()), [](const std::string& n) { return has(n, "Glass"); })
                           ? std::string("a glass door stands")
                           : std::string();
            });
        // A drawer under a sink's bowl: its front fixed, no box of its number
        // (an aluminium set's by its band, the bottom one first), the bowl
        // standing over the cabinet. In a divided cabinet the drawers are
        // those of the compartment the bowl stands over, each compartment's
        // numbered from 1. With NFP neither the box nor a front is built.
        auto under_the_bowl = [](const Built& k, const std::smatch& m, bool fixed) {
            const CabinetPlan* c = plan_of(k, m[1].str());
            if (!c) return std::string("no such cabinet");
            const Scope whole{k, *c, {}, std::nullopt, {}, c->codes};
            const auto bowls = appliances_over(whole, "Appliance_Sink_Basin");
            if (bowls.empty()) return std::string("no bowl over it");
            std::optional<std::size_t> under;
            if (const auto d = dividers_of(*c)) under = compartment_at(*d, d->along(centre_of(*bowls.front())));
            const Scope scope{k, *c, {}, under, {}, c->codes};
            std::vector<const Owned*> own;
            for (const Owned* o : bodies_of(k, c->name))
                if (!under || scope.over(centre_of(*o))) own.push_back(o);
            static const char* const bands[] = {"Bottom", "Middle", "Top"};
            const int number = std::stoi(m[2].str());
            const bool alu = fixed && m[3].matched;
            const std::string box = alu ? number >= 1 && number <= 3 ? std::string("_") + bands[number - 1]
                                                                     : std::string("?")
                                        : "Drawer_" + m[2].str() + "_";
            auto box_part = [&](const std::string& n) {
                return alu ? (starts(n, "Alu_Bottom") || starts(n, "Alu_Back")) && n.ends_with(box)
                           : starts(n, box.c_str()) && !has(n, "Front");
            };
            if (any_of(own, box_part)) return "drawer " + m[2].str() + " has its box";
            const bool front =
                any_of(own, [&](const std::string& n) { return starts(n, ("Sink_Front_Panel_" + m[2].str()).c_str()); });
            if (fixed && !front) return std::string("no fixed front");
            if (!fixed && front) return std::string("a fixed front stands there");
            return std::string();
        };
        row("drawer under the bowl",
            "(Cabinet [0-9]+)[^:]*: drawer ([0-9]+)( of the aluminium set)? is built as a fixed front, with no box: "
            "the sink's bowl stands",
            "a fixed front, no box of that number, a bowl over the cabinet (over its compartment)",
            [=](const Built& k, const std::string&, const std::smatch& m) { return under_the_bowl(k, m, true); });
        row("drawer under the bowl, no fronts",
            "(Cabinet [0-9]+)[^:]*: drawer ([0-9]+) is not built, and no front stands in its place: the sink's bowl "
            "stands",
            "no box of that number and no front in its place, a bowl over the cabinet (over its compartment)",
            [=](const Built& k, const std::string&, const std::smatch& m) { return under_the_bowl(k, m, false); });
        row("drawer box cut", "(Cabinet [0-9]+)[^:]*: drawer box ([0-9]+) is built ([0-9.]+) cm tall", "that box that tall",
            [](const Built& k, const std::string&, const std::smatch& m) {
                for (const auto& o : k.bodies)
                    if (o.owner == m[1].str() && o.body.name == "Drawer_" + m[2].str() + "_Left") {
                        const double h = o.body.box[5] - o.body.box[2];
                        return std::abs(h - number_in(m, 3)) <= 0.1 ? std::string() : "its side is " + cm(h);
                    }
                return std::string("no such box");
            });
        // A pair hinges outward whatever the code says: a door hung on each side.
        row("pair hinges outward",
            "(Cabinet [0-9]+)[^:]*: (HL|HR) is not built on a pair of doors: each hangs on its outer side",
            "doors hung on both sides", [](const Built& k, const std::string&, const std::smatch& m) {
                const auto sides = hinge_sides(bodies_of(k, m[1].str()));
                const auto left = std::count(sides.begin(), sides.end(), true);
                return left > 0 && left < static_cast<long>(sides.size())
                           ? std::string()
                           : std::to_string(sides.size()) + " doors, " + std::to_string(left) + " hung on the left";
            });
        row("no door to hinge",
            "(Cabinet [0-9]+)[^:]*: (HL|HR) is not built on [^:]*: (it hangs no door|its flaps hinge on their top edge)",
            "no door of it hung on a side", [](const Built& k, const std::string&, const std::smatch& m) {
                const auto sides = hinge_sides(bodies_of(k, m[1].str()));
                return sides.empty() ? std::string() : std::to_string(sides.size()) + " doors hung on a side";
            });
        row("no door to glaze", "(Cabinet [0-9]+)[^:]*: GL[0-9]* is not built on [^:]*: it hangs no door",
            "no glass in it", [](const Built& k, const std::string&, const std::smatch& m) {
                for (const Owned* o : bodies_of(k, m[1].str()))
                    if (has(o->body.name, "Glass") || has(o->body.name, "_Alu_Frame"))
                        return o->body.name + " is built";
                return std::string();
            });
        row("no corner shelves", "(Cabinet [0-9]+)[^:]*: CS[0-9]+ is not built on [^:]*: corner shelves stand in an L",
            "no corner shelf in it", [](const Built& k, const std::string&, const std::smatch& m) {
                static const std::regex shelf("Corner_L_Shelf(_\\d+)?");
                const int n = count_of(bodies_of(k, m[1].str()), shelf);
                return n == 0 ? std::string() : std::to_string(n) + " corner shelves";
            });
        row("no front to paint", "(Cabinet [0-9]+)[^:]*: WHITE paints a cabinet's fronts, and .*: nothing is painted",
            "no part of it painted white", [](const Built& k, const std::string&, const std::smatch& m) {
                for (const Owned* o : bodies_of(k, m[1].str()))
                    if (names_word(o->look, "White")) return o->body.name + " is painted white";
                return std::string();
            });
        // A slide spacer that misses the gap behind a stile: its layers that
        // thick together on the panel, and, where a stile of the cabinet
        // stands before that panel, the gap and the step to the stile's
        // inner edge as told.
        row("slide spacer off its gap",
            "^(Cabinet [0-9]+)[^:]*: ((?:Comp[0-9]+_)?)Drawer_Slide_Spacer_(L|R) is ([0-9.]+) mm[^:]* where the face "
            "frame leaves ([0-9.]+) mm: the slide sits ([0-9.]+) mm (inside|behind) the stile",
            "its spacer that thick on the panel, its face that far from the stile's inner edge",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->rect) return std::string("no such cabinet");
                const std::regex layer(m[2].str() + "Drawer_Slide_Spacer_" + m[3].str() + "[0-9]*");
                std::array<double, 2> stack{1e9, -1e9}, left{}, right{};
                std::vector<std::array<double, 2>> stiles;
                bool any = false, have_l = false, have_r = false;
                for (const Owned* o : bodies_of(k, c->name)) {
                    const auto u = span_along(*c->rect, *o);
                    if (std::regex_match(o->body.name, layer)) {
                        any = true;
                        stack = {std::min(stack[0], u[0]), std::max(stack[1], u[1])};
                    } else if (starts(o->body.name, "Face_Frame_Stile")) {
                        stiles.push_back(u);
                        if (o->body.name == "Face_Frame_Stile_L") left = u, have_l = true;
                        if (o->body.name == "Face_Frame_Stile_R") right = u, have_r = true;
                    }
                }
                if (!any) return std::string("no such spacer");
                if (std::abs((stack[1] - stack[0]) * 10.0 - number_in(m, 4)) > 0.2)
                    return "its spacer is " + cm(stack[1] - stack[0]) + " thick";
                // Which way the cabinet's left lies along its frame.
                const bool left_low = !(have_l && have_r) || left[0] < right[0];
                const bool panel_low = (m[3] == "L") == left_low;
                const double panel = panel_low ? stack[0] : stack[1], face = panel_low ? stack[1] : stack[0];
                const double inwards = panel_low ? 1.0 : -1.0;
                for (const auto& s : stiles) {
                    if (panel < s[0] - 0.05 || panel > s[1] + 0.05) continue;
                    const double edge = panel_low ? s[1] : s[0];
                    const double gap = std::abs(edge - panel) * 10.0, step = (face - edge) * inwards * 10.0;
                    if (std::abs(gap - number_in(m, 5)) > 0.2) return "the stile leaves " + cm(gap / 10.0);
                    if ((m[7] == "inside") != (step > 0.0) || std::abs(std::abs(step) - number_in(m, 6)) > 0.2)
                        return "its face stands " + cm(step / 10.0) + " inside the stile's edge";
                    return std::string();
                }
                return std::string();  // no stile of its own before that panel (a band at a corner)
            });
        // A glass leaf too small for its profile: framed in the narrow one
        // (its pane that much narrower than the leaf), or built solid.
        row("glass leaf too small",
            "^(Cabinet [0-9]+)[^:]*: a [0-9]+ mm aluminium profile leaves no glass in its (?:doors?|flaps?), "
            "([0-9.]+) cm wide and [0-9.]+ cm high: (?:they are|it is) (framed in ([0-9]+) mm profile|built solid)",
            "each leaf that wide framed in that profile around its pane, or no frame or pane on it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                const auto own = bodies_of(k, c->name);
                const double w = number_in(m, 2);
                int leaves = 0;
                for (const Owned* o : own) {
                    if (!(door_leaf(o->body.name) || liftup_leaf(o->body.name)) || has(o->body.name, "_Glass") ||
                        std::abs(width_in(*c, *o) - w) > 0.06)
                        continue;
                    ++leaves;
                    const bool framed = has(o->body.name, "_Alu_Frame");
                    if (!m[4].matched) {
                        if (framed) return o->body.name + " is an aluminium frame";
                        continue;
                    }
                    if (!framed) return o->body.name + " is no aluminium frame";
                    const std::string pane = o->body.name.substr(0, o->body.name.find("_Alu_Frame")) + "_Glass";
                    const auto p =
                        std::find_if(own.begin(), own.end(), [&](const Owned* b) { return b->body.name == pane; });
                    if (p == own.end()) return o->body.name + " holds no pane";
                    const double profile = (w - width_in(*c, **p)) / 2.0;
                    if (std::abs(profile * 10.0 - number_in(m, 4)) > 0.2)
                        return o->body.name + "'s profile is " + cm(profile);
                }
                return leaves || !m[4].matched ? std::string() : "no leaf " + cm(w) + " wide";
            });
        row("two narrow doors", "(Cabinet [0-9]+)[^:]*: two doors on its ([0-9.]+) cm front", "two doors on it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const int n = columns(bodies_of(k, m[1].str()), door_leaf);
                return n == 2 ? std::string() : std::to_string(n) + " doors";
            });
        row("up to the ceiling",
            "^(Cabinet [0-9]+)[^:]* is built ([0-9.]+) cm high, up to the ceiling at ([0-9.]+) cm",
            "the carcass that high, its top at the ceiling",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto b = box_of(bodies_of(k, m[1].str()), [](const Owned& o) { return carcass_board(o); });
                if (!b) return std::string("no carcass");
                if (std::abs((*b)[5] - (*b)[2] - number_in(m, 2)) > 0.6) return "a carcass " + cm((*b)[5] - (*b)[2]);
                return std::abs((*b)[5] - number_in(m, 3)) <= 0.6 ? std::string() : "its top at " + cm((*b)[5]);
            });
        row("back faces the room", "^(Cabinet [0-9]+)'s back faces the room: draw a CVR behind it",
            "a note on a bare back, drawn without a cover behind it");
        row("stone left uncut", "^(Cabinet [0-9]+): the island's stone is not cut for the (sink|hob)",
            "no bowl or hob set in the island's stone", [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                Scope s{k, *c, {}, std::nullopt, {}, c->codes};
                return appliances_over(s, m[2] == "sink" ? "Appliance_Sink_Basin" : "Appliance_Hob_Glass").empty()
                           ? std::string()
                           : "a " + m[2].str() + " stands in the stone";
            });
        row("hood over no hob", "(Cabinet [0-9]+)[^:]*: HOOD is built over no hob", "a hood in it");
        // The width a cut-out is built at, where the code asks for more: the
        // part standing in it, `less` wider (a hob's glass) or narrower.
        auto width_over = [](const char* part, double less) {
            return [part, less](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                Scope s{k, *c, {}, std::nullopt, {}, c->codes};
                for (const Owned* b : appliances_over(s, part)) {
                    const double w = width_in(*c, *b) - less;
                    return std::abs(w - number_in(m, 2)) <= 0.15 ? std::string() : "it is built " + cm(w) + " wide";
                }
                return std::string("none stands over it");
            };
        };
        row("hob cut-out narrowed", "^(Cabinet [0-9]+)[^:]*: \"ST[0-9]+\" asks for a [0-9.]+ cm hob.* the hob is built on a "
            "([0-9.]+) cm cut-out",
            "the hob's glass over a cut-out that wide", width_over("Appliance_Hob_Glass", 4.0));
        row("bowl narrowed", "^(Cabinet [0-9]+)[^:]*: \"SINK[0-9]+\" asks for a [0-9.]+ cm bowl.* the bowl is built "
            "([0-9.]+) cm wide",
            "the sink's bowl that wide", width_over("Appliance_Sink_Basin", 0.0));
        // A tap kept under a wall unit hung low over the worktop: that high,
        // its top under the unit's lowest board.
        row("tap under a wall unit",
            "^(Cabinet [0-9]+)[^:]*: the sink's tap is built ([0-9.]+) cm high, under the [0-9.]+ cm it stands: "
            "(Cabinet [0-9]+)",
            "the tap that high, its top under the wall unit named", [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                Scope s{k, *c, {}, std::nullopt, {}, c->codes};
                const auto taps = appliances_over(s, "Appliance_Sink_Tap");
                if (taps.empty()) return std::string("no tap stands over it");
                const double* t = taps.front()->body.box;
                if (std::abs(t[5] - t[2] - number_in(m, 2)) > 0.15) return "the tap is built " + cm(t[5] - t[2]) + " high";
                for (const auto& o : k.bodies)
                    if (o.owner == m[3].str() && o.body.box[2] < t[5]) return m[3].str() + "'s " + o.body.name + " stands lower";
                return std::string();
            });
        row("hood narrowed", "^(Cabinet [0-9]+)[^:]*: \"HOOD[0-9]+\" asks for a [0-9]+ cm hood.* takes ([0-9.]+) cm, and "
            "the hood is built on that",
            "the hood in it on a cut-out that wide", width_over("Appliance_Hood_Body", -0.6));
        row("no lighting slot", "^(Cabinet [0-9]+)[^:]*: LED cuts a lighting slot into a cabinet's carcass, and this is",
            "no LED groove in it", [](const Built& k, const std::string&, const std::smatch& m) {
                if (const auto at = k.sketches.find(m[1].str()); at != k.sketches.end())
                    for (const auto& n : at->second)
                        if (starts(n, "LED_")) return std::string("an LED groove is cut");
                return std::string();
            });
        row("codes on the stone", "^(Cabinet [0-9]+)[^:]*: .* written on the island's stone",
            "built without them: with no carcass drawn, a hollow island with no front",
            [](const Built& k, const std::string& line, const std::smatch& m) {
                if (!has(line, "island is hollow")) return std::string();  // the code account holds them
                return any_of(bodies_of(k, m[1].str()),
                              [](const std::string& n) { return door_leaf(n) || body_names::drawer_front(n).has_value(); })
                           ? std::string("a front stands in it")
                           : std::string();
            });
        row("no free hood for it", "^(Cabinet [0-9]+): no free-hanging hood is placed over its hob",
            "no hood over its hob", [](const Built& k, const std::string&, const std::smatch& m) {
                const auto hob = box_of(bodies_of(k, m[1].str()), [](const Owned&) { return true; });
                if (!hob) return std::string("no such cabinet");
                for (const auto& o : k.bodies)
                    if (o.owner == "Appliances" && o.body.name == "Appliance_Hood_Canopy") {
                        const Vec3 c = centre_of(o);
                        if (c[0] > (*hob)[0] && c[0] < (*hob)[3] && c[1] > (*hob)[1] - 10.0 && c[1] < (*hob)[4] + 10.0)
                            return std::string("a hood hangs over it");
                    }
                return std::string();
            });
        row("no free-hanging hood", "(Cabinet [0-9]+) hangs over the hob of (Cabinet [0-9]+): no free-hanging hood",
            "no hood over the hob named",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const auto hob = box_of(bodies_of(k, m[2].str()), [](const Owned&) { return true; });
                if (!hob) return std::string("no such cabinet");
                for (const auto& o : k.bodies)
                    if (o.owner == "Appliances" && o.body.name == "Appliance_Hood_Body") {
                        const Vec3 c = centre_of(o);
                        if (c[0] > (*hob)[0] && c[0] < (*hob)[3] && c[1] > (*hob)[1] && c[1] < (*hob)[4])
                            return std::string("a hood hangs over it");
                    }
                return std::string();
            });
        row("cover strip at the ceiling", "the cover strip stops at", "the strip's panel topped there");
        // What the reading and the builders tell of codes and papers: no
        // solid shows it (the code account holds the codes).
        row("reading", "^Sketch text of ", "a code as read: no solid");
        // Fewer drawers than written, where the lowest front leaves its box
        // no room over the carcass floor: that many boxes in the cabinet.
        row("fewer drawers for their fronts",
            "^Warning: (Cabinet [0-9]+): [0-9]+ drawers leave the lowest front [0-9.]+ cm over the [0-9.]+ cm carcass "
            "floor, no room for its box: (no drawer is|([0-9]+) drawers? (is|are)) built$",
            "that many drawer boxes in it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const int want = m[3].matched ? std::stoi(m[3].str()) : 0;
                const int n = drawer_boxes(bodies_of(k, m[1].str()));
                return n == want ? std::string() : std::to_string(n) + " drawer boxes";
            });
        // A fridge's top box said to be built at its least or most is that tall.
        row("fridge top box", "^Note: (Cabinet [0-9]+): the fridge's top box is built ([0-9.]+) cm tall",
            "the top box that tall", [](const Built& k, const std::string&, const std::smatch& m) {
                const auto top = box_of(bodies_of(k, m[1].str()),
                                        [](const Owned& o) { return starts(o.body.name, "Fridge_TopBox"); });
                if (!top) return std::string("no top box");
                const double h = (*top)[5] - (*top)[2];
                return std::abs(h - number_in(m, 2)) <= 0.1 ? std::string() : "a top box " + cm(h);
            });
        // A leaf too low for two hinges is built unhung: no hinge on it.
        row("leaf not hung", "^Note: (Cabinet [0-9]+): ([A-Za-z_0-9]+) is [0-9.]+ cm along its hinged edge, .*fixed front",
            "the leaf named, hung on no hinge", [](const Built& k, const std::string&, const std::smatch& m) {
                for (const auto* o : bodies_of(k, m[1].str()))
                    if (o->body.name == m[2].str())
                        return o->hinges.empty() ? std::string()
                                                 : m[2].str() + " hangs on " + std::to_string(o->hinges.size()) +
                                                       " hinges";
                return "no leaf " + m[2].str() + " in " + m[1].str();
            });
        // An L's shelves counted by its CS: that many corner shelves.
        row("L shelves by CS", "^(Cabinet [0-9]+)[^:]*: [0-9]+ shelf is not built on an L corner unit: CS([0-9]+) gives",
            "that many corner shelves in it", [](const Built& k, const std::string&, const std::smatch& m) {
                static const std::regex shelf("Corner_L_Shelf(_\\d+)?");
                const int n = count_of(bodies_of(k, m[1].str()), shelf);
                return n == std::stoi(m[2].str()) ? std::string() : std::to_string(n) + " corner shelves";
            });
        // A hob or a bowl on a tall cabinet: that tall, no worktop and no
        // hob or bowl over it.
        row("no worktop on a tall cabinet",
            "^(Cabinet [0-9]+)[^:]*: (ST|SINK)[0-9]* is not built on a cabinet ([0-9.]+) cm high: .* stands in the worktop",
            "the carcass that tall, no hob or bowl over it", [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c) return std::string("no such cabinet");
                const auto own = bodies_of(k, c->name);
                const auto all = box_of(own, [](const Owned& o) { return carcass_board(o); });
                if (!all) return std::string("no carcass");
                const double high = (*all)[5] - (*all)[2];
                if (std::abs(high - number_in(m, 3)) > 0.6) return "its carcass is " + cm(high) + " high";
                Scope s{k, *c, own, std::nullopt, {}, c->codes};
                const char* what = m[2] == "ST" ? "Appliance_Hob_Glass" : "Appliance_Sink_Basin";
                return appliances_over(s, what).empty() ? std::string() : std::string(what) + " over it";
            });
        // NFP on drawers that keep their fronts: fronts stand on them.
        row("NFP fronts kept", "^(Cabinet [0-9]+)[^:]*: NFP is not built on [^:]*: ", "drawer fronts in it",
            [](const Built& k, const std::string&, const std::smatch& m) {
                return drawer_fronts(bodies_of(k, m[1].str())) > 0 ? std::string() : std::string("no drawer front");
            });
        // A cover strip drawn to a width the shop stocks no board of: its
        // panel that thick, as drawn.
        row("strip board not stocked",
            "^The cover strip (Cabinet [0-9]+) is drawn [0-9.]+ cm wide, so its panel is ([0-9]+) mm thick, a board the "
            "shop does not stock",
            "the strip's panel that thick", [](const Built& k, const std::string&, const std::smatch& m) {
                const CabinetPlan* c = plan_of(k, m[1].str());
                if (!c || !c->rect) return std::string("no such strip");
                const auto& r = *c->rect;
                for (const Owned* o : bodies_of(k, c->name)) {
                    if (o->body.name != "Cabinet_MDF_Cover_Panel") continue;
                    // Its top face's extent across the drawn strip's two ways.
                    std::array<double, 4> span{1e9, -1e9, 1e9, -1e9};
                    for (const auto& f : test_assembled::plan_faces(o->body, 1.0))
                        for (const auto& p : f.rings.front()) {
                            const double u = p[0] * r.wdir[0] + p[1] * r.wdir[1], v = p[0] * r.ddir[0] + p[1] * r.ddir[1];
                            span = {std::min(span[0], u), std::max(span[1], u), std::min(span[2], v), std::max(span[3], v)};
                        }
                    const double t = std::min(span[1] - span[0], span[3] - span[2]);
                    return std::abs(t - number_in(m, 2) / 10.0) <= 0.05 ? std::string() : "its panel is " + cm(t) + " thick";
                }
                return std::string("no cover panel");
            });
        // A drawn cover strip longer than the board: its panel that long.
        row("cover strip too long for a sheet",
            "^The cover strip (Cabinet [0-9]+) is ([0-9.]+) cm long, too big for their sheet", "the strip's panel that long",
            [](const Built& k, const std::string&, const std::smatch& m) {
                for (const Owned* o : bodies_of(k, m[1].str())) {
                    if (o->body.name != "Cabinet_MDF_Cover_Panel") continue;
                    const double* b = o->body.box;
                    const double len = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
                    return std::abs(len - number_in(m, 2)) <= 0.15 ? std::string() : "its panel is " + cm(len) + " long";
                }
                return std::string("no cover panel");
            });
        // An opening box drawn across by another: no opening of its kind is
        // built along its drawn stretch of the wall.
        row("opening box cut in pieces",
            "^Room: the (door|window) box drawn at \\(([-0-9.]+) cm, ([-0-9.]+) cm\\) - \\(([-0-9.]+) cm, ([-0-9.]+) "
            "cm\\) is cut in pieces",
            "no opening of its kind along the box drawn",
            [](const Built& k, const std::string&, const std::smatch& m) {
                const double x0 = number_in(m, 2), y0 = number_in(m, 3), x1 = number_in(m, 4), y1 = number_in(m, 5);
                const int q = x1 - x0 >= y1 - y0 ? 0 : 1;  // along the wall
                const double lo = q == 0 ? x0 : y0, hi = q == 0 ? x1 : y1;
                const double mid = q == 0 ? 0.5 * (y0 + y1) : 0.5 * (x0 + x1);
                const std::regex part(m[1].str() == "door" ? "Room_Entry_([0-9]+)_.*" : "Room_Window_([0-9]+)_.*");
                std::map<std::string, std::array<double, 6>> openings;
                for (const auto& o : k.bodies) {
                    std::smatch e;
                    if (o.owner != "Room" || !std::regex_match(o.body.name, e, part)) continue;
                    auto& d = openings.try_emplace(e[1].str(), std::array<double, 6>{1e9, 1e9, 1e9, -1e9, -1e9, -1e9})
                                  .first->second;
                    for (int i = 0; i < 3; ++i)
                        d[i] = std::min(d[i], o.body.box[i]), d[i + 3] = std::max(d[i + 3], o.body.box[i + 3]);
                }
                for (const auto& [n, d] : openings) {
                    const double across = std::max(d[1 - q] - mid, mid - d[4 - q]);
                    if (across < 30.0 && std::abs(d[q] - lo) <= 2.0 && std::abs(d[q + 3] - hi) <= 2.0)
                        return m[1].str() + " " + n + " stands along it as drawn";
                }
                return std::string();
            });
        row("builder note", "^(Warning|Note): ", "a builder's note on the part it names");
        row("room", "^Room", "the room shell's note");
        row("a construction line", "^A construction line in ", "a line taken as no partition: no solid");
        row("appliance not placed", "^Appliance not placed: ", "no stand-in there");
        row("built cabinets already", "^The sketches already have ", "a note on the design");
        return r;
    }();
    return rows;
}

// The row that takes a line: the first whose words it holds.
inline const LineRow* line_row_of(const std::string& line) {
    for (const auto& r : line_rows())
        if (std::regex_search(line, r.pattern)) return &r;
    return nullptr;
}

// Each attention line of the build is held against the model by its kind's
// row; a line the solids deny is a finding.
inline void expect_lines_hold(const Built& k) {
    for (const auto& line : k.attention) {
        const LineRow* row = line_row_of(line);
        if (!row) {
            ADD_FAILURE() << "a line of no kind: " << line;
            continue;
        }
        if (!row->check) continue;
        std::smatch m;
        std::regex_search(line, m, row->pattern);
        if (const auto why = row->check(k, line, m); !why.empty())
            ADD_FAILURE() << "the line (" << row->name << ": " << row->holds << ") is not what was built: " << why
                          << ": " << line;
    }
}

}  // namespace morvel::test_accounts
