// Fixture bodies and stand-in services for the cut-list engine's tests.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "takeoff/takeoff.h"

namespace takeoff::fixtures {

// A body with fixed answers; any read can be made to throw.
class FakeBody : public Body {
public:
    std::string name_;
    std::optional<std::string> material_;
    std::optional<std::string> appearance_;
    std::map<std::pair<std::string, std::string>, std::string> attrs_;
    std::optional<BoxCorners> box_;
    std::optional<double> volume_;
    // Each flag makes its own read throw before the stored answer is looked at, so a test can fail
    // one property and keep the others readable. volume() has no flag.
    bool throw_name = false, throw_material = false, throw_appearance = false, throw_attrs = false,
         throw_box = false;

    std::string name() const override {
        if (throw_name) throw std::runtime_error("name unreadable");
        return name_;
    }
    std::optional<std::string> material_name() const override {
        if (throw_material) throw std::runtime_error("material unreadable");
        return material_;
    }
    std::optional<std::string> appearance_name() const override {
        if (throw_appearance) throw std::runtime_error("appearance unreadable");
        return appearance_;
    }
    std::optional<std::string> attribute(std::string_view g, std::string_view n) const override {
        if (throw_attrs) throw std::runtime_error("attributes unreadable");
        // The map's keys own their strings, so both views are copied for the lookup. A pair that
        // was never stored gives nullopt, while a stored empty string comes back as an empty
        // string.
        auto it = attrs_.find({std::string(g), std::string(n)});
        if (it == attrs_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<BoxCorners> bounding_box() const override {
        if (throw_box) throw std::runtime_error("box unreadable");
        return box_;
    }
    std::optional<double> volume() const override { return volume_; }
};

struct BodySpec {
    std::string name;
    std::optional<std::string> material;
    double x = 0, y = 0, z = 0;  // box extents in cm, along the axes
    std::optional<std::string> color = std::nullopt;
    // nullopt stores no attribute at all; an empty string is stored and read back as empty.
    std::optional<std::string> sides = std::nullopt;  // band override attribute
};

// Builds a block with one corner at the origin and a volume that matches its box: 60 x 40 x 2
// gives 4800. The body comes back mutable, so a test can still change an answer or set a throw
// flag.
inline std::shared_ptr<FakeBody> body(const BodySpec& s) {
    auto b = std::make_shared<FakeBody>();
    b->name_ = s.name;
    b->material_ = s.material;
    b->appearance_ = s.color;
    b->box_ = BoxCorners{{0.0, 0.0, 0.0}, {s.x, s.y, s.z}};
    b->volume_ = s.x * s.y * s.z;
    if (s.sides) b->attrs_[{"morvel.bandrules", "sides"}] = *s.sides;
    return b;
}

// First-fit decreasing stick cutting, for tests of the lumber section.
inline std::pair<std::vector<LumberStick>, LumberStats> simple_linear(
    const std::vector<std::pair<double, std::string>>& parts, double stock, orvane::CutGap gap) {
    std::vector<std::pair<double, std::string>> ps;
    LumberStats st;
    st.stock_length = stock;
    st.cut_gap = gap;
    for (const auto& p : parts) {
        // Parts of zero or negative length vanish here: they are neither cut nor reported as
        // oversize nor counted.
        if (p.first <= 1e-9) continue;
        // The tolerance keeps a part exactly as long as the stock among the cuttable ones despite
        // rounding.
        if (p.first > stock + 1e-9)
            st.oversize.push_back(p);
        else
            ps.push_back(p);
    }
    // Longest first, as first-fit decreasing needs. Equal lengths are ordered by label, so the
    // result does not depend on the input order.
    std::stable_sort(ps.begin(), ps.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second < b.second;
    });
    std::vector<LumberStick> sticks;
    for (const auto& p : ps) {
        bool put = false;
        for (auto& s : sticks) {
            // A cut gap is charged only between pieces: with a gap of 0.3 cm, a 40 cm part needs
            // 40 on an empty stick and 40.3 behind another piece.
            const double need = p.first + (s.pieces.empty() ? 0.0 : gap.cm());
            if (s.remaining() + 1e-9 >= need) {
                s.pieces.push_back(p);
                put = true;
                break;
            }
        }
        // Opening a new stick needs no length check, since parts longer than the stock were set
        // aside above.
        if (!put) {
            sticks.emplace_back(stock, gap);
            sticks.back().pieces.push_back(p);
        }
    }
    // Counts the placed parts only; oversize ones appear in st.oversize alone.
    st.part_count = static_cast<int>(ps.size());
    st.stick_count = static_cast<int>(sticks.size());
    st.total_stock_cm = st.stick_count * stock;
    for (const auto& s : sticks) st.used_cm += s.used();
    st.waste_cm = st.total_stock_cm - st.used_cm;
    // With no sticks the total is zero, and the utilization is then 0 instead of a division by
    // zero.
    st.utilization = st.total_stock_cm > 1e-9 ? st.used_cm / st.total_stock_cm : 0.0;
    return {sticks, st};
}

// The engine's services with the guillotine packer standing in for the
// dense one, no notch filling and the simple stick cutter.
inline Services test_services() {
    Services s = Services::defaults();
    s.dense_pack = s.guillotine_pack;
    // Hands the sheets back unchanged with a fixed NotchInfo, whatever the input.
    s.fill_notches = [](std::vector<Sheet> sheets, orvane::CutGap, bool, double) {
        return std::pair<std::vector<Sheet>, NotchInfo>{std::move(sheets), NotchInfo{2, 1, 0}};
    };
    s.optimize_linear = simple_linear;
    return s;
}

}  // namespace takeoff::fixtures
