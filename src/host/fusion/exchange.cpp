#include "host/fusion/exchange.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message_ProgressRange.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <RWGltf_CafWriter.hxx>
#include <RWObj.hxx>
#include <RWStl.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_StepModelType.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "host/core/import_manager.h"
#include "host/fusion/internal.h"
#include "util/files.h"
#include "util/json.h"

namespace host::fusion {

using core::Matrix3D;

namespace {

HostError failed(const std::string& m) { return HostError(ErrorKind::Failed, m); }
HostError invalid_arg(const std::string& m) { return HostError(ErrorKind::InvalidArgument, m); }

void set_units_cm() {
    static bool done = false;
    if (done) return;
    Interface_Static::SetCVal("xstep.cascade.unit", "CM");
    Interface_Static::SetCVal("write.step.unit", "CM");
    // The readers and writers report progress on the default messenger; the
    // host keeps only failures.
    for (NCollection_Sequence<Handle(Message_Printer)>::Iterator it(Message::DefaultMessenger()->Printers()); it.More(); it.Next())
        it.Value()->SetTraceLevel(Message_Fail);
    done = true;
}

Handle(TDocStd_Document) new_doc() {
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    XCAFDoc_DocumentTool::SetLengthUnit(doc, 0.01);  // centimetres
    return doc;
}

// The colour a body shows: its own appearance, else its material's.
Ptr<core::Color> shown_color(const Ptr<core::Appearance>& own, const Ptr<core::Material>& mat) {
    if (own)
        if (auto c = own->main_color()) return c;
    if (mat && internals(mat).appearance_)
        if (auto c = internals(mat).appearance_->main_color()) return c;
    return nullptr;
}

Quantity_Color occ_color(const core::Color& c) {
    return Quantity_Color(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, Quantity_TOC_sRGB);
}

struct WorldBody {
    TopoDS_Shape shape;
    std::string name;
    Ptr<core::Color> color;
};

std::vector<WorldBody> world_bodies(const Design& d, bool with_meshes) {
    std::vector<WorldBody> out;
    std::function<void(const Component&, const gp_Trsf&)> walk = [&](const Component& c, const gp_Trsf& t) {
        for (auto& b : internals(c).s_->bodies) {
            const auto& bd = *internals(b).d_;
            if (bd.shape.IsNull()) continue;
            TopoDS_Shape s = t.Form() == gp_Identity ? bd.shape : bd.shape.Moved(TopLoc_Location(t));
            out.push_back({s, bd.name, shown_color(bd.appearance, bd.material)});
        }
        if (with_meshes)
            for (auto& m : internals(c).s_->meshes) {
                const auto& tri = internals(m).mesh_->triangulation;
                if (tri.IsNull() || tri->NbTriangles() == 0) continue;
                TopoDS_Face f;
                BRep_Builder bb;
                bb.MakeFace(f, tri);
                TopoDS_Shape s = t.Form() == gp_Identity ? TopoDS_Shape(f) : f.Moved(TopLoc_Location(t));
                out.push_back({s, internals(m).name_, shown_color(internals(m).appearance_, internals(m).material_)});
            }
        for (auto& o : internals(c).s_->occurrences) walk(*internals(o).component_, t * detail::to_trsf(*internals(o).transform_));
    };
    walk(*internals(d).s_->root, gp_Trsf());
    return out;
}

Handle(TDocStd_Document) doc_of(const Design& d, bool with_meshes, bool mesh_solids) {
    auto doc = new_doc();
    Handle(XCAFDoc_ShapeTool) st = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    Handle(XCAFDoc_ColorTool) ct = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    for (auto& wb : world_bodies(d, with_meshes)) {
        // Parts without a placement of their own: readers then see one plain
        // product per body.
        if (wb.shape.ShapeType() != TopAbs_FACE && !wb.shape.Location().IsIdentity())
            wb.shape = BRepBuilderAPI_Transform(wb.shape.Located(TopLoc_Location()), wb.shape.Location().Transformation(), true)
                           .Shape();
        if (!wb.color) wb.color = core::Color::create(200, 200, 200, 255);
        if (mesh_solids && wb.shape.ShapeType() != TopAbs_FACE) BRepMesh_IncrementalMesh(wb.shape, 0.05, false, 0.3, false);
        TDF_Label l = st->AddShape(wb.shape, false);
        TDataStd_Name::Set(l, TCollection_ExtendedString(wb.name.c_str(), true));
        if (wb.color) ct->SetColor(l, occ_color(*wb.color), XCAFDoc_ColorSurf);
    }
    return doc;
}

// Writes through a temporary file beside `path`, then moves it into place.
template <class Writer>
void write_whole(const std::filesystem::path& path, Writer write) {
    auto tmp = path;
    tmp += ".partial";
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    bool ok = false;
    try {
        ok = write(tmp.string());
    } catch (const Standard_Failure& e) {
        std::filesystem::remove(tmp, ec);
        throw failed("writing " + path.string() + " failed: " + e.GetMessageString());
    }
    if (!ok) {
        std::filesystem::remove(tmp, ec);
        throw failed("writing " + path.string() + " failed");
    }
    std::string bytes;
    try {
        bytes = util::read_file(tmp);
    } catch (const std::exception& e) {
        std::filesystem::remove(tmp, ec);
        throw failed("writing " + path.string() + " failed: " + e.what());
    }
    std::filesystem::remove(tmp, ec);
    auto r = util::atomic_write(path, bytes);
    if (!r) throw failed("writing " + path.string() + " failed: " + r.error);
}

nlohmann::json attrs_json(const Attributes& a) {
    nlohmann::json j = nlohmann::json::array();
    for (auto& x : internals(a).items_) j.push_back({internals(x).group_, internals(x).name_, internals(x).value_});
    return j;
}
void attrs_load(Attributes& a, const nlohmann::json& j) {
    for (auto& x : j) a.add(x.at(0).get<std::string>(), x.at(1).get<std::string>(), x.at(2).get<std::string>());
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

std::string brep_text(const TopoDS_Shape& s) {
    std::ostringstream o;
    BRepTools::Write(s, o, false, false, TopTools_FormatVersion_VERSION_1);
    return o.str();
}

}  // namespace

// ---- exports ------------------------------------------------------------------------------

void exportSTEP(const Ptr<Design>& design, const std::filesystem::path& path) {
    if (!design) throw invalid_arg("exportSTEP: no design");
    set_units_cm();
    auto doc = doc_of(*design, false, false);
    write_whole(path, [&](const std::string& tmp) {
        STEPCAFControl_Writer w;
        w.SetNameMode(true);
        w.SetColorMode(true);
        if (!w.Transfer(doc, STEPControl_AsIs)) return false;
        return w.Write(tmp.c_str()) == IFSelect_RetDone;
    });
}

void exportGLB(const Ptr<Design>& design, const std::filesystem::path& path) {
    if (!design) throw invalid_arg("exportGLB: no design");
    set_units_cm();
    auto doc = doc_of(*design, true, true);
    write_whole(path, [&](const std::string& tmp) {
        RWGltf_CafWriter w(TCollection_AsciiString(tmp.c_str()), true);
        w.ChangeCoordinateSystemConverter().SetInputLengthUnit(0.01);
        w.ChangeCoordinateSystemConverter().SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
        TColStd_IndexedDataMapOfStringString info;
        info.Add("generator", "Morvel headless host");
        return w.Perform(doc, info, Message_ProgressRange());
    });
}

// ---- the design file ---------------------------------------------------------------------------

std::string designFileText(const Ptr<Design>& design) {
    if (!design) throw invalid_arg("saveDesign: no design");
    const auto& s = *internals(design).s_;
    std::map<const Component*, int> index;
    for (std::size_t i = 0; i < s.components.size(); ++i) index[s.components[i].get()] = static_cast<int>(i);
    nlohmann::json comps = nlohmann::json::array();
    for (auto& c : s.components) {
        const auto& cs = *internals(c).s_;
        nlohmann::json j = {{"name", internals(c).name_}, {"attributes", attrs_json(*cs.attributes)}};
        if (auto occ = cs.occurrence.lock()) {
            auto parent = internals(occ).parent_component_.lock();
            j["parent"] = parent ? index[parent.get()] : 0;
            j["transform"] = internals(occ).transform_->asArray();
            j["visible"] = internals(occ).light_;
        }
        nlohmann::json bodies = nlohmann::json::array();
        for (auto& b : cs.bodies) {
            const auto& bd = *internals(b).d_;
            bodies.push_back({{"name", bd.name},
                              {"material", material_json(bd.material)},
                              {"appearance", finish_json(bd.appearance)},
                              {"opacity", bd.opacity},
                              {"visible", bd.light},
                              {"attributes", attrs_json(*bd.attributes)},
                              {"brep", brep_text(bd.shape)}});
        }
        j["bodies"] = bodies;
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
        j["meshes"] = meshes;
        comps.push_back(j);
    }
    nlohmann::json params = nlohmann::json::array();
    for (auto& p : internals(s.params).list_)
        params.push_back({{"name", internals(p).name_}, {"value", internals(p).value_}, {"unit", internals(p).unit_}, {"comment", internals(p).comment_},
                          {"expression", internals(p).expression_}});
    nlohmann::json apps = nlohmann::json::array();
    for (auto& a : internals(s.appearances).items_) apps.push_back(a->to_json());
    nlohmann::json doc = {{"format", "morvel-host-design"},
                          {"version", 1},
                          {"designIntent", s.intent},
                          {"attributes", attrs_json(*s.attributes)},
                          {"appearances", apps},
                          {"userParameters", params},
                          {"components", comps}};
    return doc.dump(1);
}

void saveDesign(const Ptr<Design>& design, const std::filesystem::path& path) {
    std::string text = designFileText(design);
    auto r = util::atomic_write(path, text);
    if (!r) throw failed("saveDesign: " + r.error);
}

Ptr<Design> designFromText(const std::string& text) {
    nlohmann::json j;
    try {
        util::parse_json(text);  // a file from outside: nesting depth limited
        j = nlohmann::json::parse(text);
    } catch (const std::exception&) {
        throw invalid_arg("not a design file (not JSON)");
    }
    if (!j.is_object() || j.value("format", std::string()) != "morvel-host-design")
        throw invalid_arg("not a design file");
    auto d = Design::create();
    auto libs = core::MaterialLibraries::instance();
    auto find_material = [&](const nlohmann::json& m) -> Ptr<core::Material> {
        if (m.is_null()) return nullptr;
        auto lib = libs->itemByName(m.value("library", std::string()));
        return lib ? internals(lib).materials_->itemByName(m.value("name", std::string())) : nullptr;
    };
    try {
        internals(d).s_->intent = j.value("designIntent", 0);
        attrs_load(*internals(d).s_->attributes, j.value("attributes", nlohmann::json::array()));
        for (auto& a : j.value("appearances", nlohmann::json::array())) {
            auto lib = core::parse_material_library(
                nlohmann::json{{"format", "morvel-material-library"}, {"name", "design"}, {"appearances", {a}}}.dump(), "design");
            auto app = internals(internals(lib).appearances_).items_.at(0);
            internals(app).design_ = true;
            internals(app).library_.reset();
            internals(app).owner_ = internals(d).s_->appearances;
            internals(internals(d).s_->appearances).items_.push_back(app);
        }
        auto find_appearance = [&](const nlohmann::json& a) -> Ptr<core::Appearance> {
            if (a.is_null()) return nullptr;
            if (a.contains("design")) return internals(d).s_->appearances->itemByName(a.at("design").get<std::string>());
            auto lib = libs->itemByName(a.value("library", std::string()));
            if (!lib) return nullptr;
            for (auto& x : internals(internals(lib).appearances_).items_)
                if (internals(x).name_ == a.value("name", std::string())) return x;
            return nullptr;
        };
        for (auto& p : j.value("userParameters", nlohmann::json::array())) {
            auto up = d->userParameters()->add(p.at("name").get<std::string>(),
                                               core::ValueInput::createByReal(p.at("value").get<double>()),
                                               p.value("unit", std::string()), p.value("comment", std::string()));
            internals(up).expression_ = p.value("expression", internals(up).expression_);
        }
        std::vector<Ptr<Component>> comps;
        const auto& cj = j.at("components");
        for (std::size_t i = 0; i < cj.size(); ++i) {
            const auto& c = cj[i];
            Ptr<Component> comp;
            if (i == 0) {
                comp = internals(d).s_->root;
            } else {
                std::size_t parent = c.at("parent").get<std::size_t>();
                if (parent >= comps.size()) throw invalid_arg("a component names a later parent");
                auto m = Matrix3D::create();
                if (!m->setWithArray(c.at("transform").get<std::vector<double>>())) throw invalid_arg("bad transform");
                auto occ = comps[parent]->occurrences()->addNewComponent(m);
                internals(occ).light_ = c.value("visible", true);
                comp = occ->component();
            }
            internals(comp).name_ = c.at("name").get<std::string>();
            attrs_load(*internals(comp).s_->attributes, c.value("attributes", nlohmann::json::array()));
            for (auto& b : c.value("bodies", nlohmann::json::array())) {
                TopoDS_Shape shape;
                std::istringstream in(b.at("brep").get<std::string>());
                BRep_Builder bb;
                try {
                    BRepTools::Read(shape, in, bb);
                } catch (const Standard_Failure&) {
                    shape.Nullify();
                }
                if (shape.IsNull()) throw invalid_arg("a body's shape cannot be read");
                auto body = detail::new_body(comp, shape, b.at("name").get<std::string>());
                internals(body).d_->name = b.at("name").get<std::string>();
                internals(body).d_->material = find_material(b.value("material", nlohmann::json()));
                internals(body).d_->appearance = find_appearance(b.value("appearance", nlohmann::json()));
                internals(body).d_->opacity = b.value("opacity", 1.0);
                internals(body).d_->light = b.value("visible", true);
                attrs_load(*internals(body).d_->attributes, b.value("attributes", nlohmann::json::array()));
            }
            for (auto& m : c.value("meshes", nlohmann::json::array())) {
                auto nodes = m.at("nodes").get<std::vector<double>>();
                auto tris = m.at("triangles").get<std::vector<int>>();
                if (nodes.size() % 3 || tris.size() % 3) throw invalid_arg("a mesh is malformed");
                int nn = static_cast<int>(nodes.size() / 3), nt = static_cast<int>(tris.size() / 3);
                Handle(Poly_Triangulation) t = new Poly_Triangulation(nn, nt, false);
                for (int i2 = 0; i2 < nn; ++i2) t->SetNode(i2 + 1, gp_Pnt(nodes[3 * i2], nodes[3 * i2 + 1], nodes[3 * i2 + 2]));
                for (int i2 = 0; i2 < nt; ++i2) {
                    for (int k = 0; k < 3; ++k)
                        if (tris[3 * i2 + k] < 1 || tris[3 * i2 + k] > nn) throw invalid_arg("a mesh triangle is out of range");
                    t->SetTriangle(i2 + 1, Poly_Triangle(tris[3 * i2], tris[3 * i2 + 1], tris[3 * i2 + 2]));
                }
                auto mb = Ptr<MeshBody>(new MeshBody);
                internals(mb).name_ = m.at("name").get<std::string>();
                internals(mb).mesh_->triangulation = t;
                internals(mb).component_ = comp;
                internals(mb).material_ = find_material(m.value("material", nlohmann::json()));
                internals(mb).appearance_ = find_appearance(m.value("appearance", nlohmann::json()));
                internals(comp).s_->meshes.push_back(mb);
            }
            comps.push_back(comp);
        }
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& e) {
        throw invalid_arg(std::string("not a design file: ") + e.what());
    }
    return d;
}

Ptr<Design> loadDesign(const std::filesystem::path& path) {
    std::string text;
    try {
        text = util::read_file(path);
    } catch (const std::exception& e) {
        throw failed(std::string("loadDesign: ") + e.what());
    }
    return designFromText(text);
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
        t = ext == ".stl" ? RWStl::ReadFile(p.string().c_str()) : RWObj::ReadFile(p.string().c_str());
    } catch (const Standard_Failure& e) {
        throw failed(std::string("MeshBodies::add: the file cannot be read: ") + e.GetMessageString());
    }
    if (t.IsNull()) throw failed("MeshBodies::add: the file cannot be read: " + p.string());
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
        scaled->SetNode(i, gp_Pnt(q.X() * k, q.Y() * k, q.Z() * k));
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
    Handle(TDocStd_Document) doc = host::fusion::new_doc();
    try {
        STEPCAFControl_Reader r;
        r.SetNameMode(true);
        r.SetColorMode(true);
        if (r.ReadFile(internals(options).path_.c_str()) != IFSelect_RetDone)
            throw HostError(ErrorKind::Failed, "ImportManager::importToTarget2: not a readable STEP file: " + internals(options).path_);
        if (!r.Transfer(doc)) throw HostError(ErrorKind::Failed, "ImportManager::importToTarget2: the STEP file holds no shapes");
    } catch (const Standard_Failure& e) {
        throw HostError(ErrorKind::Failed, std::string("ImportManager::importToTarget2: ") + e.GetMessageString());
    }
    Handle(XCAFDoc_ShapeTool) st = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence free;
    st->GetFreeShapes(free);
    auto name_of = [](const TDF_Label& l, const std::string& dflt) {
        Handle(TDataStd_Name) n;
        if (l.FindAttribute(TDataStd_Name::GetID(), n)) {
            TCollection_AsciiString a(n->Get());
            if (a.Length() > 0) return std::string(a.ToCString());
        }
        return dflt;
    };
    std::string stem = std::filesystem::path(internals(options).path_).stem().string();
    auto add_solids = [&](const Ptr<Component>& comp, const TopoDS_Shape& s, const std::string& name,
                          std::vector<Ptr<Base>>& out) {
        auto solids = fusion::detail::solids_of(s);
        if (solids.empty()) solids.push_back(s);
        for (auto& k : solids) out.push_back(fusion::detail::new_body(comp, k, name));
    };
    std::vector<Ptr<Base>> result;
    if (free.Length() == 1 && !st->IsAssembly(free.Value(1))) {
        add_solids(target, st->GetShape(free.Value(1)), name_of(free.Value(1), stem), result);
        return result;
    }
    for (int i = 1; i <= free.Length(); ++i) {
        auto occ = target->occurrences()->addNewComponent(Matrix3D::create());
        std::string n = name_of(free.Value(i), stem);
        occ->component()->name(n);
        std::vector<Ptr<Base>> bodies;
        add_solids(occ->component(), st->GetShape(free.Value(i)), n, bodies);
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
