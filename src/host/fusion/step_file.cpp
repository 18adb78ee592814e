#include "host/fusion/step_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <Interface_CheckIterator.hxx>
#include <STEPControl_Writer.hxx>
#include <StepBasic_ApplicationContext.hxx>
#include <StepBasic_ApplicationProtocolDefinition.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StepData_WriterLib.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Direction.hxx>
#include <StepRepr_Representation.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepVisual_Colour.hxx>
#include <StepVisual_MechanicalDesignGeometricPresentationRepresentation.hxx>
#include <TCollection_HAsciiString.hxx>
#include <XSControl_WorkSession.hxx>

namespace host::fusion::detail {

namespace {

// One entity instance of a STEP file's DATA section, as views into the file's
// text (the file is some megabytes: nothing of it is copied).
struct StepEntity {
    long number = 0;
    std::string_view text;  // "#12 = NAME(...);" as written, line breaks included
    std::string_view body;  // what follows "=", without the final ';'
    bool broken = false;    // written on more than one line
};

// Calls `f(from, to, number)` for each "#N" reference outside quoted strings.
template <class F>
void for_each_ref(std::string_view body, F f) {
    bool quoted = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\'') quoted = !quoted;  // '' inside a string toggles twice
        else if (!quoted && c == '#') {
            std::size_t j = i + 1;
            long n = 0;
            for (; j < body.size() && std::isdigit(static_cast<unsigned char>(body[j])); ++j)
                n = n > (LONG_MAX - 9) / 10 ? LONG_MAX : n * 10 + (body[j] - '0');
            if (j > i + 1) f(i, j, n);
            i = j - 1;
        }
    }
}

// Line breaks and the indentation after them, outside quoted strings.
std::string one_line(std::string_view body) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && (c == '\n' || c == '\r')) {
            while (i + 1 < body.size() && (body[i + 1] == ' ' || body[i + 1] == '\n' || body[i + 1] == '\r')) ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}


}  // namespace

std::string fixed_style_order(std::string text) {
    const std::string data_mark = "\nDATA;\n";
    std::size_t data = text.find(data_mark);
    if (data == std::string::npos) return text;
    data += data_mark.size();
    std::size_t end = text.find("ENDSEC;", data);
    if (end == std::string::npos) return text;
    const std::string_view all(text);
    std::vector<StepEntity> ents;
    {
        std::size_t i = data;
        while (i < end) {
            while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= end) break;
            if (text[i] != '#') return text;  // not the writer's own layout: left as it is
            std::size_t start = i;
            bool quoted = false, broken = false;
            while (i < end && (quoted || text[i] != ';')) {
                if (text[i] == '\'') quoted = !quoted;
                else if (text[i] == '\n' || text[i] == '\r') broken = true;
                ++i;
            }
            if (i >= end) return text;
            ++i;  // the ';'
            StepEntity e;
            e.broken = broken;
            e.text = all.substr(start, i - start);
            std::size_t eq = e.text.find('=');
            if (eq == std::string_view::npos) return text;
            try {
                e.number = std::stol(std::string(e.text.substr(1, eq - 1)));
            } catch (const std::exception&) {
                return text;
            }
            e.body = e.text.substr(eq + 1, e.text.size() - eq - 2);
            ents.push_back(e);
        }
    }
    // Most records are on one line: they are searched as they stand.
    static const std::string_view name = "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION";
    auto presentation = [](const StepEntity& e) {
        if (!e.broken) return e.body.find(name) != std::string_view::npos;
        return one_line(e.body).find(name) != std::string::npos;
    };
    // The first presentation: the record holding the name's first place in
    // the text, unless a record before it on more than one line holds it.
    const std::size_t named = all.find(name, data);
    std::size_t first = ents.size();
    for (std::size_t k = 0; k < ents.size(); ++k) {
        const auto& e = ents[k];
        const bool holds = named != std::string_view::npos &&
                           static_cast<std::size_t>(e.text.data() - all.data()) + e.text.size() > named;
        if (holds || (e.broken && presentation(e))) {
            first = k;
            break;
        }
    }
    if (first == ents.size()) return text;
    std::map<long, std::size_t> tail;  // number -> index, for the style records
    for (std::size_t k = first; k < ents.size(); ++k) tail[ents[k].number] = k;
    // The content key of a record: its text with every style record it
    // refers to replaced by that record's key.
    std::map<std::size_t, std::string> keys;
    std::function<std::string(std::size_t, int)> key = [&](std::size_t k, int depth) -> std::string {
        if (auto it = keys.find(k); it != keys.end()) return it->second;
        std::string b = one_line(ents[k].body), out;
        std::size_t last = 0;
        for_each_ref(b, [&](std::size_t from, std::size_t to, long n) {
            out += b.substr(last, from - last);
            auto t = tail.find(n);
            out += t == tail.end() || depth > 64 ? b.substr(from, to - from) : "{" + key(t->second, depth + 1) + "}";
            last = to;
        });
        out += b.substr(last);
        keys[k] = out;
        return out;
    };
    std::vector<std::size_t> roots;
    for (std::size_t k = first; k < ents.size(); ++k)
        if (presentation(ents[k])) roots.push_back(k);
    for (std::size_t k = first; k < ents.size(); ++k) roots.push_back(k);  // anything no presentation reaches
    std::stable_sort(roots.begin(), roots.begin() + static_cast<long>(roots.size() - (ents.size() - first)),
                     [&](std::size_t a, std::size_t b) { return key(a, 0) < key(b, 0); });
    std::vector<std::size_t> order;
    std::vector<bool> seen(ents.size(), false);
    std::function<void(std::size_t)> visit = [&](std::size_t k) {
        if (seen[k]) return;
        seen[k] = true;
        order.push_back(k);
        for_each_ref(ents[k].body, [&](std::size_t, std::size_t, long n) {
            if (auto t = tail.find(n); t != tail.end()) visit(t->second);
        });
    };
    for (auto k : roots) visit(k);
    std::map<long, long> renumber;
    {
        auto it = tail.begin();
        for (auto k : order) renumber[ents[k].number] = (it++)->first;
    }
    const long lowest = renumber.begin()->first;  // no record below it is numbered again
    auto mapped = [&](std::string_view body) {
        std::string out;
        std::size_t last = 0;
        for_each_ref(body, [&](std::size_t from, std::size_t to, long n) {
            out += body.substr(last, from - last);
            auto r = n < lowest ? renumber.end() : renumber.find(n);
            out += r == renumber.end() ? std::string(body.substr(from, to - from)) : "#" + std::to_string(r->second);
            last = to;
        });
        out += body.substr(last);
        return out;
    };
    // Whether a record refers to a style record (which is numbered again).
    auto renumbered = [&](std::string_view body) {
        bool any = false;
        for_each_ref(body, [&](std::size_t, std::size_t, long n) { any = any || (n >= lowest && renumber.count(n) > 0); });
        return any;
    };
    std::string out(all.substr(0, data));
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t k = 0; k < first; ++k) {
        if (!renumbered(ents[k].body)) {
            out += ents[k].text;
            out += '\n';
            continue;
        }
        std::string m = mapped(ents[k].body);
        if (m == ents[k].body)
            out += ents[k].text;
        else
            out += "#" + std::to_string(ents[k].number) + " =" + m + ";";
        out += '\n';
    }
    for (auto k : order) out += "#" + std::to_string(renumber[ents[k].number]) + " =" + one_line(mapped(ents[k].body)) + ";\n";
    out += all.substr(end);
    return out;
}

// The STEP file of a transferred model, written a few thousand records at
// a time: the library's own writer holds the whole file as lines before it
// prints any, several times the file's size. Each run of records is printed
// as soon as it is made, with the same text.
bool write_step_model(STEPControl_Writer& w, const std::string& path, int run) {
    const Handle(XSControl_WorkSession) ws = w.WS();
    const Handle(StepData_StepModel) model = w.Model();
    const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(ws->Protocol());
    if (model.IsNull() || protocol.IsNull()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "ISO-10303-21;\n";
    const StepData_WriterLib lib(protocol);
    bool good = true;
    // Each run's writer starts where the one before stopped: between two
    // records it holds nothing but its printed lines.
    auto print = [&](StepData_StepWriter& sw) {
        good = good && sw.CheckList().IsEmpty(Standard_True) && sw.Print(out);
    };
    {
        StepData_StepWriter sw(model);
        sw.SendModel(protocol, Standard_True);  // the header, without the file's first line
        sw.SendData();
        print(sw);
    }
    const Standard_Integer n = model->NbEntities();
    run = std::max(run, 1);
    for (Standard_Integer from = 1; good && from <= n; from += run) {
        StepData_StepWriter sw(model);
        for (Standard_Integer i = from; i <= n && i < from + run; ++i) sw.SendEntity(i, lib);
        print(sw);
    }
    if (good) {
        StepData_StepWriter sw(model);
        sw.EndSec();
        sw.EndFile();
        print(sw);
    }
    out.flush();
    return good && out.good();
}


// ---- a file of many models -------------------------------------------------------------------------

namespace {

// The style records are numbered from here while the parts are added (the
// file's own numbers stay below it, nine digits at most), and from the end
// of the bodies' records once all are in.
constexpr int kStyleBase = 1000000000;
// Records printed at a time.
constexpr int kRun = 4096;

// The lines a writer has made, each ended as its Print ends them.
std::string text_of(const StepData_StepWriter& sw) {
    std::string out;
    for (Standard_Integer i = 1; i <= sw.NbLines(); ++i) {
        out += sw.Line(i)->ToCString();
        out += '\n';
    }
    return out;
}

void check_records(const StepData_StepWriter& sw) {
    if (!sw.CheckList().IsEmpty(Standard_True)) throw std::runtime_error("a record of the STEP file could not be written");
}

// Whether `text` refers to a record numbered from kStyleBase (ten digits or
// more; a name holding such a text counts too).
bool refers_to_styles(std::string_view text) {
    for (std::size_t i = text.find('#'); i != std::string_view::npos; i = text.find('#', i + 1)) {
        std::size_t j = i + 1;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        if (j - i - 1 >= 10) return true;
    }
    return false;
}

constexpr std::string_view kPresentation = "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION";

}  // namespace

struct StepParts::State {
    std::function<void(std::string_view)> put;
    bool begun = false;                  // the header printed
    int next = 1;                        // the number of the next body record
    std::vector<int> context;            // the application protocol and its context
    std::vector<int> placement;          // the shared placement and what it refers to; empty until met
    std::string styles;                  // the style records, numbered from kStyleBase
    int style_count = 0;
    std::map<std::string, int> colours;  // a colour record's text (after its number) -> its number
};

StepParts::StepParts(std::function<void(std::string_view)> put) : s_(std::make_unique<State>()) {
    s_->put = std::move(put);
}

StepParts::~StepParts() = default;

bool StepParts::add(STEPControl_Writer& part) {
    State& s = *s_;
    const Handle(XSControl_WorkSession) ws = part.WS();
    const Handle(StepData_StepModel) model = part.Model();
    if (ws.IsNull() || model.IsNull()) return false;
    const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(ws->Protocol());
    if (protocol.IsNull()) return false;
    const StepData_WriterLib lib(protocol);
    const Standard_Integer n = model->NbEntities();
    // A session's transfers begin with the application protocol and its
    // context, which every product refers to.
    if (n < 2) return false;
    const auto apd = Handle(StepBasic_ApplicationProtocolDefinition)::DownCast(model->Value(1));
    if (apd.IsNull() || apd->Application().get() != model->Value(2).get()) return false;
    // The colours and styles come after every shape's records.
    Standard_Integer styles_from = n + 1;
    for (Standard_Integer i = 3; i <= n; ++i)
        if (model->Value(i)->IsKind(STANDARD_TYPE(StepVisual_MechanicalDesignGeometricPresentationRepresentation))) {
            styles_from = i;
            break;
        }
    // Every shape's representation stands on one placement of the session,
    // its first item.
    Handle(StepGeom_Axis2Placement3d) axis;
    for (Standard_Integer i = 3; i < styles_from; ++i) {
        const auto sdr = Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(model->Value(i));
        if (sdr.IsNull()) continue;
        const auto rep = sdr->UsedRepresentation();
        if (rep.IsNull() || rep->NbItems() < 1) return false;
        const auto a = Handle(StepGeom_Axis2Placement3d)::DownCast(rep->ItemsValue(1));
        if (a.IsNull() || (!axis.IsNull() && a != axis)) return false;
        axis = a;
    }
    std::vector<Handle(Standard_Transient)> placement;
    if (!axis.IsNull()) {
        placement = {axis, axis->Location()};
        if (axis->HasAxis()) placement.push_back(axis->Axis());
        if (axis->HasRefDirection()) placement.push_back(axis->RefDirection());
    }
    const bool placed = !s.placement.empty();
    if (placed && !placement.empty() && placement.size() != s.placement.size()) return false;

    // Numbers: the shared records keep those of their first part, the
    // others follow on; kStyleBase on for the styles.
    enum : char { kSkip, kBody, kStyle };
    std::vector<char> print(static_cast<std::size_t>(n) + 1, kSkip);
    auto number = [&](Standard_Integer i, int label) { model->SetIdentLabel(model->Value(i), label); };
    const bool first = !s.begun;
    std::vector<int> placement_numbers(placement.size(), 0);
    for (Standard_Integer i = 1; i < styles_from; ++i) {
        if (i <= 2) {
            if (!first) {
                number(i, s.context[static_cast<std::size_t>(i - 1)]);
                continue;
            }
            s.context.push_back(s.next);
        } else if (const auto at = std::find(placement.begin(), placement.end(), model->Value(i)); at != placement.end()) {
            const auto k = static_cast<std::size_t>(at - placement.begin());
            if (placed) {
                number(i, s.placement[k]);
                continue;
            }
            placement_numbers[k] = s.next;
        }
        if (s.next >= kStyleBase) throw std::runtime_error("the STEP file would hold too many records");
        number(i, s.next++);
        print[static_cast<std::size_t>(i)] = kBody;
    }
    if (!placed && !placement.empty()) {
        if (std::find(placement_numbers.begin(), placement_numbers.end(), 0) != placement_numbers.end()) return false;
        s.placement = placement_numbers;
    }
    for (Standard_Integer i = styles_from; i <= n; ++i) {
        const int label = kStyleBase + s.style_count;
        if (model->Value(i)->IsKind(STANDARD_TYPE(StepVisual_Colour))) {
            // One record per colour in a transfer: the parts' records of
            // one colour are one.
            StepData_StepWriter sw(model);
            sw.SendEntity(i, lib);
            check_records(sw);
            const std::string text = text_of(sw);
            const auto eq = text.find(" = ");
            if (eq == std::string::npos || text.find('#', eq) != std::string::npos) return false;
            const auto [at, fresh] = s.colours.emplace(text.substr(eq), label);
            if (!fresh) {
                number(i, at->second);
                continue;
            }
        }
        number(i, label);
        ++s.style_count;
        print[static_cast<std::size_t>(i)] = kStyle;
    }

    if (first) {
        StepData_StepWriter sw(model);
        sw.SendModel(protocol, Standard_True);  // the header, without the file's first line
        sw.SendData();
        check_records(sw);
        s.put("ISO-10303-21;\n" + text_of(sw));
        s.begun = true;
    }
    for (Standard_Integer from = 1; from < styles_from; from += kRun) {
        StepData_StepWriter sw(model);
        sw.LabelMode() = 1;
        for (Standard_Integer i = from; i < styles_from && i < from + kRun; ++i)
            if (print[static_cast<std::size_t>(i)] == kBody) sw.SendEntity(i, lib);
        check_records(sw);
        const std::string text = text_of(sw);
        // A shape's record that refers to a style, or names a presentation,
        // would be placed otherwise in the file of one model.
        if (refers_to_styles(text) || text.find(kPresentation) != std::string::npos) return false;
        s.put(text);
    }
    StepData_StepWriter sw(model);
    sw.LabelMode() = 1;
    for (Standard_Integer i = styles_from; i <= n; ++i)
        if (print[static_cast<std::size_t>(i)] == kStyle) sw.SendEntity(i, lib);
    check_records(sw);
    s.styles += text_of(sw);
    return true;
}

void StepParts::finish() {
    State& s = *s_;
    if (!s.begun) throw std::runtime_error("the STEP file has no part");
    // The styles numbered on from the bodies' records, then put in order as
    // in the file of one model.
    std::string styles = "\nDATA;\n";
    std::size_t last = 0;
    for_each_ref(s.styles, [&](std::size_t from, std::size_t to, long n) {
        if (n < kStyleBase) return;
        styles.append(s.styles, last, from - last);
        styles += "#" + std::to_string(n - kStyleBase + s.next);
        last = to;
    });
    styles.append(s.styles, last, std::string::npos);
    s.styles.clear();
    styles += "ENDSEC;\n";
    styles = fixed_style_order(std::move(styles));
    const std::size_t from = styles.find("\nDATA;\n") + 7, to = styles.rfind("ENDSEC;");
    s.put(std::string_view(styles).substr(from, to - from));
    s.put("ENDSEC;\nEND-ISO-10303-21;\n");
}

}  // namespace host::fusion::detail
