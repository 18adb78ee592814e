#include "host/cam/writer.h"

#include <algorithm>
#include <cmath>

namespace host::cam::detail {

using motion::Feed;
using motion::Move;
using motion::MoveKind;
using motion::Path;
using motion::V3;

void Writer::add(const Move& m) {
    if (motion::move_length(at(), m) > 1e-12) tp.moves.push_back(m);
}

void Writer::rapid(V3 p) { add({MoveKind::Rapid, p, 0, 0, Feed::Rapid}); }

void Writer::feed(V3 p, Feed f) { add({MoveKind::Line, p, 0, 0, f}); }

std::optional<double> Writer::floor_under(double x, double y) { return synced_floors().floor_under(x, y, radius); }

bool Writer::cut_to(double x, double y, double z) { return synced_floors().cut_to(x, y, radius, z); }

bool Writer::removes(const Path& p, double s0, double s1, double z) {
    return synced_floors().removes(p, s0, s1, z, radius, kStep);
}

std::vector<std::pair<double, double>> Writer::live(const Path& p, double s0, double s1, double z) {
    return synced_floors().live(p, s0, s1, z, radius, kStep);
}

const motion::Floors& Writer::synced_floors() {
    floors.add(tp, radius, synced, false);
    synced = tp.moves.size();
    return floors;
}

// How far inside the tool's rim the floor a rapid ends over is looked for
// (cm): two earlier cuts meeting beside the tool can hold its disc between
// them but for a few micrometres at its rim, where their outlines cross.
// Asked over the whole disc, the tool would stop at the feed height over
// the stock, or over a pass above, and feed down through the cut in air but
// for that hair of board, which the rapid may graze. (The floor's squares
// see two cuts meet to a micrometre or two: a hair 4 um deep needs 7 um.)
constexpr double kRimHair = 8e-4;

void Writer::approach(double x, double y, double material, std::optional<double> begin) {
    // The rapid down ends over every point of the tool's disc but for a
    // hair at its rim.
    if (const auto f = synced_floors().floor_under_whole(x, y, radius - kRimHair)) material = std::min(material, *f);
    double to = material + kFeedGap;
    if (begin) to = std::max(to, *begin);
    to = std::min(h.retract, to);
    if (!started) {
        tp.start = {x, y, h.clearance};
        started = true;
    } else if (std::hypot(x - at().x, y - at().y) > 1e-9) {
        leave();
        rapid({x, y, at().z});
    } else if (at().z < h.retract - 1e-9) {
        // Still in the cut there (the next depth of a path entered where
        // the last pass left it, or the next path from its end): on down
        // from where the tool stands, or up out of the cut to the feed
        // height only.
        if (at().z > to) rapid({x, y, to});
        if (at().z < to - 1e-9) leave(to);
        return;
    } else {
        leave();
    }
    rapid({x, y, to});
}

void Writer::leave() { leave(h.retract); }

void Writer::leave(double top) {
    if (!started) return;
    V3 p = at();
    double material = p.z;
    if (const auto f = floor_under(p.x, p.y)) material = std::min(material, *f);
    const double fed = std::min(top, material + kFeedGap);
    if (p.z < fed - 1e-9) feed({p.x, p.y, fed}, Feed::Plunge);
    p = at();
    if (p.z < top - 1e-9) rapid({p.x, p.y, top});
}

void Writer::plunge(double z) {
    const V3 p = at();
    feed({p.x, p.y, z}, Feed::Plunge);
}

void Writer::arc(double x, double y, double z, double cx, double cy, bool ccw, Feed f) {
    add({ccw ? MoveKind::ArcCCW : MoveKind::ArcCW, {x, y, z}, cx, cy, f});
}

}  // namespace host::cam::detail
