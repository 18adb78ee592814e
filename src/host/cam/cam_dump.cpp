#include "host/cam/cam_dump.h"

#include <sstream>

#include "host/cam/internal.h"
#include "host/cam/nc_programs.h"
#include "host/fusion/brep.h"
#include "host/fusion/sketch.h"
#include "host/core/controls.h"
#include "host/cam/laid_bodies.h"
#include "util/numeric.h"
#include "util/pyvalue.h"

namespace host::test {

using namespace host::cam;
using cam::detail::ToolpathData;

namespace {

double rounded(double v) {
    double r = util::round_half_even(v, 6);
    return r == 0 ? 0 : r;
}
std::string num(double v) { return util::repr(rounded(v)); }
std::string q(const std::string& s) { return util::repr(std::string_view(s)); }

std::string entity_text(const Ptr<core::Base>& e) {
    if (!e) return "None";
    if (!e->isValid()) return "<deleted>";
    if (auto b = fusion::BRepBody::cast(e)) return "body " + q(b->test_name());
    if (auto o = fusion::Occurrence::cast(e)) return "occurrence " + q(o->test_name());
    if (auto ed = fusion::BRepEdge::cast(e)) {
        auto body = ed->body();
        return "edge of " + (body ? q(body->test_name()) : std::string("?"));
    }
    if (auto f = fusion::BRepFace::cast(e)) {
        auto body = f->body();
        return "face of " + (body ? q(body->test_name()) : std::string("?"));
    }
    if (auto l = fusion::SketchLine::cast(e)) {
        auto g = l->geometry();
        return "sketch line (" + num(g->startPoint()->x()) + ", " + num(g->startPoint()->y()) + ") - (" +
               num(g->endPoint()->x()) + ", " + num(g->endPoint()->y()) + ")";
    }
    if (auto p = fusion::SketchPoint::cast(e)) {
        auto g = p->geometry();
        return "sketch point (" + num(g->x()) + ", " + num(g->y()) + ")";
    }
    return e->objectType();
}

std::string selection_text(const cam::detail::SelectionRecord& r) {
    using T = cam::detail::SelectionRecord::Type;
    std::string s = r.type == T::Chain ? "chain" : r.type == T::Pocket ? "pocket" : "face contour";
    s += " [";
    for (std::size_t i = 0; i < r.geometry.size(); ++i) s += (i ? ", " : "") + entity_text(r.geometry[i]);
    s += "]";
    if (r.type == T::Chain) {
        s += r.is_open ? " closed by isOpen" : "";
        if (r.ext_type == ExtensionTypes::DistanceExtensionType)
            s += " extended " + num(r.start_ext) + " / " + num(r.end_ext);
    }
    return s;
}

std::string tool_text(const Ptr<Tool>& t) {
    if (!t) return "None";
    if (!t->isValid()) return "<deleted>";
    const auto n = cam::detail::tool_numbers(t);
    std::string s = "#" + (n.number ? std::to_string(*n.number) : std::string("?")) + " " + q(n.description) + " " +
                    q(n.type) + " d=" + (n.diameter ? num(*n.diameter) : std::string("?"));
    if (n.cutting) s += " F" + num(*n.cutting);
    if (n.plunge) s += " plunge F" + num(*n.plunge);
    if (n.spindle) s += " S" + num(*n.spindle);
    return s;
}

util::OrderedJson tool_json(const Ptr<Tool>& t) {
    if (!t || !t->isValid()) return nullptr;
    const auto n = cam::detail::tool_numbers(t);
    util::OrderedJson j;
    j["number"] = n.number ? util::OrderedJson(*n.number) : util::OrderedJson(nullptr);
    j["type"] = n.type;
    j["description"] = n.description;
    j["diameter"] = n.diameter ? util::OrderedJson(*n.diameter) : util::OrderedJson(nullptr);
    j["feed_cutting"] = n.cutting ? util::OrderedJson(*n.cutting) : util::OrderedJson(nullptr);
    j["feed_plunge"] = n.plunge ? util::OrderedJson(*n.plunge) : util::OrderedJson(nullptr);
    j["spindle_speed"] = n.spindle ? util::OrderedJson(*n.spindle) : util::OrderedJson(nullptr);
    return j;
}

const char* feed_name(motion::Feed f) {
    switch (f) {
        case motion::Feed::Rapid: return "rapid";
        case motion::Feed::Cutting: return "cutting";
        case motion::Feed::Plunge: return "plunge";
    }
    return "?";
}
const char* kind_name(motion::MoveKind k) {
    switch (k) {
        case motion::MoveKind::Rapid: return "rapid";
        case motion::MoveKind::Line: return "line";
        case motion::MoveKind::ArcCW: return "arc_cw";
        case motion::MoveKind::ArcCCW: return "arc_ccw";
    }
    return "?";
}

std::string frame_text(const cam::detail::Frame& f) {
    if (!f.ok) return "no work coordinates: " + f.reason;
    auto v3 = [](const double* p) { return "(" + num(p[0]) + ", " + num(p[1]) + ", " + num(p[2]) + ")"; };
    return "origin " + v3(f.origin) + " x " + v3(f.x) + " y " + v3(f.y) + " z " + v3(f.z) + " stock " + v3(f.stock_min) +
           " - " + v3(f.stock_max);
}

util::OrderedJson points_json(const std::vector<motion::P2>& pts) {
    auto a = util::OrderedJson::array();
    for (const auto& p : pts) a.push_back({rounded(p.x), rounded(p.y)});
    return a;
}

std::string list_text(const std::vector<std::string>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + q(v[i]);
    return s + "]";
}

std::vector<std::string> program_operations(const NCProgram& p) {
    std::vector<std::string> names;
    for (const auto& op : internals(p).ops_)
        names.push_back(op->isValid() ? cam::detail::state_of(*op)->name : std::string("<deleted>"));
    return names;
}

std::string config_text(const Ptr<PostConfiguration>& c) {
    if (!c) return "None";
    if (!c->isValid()) return "<deleted>";
    const auto& f = cam::detail::post_file_of(*c);
    return q(f.description) + " [" + f.file + "]";
}

std::string call_text(const cam::detail::PostCall& c) {
    std::string s = c.route;
    if (!c.program.empty()) s += " " + q(c.program);
    s += " number=" + q(c.number) + " comment=" + q(c.comment) + " post=" + c.post + " file=" + q(c.file) +
         " units=" + c.units + (c.open_in_editor ? " open-in-editor" : "") + " operations=" + list_text(c.operations);
    if (!c.skipped.empty()) s += " skipped=" + list_text(c.skipped);
    s += " wrote=" + list_text(c.written) + " -> " + c.outcome;
    return s;
}

util::OrderedJson programs_json(const cam::detail::CamState& cs) {
    auto a = util::OrderedJson::array();
    for (const auto& p : cs.programs) {
        util::OrderedJson j;
        j["name"] = internals(p).name_;
        j["operations"] = program_operations(*p);
        j["post"] = config_text(internals(p).config_);
        j["parameters"] = util::OrderedJson::array();
        for (const auto& l : cam::detail::lines_of(*internals(p).params_))
            j["parameters"].push_back({{"name", l.name}, {"expression", l.expression}});
        a.push_back(j);
    }
    return a;
}

util::OrderedJson calls_json(const cam::detail::CamState& cs) {
    auto a = util::OrderedJson::array();
    for (const auto& c : cs.post_calls) {
        util::OrderedJson j;
        j["route"] = c.route;
        j["program"] = c.program;
        j["number"] = c.number;
        j["comment"] = c.comment;
        j["post"] = c.post;
        j["folder"] = c.folder;
        j["file"] = c.file;
        j["units"] = c.units;
        j["open_in_editor"] = c.open_in_editor;
        j["operations"] = c.operations;
        j["skipped"] = c.skipped;
        j["written"] = c.written;
        j["outcome"] = c.outcome;
        a.push_back(j);
    }
    return a;
}

}  // namespace

std::string toolpath_reason(const Ptr<Operation>& op) {
    if (!op) return {};
    const auto& st = cam::detail::state_of(*op);
    return st->generated && !st->outcome.data ? st->outcome.reason : std::string();
}

std::shared_ptr<const ToolpathData> toolpath_data(const Ptr<Operation>& op) {
    if (!op) return nullptr;
    const auto& st = cam::detail::state_of(*op);
    if (auto s = st->setup.lock())
        if (auto c = s->cam.lock()) cam::detail::settle(*c);
    return st->generated ? st->outcome.data : nullptr;
}

std::optional<ToolpathLengths> toolpath_lengths(const Ptr<Operation>& op) {
    auto d = toolpath_data(op);
    if (!d) return std::nullopt;
    return ToolpathLengths{d->path.moves.size(), d->lengths.cutting_length, d->lengths.plunge_length,
                           d->lengths.rapid_length};
}

std::string work_frame(const Ptr<Setup>& setup) {
    InternalCalls internal;
    return frame_text(cam::detail::frame_of(*cam::detail::state_of(*setup)));
}

std::string cam_dump(const Ptr<CAM>& product) {
    InternalCalls internal;
    std::ostringstream o;
    if (!product) return "no CAM product\n";
    auto& cs = *cam::detail::state_of(*product);
    cam::detail::settle(cs);
    for (const auto& s : cs.setups) {
        const auto& st = *cam::detail::state_of(*s);
        o << "setup " << q(st.name) << "\n";
        o << "  models [";
        for (std::size_t i = 0; i < st.models.size(); ++i) o << (i ? ", " : "") << entity_text(st.models[i]);
        o << "]\n";
        o << "  " << frame_text(cam::detail::frame_of(st)) << "\n";
        for (const auto& l : cam::detail::lines_of(*st.params)) o << "  param " << l.name << " = " << l.expression << "\n";
        int k = 0;
        for (const auto& op : st.ops) {
            const auto& os = *cam::detail::state_of(*op);
            o << "  operation " << ++k << " " << q(os.name) << " strategy=" << os.strategy << " id=" << os.id
              << " tool=" << tool_text(os.tool) << "\n";
            for (const auto& l : cam::detail::lines_of(*os.params)) o << "    param " << l.name << " = " << l.expression << "\n";
            for (const auto* key : {"contours", "pockets"})
                if (const auto* d = cam::detail::find(*os.params, key))
                    for (const auto& r : d->selections) o << "    selection " << key << ": " << selection_text(r) << "\n";
            if (!os.generated) {
                o << "    toolpath: not generated\n";
            } else if (!os.outcome.data) {
                o << "    toolpath: none (" << os.outcome.reason << ")\n";
            } else {
                const auto& d = *os.outcome.data;
                o << "    toolpath: " << (cam::detail::toolpath_valid(os) ? "valid" : "out of date") << ", "
                  << d.path.moves.size() << " moves, cutting " << num(d.lengths.cutting_length) << " cm, plunging "
                  << num(d.lengths.plunge_length) << " cm, rapid " << num(d.lengths.rapid_length) << " cm\n";
            }
        }
    }
    for (const auto& p : cs.programs) {
        o << "nc program " << q(internals(p).name_) << " operations " << list_text(program_operations(*p)) << " post "
          << config_text(internals(p).config_) << "\n";
        for (const auto& l : cam::detail::lines_of(*internals(p).params_)) o << "  param " << l.name << " = " << l.expression << "\n";
    }
    int k = 0;
    for (const auto& c : cs.post_calls) o << "post call " << ++k << ": " << call_text(c) << "\n";
    return o.str();
}

namespace {

// The marker that stands for the moves of toolpath `k` of a setup while its
// text is made; the writer writes it `"moves": "\u0001moves k\u0001"`.
std::string moves_marker(std::size_t k) { return "\x01moves " + std::to_string(k) + "\x01"; }
constexpr std::string_view kMovesKey = "\"moves\": ", kMovesMarkerText = "\"moves\": \"\\u0001moves ";

// One setup of cam_dump_json(). With `later`, each toolpath's moves are left
// to the text writer: "moves" holds moves_marker(k) and `later` the
// toolpaths in order (a kitchen's moves are millions of small values).
util::OrderedJson setup_json(const Ptr<Setup>& s, const CamDumpOptions& opt,
                                  std::vector<const ToolpathData*>* later = nullptr) {
    const auto& st = *cam::detail::state_of(*s);
    util::OrderedJson js;
    js["name"] = st.name;
    js["models"] = util::OrderedJson::array();
    for (const auto& m : st.models) js["models"].push_back(entity_text(m));
    const auto f = cam::detail::frame_of(st);
    if (f.ok) {
        js["wcs"] = {{"origin", {f.origin[0], f.origin[1], f.origin[2]}},
                     {"x", {f.x[0], f.x[1], f.x[2]}},
                     {"y", {f.y[0], f.y[1], f.y[2]}},
                     {"z", {f.z[0], f.z[1], f.z[2]}}};
        js["stock"] = {{"min", {f.stock_min[0], f.stock_min[1], f.stock_min[2]}},
                       {"max", {f.stock_max[0], f.stock_max[1], f.stock_max[2]}}};
    } else {
        js["wcs"] = nullptr;
        js["wcs_reason"] = f.reason;
    }
    if (opt.bodies) js["bodies"] = laid_bodies_json(st, f);
    js["parameters"] = util::OrderedJson::array();
    for (const auto& l : cam::detail::lines_of(*st.params))
        js["parameters"].push_back({{"name", l.name}, {"expression", l.expression}});
    js["operations"] = util::OrderedJson::array();
    double seconds = 0;
    bool timed = true;
    const cam::detail::OperationState* prev = nullptr;
    for (const auto& op : st.ops) {
        const auto& os = *cam::detail::state_of(*op);
        util::OrderedJson jo;
        jo["name"] = os.name;
        jo["strategy"] = os.strategy;
        jo["id"] = os.id;
        jo["tool"] = tool_json(os.tool);
        jo["parameters"] = util::OrderedJson::array();
        for (const auto& l : cam::detail::lines_of(*os.params))
            jo["parameters"].push_back({{"name", l.name}, {"expression", l.expression}});
        jo["selections"] = util::OrderedJson::array();
        for (const auto* key : {"contours", "pockets"})
            if (const auto* d = cam::detail::find(*os.params, key))
                for (const auto& r : d->selections) jo["selections"].push_back(selection_text(r));
        if (!os.generated || !os.outcome.data) {
            jo["toolpath"] = nullptr;
            jo["reason"] = os.generated ? os.outcome.reason : std::string("not generated");
            timed = false;
        } else {
            const auto& d = *os.outcome.data;
            util::OrderedJson jt;
            jt["valid"] = cam::detail::toolpath_valid(os);
            jt["clearance"] = d.clearance;
            jt["retract"] = d.retract;
            jt["tool_diameter"] = d.tool_diameter;
            jt["feed_cutting"] = d.feeds.cutting;
            jt["feed_plunge"] = d.feeds.plunge;
            jt["cutting_length"] = d.lengths.cutting_length;
            jt["plunge_length"] = d.lengths.plunge_length;
            jt["rapid_length"] = d.lengths.rapid_length;
            jt["move_count"] = d.path.moves.size();
            const auto t = motion::totals(d.path, d.feeds, 100, opt.rapid_cm_per_s);
            jt["seconds"] = t.seconds;
            seconds += t.seconds;
            if (prev && prev->outcome.data) {
                const auto a = prev->outcome.data->path.end(), b = d.path.start;
                seconds += std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)) /
                           opt.rapid_cm_per_s;
                if (prev->tool != os.tool) seconds += opt.tool_change_s;
            }
            if (opt.moves) {
                jt["start"] = {d.path.start.x, d.path.start.y, d.path.start.z};
                if (later) {
                    jt["moves"] = moves_marker(later->size());
                    later->push_back(&d);
                } else {
                    auto moves = util::OrderedJson::array();
                    for (const auto& m : d.path.moves) {
                        util::OrderedJson jm;
                        jm["kind"] = kind_name(m.kind);
                        jm["end"] = {m.end.x, m.end.y, m.end.z};
                        if (m.kind == motion::MoveKind::ArcCW || m.kind == motion::MoveKind::ArcCCW)
                            jm["center"] = {m.cx, m.cy};
                        jm["feed"] = feed_name(m.feed);
                        moves.push_back(std::move(jm));
                    }
                    jt["moves"] = std::move(moves);
                }
                auto chains = util::OrderedJson::array();
                for (const auto& c : d.chains) {
                    util::OrderedJson jc;
                    jc["closed"] = c.closed;
                    jc["outer"] = c.outer;
                    jc["z"] = c.z;
                    jc["source"] = points_json(c.source);
                    jc["path"] = points_json(c.path);
                    auto tabs = util::OrderedJson::array();
                    for (const auto& t2 : c.tabs) tabs.push_back({{"at", {t2.x, t2.y}}, {"length", t2.length}, {"top", t2.top}});
                    jc["tabs"] = tabs;
                    chains.push_back(std::move(jc));
                }
                jt["chains"] = std::move(chains);
                auto holes = util::OrderedJson::array();
                for (const auto& h : d.holes)
                    holes.push_back({{"at", {h.x, h.y}}, {"top", h.top}, {"bottom", h.bottom}, {"diameter", h.diameter}});
                jt["holes"] = std::move(holes);
            }
            jo["toolpath"] = std::move(jt);
        }
        prev = &os;
        js["operations"].push_back(std::move(jo));
    }
    js["machining_seconds"] = timed ? util::OrderedJson(seconds) : util::OrderedJson(nullptr);
    return js;
}

using Serializer = nlohmann::detail::serializer<util::OrderedJson>;

// A toolpath's moves as dump(1) writes them, the array's "[" on a line
// indented `indent` spaces; numbers through the library's own writer.
void write_moves(std::string& text, Serializer& out, const ToolpathData& d, std::size_t indent) {
    if (d.path.moves.empty()) {
        text += "[]";
        return;
    }
    const std::string in1(indent + 1, ' '), in2(indent + 2, ' '), in3(indent + 3, ' ');
    auto number = [&](double v) { out.dump(util::OrderedJson(v), false, false, 0); };
    auto numbers = [&](std::initializer_list<double> vs) {
        text += "[\n";
        std::size_t i = 0;
        for (double v : vs) {
            text += in3;
            number(v);
            text += ++i < vs.size() ? ",\n" : "\n";
        }
        text += in2;
        text += ']';
    };
    // A member at two levels in: its key, then its value; `more` when
    // another member follows.
    auto member = [&](const char* key, const auto& value, bool more) {
        text += in2;
        text += '"';
        text += key;
        text += "\": ";
        value();
        text += more ? ",\n" : "\n";
    };
    auto word = [&](const char* w) {
        return [&text, w] {
            text += '"';
            text += w;
            text += '"';
        };
    };
    text += "[\n";
    for (std::size_t i = 0; i < d.path.moves.size(); ++i) {
        const auto& m = d.path.moves[i];
        text += in1;
        text += "{\n";
        member("kind", word(kind_name(m.kind)), true);
        member("end", [&] { numbers({m.end.x, m.end.y, m.end.z}); }, true);
        if (m.kind == motion::MoveKind::ArcCW || m.kind == motion::MoveKind::ArcCCW)
            member("center", [&] { numbers({m.cx, m.cy}); }, true);
        member("feed", word(feed_name(m.feed)), false);
        text += in1;
        text += i + 1 < d.path.moves.size() ? "},\n" : "}\n";
    }
    text += std::string(indent, ' ');
    text += ']';
}

// The setup's text at `indent` as dump(1) writes it, with its toolpaths'
// moves written straight into `text` in place of their markers. `own` holds
// the setup's own text meanwhile: one buffer for every setup of a dump, so
// that a large kitchen's setups do not each grow a block of their own in a
// heap that the loaded design has left in pieces.
void write_setup(std::string& text, Serializer& out, std::string& own, const Ptr<Setup>& s, const CamDumpOptions& opt,
                 unsigned indent) {
    std::vector<const ToolpathData*> later;
    const auto js = setup_json(s, opt, &later);
    if (later.empty()) return out.dump(js, true, false, 1, indent);
    own.clear();
    Serializer own_out(nlohmann::detail::output_adapter<char, std::string>(own), ' ');
    own_out.dump(js, true, false, 1, indent);
    std::size_t from = 0;
    for (std::size_t k = 0; k < later.size(); ++k) {
        // The key and its value's quotes: a text in the dump escapes every
        // quote it holds, so no name can read so.
        const std::string marker = std::string(kMovesMarkerText) + std::to_string(k) + "\\u0001\"";
        const std::size_t at = own.find(marker, from);
        if (at == std::string::npos) throw std::logic_error("cam dump: the moves of a toolpath lost their place");
        const std::size_t line = own.rfind('\n', at) + 1;
        text.append(own, from, at + kMovesKey.size() - from);
        write_moves(text, out, *later[k], at - line);
        from = at + marker.size();
    }
    text.append(own, from, std::string::npos);
}

}  // namespace

util::OrderedJson cam_dump_json(const Ptr<CAM>& product, const CamDumpOptions& opt) {
    InternalCalls internal;
    util::OrderedJson j;
    j["setups"] = util::OrderedJson::array();
    j["nc_programs"] = util::OrderedJson::array();
    j["post_calls"] = util::OrderedJson::array();
    if (!product) return j;
    auto& cs = *cam::detail::state_of(*product);
    cam::detail::settle(cs);
    for (const auto& s : cs.setups) j["setups"].push_back(setup_json(s, opt));
    j["nc_programs"] = programs_json(cs);
    j["post_calls"] = calls_json(cs);
    return j;
}

void cam_dump_text(const Ptr<CAM>& product, const CamDumpOptions& opt, const std::function<void(std::string_view)>& put) {
    if (!product) return put(cam_dump_json(product, opt).dump(1));
    InternalCalls internal;
    auto& cs = *cam::detail::state_of(*product);
    cam::detail::settle(cs);
    // As dump(1) of the whole writes it: each setup at two spaces in.
    std::string text = "{\n \"setups\": [";
    Serializer out(nlohmann::detail::output_adapter<char, std::string>(text), ' ');
    std::string own;
    for (std::size_t i = 0; i < cs.setups.size(); ++i) {
        text += i == 0 ? "\n  " : ",\n  ";
        write_setup(text, out, own, cs.setups[i], opt, 2);
        put(text);
        text.clear();
    }
    text += cs.setups.empty() ? "],\n \"nc_programs\": " : "\n ],\n \"nc_programs\": ";
    out.dump(programs_json(cs), true, false, 1, 1);
    text += ",\n \"post_calls\": ";
    out.dump(calls_json(cs), true, false, 1, 1);
    text += "\n}";
    put(text);
}

std::string cam_dump_text(const Ptr<CAM>& product, const CamDumpOptions& opt) {
    std::string text;
    cam_dump_text(product, opt, [&](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace host::test
