// CTest label: host_cam
// The writer's entry into a cut: the rapid down ends over what the earlier
// cuts left under the tool's disc, over two cuts that hold the disc between
// them but for a few micrometres at its rim as over one, and still over a
// sliver of board they leave a tenth of a millimetre into it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cam/writer.h"

namespace {

using host::cam::detail::Heights;
using host::cam::detail::Writer;
using host::cam::motion::Feed;
using host::cam::motion::Floors;
using host::cam::motion::MoveKind;
using host::cam::motion::Toolpath;
using host::cam::motion::V3;

constexpr double kR = 0.3;  // cm: a 6 mm end mill

Toolpath line(V3 a, V3 b) {
    Toolpath t;
    t.start = a;
    t.moves.push_back({MoveKind::Line, b, 0, 0, Feed::Cutting});
    return t;
}

// Two common lines through an 18 mm board meeting at a corner, and a pass
// entered at depth -1.0 from the stock top beside the corner: `end` how far
// short of the corner the second line stops.
TEST(Writer, ARapidDownEndsOverWhatTwoCutsHoldButForAHairAtTheRim) {
    struct Case {
        std::string what;
        double end;  // cm, the second line's end
        double rapid_to;
    };
    const std::vector<Case> cases = {
        // Their outlines cross 4 µm inside the tool's rim: once fed from
        // the feed height over the top down to the pass, 12 mm through air.
        {"the lines' outlines crossing at the rim", 35.375, -1.0},
        // 0.1 mm of board stands inside the rim: the tool comes down over it.
        {"a sliver a tenth of a millimetre into the disc", 35.395, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Floors floors(-1.8);
        floors.add(line({34.8, 145.35, -1.85}, {34.8, 160.075, -1.85}), kR);
        floors.add(line({59.9, 145.45, -1.85}, {c.end, 145.45, -1.85}), kR);
        Toolpath tp;
        Writer w(tp, Heights{2.5, 1.5, 0.0, -1.8}, floors, kR);
        w.approach(34.82452, 145.45, 0.0, -1.0);
        ASSERT_FALSE(tp.moves.empty());
        EXPECT_EQ(tp.moves.back().kind, MoveKind::Rapid);
        EXPECT_NEAR(tp.moves.back().end.z, c.rapid_to, 1e-9);
    }
}

}  // namespace
