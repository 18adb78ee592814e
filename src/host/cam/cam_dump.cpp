/*
 * Turns the live state of a CAM product into deterministic text and JSON, and answers small
 * questions about one operation's toolpath. The plain text is built by cam_dump through the text
 * helpers. The JSON goes through write_setup, one template that drives either TreeWriter, which
 * builds a tree of values, or TextWriter, which appends formatted text, so both JSON outputs come
 * from a single walk over a setup. The dumps settle the CAM state first, then read setups, NC
 * programs and post calls in their stored order. The plain text rounds its lengths to six
 * decimals, while the JSON keeps them unrounded.
 */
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

// Rounds to six decimals and folds negative zero into plain zero: -0.0 == 0 holds, so the literal
// 0 is returned. A leftover such as -0.0000001 in an axis thus prints as 0.0 and not as -0.0,
// which keeps texts comparable as strings.
double rounded(double v) {
    double r = util::round_half_even(v, 6);
    return r == 0 ? 0 : r;
}
std::string num(double v) { return util::repr(rounded(v)); }
std::string q(const std::string& s) { return util::repr(std::string_view(s)); }

// The order of the tests matters: null and deleted handles are answered before any cast or getter
// touches them. A kind without a branch of its own falls through to its object type, so a new kind
// of entity still gives some text. An edge or face that yields no body prints ? for the name.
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

// Entities keep the order of the record. Openness and extension lengths are printed for chains
// alone, and the lengths only for the distance extension type, start before end: 0.3 and 0 give
// "extended 0.3 / 0.0". Any type other than chain and pocket is written as a face contour.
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

// A missing number or diameter prints as ?, while missing feeds and spindle speed are left out
// altogether. The JSON form in write_tool differs here: it keeps every key and writes null.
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

// The switch has no default, so compilers can warn when an enumerator is added without a name
// here. The return after it answers a value outside the enumerators.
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

// When the frame is not ok, only its reason is read and the vectors are left alone. The work
// coordinate test compares this text literally, so wording, order and number format are part of
// what callers rely on.
std::string frame_text(const cam::detail::Frame& f) {
    if (!f.ok) return "no work coordinates: " + f.reason;
    auto v3 = [](const double* p) { return "(" + num(p[0]) + ", " + num(p[1]) + ", " + num(p[2]) + ")"; };
    return "origin " + v3(f.origin) + " x " + v3(f.x) + " y " + v3(f.y) + " z " + v3(f.z) + " stock " + v3(f.stock_min) +
           " - " + v3(f.stock_max);
}

// Each name is quoted, so a name that itself contains a comma can still be told from two names.
std::string list_text(const std::vector<std::string>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + q(v[i]);
    return s + "]";
}

// A deleted operation keeps its place in the list as a marker instead of being dropped, and its
// state is not asked for. The result therefore has as many entries as the program refers to.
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

// The skipped list appears only when it has entries, while the written list is printed even when
// empty, so a call that wrote nothing shows as wrote=[]. The folder is not part of this text;
// calls_json carries it.
std::string call_text(const cam::detail::PostCall& c) {
    std::string s = c.route;
    if (!c.program.empty()) s += " " + q(c.program);
    s += " number=" + q(c.number) + " comment=" + q(c.comment) + " post=" + c.post + " file=" + q(c.file) +
         " units=" + c.units + (c.open_in_editor ? " open-in-editor" : "") + " operations=" + list_text(c.operations);
    if (!c.skipped.empty()) s += " skipped=" + list_text(c.skipped);
    s += " wrote=" + list_text(c.written) + " -> " + c.outcome;
    return s;
}

// Each parameter is pushed as a braced list of two pairs, which the JSON library reads as an
// object because both pairs start with a string.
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

// Every field is written for each call, empty or not, so a reader of the JSON need not test for
// keys. The order of the assignments is the order in the output.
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

// Empty text has three causes: no operation, nothing generated yet, or a toolpath that exists.
// This reads the state as it stands and does not settle first, unlike toolpath_data.
std::string toolpath_reason(const Ptr<Operation>& op) {
    if (!op) return {};
    const auto& st = cam::detail::state_of(*op);
    return st->generated && !st->outcome.data ? st->outcome.reason : std::string();
}

// Returns shared ownership of constant data, so a caller may keep the result after the operation
// has moved on to another toolpath. A toolpath that is out of date is returned as well; validity
// is not looked at.
std::shared_ptr<const ToolpathData> toolpath_data(const Ptr<Operation>& op) {
    if (!op) return nullptr;
    const auto& st = cam::detail::state_of(*op);
    // Both links upward are weak. If the setup or the CAM state is gone, settling is skipped and
    // the operation is read as it is. The state is held by reference, so whatever settling changes
    // in it is seen by the return below.
    if (auto s = st->setup.lock())
        if (auto c = s->cam.lock()) cam::detail::settle(*c);
    return st->generated ? st->outcome.data : nullptr;
}

// The values are matched to the fields of ToolpathLengths by position: moves, cutting, plunging,
// rapid. Reordering that struct would swap lengths here without a compile error, since three of
// them are doubles.
std::optional<ToolpathLengths> toolpath_lengths(const Ptr<Operation>& op) {
    auto d = toolpath_data(op);
    if (!d) return std::nullopt;
    return ToolpathLengths{d->path.moves.size(), d->lengths.cutting_length, d->lengths.plunge_length,
                           d->lengths.rapid_length};
}

// The setup must not be null: it is dereferenced at once. The InternalCalls object has to outlive
// the reading of the frame, which is why it is a named local and not a temporary.
std::string work_frame(const Ptr<Setup>& setup) {
    InternalCalls internal;
    return frame_text(cam::detail::frame_of(*cam::detail::state_of(*setup)));
}

std::string cam_dump(const Ptr<CAM>& product) {
    InternalCalls internal;
    std::ostringstream o;
    if (!product) return "no CAM product\n";
    auto& cs = *cam::detail::state_of(*product);
    // Settled once, before the first setup is read, so that all the operations below are reported
    // from the same settled state.
    cam::detail::settle(cs);
    for (const auto& s : cs.setups) {
        const auto& st = *cam::detail::state_of(*s);
        o << "setup " << q(st.name) << "\n";
        o << "  models [";
        for (std::size_t i = 0; i < st.models.size(); ++i) o << (i ? ", " : "") << entity_text(st.models[i]);
        o << "]\n";
        o << "  " << frame_text(cam::detail::frame_of(st)) << "\n";
        for (const auto& l : cam::detail::lines_of(*st.params)) o << "  param " << l.name << " = " << l.expression << "\n";
        // Operations are numbered from 1 within their own setup, so the count restarts here. The
        // post calls further down are numbered across the whole product.
        int k = 0;
        for (const auto& op : st.ops) {
            const auto& os = *cam::detail::state_of(*op);
            o << "  operation " << ++k << " " << q(os.name) << " strategy=" << os.strategy << " id=" << os.id
              << " tool=" << tool_text(os.tool) << "\n";
            for (const auto& l : cam::detail::lines_of(*os.params)) o << "    param " << l.name << " = " << l.expression << "\n";
            // find gives null for a parameter the operation's strategy does not have, so an
            // operation without these two keys prints no selection lines.
            for (const auto* key : {"contours", "pockets"})
                if (const auto* d = cam::detail::find(*os.params, key))
                    for (const auto& r : d->selections) o << "    selection " << key << ": " << selection_text(r) << "\n";
            // The three cases exclude each other and must be tested in this order: the reason is
            // meaningful only after a generation, and the data may be dereferenced only in the
            // last branch.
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

using Serializer = nlohmann::detail::serializer<util::OrderedJson>;

// Writes a value as dump(1) writes it, straight into a text: containers
// opened and closed around their members, scalars through the library's own
// writer. `indent` is the indentation of the value written first.
class TextWriter {
public:
    // The serializer must have been made over the same string as `text`. Punctuation is appended
    // to the string directly and scalars arrive through the serializer, so two different strings
    // would tear the output apart.
    TextWriter(std::string& text, Serializer& out, unsigned indent) : text_(text), out_(out), base_(indent) {}
    // The key is copied without escaping, so it must be plain ASCII with no quote, backslash or
    // control character; the callers pass literals. The separator is written here, and keyed_
    // tells the value that follows not to write one again.
    void key(std::string_view k) {
        item();
        text_ += '"';
        text_ += k;
        text_ += "\": ";
        keyed_ = true;
    }
    // The callback must write a key before each value. The closing brace is written after the
    // callback returns, so a callback that returns early still leaves a well-formed object.
    template <class F>
    void object(const F& members) {
        open('{');
        members();
        close('}');
    }
    template <class F>
    void array(const F& items) {
        open('[');
        items();
        close(']');
    }
    // Numbers are wrapped in a JSON value so that the library formats them. That keeps digits the
    // same as in a dump of the tree, and a value that is not finite becomes null in both.
    void number(double v) { scalar(util::OrderedJson(v)); }
    void integer(std::int64_t v) { scalar(util::OrderedJson(v)); }
    void count(std::size_t v) { scalar(util::OrderedJson(v)); }
    void boolean(bool v) {
        begin_value();
        text_ += v ? "true" : "false";
    }
    void null() {
        begin_value();
        text_ += "null";
    }
    void text(std::string_view s) {
        // The separator goes out once, before the scan, because both the early return and the
        // plain path below need it. The library's strict handling throws on invalid UTF-8.
        begin_value();
        // Printable ASCII without quote or backslash stands as it is; any
        // other text goes through the library's escaping (and its UTF-8 check).
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') return out_.dump(util::OrderedJson(std::string(s)), false, false, 0);
        }
        text_ += '"';
        text_ += s;
        text_ += '"';
    }
    // The tree's inner lines continue the indentation of this point. With a base of 2 and one open
    // object the tree starts at 3, so its members stand at 4 spaces and its closing bracket at 3.
    void tree(const util::OrderedJson& j) {
        begin_value();
        out_.dump(j, true, false, 1, base_ + static_cast<unsigned>(open_.size()));
    }

private:
    // Before a member or an item: the separator and the indentation in a
    // container (the first value stands where the caller put it).
    void item() {
        if (open_.empty()) return;
        // The count is read before it is raised: the first entry gets a bare line break, later
        // ones a comma too. In a setup written at base 2, the members of its object land at 3
        // spaces.
        text_ += open_.back()++ ? ",\n" : "\n";
        text_.append(base_ + open_.size(), ' ');
    }
    // In an object the key has already written separator and indentation; in an array, or for the
    // first value, nothing has. Clearing keyed_ here makes the mark serve exactly one value.
    void begin_value() {
        if (!keyed_) item();
        keyed_ = false;
    }
    void scalar(const util::OrderedJson& v) {
        begin_value();
        out_.dump(v, false, false, 0);
    }
    void open(char c) {
        begin_value();
        text_ += c;
        open_.push_back(0);
    }
    // An empty container closes on the same line, as [] or {}, which is how the library writes it.
    // Otherwise the bracket goes back to the indentation of the line that opened it, hence one
    // less than the depth, which is still counted until the pop below.
    void close(char c) {
        if (open_.back()) {
            text_ += '\n';
            text_.append(base_ + open_.size() - 1, ' ');
        }
        open_.pop_back();
        text_ += c;
    }
    std::string& text_;
    Serializer& out_;
    unsigned base_;
    std::vector<std::size_t> open_;  // per open container, the values written into it
    bool keyed_ = false;
};

// The same calls as TextWriter, made into a tree of values (`root`).
class TreeWriter {
public:
    util::OrderedJson root;
    // Kept until the next value is placed. A nested object may overwrite it freely, since the
    // enclosing value was already stored before its members run.
    void key(std::string_view k) { key_ = k; }
    template <class F>
    void object(const F& members) {
        open_.push_back(&place(util::OrderedJson::object()));
        members();
        open_.pop_back();
    }
    template <class F>
    void array(const F& items) {
        open_.push_back(&place(util::OrderedJson::array()));
        items();
        open_.pop_back();
    }
    void number(double v) { place(util::OrderedJson(v)); }
    void integer(std::int64_t v) { place(util::OrderedJson(v)); }
    void count(std::size_t v) { place(util::OrderedJson(v)); }
    void boolean(bool v) { place(util::OrderedJson(v)); }
    void null() { place(util::OrderedJson(nullptr)); }
    void text(std::string_view s) { place(util::OrderedJson(std::string(s))); }
    void tree(util::OrderedJson j) { place(std::move(j)); }

private:
    // Stores a value where the innermost open container wants it and returns the stored one, so
    // that object and array can open it. The first value becomes root. A repeated key would
    // replace the earlier value here but appear twice in TextWriter's text, so keys must be unique
    // within an object.
    util::OrderedJson& place(util::OrderedJson v) {
        if (open_.empty()) return root = std::move(v);
        auto& top = *open_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return top.back();
        }
        return top[key_] = std::move(v);
    }
    // Points into the tree itself. This holds because a container gets no new entry while one of
    // its children is open, so no growth can move an element that is still pointed to.
    std::vector<util::OrderedJson*> open_;
    std::string key_;
};

template <class W>
void put_text(W& w, std::string_view key, std::string_view value) {
    w.key(key);
    w.text(value);
}
template <class W>
void put_number(W& w, std::string_view key, double value) {
    w.key(key);
    w.number(value);
}
// Values go out unrounded, unlike in write_points. The order of the braces is the order in the
// array.
template <class W>
void put_numbers(W& w, std::string_view key, std::initializer_list<double> values) {
    w.key(key);
    w.array([&] {
        for (double v : values) w.number(v);
    });
}
// A missing value is written as null and its key stays, so readers find the same keys for every
// tool.
template <class W>
void put_optional(W& w, std::string_view key, const std::optional<double>& value) {
    w.key(key);
    if (value)
        w.number(*value);
    else
        w.null();
}

// To be called right after the key, since it writes exactly one value. A missing tool and a
// deleted one both become null here; the plain text tells them apart.
template <class W>
void write_tool(W& w, const Ptr<Tool>& t) {
    if (!t || !t->isValid()) return w.null();
    const auto n = cam::detail::tool_numbers(t);
    w.object([&] {
        w.key("number");
        if (n.number)
            w.integer(*n.number);
        else
            w.null();
        put_text(w, "type", n.type);
        put_text(w, "description", n.description);
        put_optional(w, "diameter", n.diameter);
        put_optional(w, "feed_cutting", n.cutting);
        put_optional(w, "feed_plunge", n.plunge);
        put_optional(w, "spindle_speed", n.spindle);
    });
}

template <class W>
void write_parameters(W& w, const CAMParameters& params) {
    w.key("parameters");
    w.array([&] {
        for (const auto& l : cam::detail::lines_of(params))
            w.object([&] {
                put_text(w, "name", l.name);
                put_text(w, "expression", l.expression);
            });
    });
}

// These points are rounded to six decimals through the same helper as the text, so negative zeros
// vanish here too.
template <class W>
void write_points(W& w, std::string_view key, const std::vector<motion::P2>& pts) {
    w.key(key);
    w.array([&] {
        for (const auto& p : pts)
            w.array([&] {
                w.number(rounded(p.x));
                w.number(rounded(p.y));
            });
    });
}

// A toolpath's moves, chains and holes (the dump with moves).
template <class W>
void write_path_detail(W& w, const ToolpathData& d) {
    // Each move gives only its end; the start is the end of the move before, or the toolpath's
    // "start" for the first. The centre has x and y only and is present for arcs alone, so a
    // reader must go by the kind.
    w.key("moves");
    w.array([&] {
        for (const auto& m : d.path.moves)
            w.object([&] {
                put_text(w, "kind", kind_name(m.kind));
                put_numbers(w, "end", {m.end.x, m.end.y, m.end.z});
                if (m.kind == motion::MoveKind::ArcCW || m.kind == motion::MoveKind::ArcCCW)
                    put_numbers(w, "center", {m.cx, m.cy});
                put_text(w, "feed", feed_name(m.feed));
            });
    });
    w.key("chains");
    w.array([&] {
        for (const auto& c : d.chains)
            w.object([&] {
                w.key("closed");
                w.boolean(c.closed);
                w.key("outer");
                w.boolean(c.outer);
                put_number(w, "z", c.z);
                write_points(w, "source", c.source);
                write_points(w, "path", c.path);
                w.key("tabs");
                w.array([&] {
                    for (const auto& t : c.tabs)
                        w.object([&] {
                            put_numbers(w, "at", {t.x, t.y});
                            put_number(w, "length", t.length);
                            put_number(w, "top", t.top);
                        });
                });
            });
    });
    w.key("holes");
    w.array([&] {
        for (const auto& h : d.holes)
            w.object([&] {
                put_numbers(w, "at", {h.x, h.y});
                put_number(w, "top", h.top);
                put_number(w, "bottom", h.bottom);
                put_number(w, "diameter", h.diameter);
            });
    });
}

// One setup of the dump, written as it is read: the same calls make the
// text (TextWriter) and the tree (TreeWriter), so that the two cannot part.
template <class W>
void write_setup(W& w, const Ptr<Setup>& s, const CamDumpOptions& opt) {
    const auto& st = *cam::detail::state_of(*s);
    w.object([&] {
        put_text(w, "name", st.name);
        w.key("models");
        w.array([&] {
            for (const auto& m : st.models) w.text(entity_text(m));
        });
        // Without a frame, "wcs" is null, a reason follows and there is no "stock" key at all. The
        // frame is computed once and handed on to the laid bodies as well, even when it is not ok.
        const auto f = cam::detail::frame_of(st);
        if (f.ok) {
            w.key("wcs");
            w.object([&] {
                put_numbers(w, "origin", {f.origin[0], f.origin[1], f.origin[2]});
                put_numbers(w, "x", {f.x[0], f.x[1], f.x[2]});
                put_numbers(w, "y", {f.y[0], f.y[1], f.y[2]});
                put_numbers(w, "z", {f.z[0], f.z[1], f.z[2]});
            });
            w.key("stock");
            w.object([&] {
                put_numbers(w, "min", {f.stock_min[0], f.stock_min[1], f.stock_min[2]});
                put_numbers(w, "max", {f.stock_max[0], f.stock_max[1], f.stock_max[2]});
            });
        } else {
            w.key("wcs");
            w.null();
            put_text(w, "wcs_reason", f.reason);
        }
        if (opt.bodies) {
            w.key("bodies");
            w.tree(laid_bodies_json(st, f));
        }
        write_parameters(w, *st.params);
        // Sums the operations' own times and the links between them. Stays 0 for a setup without
        // operations, which counts as timed.
        double seconds = 0;
        bool timed = true;
        w.key("operations");
        w.array([&] {
            const cam::detail::OperationState* prev = nullptr;
            for (const auto& op : st.ops) {
                const auto& os = *cam::detail::state_of(*op);
                w.object([&] {
                    put_text(w, "name", os.name);
                    put_text(w, "strategy", os.strategy);
                    w.key("id");
                    w.integer(os.id);
                    w.key("tool");
                    write_tool(w, os.tool);
                    write_parameters(w, *os.params);
                    w.key("selections");
                    w.array([&] {
                        for (const auto* key : {"contours", "pockets"})
                            if (const auto* d = cam::detail::find(*os.params, key))
                                for (const auto& r : d->selections) w.text(selection_text(r));
                    });
                    if (!os.generated || !os.outcome.data) {
                        w.key("toolpath");
                        w.null();
                        put_text(w, "reason", os.generated ? os.outcome.reason : std::string("not generated"));
                        timed = false;
                        // Leaves only this operation's callback: the object is still closed and
                        // the loop still records the operation as the previous one. The setup's
                        // total is given up, because a sum without this operation would look
                        // complete.
                        return;
                    }
                    const auto& d = *os.outcome.data;
                    w.key("toolpath");
                    w.object([&] {
                        w.key("valid");
                        w.boolean(cam::detail::toolpath_valid(os));
                        put_number(w, "clearance", d.clearance);
                        put_number(w, "retract", d.retract);
                        put_number(w, "tool_diameter", d.tool_diameter);
                        put_number(w, "feed_cutting", d.feeds.cutting);
                        put_number(w, "feed_plunge", d.feeds.plunge);
                        put_number(w, "cutting_length", d.lengths.cutting_length);
                        put_number(w, "plunge_length", d.lengths.plunge_length);
                        put_number(w, "rapid_length", d.lengths.rapid_length);
                        w.key("move_count");
                        w.count(d.path.moves.size());
                        // The 100 is the feed scale in percent. The options' rapid rate is used
                        // here and as a divisor below, so it must be above zero. An out-of-date
                        // toolpath is timed like a valid one.
                        const auto t = motion::totals(d.path, d.feeds, 100, opt.rapid_cm_per_s);
                        put_number(w, "seconds", t.seconds);
                        seconds += t.seconds;
                        // Adds the straight rapid from the end of the previous toolpath to the
                        // start of this one. At the default rate of 100/3 cm/s a gap of 10 cm
                        // costs 0.3 s. The first operation has no predecessor, so neither an
                        // approach nor a first tool change is charged.
                        if (prev && prev->outcome.data) {
                            const auto a = prev->outcome.data->path.end(), b = d.path.start;
                            seconds +=
                                std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)) /
                                opt.rapid_cm_per_s;
                            // Compares the tool handles and not the tool numbers.
                            if (prev->tool != os.tool) seconds += opt.tool_change_s;
                        }
                        if (opt.moves) {
                            put_numbers(w, "start", {d.path.start.x, d.path.start.y, d.path.start.z});
                            write_path_detail(w, d);
                        }
                    });
                });
                prev = &os;
            }
        });
        w.key("machining_seconds");
        if (timed)
            w.number(seconds);
        else
            w.null();
    });
}

// root is a member and not a local of its own, so without the explicit move the whole tree would
// be copied on return.
util::OrderedJson setup_json(const Ptr<Setup>& s, const CamDumpOptions& opt) {
    TreeWriter w;
    write_setup(w, s, opt);
    return std::move(w.root);
}

}  // namespace

util::OrderedJson cam_dump_json(const Ptr<CAM>& product, const CamDumpOptions& opt) {
    InternalCalls internal;
    util::OrderedJson j;
    // All three keys are set before the null check, so an absent product gives the same shape with
    // empty arrays. Their order here is the one the streamed text repeats by hand.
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

// Calls `put` once for each setup and once for the tail, or a single time without a product. The
// view is valid only during the call, because the string behind it is cleared and filled again.
// The brackets written by hand must match what cam_dump_json gives under dump(1); a new top-level
// key has to be added in both.
void cam_dump_text(const Ptr<CAM>& product, const CamDumpOptions& opt, const std::function<void(std::string_view)>& put) {
    if (!product) return put(cam_dump_json(product, opt).dump(1));
    InternalCalls internal;
    auto& cs = *cam::detail::state_of(*product);
    cam::detail::settle(cs);
    // As dump(1) of the whole writes it: each setup at two spaces in.
    std::string text = "{\n \"setups\": [";
    // The adapter writes into this very string, so the string is cleared between pieces but not
    // replaced.
    Serializer out(nlohmann::detail::output_adapter<char, std::string>(text), ' ');
    for (std::size_t i = 0; i < cs.setups.size(); ++i) {
        text += i == 0 ? "\n  " : ",\n  ";
        // A new writer for each setup starts with no open container, so it writes no separator of
        // its own; the line above supplies the comma and the two spaces.
        TextWriter w(text, out, 2);
        write_setup(w, cs.setups[i], opt);
        put(text);
        text.clear();
    }
    // With setups, the closing bracket stands on its own line at one space; with none, it joins
    // the opening one to give [].
    text += cs.setups.empty() ? "],\n \"nc_programs\": " : "\n ],\n \"nc_programs\": ";
    // The last two arguments are the step and the indentation already reached, so the array's
    // items stand at two spaces.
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
