#include "host/fusion/exchange.h"

#include <signal.h>
#include <zlib.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <locale>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <vector>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Message_PrinterOStream.hxx>
#include <BRepTools.hxx>
#include <BRepTools_ShapeSet.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopTools_LocationSet.hxx>
#include <Bnd_Box.hxx>
#include <TopLoc_Location.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressRange.hxx>
#include <Message_ProgressScope.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <RWGltf_CafWriter.hxx>
#include <RWObj.hxx>
#include <RWStl.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <STEPControl_StepModelType.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "host/core/application.h"
#include "host/core/fault_helpers.h"
#include "host/core/import_manager.h"
#include "host/fusion/display_mesh.h"
#include "host/fusion/internal.h"
#include "host/fusion/reader_process.h"
#include "host/fusion/step_file.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/json.h"
#include "util/text.h"

namespace host::fusion {

using core::Matrix3D;
using core::detail::failed;

namespace detail {

Ptr<core::Color> shown_color(const Ptr<core::Appearance>& own, const Ptr<core::Material>& mat) {
    if (own)
        if (auto c = own->main_color()) return c;
    if (mat && internals(mat).appearance_)
        if (auto c = internals(mat).appearance_->main_color()) return c;
    return nullptr;
}

void walk_components(const Design& d, const std::function<void(const Component&, const gp_Trsf&, bool)>& visit) {
    std::function<void(const Component&, const gp_Trsf&, bool)> walk = [&](const Component& c, const gp_Trsf& t, bool shown) {
        visit(c, t, shown);
        for (auto& o : internals(c).s_->occurrences)
            walk(*internals(o).component_, t * to_trsf(*internals(o).transform_), shown && internals(o).light_);
    };
    walk(*internals(d).s_->root, gp_Trsf(), true);
}

std::vector<WorldBody> world_bodies(const Design& d, bool with_meshes) {
    std::vector<WorldBody> out;
    walk_components(d, [&](const Component& c, const gp_Trsf& t, bool shown) {
        for (auto& b : internals(c).s_->bodies) {
            const auto& bd = *internals(b).d_;
            if (bd.shape().IsNull()) continue;
            TopoDS_Shape s = t.Form() == gp_Identity ? bd.shape() : bd.shape().Moved(TopLoc_Location(t));
            out.push_back({s, bd.name, shown_color(bd.appearance, bd.material), shown && bd.light, bd.opacity});
        }
        if (with_meshes)
            for (auto& m : internals(c).s_->meshes) {
                const auto& tri = internals(m).mesh_->triangulation;
                if (tri.IsNull() || tri->NbTriangles() == 0) continue;
                TopoDS_Face f;
                BRep_Builder bb;
                bb.MakeFace(f, tri);
                TopoDS_Shape s = t.Form() == gp_Identity ? TopoDS_Shape(f) : f.Moved(TopLoc_Location(t));
                out.push_back({s, internals(m).name_, shown_color(internals(m).appearance_, internals(m).material_),
                               shown && internals(m).light_, 1.0, true});
            }
    });
    return out;
}

}  // namespace detail

namespace {

HostError invalid_arg(const std::string& m) { return HostError(ErrorKind::InvalidArgument, m); }

// The library's printers colour their messages with escape codes: only where
// a terminal shows them, from the start (the modelling calls print too).
void colour_messages_only_on_a_terminal() {
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    for (NCollection_Sequence<Handle(Message_Printer)>::Iterator it(Message::DefaultMessenger()->Printers()); it.More(); it.Next())
        if (auto os = Handle(Message_PrinterOStream)::DownCast(it.Value())) os->SetToColorize(terminal);
}
const bool g_messages_set = (colour_messages_only_on_a_terminal(), true);

void set_units_cm() {
    static bool done = false;
    if (done) return;
    Interface_Static::SetCVal("xstep.cascade.unit", "CM");
    Interface_Static::SetCVal("write.step.unit", "CM");
    // The readers and writers report progress on the default messenger; the
    // host keeps only failures.
    for (NCollection_Sequence<Handle(Message_Printer)>::Iterator it(Message::DefaultMessenger()->Printers()); it.More(); it.Next())
        it.Value()->SetTraceLevel(Message_Fail);
    colour_messages_only_on_a_terminal();
    (void)g_messages_set;
    done = true;
}

// An export's document, closed when it is done with: the application keeps
// every document it makes, and the shapes and meshes in it, until it is
// closed.
class ExportDoc {
public:
    ExportDoc() {
        XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc_);
        XCAFDoc_DocumentTool::SetLengthUnit(doc_, 0.01);  // centimetres
    }
    ~ExportDoc() {
        try {
            XCAFApp_Application::GetApplication()->Close(doc_);
        } catch (const Standard_Failure& e) {
            std::cerr << "warning: an export's document could not be closed: " << e.GetMessageString() << "\n";
        }
    }
    ExportDoc(const ExportDoc&) = delete;
    ExportDoc& operator=(const ExportDoc&) = delete;
    const Handle(TDocStd_Document)& get() const { return doc_; }

private:
    Handle(TDocStd_Document) doc_;
};

Quantity_Color occ_color(const core::Color& c) {
    return Quantity_Color(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, Quantity_TOC_sRGB);
}

// Every edge of a plane face of `s` given its curve on that plane. The
// exports ask for an edge's curve on each of its faces many times over (the
// STEP writer once per edge of a face for every edge of it), and on a plane
// without a stored curve each answer is a fresh projection: stored, it is the
// same curve read back.
void store_plane_curves(const TopoDS_Shape& s) {
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        TopLoc_Location where;
        if (!Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, where))) continue;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
            BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(e.Current()), face);
    }
}

// The bodies as the exports write them: each solid placed in the world as a
// copy of its own (readers then see one plain product per body, without a
// placement of its own), every body with a colour.
std::vector<detail::WorldBody> placed_bodies(const Design& d, bool with_meshes) {
    auto bodies = detail::world_bodies(d, with_meshes);
    for (auto& wb : bodies) {
        if (wb.shape.ShapeType() != TopAbs_FACE && !wb.shape.Location().IsIdentity()) {
            wb.shape = BRepBuilderAPI_Transform(wb.shape.Located(TopLoc_Location()), wb.shape.Location().Transformation(), true)
                           .Shape();
            store_plane_curves(wb.shape);  // a copy of the exports' own
        }
        if (!wb.color) wb.color = core::Color::create(200, 200, 200, 255);
    }
    return bodies;
}

// `bodies` into an export's document: the mesh bodies left out unless
// `with_meshes`, the solids meshed for display when `mesh_solids`.
// `meshed(k)` after the k-th solid is meshed, when `mesh_solids`.
void doc_of(const ExportDoc& doc, std::span<const detail::WorldBody> bodies, bool with_meshes, bool mesh_solids,
            const std::function<void(std::size_t)>& meshed = {}) {
    Handle(XCAFDoc_ShapeTool) st = XCAFDoc_DocumentTool::ShapeTool(doc.get()->Main());
    Handle(XCAFDoc_ColorTool) ct = XCAFDoc_DocumentTool::ColorTool(doc.get()->Main());
    std::size_t k = 0;
    for (const auto& wb : bodies) {
        if (wb.mesh && !with_meshes) continue;
        if (mesh_solids && wb.shape.ShapeType() != TopAbs_FACE) mesh_for_display(wb.shape);
        if (meshed) meshed(++k);
        TDF_Label l = st->AddShape(wb.shape, false);
        TDataStd_Name::Set(l, TCollection_ExtendedString(wb.name.c_str(), true));
        ct->SetColor(l, occ_color(*wb.color), XCAFDoc_ColorSurf);
    }
}

// A write past the file-size limit fails with its reason (EFBIG) instead of
// ending the process and leaving its temporary file behind.
void ignore_file_size_signal() {
    static const bool done = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

// A library's writer that failed for want of space has removed what it
// wrote by then: room for a file as large as the largest beside it (a
// kitchen's model files are of one order), at least a megabyte, is asked of
// the file system in `folder` and let go at once, never written. The errno
// of no room (no space, past the file-size limit, past the quota), or 0.
int no_room_beside(const std::filesystem::path& folder) {
    std::uintmax_t bytes = std::uintmax_t{1} << 20;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code fe;
        if (!f.is_regular_file(fe) || fe) continue;
        if (const std::uintmax_t size = f.file_size(fe); !fe)
            bytes = std::max(bytes, std::min<std::uintmax_t>(size, std::uintmax_t{1} << 30));
    }
    std::string probe = (folder / ".morvel-space-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return 0;
    const int e = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    ::close(fd);
    ::unlink(probe.c_str());
    return e == ENOSPC || e == EFBIG || e == EDQUOT ? e : 0;
}

// The library's writers write files of their own (the glTF writer a
// `NAME.bin.tmp` beside its output): they write into a private folder beside
// `path`, which is removed whatever happens; the bytes then go into place
// through util::atomic_write, a megabyte at a time, or read whole and made
// final by `finish` when it is given.
template <class Writer>
void write_whole(const std::filesystem::path& path, Writer write,
                 const std::function<std::string(std::string)>& finish = {}) {
    ignore_file_size_signal();
    const std::string where = "writing " + path.string() + " failed";
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // Noted while it exists (a run stopped by a signal removes it too), and
    // reached by its descriptor whatever becomes of the folders above it.
    std::string why;
    const auto dir = util::PrivateFolder::make(path, &why);
    if (!dir) throw failed(where + ": " + why);
    const auto tmp = dir->path() / path.filename();
    bool ok = false;
    errno = 0;
    try {
        ok = write(tmp.string());
    } catch (const Standard_Failure& e) {
        throw failed(where + ": " + e.GetMessageString());
    }
    if (!ok) {
        // The writers give no reason, and the system's last one may be that
        // of a later call (their clean-up's): the folder tells the real one
        // (no space left on the device, file too large, no permission).
        const int e = errno;
        why = util::write_failure_reason(dir->path(), e);
        if (const int room = no_room_beside(folder); room != 0) why = std::strerror(room);
        throw failed(why.empty() ? where : where + ": " + why);
    }
    if (!finish) {
        const auto r = util::atomic_write_pieces(path, [&](const std::function<void(std::string_view)>& put) {
            std::ifstream in(tmp, std::ios::binary);
            std::vector<char> chunk(std::size_t{1} << 20);
            while (in) {
                in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                put(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
            }
            if (!in.eof()) throw std::runtime_error("cannot read " + tmp.string());
        });
        if (!r) throw failed(where + ": " + r.error);
        return;
    }
    std::string bytes;
    try {
        bytes = util::read_file(tmp);
    } catch (const std::exception& e) {
        throw failed(where + ": " + e.what());
    }
    bytes = finish(std::move(bytes));
    auto r = util::atomic_write(path, bytes);
    if (!r) throw failed(where + ": " + r.error);
}


// What a record of the file holds under `key`, read in place (a design's
// list of bodies is most of its file: a copy of it would double what the
// read holds); an empty list, or null, when the key is not there.
const nlohmann::json& list_in(const nlohmann::json& record, const char* key) {
    static const nlohmann::json none = nlohmann::json::array();
    const auto it = record.find(key);
    return it == record.end() ? none : *it;
}
const nlohmann::json& value_in(const nlohmann::json& record, const char* key) {
    static const nlohmann::json none;
    const auto it = record.find(key);
    return it == record.end() ? none : *it;
}

nlohmann::json attrs_json(const Attributes& a) {
    nlohmann::json j = nlohmann::json::array();
    for (auto& x : internals(a).items_) j.push_back({internals(x).group_, internals(x).name_, internals(x).value_});
    return j;
}
// As Attributes::add for each in turn (a group and name given twice keeps
// its first place and its last value), each found by its key rather than
// along the list, so that a file's attributes are read in time linear in
// their count.
void attrs_load(Attributes& a, const nlohmann::json& j) {
    std::unordered_map<std::string, Ptr<Attribute>> at;
    auto key = [](const std::string& group, const std::string& name) { return group + '\0' + name; };
    for (const auto& held : internals(a).items_) at.emplace(key(internals(held).group_, internals(held).name_), held);
    for (auto& x : j) {
        auto group = x.at(0).get<std::string>(), name = x.at(1).get<std::string>();
        auto value = x.at(2).get<std::string>();
        if (const auto same = at.find(key(group, name)); same != at.end()) {
            internals(same->second).value_ = std::move(value);
            continue;
        }
        auto made = std::make_shared<Attribute>();
        internals(made).group_ = std::move(group);
        internals(made).name_ = std::move(name);
        internals(made).value_ = std::move(value);
        internals(made).owner_ = std::static_pointer_cast<Attributes>(a.shared_from_this());
        at.emplace(key(internals(made).group_, internals(made).name_), made);
        internals(a).items_.push_back(std::move(made));
    }
}

nlohmann::json finish_json(const Ptr<core::Appearance>& a) {
    if (!a) return nullptr;
    if (internals(a).design_) return {{"design", internals(a).name_}};
    auto lib = internals(a).library_.lock();
    return {{"library", lib ? internals(lib).name_ : ""}, {"name", internals(a).name_}};
}
nlohmann::json material_json(const Ptr<core::Material>& m) {
    if (!m) return nullptr;
    auto lib = internals(m).library_.lock();
    return {{"library", lib ? internals(lib).name_ : ""}, {"name", internals(m).name_}};
}

std::string brep_text(const TopoDS_Shape& s) { return detail::brep_text(s); }

// ---- a body's shape in the file: its B-rep text deflated, in Base64 -------------------------------
//
// The B-rep text is most of a built design (a panel of a hundred pin holes
// is sixty kilobytes of it) and packs to about a fifth with zlib, so a body
// keeps it under "brepDeflated"; a plain "brep" (a hand-written or an older
// file) is read as well.

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kBase64[(v >> k) & 63];
    }
    if (const std::size_t rest = bytes.size() - i) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict Base64: whole groups of four, padding only at the end; nullopt
// for anything else.
std::optional<std::string> from_base64(std::string_view text) {
    if (text.size() % 4) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pads = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int d = -1;
            if (c >= 'A' && c <= 'Z') d = c - 'A';
            else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
            else if (c >= '0' && c <= '9') d = c - '0' + 52;
            else if (c == '+') d = 62;
            else if (c == '/') d = 63;
            else if (c == '=' && i + 4 == text.size() && k >= 2 && (k == 3 || text[i + 3] == '=')) d = 0, ++pads;
            if (d < 0) return std::nullopt;
            v = v << 6 | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>(v >> 16);
        if (pads < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pads < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace

namespace {

// Inflates "brepDeflated"'s text a piece at a time, handing each piece to
// `take` (none: the pieces are only counted). False, stopped there, once the
// text would grow past `room` bytes. Throws std::runtime_error when the
// field is no Base64 of one whole zlib stream.
bool inflate_pieces(std::string_view text, std::uintmax_t room, const std::function<void(const char*, std::size_t)>& take,
                    std::uintmax_t& length) {
    length = 0;
    const auto packed = from_base64(text);
    if (!packed) throw std::runtime_error("not Base64");
    if (packed->size() > UINT_MAX) throw std::runtime_error("not one whole zlib stream");
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib cannot start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed->data()));
    z.avail_in = static_cast<uInt>(packed->size());
    char chunk[1 << 16];
    int r = Z_OK;
    bool too_much = false;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof chunk - z.avail_out;
        if (got > room - length) {
            too_much = true;
            break;
        }
        length += got;
        if (take && got > 0) take(chunk, got);
        if (r == Z_OK && got == 0 && z.avail_in == 0) r = Z_DATA_ERROR;  // the stream stops short
    }
    const bool whole = r == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (too_much) return false;
    if (!whole) throw std::runtime_error("not one whole zlib stream");
    return true;
}

}  // namespace

namespace {

// The library's number put for a real, as the C locale puts it ("%.*g" in
// the stream's precision), made with std::to_chars, which gives the same
// characters as printf for a precision given and is many times quicker; a
// real of any other form (fixed, scientific, a sign shown, a width, not
// finite) is put by the library's own.
class QuickRealPut : public std::num_put<char> {
public:
    using std::num_put<char>::num_put;

protected:
    iter_type do_put(iter_type out, std::ios_base& io, char fill, double v) const override {
        constexpr auto shown = std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::showpoint |
                               std::ios_base::uppercase;
        const std::streamsize precision = io.precision();
        if ((io.flags() & shown) || io.width() != 0 || precision < 0 || precision > 40 || !std::isfinite(v))
            return std::num_put<char>::do_put(out, io, fill, v);
        char digits[64];
        const auto made = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general,
                                        static_cast<int>(precision));
        if (made.ec != std::errc()) return std::num_put<char>::do_put(out, io, fill, v);
        return std::copy(digits, made.ptr, out);
    }
};

const std::locale& quick_real_locale() {
    static const std::locale quick(std::locale::classic(), new QuickRealPut);
    return quick;
}

}  // namespace

std::string detail::brep_text(const TopoDS_Shape& s) {
    // BRepTools::Write's text, step by step as the library writes it, but on
    // a stream that puts its reals quickly: the library's writer puts the
    // stream into the C locale first, whose reals printf formats, and most
    // of a placed copy's making went there.
    std::ostringstream os;
    os.imbue(quick_real_locale());
    BRepTools_ShapeSet set(false, false);
    set.SetFormatNb(TopTools_FormatVersion_VERSION_1);
    set.Add(s);
    const std::streamsize was = os.precision(15);
    os << "\n" << TopTools_ShapeSet::THE_ASCII_VERSIONS[TopTools_FormatVersion_VERSION_1] << "\n";
    set.Locations().Write(os);
    set.WriteGeometry(os);
    const int count = set.NbShapes();
    os << "\nTShapes " << count << "\n";
    for (int i = 1; i <= count; ++i) {
        const TopoDS_Shape& one = set.Shape(i);
        switch (one.ShapeType()) {
            case TopAbs_VERTEX: os << "Ve"; break;
            case TopAbs_EDGE: os << "Ed"; break;
            case TopAbs_WIRE: os << "Wi"; break;
            case TopAbs_FACE: os << "Fa"; break;
            case TopAbs_SHELL: os << "Sh"; break;
            case TopAbs_SOLID: os << "So"; break;
            case TopAbs_COMPSOLID: os << "CS"; break;
            case TopAbs_COMPOUND: os << "Co"; break;
            case TopAbs_SHAPE: os << "Sp"; break;
        }
        os << "\n";
        set.WriteGeometry(one, os);
        os << "\n";
        os << (one.Free() ? 1 : 0) << (one.Modified() ? 1 : 0) << (one.Checked() ? 1 : 0) << (one.Orientable() ? 1 : 0)
           << (one.Closed() ? 1 : 0) << (one.Infinite() ? 1 : 0) << (one.Convex() ? 1 : 0) << "\n";
        int on_line = 0;
        for (TopoDS_Iterator it(one, false, false); it.More(); it.Next()) {
            set.Write(it.Value(), os);
            if (++on_line == 10) {
                os << "\n";
                on_line = 0;
            }
        }
        set.Write(TopoDS_Shape(), os);
        os << "\n";
    }
    os << "\n";
    os.precision(was);
    set.Write(s, os);
    if (!os) throw failed("a shape's B-rep text could not be written");
    return std::move(os).str();
}

std::optional<std::string> detail::inflated_brep_text(std::string_view text, std::uintmax_t room) {
    std::string out;
    std::uintmax_t length = 0;
    if (!inflate_pieces(text, room, [&](const char* p, std::size_t n) { out.append(p, n); }, length)) return std::nullopt;
    return out;
}

std::optional<std::uintmax_t> detail::inflated_brep_length(std::string_view text, std::uintmax_t room) {
    std::uintmax_t length = 0;
    if (!inflate_pieces(text, room, {}, length)) return std::nullopt;
    return length;
}

std::uintmax_t detail::deflated_text_room(std::size_t field_chars) {
    return MIN_DEFLATED_SHAPE_ROOM + MAX_DEFLATED_SHAPE_GROWTH * static_cast<std::uintmax_t>(field_chars);
}

namespace {

// "the shapes hold more than 1024 MiB of B-rep text, ..."
std::string shape_text_too_long() {
    return "the shapes hold more than " + std::to_string(MAX_DESIGN_SHAPE_TEXT_BYTES >> 20) +
           " MiB of B-rep text, the most a design file may hold";
}

// A body's shape as the design file keeps it, adding the length of its
// B-rep text to `text_bytes`: "brepDeflated", or "brep" for a text that
// packs tighter than the reader lets a deflated text grow.
std::pair<const char*, std::string> shape_field(const TopoDS_Shape& s, std::uintmax_t& text_bytes) {
    std::string text = brep_text(s);
    text_bytes += text.size();
    uLongf packed_len = compressBound(static_cast<uLong>(text.size()));
    std::string packed(packed_len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_len, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw failed("saveDesign: a body's shape could not be deflated");
    packed.resize(packed_len);
    std::string field = base64(packed);
    if (text.size() > detail::deflated_text_room(field.size())) return {"brep", std::move(text)};
    return {"brepDeflated", std::move(field)};
}

}  // namespace

std::size_t detail::turns_of(const std::vector<MoveCells>& moves) {
    std::size_t n = moves.size();
    auto turns = [](const MoveCells& m) {
        return m[0] != 1 || m[1] != 0 || m[2] != 0 || m[4] != 0 || m[5] != 1 || m[6] != 0 || m[8] != 0 || m[9] != 0 || m[10] != 1;
    };
    while (n > 0 && !turns(moves[n - 1])) --n;
    return n;
}

void detail::count_turned(const ShapeText& text, const std::vector<MoveCells>& moves) {
    const std::size_t n = turns_of(moves);
    for (auto& t : text.turned)
        if (t.turns.size() == n && std::equal(t.turns.begin(), t.turns.end(), moves.begin())) {
            ++t.still;
            return;
        }
    text.turned.push_back({std::vector<MoveCells>(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(n)), 1, {}});
}

namespace {

// The shape `text` reads as. Throws std::runtime_error when it reads as none.
TopoDS_Shape read_shape_text(const detail::ShapeText& text) {
    std::optional<std::string> inflated;
    if (text.deflated) {
        inflated = detail::inflated_brep_text(text.text, detail::deflated_text_room(text.text.size()));
        if (!inflated) throw std::runtime_error(shape_text_too_long());
    }
    const std::string& brep = inflated ? *inflated : text.text;
    // The library's reader says what it misses on standard output.
    if (brep.find("CASCADE Topology V") == std::string::npos) throw std::runtime_error("its text is no B-rep text");
    std::istringstream in(brep);
    TopoDS_Shape s;
    BRep_Builder bb;
    BRepTools::Read(s, in, bb);
    if (s.IsNull()) throw std::runtime_error("its text reads as no shape");
    return s;
}

// Runs `make`, its failures as HostError(Failed) saying that the shape of
// body `body_name` cannot be made.
template <class Make>
auto making_shape(const std::string& body_name, Make&& make) {
    const std::string what = "the shape of body '" + util::one_line(body_name, 200) + "' cannot be made";
    try {
        return make();
    } catch (const Standard_Failure& e) {
        throw failed(what + " (the geometry library failed: " + e.GetMessageString() + ")");
    } catch (const std::bad_alloc&) {
        throw failed(what + " (out of memory)");
    } catch (const std::exception& e) {
        throw failed(what + " (" + e.what() + ")");
    }
}

}  // namespace

TopoDS_Shape detail::shape_from_text(const ShapeText& text, const Placement& placement, const std::string& body_name) {
    return making_shape(body_name, [&] {
        BRep_Builder bb;
        auto read = [&] { return read_shape_text(text); };
        TopoDS_Shape shape;
        if (placement) {
            // A placed copy made as the nest made it: moved, taken into its
            // body (a copy, which stores the faces' curves), then as its own
            // text would give it, written and read back (the reader makes
            // some of a surface's axes again of the others): a nest read from
            // a file of either form holds the same shapes to the last digit.
            // The moves do not change the shape they start from, so the
            // copies of one turn share its first moves.
            const std::size_t turns = turns_of(*placement);
            auto same = std::find_if(text.turned.begin(), text.turned.end(), [&](const ShapeText::Turned& t) {
                return t.still > 0 && std::equal(t.turns.begin(), t.turns.end(), placement->begin(), placement->begin() + turns) &&
                       t.turns.size() == turns;
            });
            if (same != text.turned.end() && !same->shape.IsNull()) {
                shape = same->shape;
            } else {
                shape = read();
                for (std::size_t i = 0; i < turns; ++i) shape = moved_copy(shape, (*placement)[i]);
            }
            if (same != text.turned.end()) {
                if (--same->still > 0) same->shape = shape;
                else same->shape.Nullify();
            }
            for (std::size_t i = turns; i < placement->size(); ++i) shape = moved_copy(shape, (*placement)[i]);
            shape = BRepBuilderAPI_Copy(shape).Shape();
            std::istringstream again(brep_text(shape));
            shape.Nullify();
            BRepTools::Read(shape, again, bb);
            if (shape.IsNull()) throw std::runtime_error("its placed shape reads as no shape");
        } else {
            shape = read();
        }
        // Not checked yet in this process, as a shape read in any other form
        // comes (and as the design writes it again).
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(shape, all);
        for (int i = 1; i <= all.Extent(); ++i) TopoDS_Shape(all(i)).Checked(false);
        return shape;
    });
}

std::optional<util::WorldBox> detail::placed_copy_box(const ShapeText& text, const std::vector<MoveCells>& moves,
                                                      const gp_Trsf& after, const std::string& body_name) {
    // A move that keeps every axis as it is, in every digit: its points move
    // by one sum per coordinate, which keeps their order.
    auto translates = [](const gp_Trsf& t) {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c)
                if (t.Value(r, c) != (r == c ? 1.0 : 0.0)) return false;
        return true;
    };
    if (!translates(after)) return std::nullopt;
    const std::size_t turns = turns_of(moves);
    auto same = std::find_if(text.turned.begin(), text.turned.end(), [&](const ShapeText::Turned& t) {
        return t.turns.size() == turns && std::equal(t.turns.begin(), t.turns.end(), moves.begin());
    });
    if (same == text.turned.end()) return std::nullopt;
    if (!same->box) {
        // Every turn of the text measured at once, of one reading: the
        // text's shape placed by the turn's moves, whether or not a turned
        // copy is kept for the copies still to be made, so that a box does
        // not hang on which copies were made before it.
        making_shape(body_name, [&] {
            const TopoDS_Shape base = read_shape_text(text);
            for (auto& t : text.turned) {
                if (t.box) continue;
                gp_Trsf all;
                for (const auto& m : t.turns) {
                    gp_Trsf one;
                    one.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
                    all.PreMultiply(one);
                }
                if (const auto box = tight_box(base.Moved(TopLoc_Location(all))))
                    t.box = util::WorldBox{box->minPoint()->x(), box->minPoint()->y(), box->minPoint()->z(),
                                                  box->maxPoint()->x(), box->maxPoint()->y(), box->maxPoint()->z()};
            }
            return 0;
        });
        if (!same->box) return std::nullopt;
    }
    gp_Pnt lo((*same->box)[0], (*same->box)[1], (*same->box)[2]);
    gp_Pnt hi((*same->box)[3], (*same->box)[4], (*same->box)[5]);
    for (std::size_t i = turns; i < moves.size(); ++i) {
        const auto& m = moves[i];
        gp_Trsf t;
        t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
        lo.Transform(t);
        hi.Transform(t);
    }
    lo.Transform(after);
    hi.Transform(after);
    return util::WorldBox{lo.X(), lo.Y(), lo.Z(), hi.X(), hi.Y(), hi.Z()};
}


// ---- sketches in the design file ---------------------------------------------------------------
//
// A sketch keeps its name, visibility, attributes and frame (and which origin
// plane it stands on, when it does); its points as one table, each point
// object once, so that curves sharing an end point share it again; its
// curves in creation order (lines, circles, arcs, with their construction
// flag); its standalone points; and its texts with their placement. The
// profiles are not stored: they are made again from the curves, in the same
// order.

namespace {

nlohmann::json xyz(const double v[3]) { return nlohmann::json::array({v[0], v[1], v[2]}); }

nlohmann::json sketch_json(const Ptr<Component>& comp, const Ptr<Sketch>& sk) {
    const auto& sf = internals(sk);
    std::map<const SketchPoint*, int> pindex;
    nlohmann::json points = nlohmann::json::array();
    auto pid = [&](const Ptr<SketchPoint>& p) {
        auto [it, fresh] = pindex.emplace(p.get(), static_cast<int>(pindex.size()));
        if (fresh)
            points.push_back({{"p", xyz(internals(p).p_)}, {"construction", internals<SketchEntity>(p).construction_}});
        return it->second;
    };
    nlohmann::json curves = nlohmann::json::array();
    std::map<const SketchCurve*, int> cindex;
    for (const auto& c : sf.curves_) {
        nlohmann::json cj;
        if (auto l = std::dynamic_pointer_cast<SketchLine>(c)) {
            cj = {{"type", "line"}, {"start", pid(internals(l).a_)}, {"end", pid(internals(l).b_)}};
        } else if (auto ci = std::dynamic_pointer_cast<SketchCircle>(c)) {
            cj = {{"type", "circle"}, {"center", pid(internals(ci).center_)}, {"radius", internals(ci).radius_}};
        } else if (auto a = std::dynamic_pointer_cast<SketchArc>(c)) {
            cj = {{"type", "arc"},
                  {"start", pid(internals(a).a_)},
                  {"end", pid(internals(a).b_)},
                  {"center", pid(internals(a).center_)},
                  {"ccw", internals(a).ccw_}};
        } else {
            throw failed("saveDesign: a sketch curve of an unknown kind in sketch '" + sf.name_ + "'");
        }
        cj["construction"] = internals<SketchEntity>(c).construction_;
        cindex[c.get()] = static_cast<int>(curves.size());
        curves.push_back(cj);
    }
    nlohmann::json lone = nlohmann::json::array();
    for (const auto& p : sf.points_) lone.push_back(pid(p));
    nlohmann::json texts = nlohmann::json::array();
    for (const auto& t : sf.texts_) {
        const auto& tf = internals(t);
        nlohmann::json tj = {{"text", tf.text_},
                             {"height", tf.height_},
                             {"corner", xyz(tf.corner_)},
                             {"diagonal", xyz(tf.diagonal_)},
                             {"h", static_cast<int>(tf.h_)},
                             {"v", static_cast<int>(tf.v_)},
                             {"spacing", tf.spacing_},
                             {"construction", internals<SketchEntity>(t).construction_}};
        if (tf.guide_) {
            auto it = cindex.find(tf.guide_.get());
            if (it != cindex.end()) tj["guide"] = it->second;
        }
        texts.push_back(tj);
    }
    std::string on;
    if (sf.reference_ == comp->xYConstructionPlane()) on = "xy";
    else if (sf.reference_ == comp->xZConstructionPlane()) on = "xz";
    else if (sf.reference_ == comp->yZConstructionPlane()) on = "yz";
    nlohmann::json j = {{"name", sf.name_},
                        {"visible", sf.visible_},
                        {"attributes", attrs_json(*sf.attributes_)},
                        {"frame", {{"origin", xyz(sf.frame_.o)}, {"x", xyz(sf.frame_.x)}, {"y", xyz(sf.frame_.y)}, {"n", xyz(sf.frame_.n)}}},
                        {"points", points},
                        {"curves", curves},
                        {"sketchPoints", lone},
                        {"texts", texts}};
    if (!on.empty()) j["originPlane"] = on;
    return j;
}

// The sketches of one component from its design-file list. `bad(why)` throws.
void load_sketches(const Ptr<Component>& comp, const nlohmann::json& list, const std::function<void(const std::string&)>& bad,
                   const std::function<long long(const nlohmann::json&, long long, long long, const std::string&)>& integer) {
    if (!list.is_array()) bad("sketches must be a list");
    auto vec3 = [&](const nlohmann::json& v, const std::string& what, double out[3]) {
        if (!v.is_array() || v.size() != 3) bad(what + " must be three numbers");
        for (int i = 0; i < 3; ++i) {
            if (!v[i].is_number()) bad(what + " must be three numbers");
            out[i] = v[i].get<double>();
            if (!std::isfinite(out[i])) bad(what + " must be finite");
        }
    };
    for (const auto& sj : list) {
        if (!sj.is_object()) bad("a sketch must be a record");
        const std::string name = sj.at("name").get<std::string>();
        const std::string who = "sketch '" + name + "'";
        SketchFrame fr;
        const auto& fj = sj.at("frame");
        vec3(fj.at("origin"), who + " origin", fr.o);
        vec3(fj.at("x"), who + " x direction", fr.x);
        vec3(fj.at("y"), who + " y direction", fr.y);
        vec3(fj.at("n"), who + " normal", fr.n);
        auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        for (const double* v : {fr.x, fr.y, fr.n})
            if (std::abs(dot(v, v) - 1) > 1e-6) bad(who + " frame directions must be unit vectors");
        if (std::abs(dot(fr.x, fr.y)) > 1e-6 || std::abs(dot(fr.x, fr.n)) > 1e-6 || std::abs(dot(fr.y, fr.n)) > 1e-6)
            bad(who + " frame directions must stand at right angles");
        // The plane: the origin plane it stood on, else a plane of its own.
        Ptr<Base> plane;
        const std::string on = sj.value("originPlane", std::string());
        if (on == "xy") plane = comp->xYConstructionPlane();
        else if (on == "xz") plane = comp->xZConstructionPlane();
        else if (on == "yz") plane = comp->yZConstructionPlane();
        else if (!on.empty()) bad(who + " stands on an unknown origin plane '" + on + "'");
        if (!plane) {
            auto in = comp->constructionPlanes()->createInput();
            in->setByOffset(comp->xYConstructionPlane(), core::ValueInput::createByReal(0));
            auto cp = comp->constructionPlanes()->add(in);
            internals(cp).frame_ = fr;
            plane = cp;
        }
        auto sk = comp->sketches()->add(plane);
        auto& sf = internals(sk);
        sf.frame_ = fr;
        sf.name_ = name;
        sf.visible_ = sj.value("visible", true);
        attrs_load(*sf.attributes_, list_in(sj, "attributes"));
        const bool deferred = sf.deferred_;
        sf.deferred_ = true;
        std::vector<Ptr<SketchPoint>> pts;
        for (const auto& pj : list_in(sj, "points")) {
            double p[3];
            vec3(pj.at("p"), who + " point", p);
            auto sp = sk->point_for(core::Point3D::create(p[0], p[1], p[2]));
            internals<SketchEntity>(sp).construction_ = pj.value("construction", false);
            pts.push_back(sp);
        }
        const long long np = static_cast<long long>(pts.size()) - 1;
        auto point = [&](const nlohmann::json& c, const char* key) {
            return pts.at(static_cast<std::size_t>(integer(c.at(key), 0, np, who + " point number")));
        };
        std::vector<Ptr<SketchCurve>> curves;
        for (const auto& cj : list_in(sj, "curves")) {
            const std::string type = cj.at("type").get<std::string>();
            Ptr<SketchCurve> c;
            if (type == "line") {
                c = sk->sketchCurves()->sketchLines()->addByTwoPoints(point(cj, "start"), point(cj, "end"));
            } else if (type == "circle") {
                c = sk->sketchCurves()->sketchCircles()->addByCenterRadius(point(cj, "center"), cj.at("radius").get<double>());
            } else if (type == "arc") {
                auto a = std::make_shared<SketchArc>();
                internals(a).a_ = point(cj, "start");
                internals(a).b_ = point(cj, "end");
                internals(a).center_ = point(cj, "center");
                internals(a).ccw_ = cj.value("ccw", true);
                internals<SketchEntity>(a).sketch_ = sk;
                internals<SketchEntity>(a).index_ = static_cast<int>(sf.curves_.size());
                sf.curves_.push_back(a);
                sf.arcs_.push_back(a);
                c = a;
            } else {
                bad(who + " has a curve of unknown type '" + type + "'");
            }
            if (!c) bad(who + ": a curve could not be made");
            internals<SketchEntity>(c).construction_ = cj.value("construction", false);
            curves.push_back(c);
        }
        for (const auto& pj : list_in(sj, "sketchPoints"))
            sf.points_.push_back(pts.at(static_cast<std::size_t>(integer(pj, 0, np, who + " point number"))));
        for (const auto& tj : list_in(sj, "texts")) {
            auto t = std::make_shared<SketchText>();
            auto& tf = internals(t);
            internals<SketchEntity>(t).sketch_ = sk;
            internals<SketchEntity>(t).construction_ = tj.value("construction", false);
            tf.text_ = tj.at("text").get<std::string>();
            tf.height_ = tj.at("height").get<double>();
            if (!std::isfinite(tf.height_)) bad(who + " text height must be finite");
            vec3(tj.at("corner"), who + " text corner", tf.corner_);
            vec3(tj.at("diagonal"), who + " text diagonal", tf.diagonal_);
            tf.h_ = static_cast<HorizontalAlignments>(integer(tj.value("h", nlohmann::json(0)), 0, 2, who + " text alignment"));
            tf.v_ = static_cast<VerticalAlignments>(integer(tj.value("v", nlohmann::json(2)), 0, 2, who + " text alignment"));
            tf.spacing_ = tj.value("spacing", 0.0);
            if (tj.contains("guide"))
                tf.guide_ = curves.at(static_cast<std::size_t>(
                    integer(tj.at("guide"), 0, static_cast<long long>(curves.size()) - 1, who + " text guide curve")));
            sf.texts_.push_back(t);
        }
        sf.deferred_ = deferred;
        sk->changed();
    }
}

}  // namespace

// ---- exports ------------------------------------------------------------------------------

namespace {

// The STEP transfer's progress as bodies: the writer takes the document's
// free shapes, one a body, in turn; those of a part are `count` bodies after
// the `before` of the parts before it.
class TransferProgress : public Message_ProgressIndicator {
public:
    TransferProgress(const ExportProgress& report, const std::filesystem::path& file, std::size_t total,
                     std::size_t before = 0, std::optional<std::size_t> count = std::nullopt)
        : report_(report), file_(file), total_(total), before_(before), count_(count.value_or(total)), shown_(before) {}
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {
        // Short of all until the file is written.
        const auto done = std::min(total_ ? total_ - 1 : 0, before_ + static_cast<std::size_t>(GetPosition() * count_));
        if (done == shown_) return;
        shown_ = done;
        report_(file_, done, total_);
    }

private:
    const ExportProgress& report_;
    std::filesystem::path file_;
    std::size_t total_, before_, count_, shown_;
};

std::size_t solids_of(const std::vector<detail::WorldBody>& bodies) {
    return static_cast<std::size_t>(std::count_if(bodies.begin(), bodies.end(), [](const auto& b) { return !b.mesh; }));
}

std::unique_ptr<STEPCAFControl_Writer> step_writer() {
    auto w = std::make_unique<STEPCAFControl_Writer>();
    w->SetNameMode(true);
    w->SetColorMode(true);
    return w;
}

// The STEP file from one transfer of every body: the writer's model of the
// whole, read back and put in order.
void write_step_whole(const std::vector<detail::WorldBody>& bodies, const std::filesystem::path& path,
                      const ExportProgress& progress) {
    const std::size_t total = solids_of(bodies);
    ExportDoc doc;
    doc_of(doc, bodies, false, false);
    auto w = step_writer();
    write_whole(
        path,
        [&](const std::string& tmp) {
            Handle(TransferProgress) shown = progress ? new TransferProgress(progress, path, total) : nullptr;
            if (!w->Transfer(doc.get(), STEPControl_AsIs, nullptr, shown ? shown->Start() : Message_ProgressRange()))
                return false;
            // The model, most of the export's memory, goes once the file is
            // written (taking it apart costs about a second on a large
            // kitchen; the file's reordering reuses it).
            const bool ok = detail::write_step_model(w->ChangeWriter(), tmp);
            w.reset();
            // Its pages go back to the system: the file's text, read back
            // next, is one block of its own and would not reuse them.
            ::malloc_trim(0);
            return ok;
        },
        detail::fixed_style_order);
}

// The STEP file written a part of `part` solids at a time (detail::StepParts),
// each part's document, transfer and model let go before the next: the
// file's text is that of write_step_whole. False, writing nothing, when the
// parts cannot give that text (no solid, two bodies of one shape, which one
// transfer writes once, or a model laid out otherwise).
bool write_step_in_parts(const std::vector<detail::WorldBody>& bodies, const std::filesystem::path& path,
                         const ExportProgress& progress, std::size_t part) {
    std::vector<std::size_t> solids;
    TopTools_MapOfShape shapes;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i].mesh) continue;
        if (!shapes.Add(bodies[i].shape)) return false;
        solids.push_back(i);
    }
    if (solids.empty()) return false;
    part = std::max<std::size_t>(part, 1);
    ignore_file_size_signal();
    bool whole = false;
    const auto r = util::atomic_write_pieces(path, [&](const std::function<void(std::string_view)>& put) {
        detail::StepParts file(put);
        for (std::size_t from = 0; from < solids.size(); from += part) {
            const std::size_t to = std::min(solids.size(), from + part);
            ExportDoc doc;
            doc_of(doc, std::span(bodies).subspan(solids[from], solids[to - 1] + 1 - solids[from]), false, false);
            auto w = step_writer();
            Handle(TransferProgress) shown =
                progress ? new TransferProgress(progress, path, solids.size(), from, to - from) : nullptr;
            try {
                if (!w->Transfer(doc.get(), STEPControl_AsIs, nullptr, shown ? shown->Start() : Message_ProgressRange()))
                    throw std::runtime_error("the bodies could not be transferred");
                if (!file.add(w->ChangeWriter())) {
                    whole = true;
                    throw std::runtime_error("the parts' models are laid out otherwise");
                }
            } catch (const Standard_Failure& e) {
                throw std::runtime_error(e.GetMessageString());
            }
        }
        file.finish();
    });
    if (whole) return false;
    if (!r) throw failed("writing " + path.string() + " failed: " + r.error);
    return true;
}

// Solids a part of the STEP export holds: a kitchen's transfer takes about a
// third of a megabyte a body, some 20 MB a part.
constexpr std::size_t kStepPartBodies = 64;

void write_step(const std::vector<detail::WorldBody>& bodies, const std::filesystem::path& path,
                const ExportProgress& progress = {}, std::size_t part = kStepPartBodies) {
    const std::size_t total = solids_of(bodies);
    if (progress) progress(path, 0, total);
    if (part == 0 || !write_step_in_parts(bodies, path, progress, part)) write_step_whole(bodies, path, progress);
    if (progress) progress(path, total, total);
}

void write_glb(const std::vector<detail::WorldBody>& bodies, const std::filesystem::path& path,
               const ExportProgress& progress = {}) {
    const std::size_t total = bodies.size();
    if (progress) progress(path, 0, total);
    ExportDoc doc;
    doc_of(doc, bodies, true, true, [&](std::size_t k) {
        if (progress && k < total) progress(path, k, total);
    });
    write_whole(path, [&](const std::string& tmp) {
        RWGltf_CafWriter w(TCollection_AsciiString(tmp.c_str()), true);
        w.ChangeCoordinateSystemConverter().SetInputLengthUnit(0.01);
        w.ChangeCoordinateSystemConverter().SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
        TColStd_IndexedDataMapOfStringString info;
        info.Add("generator", "Morvel headless host");
        return w.Perform(doc.get(), info, Message_ProgressRange());
    });
    if (progress) progress(path, total, total);
}

}  // namespace

void exportSTEP(const Ptr<Design>& design, const std::filesystem::path& path) {
    if (!design) throw invalid_arg("exportSTEP: no design");
    set_units_cm();
    write_step(placed_bodies(*design, false), path);
}

void exportGLB(const Ptr<Design>& design, const std::filesystem::path& path) {
    if (!design) throw invalid_arg("exportGLB: no design");
    set_units_cm();
    write_glb(placed_bodies(*design, true), path);
}

void detail::export_step(const Ptr<Design>& design, const std::filesystem::path& path, std::size_t part) {
    if (!design) throw invalid_arg("exportSTEP: no design");
    set_units_cm();
    write_step(placed_bodies(*design, true), path, {}, part);  // the meshes among them, as exportSTEPAndGLB has them
}

void exportSTEPAndGLB(const Ptr<Design>& design, const std::filesystem::path& step_path,
                      const std::filesystem::path& glb_path, const ExportProgress& progress) {
    if (!design) throw invalid_arg("exportSTEPAndGLB: no design");
    set_units_cm();
    const auto bodies = placed_bodies(*design, true);
    write_step(bodies, step_path, progress);
    write_glb(bodies, glb_path, progress);
}

// ---- the design file ---------------------------------------------------------------------------

namespace {
void check_name_lengths(const nlohmann::json& j, const std::string& path, const std::string& not_design);
}  // namespace

namespace {

// The shapes of a design whose bodies share them (a nest's part copies of
// its model's bodies): each text once, in the order first met, the bodies
// naming theirs by its place. A copy names its base's text, found by the
// base shape itself; a body still standing as an opened file's text names
// that text, found by the text itself; any other text two bodies hold alike
// is kept once too. The list is written after the components, as the
// file's keys fall: the distinct texts wait in an unnamed temporary file
// (gone with the process, whatever its end), each read back once to be
// written, so that no more than one of them is held at a time.
class SharedShapes {
public:
    SharedShapes() : spool_(std::tmpfile(), &std::fclose) {
        if (!spool_)
            throw failed(std::string("saveDesign: the shapes' texts cannot be set aside for the list (") +
                         std::strerror(errno) + ")");
    }
    // The place of `s`'s text in the list, adding it when new. A shape not
    // held (a body whose shape is still its file's text) is made once for
    // its text and never found by itself again (`held` false).
    std::size_t place_of(const TopoDS_Shape& s, std::uintmax_t& shape_text, bool held = true) {
        std::vector<std::pair<TopLoc_Location, std::size_t>>* seen = nullptr;
        if (held) {
            seen = &by_shape_[{s.TShape().get(), static_cast<int>(s.Orientation())}];
            for (const auto& [where, at] : *seen)
                if (where.IsEqual(s.Location())) return at;
        }
        std::uintmax_t length = 0;
        auto [field, text] = shape_field(s, length);
        const std::size_t at = place_of_text(field, text, length, shape_text);
        if (seen) seen->emplace_back(s.Location(), at);
        return at;
    }
    // The place of an opened file's text, as the file held it.
    std::size_t place_of(const std::shared_ptr<const detail::ShapeText>& t, std::uintmax_t& shape_text) {
        if (const auto known = by_read_text_.find(t.get()); known != by_read_text_.end()) return known->second;
        std::uintmax_t length = t->text.size();
        if (t->deflated) {
            const auto inflated = detail::inflated_brep_length(t->text, detail::deflated_text_room(t->text.size()));
            if (!inflated) throw failed("saveDesign: " + shape_text_too_long());
            length = *inflated;
        }
        const std::size_t at = place_of_text(t->deflated ? "brepDeflated" : "brep", t->text, length, shape_text);
        by_read_text_.emplace(t.get(), at);
        read_texts_.push_back(t);  // its address stays its own while the list is made
        return at;
    }
    // The list as the file holds it.
    void put(const std::function<void(std::string_view)>& out) {
        out("[");
        std::string text;
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            if (i > 0) out(",");
            read_back(texts_[i], text);
            out(nlohmann::json{{texts_[i].field, std::move(text)}}.dump());
            text.clear();
        }
        out("]");
    }

private:
    struct Text {
        const char* field;  // "brepDeflated" or "brep"
        long offset;        // in the spool
        std::size_t size;
    };
    // The place of a text alike to `text` in `field`, else of `text` added
    // (`length`: its B-rep text's, counted against the design's bound).
    std::size_t place_of_text(const char* field, const std::string& text, std::uintmax_t length,
                              std::uintmax_t& shape_text) {
        const std::size_t key = std::hash<std::string_view>{}(text);
        std::string held;
        for (auto [it, end] = by_hash_.equal_range(key); it != end; ++it) {
            const Text& t = texts_[it->second];
            if (t.size != text.size() || std::strcmp(t.field, field) != 0) continue;
            read_back(t, held);
            if (held == text) return it->second;
        }
        shape_text += length;
        if (shape_text > MAX_DESIGN_SHAPE_TEXT_BYTES) throw failed("saveDesign: " + shape_text_too_long());
        if (std::fseek(spool_.get(), 0, SEEK_END) != 0) spool_failed();
        const long offset = std::ftell(spool_.get());
        if (offset < 0 || std::fwrite(text.data(), 1, text.size(), spool_.get()) != text.size()) spool_failed();
        texts_.push_back({field, offset, text.size()});
        by_hash_.emplace(key, texts_.size() - 1);
        return texts_.size() - 1;
    }
    void read_back(const Text& t, std::string& into) {
        into.resize(t.size);
        if (std::fseek(spool_.get(), t.offset, SEEK_SET) != 0 ||
            std::fread(into.data(), 1, t.size, spool_.get()) != t.size)
            spool_failed();
    }
    [[noreturn]] void spool_failed() {
        throw failed(std::string("saveDesign: the shapes' texts set aside for the list cannot be written or read (") +
                     std::strerror(errno) + ")");
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool_;
    std::vector<Text> texts_;
    std::unordered_multimap<std::size_t, std::size_t> by_hash_;
    // By the shape itself: its TShape and orientation, then its location.
    std::map<std::pair<const void*, int>, std::vector<std::pair<TopLoc_Location, std::size_t>>> by_shape_;
    // By an opened file's text.
    std::unordered_map<const detail::ShapeText*, std::size_t> by_read_text_;
    std::vector<std::shared_ptr<const detail::ShapeText>> read_texts_;
};

// A component of the design file, as its "components" list holds it; its
// bodies name their shapes in `shared` when it is given.
nlohmann::json component_json(const Ptr<Component>& c, const std::map<const Component*, int>& index,
                              std::uintmax_t& shape_text, SharedShapes* shared) {
    auto index_of = [&](const Component* p) {
        const auto at = index.find(p);
        return at == index.end() ? 0 : at->second;
    };
    const auto& cs = *internals(c).s_;
    nlohmann::json j = {{"name", internals(c).name_}, {"attributes", attrs_json(*cs.attributes)}};
    if (auto occ = cs.occurrence.lock()) {
        auto parent = internals(occ).parent_component_.lock();
        j["parent"] = index_of(parent.get());
        j["transform"] = internals(occ).transform_->asArray();
        j["visible"] = internals(occ).light_;
        // Further placements of the same component (addExistingComponent).
        const auto all = detail::placements_of(*c);
        if (all.size() > 1) {
            nlohmann::json more = nlohmann::json::array();
            for (std::size_t k = 1; k < all.size(); ++k) {
                auto p = internals(all[k]).parent_component_.lock();
                more.push_back({{"parent", index_of(p.get())},
                                {"transform", internals(all[k]).transform_->asArray()},
                                {"visible", internals(all[k]).light_}});
            }
            j["placements"] = more;
        }
    }
    nlohmann::json bodies = nlohmann::json::array();
    for (auto& b : cs.bodies) {
        const auto& bd = *internals(b).d_;
        bodies.push_back({{"name", bd.name},
                          {"material", material_json(bd.material)},
                          {"appearance", finish_json(bd.appearance)},
                          {"opacity", bd.opacity},
                          {"visible", bd.light},
                          {"attributes", attrs_json(*bd.attributes)}});
        if (shared) {
            // A shape made of its file's text is found by itself first: the
            // copies made of it here name it so.
            const auto& copy = bd.copy_of();
            const auto& read = bd.read_from();
            const bool placed = read && !read->moves.empty();
            const TopoDS_Shape* made = bd.made_shape();
            bodies.back()["shape"] = copy             ? shared->place_of(copy->base, shape_text)
                                     : placed || (read && !made) ? shared->place_of(read->text, shape_text)
                                     : made           ? shared->place_of(*made, shape_text)
                                                      : shared->place_of(bd.shape_once(), shape_text, false);
            const auto* moves = copy ? &copy->moves : placed ? &read->moves : nullptr;
            if (moves) {
                nlohmann::json placement = nlohmann::json::array();
                for (const auto& m : *moves) placement.push_back(m);
                bodies.back()["placement"] = std::move(placement);
            }
        } else {
            auto [field, text] = shape_field(bd.shape_once(), shape_text);
            bodies.back()[field] = std::move(text);
        }
        if (shape_text > MAX_DESIGN_SHAPE_TEXT_BYTES) throw failed("saveDesign: " + shape_text_too_long());
    }
    j["bodies"] = std::move(bodies);
    nlohmann::json meshes = nlohmann::json::array();
    for (auto& m : cs.meshes) {
        nlohmann::json nodes = nlohmann::json::array(), tris = nlohmann::json::array();
        const auto& t = internals(m).mesh_->triangulation;
        if (!t.IsNull()) {
            for (int i = 1; i <= t->NbNodes(); ++i) {
                gp_Pnt p = t->Node(i);
                nodes.push_back(p.X());
                nodes.push_back(p.Y());
                nodes.push_back(p.Z());
            }
            for (int i = 1; i <= t->NbTriangles(); ++i) {
                int a, b, cc;
                t->Triangle(i).Get(a, b, cc);
                tris.push_back(a);
                tris.push_back(b);
                tris.push_back(cc);
            }
        }
        meshes.push_back({{"name", internals(m).name_},
                          {"material", material_json(internals(m).material_)},
                          {"appearance", finish_json(internals(m).appearance_)},
                          {"nodes", nodes},
                          {"triangles", tris}});
    }
    j["meshes"] = std::move(meshes);
    nlohmann::json sketches = nlohmann::json::array();
    for (auto& sk : cs.sketches) sketches.push_back(sketch_json(c, sk));
    j["sketches"] = std::move(sketches);
    return j;
}

std::string file_too_large(std::uintmax_t bytes) {
    return "saveDesign: the design file would hold " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
           " MiB, larger than " + std::to_string(MAX_DESIGN_FILE_BYTES >> 20) + " MiB, the most a design file may hold";
}

namespace {

// How far a box reaches from the origin along any axis (0 for no box).
double reach_of(const Bnd_Box& box) {
    if (box.IsVoid()) return 0.0;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    double reach = 0.0;
    for (const double v : {x0, y0, z0, x1, y1, z1}) reach = std::max(reach, std::abs(v));
    return reach;
}

// "N placements of components, more than ..., the most ...".
std::string too_many_placements(std::size_t placed) {
    return std::to_string(placed) + " placements of components, more than " + std::to_string(MAX_DESIGN_PLACEMENTS) +
           ", the most a design file may hold";
}

// "N cm from the origin, past ..., the most a design may span".
std::string past_span(double reach) {
    return util::format("%g", reach) + " cm from the origin, past " + util::format("%g", util::MAX_LENGTH_CM) +
           " cm (10 km), the most a design may span";
}

}  // namespace

// The design file's text, handed to `put` in pieces. A built design (one
// with bodies or meshes) is one line, made a component at a time, never held
// whole as a tree; a drawn one is indented, made whole. Refuses (throws) as
// saveDesign does, once the pieces before the refusal are put.
void design_file_pieces(const Ptr<Design>& design, const std::function<void(std::string_view)>& put) {
    if (!design) throw invalid_arg("saveDesign: no design");
    const auto& s = *internals(design).s_;
    std::map<const Component*, int> index;
    for (std::size_t i = 0; i < s.components.size(); ++i) index[s.components[i].get()] = static_cast<int>(i);
    // No deeper and no more placements than its loader reads: each component
    // lies a level below the one it is first placed in, made before it.
    {
        std::size_t placed = 0;
        for (const auto& c : s.components)
            for (const auto& w : internals(c).s_->placements) placed += w.expired() ? 0 : 1;
        if (placed > MAX_DESIGN_PLACEMENTS) throw failed("saveDesign: the design cannot be written (" + too_many_placements(placed) + ")");
        std::vector<std::size_t> level(s.components.size(), 0);
        for (std::size_t i = 0; i < s.components.size(); ++i) {
            const auto occ = internals(s.components[i]).s_->occurrence.lock();
            const auto parent = occ ? index.find(internals(occ).parent_component_.lock().get()) : index.end();
            if (parent == index.end() || static_cast<std::size_t>(parent->second) >= i) continue;
            level[i] = level[static_cast<std::size_t>(parent->second)] + 1;
            if (level[i] > MAX_DESIGN_LEVELS)
                throw failed("saveDesign: the design cannot be written (component '" + util::one_line(internals(s.components[i]).name_, 200) +
                             "' lies more than " + std::to_string(MAX_DESIGN_LEVELS) +
                             " levels below the root, the most a design file may hold)");
        }
    }
    bool built = false;
    for (auto& c : s.components) built = built || !internals(c).s_->bodies.empty() || !internals(c).s_->meshes.empty();
    nlohmann::json params = nlohmann::json::array();
    for (auto& p : internals(s.params).list_)
        params.push_back({{"name", internals(p).name_}, {"value", internals(p).value_}, {"unit", internals(p).unit_}, {"comment", internals(p).comment_},
                          {"expression", internals(p).expression_}});
    nlohmann::json apps = nlohmann::json::array();
    for (auto& a : internals(s.appearances).items_) apps.push_back(a->to_json());
    // Bodies that share a shape (placed copies of another's, made here or
    // read so) make a design of the second version: its shapes' texts in
    // one list of their own.
    bool sharing = false;
    for (auto& c : s.components)
        for (auto& b : internals(c).s_->bodies) {
            const auto& d = *internals(b).d_;
            sharing = sharing || d.copy_of() != nullptr || (d.read_from() && !d.read_from()->moves.empty());
        }
    nlohmann::json doc = {{"format", "morvel-host-design"},
                          {"version", sharing ? 2 : 1},
                          {"designIntent", s.intent},
                          {"attributes", attrs_json(*s.attributes)},
                          {"appearances", apps},
                          {"userParameters", params}};
    static const std::string kShapes = "shapes";
    std::optional<SharedShapes> shared;
    if (sharing && built) {
        doc[kShapes] = nullptr;  // its place among the keys; written from `shared`
        shared.emplace();
    }
    const std::string not_written = "saveDesign: the design cannot be written";
    std::uintmax_t shape_text = 0;
    if (!built) {
        nlohmann::json comps = nlohmann::json::array();
        for (auto& c : s.components) comps.push_back(component_json(c, index, shape_text, nullptr));
        doc["components"] = std::move(comps);
        check_name_lengths(doc, "", not_written);
        const std::string text = doc.dump(1);
        if (text.size() > MAX_DESIGN_FILE_BYTES) throw failed(file_too_large(text.size()));
        put(text);
        return;
    }
    // The text doc.dump() would make of the whole: its keys in order, the
    // components' list spliced in where its key falls, each component
    // checked and written as it is made.
    std::uintmax_t bytes = 0;
    auto out = [&](std::string_view piece) {
        bytes += piece.size();
        if (bytes <= MAX_DESIGN_FILE_BYTES) put(piece);
    };
    static const std::string kComponents = "components";
    bool first = true;
    auto key = [&](const std::string& k) {
        out(first ? "{" : ",");
        first = false;
        out(nlohmann::json(k).dump());
        out(":");
    };
    bool components_done = false;
    auto components = [&] {
        key(kComponents);
        out("[");
        for (std::size_t i = 0; i < s.components.size(); ++i) {
            const nlohmann::json c = component_json(s.components[i], index, shape_text, shared ? &*shared : nullptr);
            check_name_lengths(c, kComponents + "[" + std::to_string(i) + "]", not_written);
            if (i > 0) out(",");
            out(c.dump());
        }
        out("]");
        components_done = true;
    };
    for (const auto& [k, v] : doc.items()) {
        if (!components_done && k > kComponents) components();
        check_name_lengths(v, k, not_written);
        key(k);
        if (k == kShapes && shared) shared->put(out);
        else out(v.dump());
    }
    if (!components_done) components();
    out("}");
    if (bytes > MAX_DESIGN_FILE_BYTES) throw failed(file_too_large(bytes));
}

}  // namespace

std::string designFileText(const Ptr<Design>& design) {
    std::string text;
    design_file_pieces(design, [&](std::string_view piece) { text += piece; });
    return text;
}

void saveDesign(const Ptr<Design>& design, const std::filesystem::path& path) {
    ignore_file_size_signal();
    // What refuses the design is thrown as it is; the file is left as it was.
    std::exception_ptr refusal;
    auto r = util::atomic_write_pieces(path, [&](const std::function<void(std::string_view)>& put) {
        try {
            design_file_pieces(design, put);
        } catch (const HostError&) {
            refusal = std::current_exception();
            throw;
        }
    });
    if (refusal) std::rethrow_exception(refusal);
    if (!r) throw failed("saveDesign: " + r.error);
}

namespace {

// Characters of UTF-8 text (bytes that begin one).
std::size_t char_count(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Refuses a name or text longer than MAX_DESIGN_NAME_CHARS anywhere in the
// file, naming its path ("components[1].bodies[0].name").
void check_name_lengths(const nlohmann::json& j, const std::string& path, const std::string& not_design) {
    if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) check_name_lengths(j[i], path + "[" + std::to_string(i) + "]", not_design);
        return;
    }
    if (!j.is_object()) return;
    static const char* const kNames[] = {"name", "text", "library", "design"};
    for (const auto& [key, value] : j.items()) {
        const std::string at = path.empty() ? key : path + "." + key;
        if (value.is_string() && std::find(std::begin(kNames), std::end(kNames), key) != std::end(kNames) &&
            char_count(value.get_ref<const std::string&>()) > MAX_DESIGN_NAME_CHARS)
            throw invalid_arg(not_design + " (" + util::one_line(at, 400) + " is longer than " +
                              std::to_string(MAX_DESIGN_NAME_CHARS) + " characters)");
        check_name_lengths(value, at, not_design);
    }
}

// Why a file's text is not JSON, in the user's words: the JSON reader's own
// reasons (a NUL byte, too deep a nesting) as they are; the parser's, which
// name its internals ("[json.exception.parse_error.101] ..."), as the place
// where the text stops being JSON.
std::string not_json_reason(const std::string& what) {
    if (what.find("[json.exception") == std::string::npos) return util::one_line(what, 300);
    const auto at = what.find(" at line ");
    const auto end = at == std::string::npos ? at : what.find(':', at);
    if (end == std::string::npos) return "it is not JSON";
    return "it is not JSON from" + what.substr(at + 3, end - at - 3) + " on";
}

// What a JSON value is, in the user's words ("a number", "a list").
std::string json_kind(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::string: return "a text";
        case nlohmann::json::value_t::array: return "a list";
        case nlohmann::json::value_t::object: return "a record";
        default: return "a number";
    }
}

// What every refusal of a design file begins with ("not a design file:
// FILE") and the file it names.
struct DesignReading {
    std::string not_design;
    std::string file;
    [[noreturn]] void bad(const std::string& why) const { throw invalid_arg(not_design + " (" + why + ")"); }
    // A field that must be a whole number in lo..hi.
    long long integer(const nlohmann::json& v, long long lo, long long hi, const std::string& field) const {
        auto n = util::json_integer(v, lo, hi);
        if (!n)
            bad(field + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + v.dump());
        return *n;
    }
};

// The file's text as a design's record: JSON within the bounds of a design
// file, its names no longer than a name may be, of our format. `text` is let
// go once it is parsed (a large design's text is tens of megabytes beside
// its tree).
nlohmann::json design_record(std::string text, const DesignReading& r) {
    const std::string& not_design = r.not_design;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) r.bad("it is empty");
    nlohmann::json j;
    try {
        // A file from outside: nesting depth and size limited, no NUL, all
        // checked before anything is built.
        static const util::JsonReadOptions bounds{.max_values = MAX_DESIGN_VALUES,
                                                  .max_containers = MAX_DESIGN_CONTAINERS,
                                                  .max_keys = MAX_DESIGN_KEYS,
                                                  .max_array_items = MAX_DESIGN_ARRAY_ITEMS};
        util::check_json(text, bounds);
        j = nlohmann::json::parse(text);
        std::string().swap(text);
    } catch (const util::JsonBoundError& e) {
        throw invalid_arg(not_design + " (" + e.what() + ", the most a design file may hold)");
    } catch (const util::JsonError& e) {
        throw invalid_arg(not_design + " (" + not_json_reason(e.what()) + ")");
    } catch (const std::exception&) {
        throw invalid_arg(not_design + " (it is not JSON)");
    }
    check_name_lengths(j, "", not_design);
    if (!j.is_object()) r.bad("it holds " + json_kind(j) + ", not a design's record");
    if (const auto format = j.find("format"); format == j.end())
        r.bad("it has no \"format\": \"morvel-host-design\"");
    else if (!format->is_string() || format->get_ref<const std::string&>() != "morvel-host-design")
        r.bad("its \"format\" is " +
              (format->is_string() ? "\"" + util::one_line(format->get_ref<const std::string&>(), 80) + "\"" : json_kind(*format)) +
              ", not \"morvel-host-design\"");
    return j;
}

// The material a record names in the material libraries; none for null or
// one they do not hold.
Ptr<core::Material> material_in(const Ptr<core::MaterialLibraries>& libs, const nlohmann::json& m) {
    if (m.is_null()) return nullptr;
    auto lib = libs->itemByName(m.value("library", std::string()));
    return lib ? internals(lib).materials_->itemByName(m.value("name", std::string())) : nullptr;
}

// The appearance a record names: the design's own ("design") or a library's.
Ptr<core::Appearance> appearance_in(const Design& d, const Ptr<core::MaterialLibraries>& libs, const nlohmann::json& a) {
    if (a.is_null()) return nullptr;
    if (a.contains("design")) return internals(d).s_->appearances->itemByName(a.at("design").get<std::string>());
    auto lib = libs->itemByName(a.value("library", std::string()));
    if (!lib) return nullptr;
    for (auto& x : internals(internals(lib).appearances_).items_)
        if (internals(x).name_ == a.value("name", std::string())) return x;
    return nullptr;
}

// The design's own appearances, as the file's "appearances" lists them, each
// read as a library's would be.
std::vector<Ptr<core::Appearance>> design_appearances(const nlohmann::json& j, const DesignReading& r) {
    std::vector<Ptr<core::Appearance>> out;
    for (auto& a : list_in(j, "appearances")) {
        Ptr<core::MaterialLibrary> lib;
        try {
            lib = core::parse_material_library(
                nlohmann::json{{"format", "morvel-material-library"}, {"name", "design"}, {"appearances", {a}}}.dump(),
                "the design's appearances");
        } catch (const HostError& e) {
            r.bad(e.what());
        }
        auto app = internals(internals(lib).appearances_).items_.at(0);
        internals(app).design_ = true;
        internals(app).library_.reset();
        out.push_back(app);
    }
    return out;
}

// The file's "userParameters", added to the design.
void add_user_parameters(const Ptr<Design>& d, const nlohmann::json& j, const DesignReading& r) {
    for (auto& p : list_in(j, "userParameters")) {
        Ptr<UserParameter> up;
        try {
            up = d->userParameters()->add(p.at("name").get<std::string>(), core::ValueInput::createByReal(p.at("value").get<double>()),
                                          p.value("unit", std::string()), p.value("comment", std::string()));
        } catch (const HostError& e) {
            r.bad(e.what());
        }
        internals(up).expression_ = p.value("expression", internals(up).expression_);
    }
}

// The components and their further placements: no more than a design file
// may hold.
void check_placement_count(const nlohmann::json& cj, const DesignReading& r) {
    std::size_t placed = cj.size() - 1;
    for (const auto& c : cj)
        if (const auto more = c.is_object() ? c.find("placements") : c.end(); c.is_object() && more != c.end() && more->is_array())
            placed += more->size();
    if (placed > MAX_DESIGN_PLACEMENTS) r.bad(too_many_placements(placed));
}

// Every body's shape is read and checked first, in one child process: a
// damaged shape fails the load before anything else is made. Each deflated
// text is unpacked here to be checked and measured, then again in the child
// as it is read: the texts are never held unpacked all at once. A text is
// checked once however many bodies hold it: those the file's "shapes" list
// keeps for the bodies that name them, and any a file holds alike in two or
// more bodies. A body keeps its text as the file has it and makes its shape
// of it when first asked for: a command that never reads a body never holds
// its shape.
struct ShapeTexts {
    struct Text {
        nlohmann::json* holder;  // the body or the "shapes" entry
        const char* field;       // "brepDeflated" or "brep"
        std::string who;         // "body 'Side' (components[1].bodies[0])"
        std::uintmax_t room;     // what a deflated text may inflate to
        std::uintmax_t length;   // its B-rep text's
    };
    std::vector<Text> breps;
    std::unordered_map<std::string_view, std::size_t> same_text[2];  // plain, deflated
    std::uintmax_t shape_text = 0;

    // The place in `breps` of the text `holder` keeps under its one shape
    // field ("brepDeflated" or "brep"), added when no text alike is there
    // yet; a body may name a "shapes" entry instead.
    std::size_t of_record(nlohmann::json& holder, const std::string& who, bool names_allowed, const DesignReading& r) {
        const bool deflated = holder.contains("brepDeflated"), plain = holder.contains("brep");
        const bool names = names_allowed && holder.contains("shape");
        if (deflated && plain) r.bad(who + " holds both \"brepDeflated\" and \"brep\": its shape is one of them");
        if (names && (deflated || plain))
            r.bad(who + " holds both \"shape\" and \"" + (deflated ? "brepDeflated" : "brep") + "\": its shape is one of them");
        if (!deflated && !plain) r.bad(who + " has no shape: neither \"brepDeflated\" nor \"brep\"");
        const char* field = deflated ? "brepDeflated" : "brep";
        const auto& text = holder.at(field);
        if (!text.is_string()) r.bad(who + ": \"" + field + "\" must be a text, not " + json_kind(text));
        const auto& chars = text.get_ref<const std::string&>();
        if (const auto same = same_text[deflated].find(chars); same != same_text[deflated].end()) return same->second;
        std::uintmax_t room = 0, length = 0;
        if (deflated) {
            // Counted as it is inflated, never held here: the reader inflates
            // each again as it reads it.
            room = detail::deflated_text_room(chars.size());
            std::optional<std::uintmax_t> inflated;
            try {
                inflated = detail::inflated_brep_length(chars, std::min(room, MAX_DESIGN_SHAPE_TEXT_BYTES - shape_text));
            } catch (const std::exception& e) {
                r.bad("the shape of " + who + " is not deflated B-rep text (" + e.what() + ")");
            }
            if (!inflated) {
                if (detail::inflated_brep_length(chars, room)) r.bad(shape_text_too_long());
                r.bad("the shape of " + who + " inflates past " + std::to_string(room) + " bytes of B-rep text, " +
                      std::to_string(MAX_DEFLATED_SHAPE_GROWTH) + " times its field's length and " +
                      std::to_string(MIN_DEFLATED_SHAPE_ROOM) + " bytes, the most a deflated shape may hold");
            }
            length = *inflated;
            shape_text += length;
        } else {
            length = chars.size();
            shape_text += length;
            if (shape_text > MAX_DESIGN_SHAPE_TEXT_BYTES) r.bad(shape_text_too_long());
        }
        breps.push_back({&holder, field, who, room, length});
        same_text[deflated].emplace(chars, breps.size() - 1);
        return breps.size() - 1;
    }
};

// The texts the file's "shapes" list keeps once for the bodies that name
// them: their places in `texts`.
std::vector<std::size_t> listed_shapes(nlohmann::json& j, ShapeTexts& texts, const DesignReading& r) {
    std::vector<std::size_t> listed;
    const auto shapes = j.find("shapes");
    if (shapes == j.end()) return listed;
    if (!shapes->is_array()) r.bad("shapes must be a list, not " + json_kind(*shapes));
    for (std::size_t si = 0; si < shapes->size(); ++si) {
        auto& entry = (*shapes)[si];
        const std::string place = "shapes[" + std::to_string(si) + "]";
        if (!entry.is_object()) r.bad(place + " must be a record, not " + json_kind(entry));
        listed.push_back(texts.of_record(entry, place, false, r));
    }
    return listed;
}

// A body's "placement": at most MAX_BODY_PLACEMENT_MOVES rigid moves; none
// where it has none.
detail::Placement placement_of(const nlohmann::json& b, const std::string& who, const DesignReading& r) {
    const auto placement = b.find("placement");
    if (placement == b.end()) return std::nullopt;
    const std::string bad = who + ": \"placement\" must be a list of at most " + std::to_string(MAX_BODY_PLACEMENT_MOVES) +
                            " rigid moves, each 16 numbers, a 4 x 4 matrix row by row";
    if (!placement->is_array() || placement->size() > MAX_BODY_PLACEMENT_MOVES) r.bad(bad);
    detail::Placement out;
    out.emplace();
    for (const auto& m : *placement) {
        if (!m.is_array() || m.size() != 16) r.bad(bad);
        auto move = Matrix3D::create();
        detail::MoveCells cells{};
        for (std::size_t k = 0; k < 16; ++k) {
            if (!m[k].is_number() || !std::isfinite(m[k].get<double>())) r.bad(bad);
            cells[k] = m[k].get<double>();
        }
        move->setWithArray(std::vector<double>(cells.begin(), cells.end()));
        if (!move->isRigid()) r.bad(bad);
        out->push_back(cells);
    }
    return out;
}

// Each body's text and the moves that place its shape.
struct BodyShape {
    std::size_t text;
    detail::Placement placement;
};

// Every body's shape, in the order of the components and their bodies.
std::vector<BodyShape> body_shapes_of(nlohmann::json& components, const std::vector<std::size_t>& listed, ShapeTexts& texts,
                                      const DesignReading& r) {
    std::vector<BodyShape> out;
    std::uintmax_t made_text = 0;
    for (std::size_t ci = 0; ci < components.size(); ++ci) {
        auto& c = components[ci];
        if (!c.is_object() || !c.contains("bodies")) continue;
        auto& bodies = c.at("bodies");
        const std::string list = "components[" + std::to_string(ci) + "].bodies";
        if (!bodies.is_array()) r.bad(list + " must be a list, not " + json_kind(bodies));
        for (std::size_t bi = 0; bi < bodies.size(); ++bi) {
            auto& b = bodies[bi];
            const std::string place = list + "[" + std::to_string(bi) + "]";
            if (!b.is_object()) r.bad(place + " must be a record, not " + json_kind(b));
            const auto named = b.find("name");
            const std::string name = named != b.end() && named->is_string() ? named->get<std::string>() : std::string();
            const std::string who = "body '" + util::one_line(name, 200) + "' (" + place + ")";
            BodyShape shape{};
            if (b.contains("shape") && !b.contains("brepDeflated") && !b.contains("brep")) {
                const auto at = util::json_integer(b.at("shape"), 0, static_cast<long long>(listed.size()) - 1);
                if (!at)
                    r.bad(who + ": \"shape\" must be the place of an entry of \"shapes\", from 0 to " +
                          std::to_string(static_cast<long long>(listed.size()) - 1) + ", not " + util::one_line(b.at("shape").dump(), 40));
                shape.text = listed[static_cast<std::size_t>(*at)];
            } else {
                shape.text = texts.of_record(b, who, true, r);
            }
            shape.placement = placement_of(b, who, r);
            // Every body makes its shape of its whole text: bounded as a
            // file of one text for each body would be.
            made_text += texts.breps[shape.text].length;
            if (made_text > MAX_DESIGN_SHAPE_TEXT_BYTES)
                r.bad("the bodies' shapes are made of more than " + std::to_string(MAX_DESIGN_SHAPE_TEXT_BYTES >> 20) +
                      " MiB of B-rep text, a shared text counted for each body of it, the most a design file may hold");
            out.push_back(std::move(shape));
        }
    }
    return out;
}

// The texts checked by the reader, each one's box.
std::vector<util::WorldBox> checked_boxes(const ShapeTexts& texts, const std::string& file) {
    if (texts.breps.empty()) return {};
    const auto& breps = texts.breps;
    return reader::check_brep_texts(
        breps.size(), texts.shape_text,
        [&](std::size_t i) {
            const auto& field = breps[i].holder->at(breps[i].field).get_ref<const std::string&>();
            if (std::string_view(breps[i].field) == "brep") return field;
            auto text = detail::inflated_brep_text(field, breps[i].room);
            if (!text) throw std::runtime_error("body " + std::to_string(i + 1) + ": its shape grew as it was read again");
            return std::move(*text);
        },
        "reading the shapes of the design file " + file, [&](std::size_t i) { return breps[i].who; });
}

// A placed body lies where its moves take its text's shape: within 10 km as
// every shape the reader checked does. Each body's box in its component's
// frame, per component, for the components' placements.
std::vector<std::vector<Bnd_Box>> body_boxes_of(const nlohmann::json& components, const std::vector<BodyShape>& shapes,
                                                const std::vector<util::WorldBox>& boxes, const std::string& file) {
    std::vector<std::vector<Bnd_Box>> out(components.size());
    std::size_t k = 0;
    for (std::size_t ci = 0; ci < components.size(); ++ci) {
        const auto& c = components[ci];
        if (!c.is_object() || !c.contains("bodies")) continue;
        for (std::size_t bi = 0; bi < c.at("bodies").size(); ++bi, ++k) {
            const auto& shape = shapes[k];
            const auto& b = boxes.at(shape.text);
            Bnd_Box& box = out[ci].emplace_back();
            box.Update(b[0], b[1], b[2], b[3], b[4], b[5]);
            if (!shape.placement) continue;
            for (const auto& m : *shape.placement) {
                gp_Trsf t;
                t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
                box = box.Transformed(t);
            }
            if (const double reach = reach_of(box); !(reach <= util::MAX_LENGTH_CM))
                throw failed("reading the shapes of the design file " + file + ": body '" +
                             util::one_line(c.at("bodies")[bi].value("name", std::string()), 200) + "' (components[" +
                             std::to_string(ci) + "].bodies[" + std::to_string(bi) + "]): its placement takes it " + past_span(reach));
        }
    }
    return out;
}

// The texts leave the file's tree for their bodies, each shared by every
// body of it.
std::vector<std::shared_ptr<const detail::ShapeText>> shared_texts(ShapeTexts& texts) {
    for (auto& same : texts.same_text) same.clear();
    std::vector<std::shared_ptr<const detail::ShapeText>> out;
    out.reserve(texts.breps.size());
    for (const auto& b : texts.breps) {
        out.push_back(std::make_shared<const detail::ShapeText>(
            detail::ShapeText{std::move(b.holder->at(b.field).get_ref<std::string&>()), std::string_view(b.field) == "brepDeflated"}));
        b.holder->erase(b.field);
    }
    std::vector<ShapeTexts::Text>().swap(texts.breps);
    return out;
}

// Where each component's first placement puts its frame in the world and
// how many levels below the root it lies; every placement's frame, for the
// bodies and meshes of its component.
struct ComponentFrames {
    std::vector<gp_Trsf> world;
    std::vector<std::size_t> level;
    std::vector<std::pair<std::size_t, gp_Trsf>> frames;

    explicit ComponentFrames(std::size_t n) : world(n), level(n, 0) {}
    // Component i placed by m in `parent`: its frame in the world and its
    // level, checked and kept.
    std::pair<gp_Trsf, std::size_t> place(const nlohmann::json& cj, std::size_t i, std::size_t parent, const Matrix3D& m, bool first,
                                          const DesignReading& r) {
        const std::string who = "component '" + util::one_line(cj[i].value("name", std::string()), 200) + "' (components[" +
                                std::to_string(i) + "])";
        if (level[parent] + 1 > MAX_DESIGN_LEVELS)
            r.bad(who + (first ? " lies" : ": a placement puts it") + " more than " + std::to_string(MAX_DESIGN_LEVELS) +
                  " levels below the root, the most a design file may hold");
        // A component is placed by a rigid move, as the host moves one: a
        // matrix that scales, shears or flattens it is no placement.
        if (!m.isRigid())
            r.bad(who + ": " + (first ? "its transform" : "a placement") +
                  " is not a rigid move (a turn and a translation, a 4 x 4 matrix row by row)");
        const gp_Trsf w = world[parent] * detail::to_trsf(m);
        const gp_XYZ at = w.TranslationPart();
        if (const double reach = std::max({std::abs(at.X()), std::abs(at.Y()), std::abs(at.Z())}); !(reach <= util::MAX_LENGTH_CM))
            r.bad(who + ": " + (first ? "its transform" : "a placement") + " places it " + past_span(reach));
        frames.emplace_back(i, w);
        return std::pair{w, level[parent] + 1};
    }
};

// What the components' bodies are made of as they are added: each body's
// shape and text, the libraries and the design their materials and
// appearances come from.
struct BodySources {
    std::vector<BodyShape>& shapes;
    std::size_t next = 0;
    const std::vector<std::shared_ptr<const detail::ShapeText>>& texts;
    const Ptr<core::MaterialLibraries>& libs;
    const Design& d;
};

// The bodies of component record c, added to comp.
void add_bodies(const Ptr<Component>& comp, const nlohmann::json& c, BodySources& src, const DesignReading& r) {
    for (auto& b : list_in(c, "bodies")) {
        auto body = detail::new_body(comp, TopoDS_Shape(), b.at("name").get<std::string>());
        internals(body).d_->name = b.at("name").get<std::string>();
        auto& shape = src.shapes.at(src.next++);
        if (shape.placement) detail::count_turned(*src.texts.at(shape.text), *shape.placement);
        internals(body).d_->put_shape_text(src.texts.at(shape.text), std::move(shape.placement));
        internals(body).d_->material = material_in(src.libs, value_in(b, "material"));
        internals(body).d_->appearance = appearance_in(src.d, src.libs, value_in(b, "appearance"));
        double opacity = b.value("opacity", 1.0);
        if (!(opacity >= 0 && opacity <= 1)) r.bad("the opacity of body '" + internals(body).d_->name + "' must lie in 0..1");
        internals(body).d_->opacity = opacity;
        internals(body).d_->light = b.value("visible", true);
        attrs_load(*internals(body).d_->attributes, list_in(b, "attributes"));
    }
}

// Mesh record m, the k-th of component i, as a mesh body of comp, with its
// box in comp's frame.
std::pair<Ptr<MeshBody>, Bnd_Box> mesh_of(const nlohmann::json& m, std::size_t i, std::size_t k, const Ptr<Component>& comp,
                                          const BodySources& src, const DesignReading& r) {
    auto nodes = m.at("nodes").get<std::vector<double>>();
    const auto& tj = m.at("triangles");
    if (!tj.is_array() || nodes.size() % 3 || tj.size() % 3) r.bad("a mesh is malformed");
    if (nodes.size() / 3 > (1u << 30) || tj.size() / 3 > (1u << 30)) r.bad("a mesh is too large");
    for (double x : nodes)
        if (!std::isfinite(x)) r.bad("a mesh vertex is not a finite point");
    Bnd_Box box;
    for (std::size_t n = 0; n + 2 < nodes.size(); n += 3) box.Update(nodes[n], nodes[n + 1], nodes[n + 2]);
    if (const double reach = reach_of(box); !(reach <= util::MAX_LENGTH_CM))
        r.bad("mesh '" + util::one_line(m.value("name", std::string()), 200) + "' (components[" + std::to_string(i) + "].meshes[" +
              std::to_string(k) + "]): a vertex lies " + past_span(reach));
    int nn = static_cast<int>(nodes.size() / 3), nt = static_cast<int>(tj.size() / 3);
    Handle(Poly_Triangulation) t = new Poly_Triangulation(nn, nt, false);
    for (int i2 = 0; i2 < nn; ++i2) t->SetNode(i2 + 1, gp_Pnt(nodes[3 * i2], nodes[3 * i2 + 1], nodes[3 * i2 + 2]));
    for (int i2 = 0; i2 < nt; ++i2) {
        int v[3];
        for (int n = 0; n < 3; ++n) v[n] = static_cast<int>(r.integer(tj[3 * i2 + n], 1, nn, "a mesh triangle's vertex number"));
        t->SetTriangle(i2 + 1, Poly_Triangle(v[0], v[1], v[2]));
    }
    auto mb = Ptr<MeshBody>(new MeshBody);
    internals(mb).name_ = m.at("name").get<std::string>();
    internals(mb).mesh_->triangulation = t;
    internals(mb).component_ = comp;
    internals(mb).material_ = material_in(src.libs, value_in(m, "material"));
    internals(mb).appearance_ = appearance_in(src.d, src.libs, value_in(m, "appearance"));
    return {mb, box};
}

// The file's components, made in order under their parents, with their
// bodies, meshes and sketches; each component's meshes' boxes.
struct MadeComponents {
    std::vector<Ptr<Component>> comps;
    std::vector<std::vector<Bnd_Box>> mesh_boxes;
};
MadeComponents make_components(const Ptr<Design>& d, const nlohmann::json& cj, ComponentFrames& frames, BodySources& src,
                               const DesignReading& r) {
    MadeComponents out;
    out.mesh_boxes.resize(cj.size());
    auto& comps = out.comps;
    const auto integer = [&r](const nlohmann::json& v, long long lo, long long hi, const std::string& field) {
        return r.integer(v, lo, hi, field);
    };
    for (std::size_t i = 0; i < cj.size(); ++i) {
        const auto& c = cj[i];
        Ptr<Component> comp;
        if (i == 0) {
            comp = internals(d).s_->root;
            internals(comp).name_ = c.at("name").get<std::string>();
        } else {
            auto parent = static_cast<std::size_t>(
                r.integer(c.at("parent"), 0, static_cast<long long>(comps.size()) - 1, "the parent of component " + std::to_string(i)));
            auto m = Matrix3D::create();
            if (!m->setWithArray(c.at("transform").get<std::vector<double>>())) r.bad("bad transform");
            std::tie(frames.world[i], frames.level[i]) = frames.place(cj, i, parent, *m, true, r);
            auto occ = comps[parent]->occurrences()->add_named_component(m, c.at("name").get<std::string>());
            internals(occ).light_ = c.value("visible", true);
            comp = occ->component();
        }
        attrs_load(*internals(comp).s_->attributes, list_in(c, "attributes"));
        add_bodies(comp, c, src, r);
        for (auto& m : list_in(c, "meshes")) {
            auto [mb, box] = mesh_of(m, i, out.mesh_boxes[i].size(), comp, src, r);
            out.mesh_boxes[i].push_back(box);
            internals(comp).s_->meshes.push_back(mb);
        }
        if (c.contains("sketches")) load_sketches(comp, c.at("sketches"), [&](const std::string& why) { r.bad(why); }, integer);
        comps.push_back(comp);
    }
    return out;
}

// Further placements, once every component they may sit in exists.
void add_placements(const nlohmann::json& cj, const std::vector<Ptr<Component>>& comps, ComponentFrames& frames, const DesignReading& r) {
    for (std::size_t i = 1; i < cj.size(); ++i) {
        if (!cj[i].contains("placements")) continue;
        const auto& pj = cj[i].at("placements");
        if (!pj.is_array()) r.bad("the placements of component " + std::to_string(i) + " must be a list");
        for (const auto& pl : pj) {
            auto parent = static_cast<std::size_t>(r.integer(pl.at("parent"), 0, static_cast<long long>(comps.size()) - 1,
                                                             "the parent of a placement of component " + std::to_string(i)));
            auto m = Matrix3D::create();
            if (!m->setWithArray(pl.at("transform").get<std::vector<double>>())) r.bad("bad transform");
            frames.place(cj, i, parent, *m, false, r);
            Ptr<Occurrence> occ;
            try {
                occ = comps[parent]->occurrences()->addExistingComponent(comps[i], m);
            } catch (const HostError& e) {
                r.bad(e.what());
            }
            internals(occ).light_ = pl.value("visible", true);
        }
    }
}

// Each body and mesh lies within 10 km wherever its component is placed, as
// it does in its component's own frame: the box of them all is taken
// through each placement, and the one that lies past is named.
void check_placed_reach(const nlohmann::json& cj, const std::vector<std::vector<Bnd_Box>>& body_boxes,
                        const std::vector<std::vector<Bnd_Box>>& mesh_boxes, const ComponentFrames& frames, const DesignReading& r) {
    std::vector<Bnd_Box> held(cj.size());
    for (std::size_t ci = 0; ci < cj.size(); ++ci) {
        for (const auto& b : body_boxes[ci]) held[ci].Add(b);
        for (const auto& b : mesh_boxes[ci]) held[ci].Add(b);
    }
    for (const auto& [ci, w] : frames.frames) {
        if (w.Form() == gp_Identity || reach_of(held[ci].Transformed(w)) <= util::MAX_LENGTH_CM) continue;
        const auto& c = cj[ci];
        for (std::size_t bi = 0; bi < body_boxes[ci].size(); ++bi)
            if (const double reach = reach_of(body_boxes[ci][bi].Transformed(w)); !(reach <= util::MAX_LENGTH_CM))
                throw failed("reading the shapes of the design file " + r.file + ": body '" +
                             util::one_line(c.at("bodies")[bi].value("name", std::string()), 200) + "' (components[" +
                             std::to_string(ci) + "].bodies[" + std::to_string(bi) + "]): its component's placement takes it " +
                             past_span(reach));
        for (std::size_t mi = 0; mi < mesh_boxes[ci].size(); ++mi)
            if (const double reach = reach_of(mesh_boxes[ci][mi].Transformed(w)); !(reach <= util::MAX_LENGTH_CM))
                r.bad("mesh '" + util::one_line(c.at("meshes")[mi].value("name", std::string()), 200) + "' (components[" +
                      std::to_string(ci) + "].meshes[" + std::to_string(mi) + "]): its component's placement takes it " + past_span(reach));
        r.bad("component '" + util::one_line(c.value("name", std::string()), 200) + "' (components[" + std::to_string(ci) +
              "]): a placement takes its bodies " + past_span(reach_of(held[ci].Transformed(w))));
    }
}

// The design in a design file's text; `file` names it in every message.
Ptr<Design> design_from_text(std::string text, const std::string& file) {
    const DesignReading r{"not a design file: " + file, file};
    nlohmann::json j = design_record(std::move(text), r);
    auto d = Design::create();
    auto libs = core::MaterialLibraries::instance();
    try {
        if (j.contains("designIntent")) internals(d).s_->intent = static_cast<int>(r.integer(j.at("designIntent"), 0, 2, "designIntent"));
        attrs_load(*internals(d).s_->attributes, list_in(j, "attributes"));
        for (auto& app : design_appearances(j, r)) {
            internals(app).owner_ = internals(d).s_->appearances;
            internals(internals(d).s_->appearances).items_.push_back(app);
        }
        add_user_parameters(d, j, r);
        auto& components = j.at("components");
        if (!components.is_array() || components.empty()) r.bad("components must be a list starting with the root");
        check_placement_count(components, r);
        ShapeTexts texts;
        const std::vector<std::size_t> listed = listed_shapes(j, texts, r);
        std::vector<BodyShape> shapes = body_shapes_of(components, listed, texts, r);
        const auto boxes = checked_boxes(texts, file);
        const auto body_boxes = body_boxes_of(components, shapes, boxes, file);
        const auto shared = shared_texts(texts);
        ComponentFrames frames(components.size());
        BodySources src{shapes, 0, shared, libs, *d};
        const MadeComponents made = make_components(d, components, frames, src, r);
        add_placements(components, made.comps, frames, r);
        check_placed_reach(components, body_boxes, made.mesh_boxes, frames, r);
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& e) {
        r.bad(e.what());
    }
    return d;
}

}  // namespace

Ptr<Design> designFromText(const std::string& text) { return design_from_text(text, "the text given"); }

namespace {

// A design file's text, read no further than MAX_DESIGN_FILE_BYTES: a
// larger file is refused by its size before anything is read, a device or a
// pipe once it has given one byte more.
std::string read_design_text(const std::filesystem::path& path) {
    const std::string too_big = "not a design file: " + path.string() + " (larger than " +
                                std::to_string(MAX_DESIGN_FILE_BYTES >> 20) + " MiB, the most a design file may hold)";
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return util::read_file(path);  // throws, saying so
    if (std::filesystem::is_regular_file(path, ec)) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > MAX_DESIGN_FILE_BYTES) throw invalid_arg(too_big);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    std::string text;
    std::vector<char> chunk(1 << 20);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > MAX_DESIGN_FILE_BYTES) throw invalid_arg(too_big);
    }
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return text;
}

}  // namespace

Ptr<Design> loadDesign(const std::filesystem::path& path) {
    std::string text;
    try {
        text = read_design_text(path);
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& e) {
        throw failed(e.what());
    }
    return design_from_text(std::move(text), path.string());
}

Ptr<core::Document> openDesign(const std::filesystem::path& path) {
    auto design = loadDesign(path);
    auto app = core::Application::get();
    if (!app) throw failed("openDesign: there is no application");
    auto doc = app->documents()->add();
    if (!doc) throw failed("openDesign: no document could be made");
    bool placed = false;
    for (auto& p : doc->products_raw())
        if (core::product_type(p) == "DesignProductType") {
            p = design;
            placed = true;
        }
    if (!placed) doc->products_raw().insert(doc->products_raw().begin(), design);
    design->set_document(doc);
    if (const std::string own = design->rootComponent()->name(); !own.empty() && own != "Root") doc->set_name(own);
    return doc;
}

// ---- mesh import ----------------------------------------------------------------------------------------

Ptr<MeshBodyList> MeshBodies::add(std::string_view fullFilename, MeshUnits units, const Ptr<BaseFeature>& base) {
    auto f = enter("MeshBodies::add");
    if (f && f->effect == test::Effect::Null) return nullptr;
    auto comp = owner_.lock();
    if (!comp || !comp->isValid()) throw HostError(ErrorKind::InvalidObject, "MeshBodies::add: no component");
    if (!base || !base->isValid()) throw invalid_arg("MeshBodies::add: no base feature");
    if (!internals(base).editing_) throw failed("MeshBodies::add: the base feature is not being edited");
    std::filesystem::path p{std::string(fullFilename)};
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".stl" && ext != ".obj")
        throw HostError(ErrorKind::Unsupported, "MeshBodies::add: the host cannot read " + (ext.empty() ? std::string("this") : ext) + " files");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) throw failed("MeshBodies::add: no such file: " + p.string());
    Handle(Poly_Triangulation) t;
    try {
        t = reader::mesh_file(p);  // a child process reads it
    } catch (const HostError& e) {
        throw HostError(e.kind(), std::string("MeshBodies::add: ") + e.what());
    }
    double k = 1.0;
    switch (units) {
        case MeshUnits::CentimeterMeshUnit: k = 1.0; break;
        case MeshUnits::MillimeterMeshUnit: k = 0.1; break;
        case MeshUnits::MeterMeshUnit: k = 100.0; break;
        case MeshUnits::InchMeshUnit: k = 2.54; break;
        case MeshUnits::FootMeshUnit: k = 30.48; break;
    }
    Handle(Poly_Triangulation) scaled = new Poly_Triangulation(t->NbNodes(), t->NbTriangles(), false);
    for (int i = 1; i <= t->NbNodes(); ++i) {
        gp_Pnt q = t->Node(i);
        const gp_Pnt at(q.X() * k, q.Y() * k, q.Z() * k);
        // In the design's units, within 10 km as a body's shape is.
        if (const double reach = std::max({std::abs(at.X()), std::abs(at.Y()), std::abs(at.Z())});
            !(reach <= util::MAX_LENGTH_CM))
            throw failed("MeshBodies::add: reading the " + std::string(ext == ".stl" ? "STL" : "OBJ") + " file " + p.string() +
                         ": vertex " + std::to_string(i) + " lies " + past_span(reach));
        scaled->SetNode(i, at);
    }
    for (int i = 1; i <= t->NbTriangles(); ++i) scaled->SetTriangle(i, t->Triangle(i));
    auto mb = Ptr<MeshBody>(new MeshBody);
    internals(mb).name_ = p.stem().string();
    internals(mb).mesh_->triangulation = scaled;
    internals(mb).component_ = comp;
    internals(comp).s_->meshes.push_back(mb);
    internals(base).meshes_.push_back(mb);
    return make_fixed<MeshBodyList>("MeshBodyList", std::vector<Ptr<MeshBody>>{mb});
}

}  // namespace host::fusion

// ---- STEP import -------------------------------------------------------------------------------------------

namespace host::core {

Ptr<ImportManager> ImportManager::instance() {
    static Ptr<ImportManager> m = std::make_shared<ImportManager>();
    return m;
}

Ptr<ImportOptions> ImportManager::createSTEPImportOptions(std::string_view path) {
    auto f = enter("ImportManager::createSTEPImportOptions");
    if (f && f->effect == test::Effect::Null) return nullptr;
    auto o = std::make_shared<ImportOptions>();
    internals(o).path_ = std::string(path);
    internals(o).format_ = "step";
    return o;
}

Ptr<ImportOptions> ImportManager::createNativeArchiveImportOptions(std::string_view path) {
    enter("ImportManager::createNativeArchiveImportOptions");
    throw HostError(ErrorKind::Unsupported,
                    "ImportManager: the headless host cannot read native archives (" + std::string(path) + ")");
}

std::vector<Ptr<Base>> ImportManager::importToTarget2(const Ptr<ImportOptions>& options,
                                                      const Ptr<fusion::Component>& target) {
    enter("ImportManager::importToTarget2");
    using namespace host::fusion;
    if (!options) throw HostError(ErrorKind::InvalidArgument, "ImportManager::importToTarget2: no options");
    if (!target || !target->isValid()) throw HostError(ErrorKind::InvalidArgument, "ImportManager::importToTarget2: no target");
    if (internals(options).format_ != "step") throw HostError(ErrorKind::Unsupported, "ImportManager::importToTarget2: unknown format");
    host::fusion::set_units_cm();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(internals(options).path_, ec))
        throw HostError(ErrorKind::Failed, "ImportManager::importToTarget2: no such file: " + internals(options).path_);
    // A child process reads the file; only its checked shapes come back.
    std::vector<reader::StepRoot> roots;
    try {
        roots = reader::step_file(internals(options).path_);
    } catch (const HostError& e) {
        throw HostError(e.kind(), std::string("ImportManager::importToTarget2: ") + e.what());
    }
    std::string stem = std::filesystem::path(internals(options).path_).stem().string();
    auto name_of = [&](const reader::StepRoot& r) { return r.name.empty() ? stem : r.name; };
    auto add_solids = [&](const Ptr<Component>& comp, const TopoDS_Shape& s, const std::string& name,
                          std::vector<Ptr<Base>>& out) {
        auto solids = fusion::detail::solids_of(s);
        if (solids.empty()) solids.push_back(s);
        for (auto& k : solids) out.push_back(fusion::detail::new_body(comp, k, name));
    };
    std::vector<Ptr<Base>> result;
    if (roots.size() == 1 && !roots[0].assembly) {
        add_solids(target, roots[0].shape, name_of(roots[0]), result);
        return result;
    }
    for (const auto& root : roots) {
        auto occ = target->occurrences()->addNewComponent(Matrix3D::create());
        std::string n = name_of(root);
        occ->component()->name(n);
        std::vector<Ptr<Base>> bodies;
        add_solids(occ->component(), root.shape, n, bodies);
        result.push_back(occ);
    }
    return result;
}

}  // namespace host::core

#include "host/core/application.h"
namespace host::core {
Ptr<ImportManager> Application::importManager() const {
    enter("Application::importManager");
    return ImportManager::instance();
}
}  // namespace host::core
