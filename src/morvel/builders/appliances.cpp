/*
 * Fills appliance slots with imported models or simple extruded bodies, and separately cuts hood
 * openings through cabinet bottoms. The build driver looks up the finishes once, gives each slot
 * its own component placed by the slot's matrix, tries a library model first and otherwise draws
 * parts into that same component. One result object travels through the drawing and import steps
 * and gathers the counts. Failures of a slot, part or hood cut are logged where they happen, so
 * the remaining ones still get their turn. OBJ models reach the host through a rescaled temporary
 * copy, which is removed after the import.
 */
#include "morvel/builders/appliances.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "host/core/application.h"
#include "host/core/import_manager.h"
#include "host/fusion/fusion.h"
#include "morvel/finishes/material_lookup.h"
#include "morvel/core/log.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::builders {

namespace fs = std::filesystem;
namespace ap = morvel::appliances;
using host::core::Matrix3D;
using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using host::fusion::MeshUnits;
using host::fusion::Occurrence;

// Renders the counts in the style of a Python dict for the diagnostic log, for example {'placed':
// 2, 'models': 1, 'bodies': 7, 'skipped': []}. Slots filled from a model are counted in both
// placed and models.
std::string ApplianceBuildResult::text() const {
    std::vector<std::string> items;
    for (const auto& s : skipped) items.push_back(util::repr(s));
    return util::format("{'placed': %d, 'models': %d, 'bodies': %d, 'skipped': [%s]}", placed, models, bodies,
                        util::join(items, ", "));
}

namespace {

using detail::P;


// Sets a body's material, then its appearance, each only when present; a
// refusal or failure of either is ignored (the body keeps its look).
template <class B>
void paint(const Ptr<B>& body, const ApplianceFinish& f) {
    // Each assignment has its own try, so a refused material does not keep the appearance from
    // being set.
    if (f.first) {
        try {
            body->material(f.first);
        } catch (const std::exception&) {
            log::step_failed("appliance material");
        }
    }
    if (f.second) {
        try {
            body->appearance(f.second);
        } catch (const std::exception&) {
            log::step_failed("appliance appearance");
        }
    }
}

// An unknown word yields a pair of nulls, which paint() treats as nothing to set, so the body
// keeps the look it was created with.
ApplianceFinish finish_of(const ApplianceFinishes& finishes, const std::string& word) {
    auto it = finishes.find(word);
    return it == finishes.end() ? ApplianceFinish{} : it->second;
}

std::string lower_ext(const fs::path& p) {
    // The part of the last component from its last dot; leading dots begin none.
    const std::string name = p.filename().string();
    // The search for the first non-dot character keeps hidden names from counting as extensions:
    // "a.b.OBJ" gives ".obj", while ".obj" and "..obj" give an empty string because their last dot
    // lies before that character.
    const std::size_t first = name.find_first_not_of('.');
    if (first == std::string::npos) return "";
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < first) return "";
    return util::lower(name.substr(dot));
}

template <class A>
bool in(const A& list, std::string_view ext) {
    return std::find(list.begin(), list.end(), ext) != list.end();
}

// The least corner, in `comp`'s own frame, of every body of `comp` and of its
// child occurrences; none when there is nothing.
std::optional<ap::Vec3> local_min(const Ptr<Component>& comp) {
    // Starting at infinity lets the first corner replace every component; `any` records whether a
    // box was seen, so the infinities never reach the caller.
    const double inf = std::numeric_limits<double>::infinity();
    ap::Vec3 lo = {inf, inf, inf};
    bool any = false;
    auto widen = [&](const Ptr<host::core::BoundingBox3D>& bb, const Ptr<Matrix3D>& m) {
        if (!bb) return;
        auto a = bb->minPoint(), b = bb->maxPoint();
        // The three bits of k choose min or max for x, y and z: k = 5 takes max x, min y, max z.
        // All eight corners are needed because a turn can make any of them the least one; after a
        // quarter turn that maps x to -y, the least x comes from the greatest y.
        for (int k = 0; k < 8; ++k) {
            double p[3] = {(k & 1) ? b->x() : a->x(), (k & 2) ? b->y() : a->y(), (k & 4) ? b->z() : a->z()};
            double q[3] = {p[0], p[1], p[2]};
            if (m)
                for (int r = 0; r < 3; ++r)
                    q[r] = m->getCell(r, 0) * p[0] + m->getCell(r, 1) * p[1] + m->getCell(r, 2) * p[2] + m->getCell(r, 3);
            for (int r = 0; r < 3; ++r) lo[static_cast<std::size_t>(r)] = std::min(lo[static_cast<std::size_t>(r)], q[r]);
            any = true;
        }
    };
    for (const auto& b : comp->bRepBodies()->snapshot()) widen(b->boundingBox(), nullptr);
    // A child's body boxes are carried through its occurrence's transform to reach the frame of
    // `comp`; the component's own bodies above need no matrix.
    for (const auto& o : comp->occurrences()->snapshot())
        for (const auto& b : o->component()->bRepBodies()->snapshot()) widen(b->boundingBox(), o->transform());
    if (!any) return std::nullopt;
    return lo;
}

// Writes `text` to folder/name through a unique temporary in the same
// folder, opened without following links, then renamed into place.
void write_private_copy(const fs::path& folder, const std::string& name, const std::string& text) {
    // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer, and it
    // creates the file readable by its owner only. Staying in the target folder keeps the rename
    // on one file system, where it swaps the finished file in as a single step.
    std::string tmpl = (folder / ("." + name + ".XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) throw std::runtime_error("cannot create a copy in " + folder.string() + ": " + std::strerror(errno));
    const fs::path tmp(buf.data());
    std::size_t done = 0;
    // write() may take only part of the text, so `done` moves on by what was accepted. An
    // interrupted call is retried, and a return of zero counts as a failure, which keeps the loop
    // from spinning.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first because close and unlink may overwrite it before the message is
            // built.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("cannot write " + tmp.string() + ": " + why);
        }
        done += static_cast<std::size_t>(n);
    }
    // close() can report a write error that was delayed until then. The short circuit skips the
    // rename in that case, so a doubtful file never takes the final name.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), (folder / name).c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write " + (folder / name).string() + ": " + why);
    }
}

}  // namespace

namespace detail {

// Returns one folder per effective user, made on first use and reused later. Since an existing
// entry is accepted by mkdir, the checks below run on every call, and the path is returned only
// when it is a real directory, owned by this user and closed to others.
fs::path appliance_copy_folder(const fs::path& temp_root) {
    const fs::path dir = temp_root / ("morvel_appliances-" + std::to_string(::geteuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + dir.string() + ": " + std::strerror(errno));
    // lstat looks at the entry itself; stat would follow a link and report its target, and the
    // link test below could never match.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::runtime_error("cannot read " + dir.string() + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw std::runtime_error("refusing " + dir.string() + ": it is not a folder of its own (a link or a file)");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error("refusing " + dir.string() + ": it belongs to another user");
    // mkdir's mode applies only to a new folder, so an existing one with wider rights is narrowed
    // here: 0755 & 077 leaves 055, which triggers the chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + dir.string() + " private: " + std::strerror(errno));
    return dir;
}

// Builds names such as "oven_60x56x60_builtin.obj" from oven.obj at 59.6 x 56 x 60.5, halves going
// to the even number. Sizes that round alike share a name, which does no harm because each import
// has a folder of its own.
std::string appliance_copy_name(const fs::path& model_file, double w, double d, double h, bool builtin) {
    return util::format("%s_%.0fx%.0fx%.0f%s.obj", model_file.stem().string(), util::round_half_even(w),
                        util::round_half_even(d), util::round_half_even(h), builtin ? "_builtin" : "");
}

}  // namespace detail

// ---------------------------------------------------------------- finishes and placement

ApplianceFinishes ApplianceBuilderMixin::_appliance_finishes(const Ptr<host::core::Application>& app,
                                                             const Ptr<Design>& design,
                                                             const ap::Settings& settings) {
    auto alu = materials::_find_material(app, "Aluminum");
    auto steel = materials::_find_material(app, "Stainless Steel");
    // Aluminum stands in for a missing steel material; if neither is found the pointer stays null
    // and only the appearance is applied.
    if (!steel) steel = alu;
    auto glass = materials::_find_material(app, "Glass");
    // An empty name and a failed search both come back as null, so one unavailable appearance
    // costs that finish its look and does not end the build.
    auto appr = [&](const std::string& name) -> Ptr<host::core::Appearance> {
        if (name.empty()) return nullptr;
        try {
            return materials::_find_appearance(app, design, name);
        } catch (const std::exception&) {
            log::step_failed("appliance appearance '" + name + "'");
            return nullptr;
        }
    };
    Ptr<host::core::Appearance> steel_a;
    // The configured name is tried first, then the fixed ones in this order, and the first hit
    // ends the loop. When none is found, steel_a is left null.
    for (const std::string& n : {settings.finish_steel, std::string("Stainless Steel - Brushed"),
                                 std::string("Stainless Steel - Satin"), std::string("Steel - Satin"),
                                 std::string("Aluminum - Satin")})
        if ((steel_a = appr(n))) break;
    ApplianceFinishes f;
    f["steel"] = {steel, steel_a};
    f["black"] = {steel, appr(settings.finish_black)};
    f["dark"] = {glass ? glass : steel, appr(settings.finish_dark)};
    f["glass"] = {glass, appr("Gray Tinted")};
    f["white"] = {steel, appr("White")};
    return f;
}

Ptr<Matrix3D> ApplianceBuilderMixin::_slot_matrix(const ApplianceSlot& slot) {
    // The matrix columns are the slot's width direction, depth direction, their cross product and
    // its position, so local x runs along the width and y along the depth. With w = (0,1,0) and d
    // = (-1,0,0) the product is (0,0,1), still upright; swapping the two would turn z downwards.
    // Nothing is normalised here, so the directions must be perpendicular unit vectors for the
    // placement to stay rigid.
    const ap::Vec3 w = slot.wdir.value_or(ap::Vec3{1.0, 0.0, 0.0});
    const ap::Vec3 d = slot.ddir.value_or(ap::Vec3{0.0, 1.0, 0.0});
    const ap::Vec3 p = slot.pos.value_or(ap::Vec3{0.0, 0.0, 0.0});
    const ap::Vec3 u = {w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2], w[0] * d[1] - w[1] * d[0]};
    auto m = Matrix3D::create();
    for (int r = 0; r < 3; ++r) {
        const auto i = static_cast<std::size_t>(r);
        m->setCell(r, 0, w[i]);
        m->setCell(r, 1, d[i]);
        m->setCell(r, 2, u[i]);
        m->setCell(r, 3, p[i]);
    }
    return m;
}

// ---------------------------------------------------------------- the build driver

namespace {

std::string size_text(const std::optional<double>& v) {
    return v ? util::repr(util::round_half_even(*v, 1)) : std::string("0");
}

}  // namespace

ApplianceBuildResult ApplianceBuilderMixin::_build_appliances(const Ptr<Design>& design, const BuildChoices&,
                                                              const std::vector<ApplianceSlot>& slots,
                                                              const ap::Settings& settings,
                                                              const std::optional<fs::path>& models_root,
                                                              const Ptr<Component>& parent_in) {
    ApplianceBuildResult result;
    // Leaving before the parent is created means an empty slot list adds no Appliances component
    // to the design.
    if (slots.empty()) return result;
    auto& logger = log::get_logger();
    auto app = host::core::Application::get();
    auto root = design->rootComponent();
    const std::string& style = settings.style;

    std::vector<ApplianceModel> models;
    // Any other style, or a missing models root, leaves the list empty, so no model is picked
    // below and every slot is drawn from parts.
    if (style == "library" && models_root && !models_root->empty()) models = ap::load_manifests(*models_root);
    const ApplianceFinishes finishes = _appliance_finishes(app, design, settings);

    Ptr<Component> parent = parent_in;
    if (!parent) {
        try {
            auto occ = root->occurrences()->addNewComponent(Matrix3D::create());
            parent = occ->component();
            if (!parent) throw std::runtime_error("the new occurrence has no component");
            // The inner try keeps a refused name from reaching the outer handler, which would
            // abandon a usable new component and put the slots into the root.
            try {
                parent->name("Appliances");
            } catch (const std::exception&) {
                log::step_failed("naming the Appliances component");
            }
        } catch (const std::exception&) {
            log::step_failed("the Appliances component (slots go into the root component)");
            parent = root;
        }
    }

    // Records the model used per slot index, for the closing diagnostic only; slots drawn from
    // parts have no entry.
    ap::ChosenModels chosen;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const ApplianceSlot& slot = slots[i];
        const std::string kind_text = slot.kind ? *slot.kind : "None";
        Ptr<Occurrence> occ;
        Ptr<Component> comp;
        try {
            occ = parent->occurrences()->addNewComponent(_slot_matrix(slot));
            comp = occ ? occ->component() : nullptr;
            if (!comp) throw std::runtime_error("no component for the slot");
        } catch (const std::exception&) {
            logger.exception("appliance %s: occurrence failed", kind_text);
            result.skipped.push_back(kind_text + ": occurrence failed");
            continue;
        }
        try {
            // The number is the slot's position counted from 1, which keeps two slots of the same
            // kind apart: the third slot's name ends in _3 even when it is the first of its kind.
            comp->name("Appliance_" + ap::kind_label(slot.kind) + "_" + std::to_string(i + 1));
        } catch (const std::exception&) {
            log::step_failed("naming an appliance component");
        }
        const ApplianceModel* model = models.empty() || !slot.kind ? nullptr : ap::pick_model(models, *slot.kind);
        const int n_before = result.bodies;
        if (model) {
            try {
                // Only a true return finishes the slot here. A false return or an exception falls
                // through to the drawn parts, which go into the component already placed for this
                // slot.
                if (_insert_appliance_model(app, comp, occ, *model, slot, finishes, result)) {
                    chosen[i] = *model;
                    ++result.models;
                    ++result.placed;
                    continue;
                }
            } catch (const std::exception&) {
                logger.exception("appliance %s: model %s failed - using the stand-in", kind_text,
                                 fs::path(model->file).filename().string());
            }
        }
        const auto parts = ap::parts_for(slot, settings);
        if (parts.empty()) {
            result.skipped.push_back(kind_text + ": slot too small ((" + size_text(slot.w) + ", " + size_text(slot.h) +
                                     ", " + size_text(slot.d) + "))");
            continue;
        }
        _draw_appliance_parts(comp, slot.kind, parts, finishes, result);
        // Parts can all fail or be too thin without an exception getting here, so the slot counts
        // as placed only if the body total has grown past n_before.
        if (result.bodies > n_before) ++result.placed;
    }
    // By now the geometry is finished, so a failure while describing it is logged and the result
    // is still returned.
    try {
        logger.info("Appliance diagnostic:\n%s\n  result: %s", ap::describe(slots, style, chosen), result.text());
    } catch (const std::exception&) {
        log::step_failed("the appliance diagnostic");
    }
    return result;
}

// ---------------------------------------------------------------- simplified bodies

void ApplianceBuilderMixin::_draw_appliance_parts(const Ptr<Component>& comp, const std::optional<std::string>& kind,
                                                  const std::vector<AppliancePart>& parts,
                                                  const ApplianceFinishes& finishes, ApplianceBuildResult& counts) {
    auto sketches = comp->sketches();
    auto planes = comp->constructionPlanes();
    auto extrudes = comp->features()->extrudeFeatures();
    auto xy = comp->xYConstructionPlane();
    // Holds the latest solid made, the one body a following cut may hollow. The order of `parts`
    // therefore matters: a cut has to come after its solid and before the next one.
    Ptr<BRepBody> prev;
    const std::string kind_text = kind ? *kind : "None";
    for (const auto& part : parts) {
        try {
            if (!part.z0 || !part.z1) throw std::invalid_argument("the part has no z0 or z1");
            const double z0 = *part.z0, height = *part.z1 - *part.z0;
            // Drops parts under 0.05 high, half a millimetre in the host's centimetres, and
            // inverted ones too, since z1 below z0 gives a negative height. From 10 to 10.04 is
            // skipped without a log entry.
            if (height < 0.05) continue;
            const bool is_cut = part.op && *part.op == "cut";
            // A cut needs the solid it hollows: without one it would become a
            // block of its own where a hollow was meant.
            if (is_cut && !prev) throw std::invalid_argument("a cut part with no solid before it to cut");
            Ptr<Base> plane = xy;
            // A part starting at height zero is sketched directly on the XY plane; others get an
            // offset construction plane. The tolerance keeps rounding noise in z0 from creating a
            // needless plane.
            if (std::fabs(z0) >= 1e-9) {
                auto in = planes->createInput();
                in->setByOffset(xy, ValueInput::createByReal(z0));
                plane = planes->add(in);
            }
            auto sk = sketches->add(plane);
            sk->name("Appliance_" + part.name + "_Profile");
            if (part.shape == "cyl") {
                if (!part.cx || !part.cy || !part.r) throw std::invalid_argument("the cylinder has no cx, cy or r");
                sk->sketchCurves()->sketchCircles()->addByCenterRadius(P(*part.cx, *part.cy), *part.r);
            } else {
                if (!part.x0 || !part.y0 || !part.x1 || !part.y1) throw std::invalid_argument("the box has no corners");
                if (*part.x1 - *part.x0 < 0.05 || *part.y1 - *part.y0 < 0.05) continue;
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(*part.x0, *part.y0), P(*part.x1, *part.y1));
            }
            if (sk->profiles()->count() == 0) continue;
            auto in = extrudes->createInput(sk->profiles()->item(0), is_cut ? FeatureOperations::CutFeatureOperation
                                                                           : FeatureOperations::NewBodyFeatureOperation);
            in->setDistanceExtent(false, ValueInput::createByReal(height));
            // Limiting the cut to `prev` protects the component's other bodies, which the
            // extrusion might also pass through.
            if (is_cut) in->participantBodies({prev});
            auto feat = extrudes->add(in);
            // A cut makes no new body, so there is nothing to name, paint or count, and `prev`
            // stays put so that several cuts in a row can hollow the same solid.
            if (is_cut) continue;
            auto bodies = feat ? feat->bodies() : nullptr;
            if (!bodies || bodies->count() == 0) continue;
            auto body = bodies->item(0);
            try {
                body->name("Appliance_" + part.name);
            } catch (const std::exception&) {
                log::step_failed("naming an appliance body");
            }
            // A missing or empty finish means steel. A word that is not in the map does not:
            // finish_of() returns nulls for it and the body stays unpainted.
            paint(body, finish_of(finishes, part.finish && !part.finish->empty() ? *part.finish : "steel"));
            ++counts.bodies;
            prev = body;
        } catch (const std::exception&) {
            log::get_logger().exception("appliance %s: part %s failed", kind_text, part.name);
        }
    }
}

// ---------------------------------------------------------------- model import

bool ApplianceBuilderMixin::_insert_appliance_model(const Ptr<host::core::Application>& app,
                                                    const Ptr<Component>& comp, const Ptr<Occurrence>& occ,
                                                    const ApplianceModel& model, const ApplianceSlot& slot,
                                                    const ApplianceFinishes& finishes, ApplianceBuildResult& counts) {
    if (model.file.empty()) throw std::invalid_argument("the model record names no file");
    const fs::path file(model.file);
    const std::string ext = lower_ext(file);
    const ApplianceFinish steel = finish_of(finishes, "steel");
    if (in(detail::MESH_EXT, ext)) {
        fs::path import_path = file;
        fs::path copy;
        if (ext == ".obj") {
            std::error_code ec;
            // The size is checked before read_file, so an oversized model is refused without being
            // loaded into memory.
            const auto size = fs::file_size(file, ec);
            if (ec) throw std::runtime_error("cannot read the model " + file.string() + ": " + ec.message());
            if (size > MAX_OBJ_BYTES)
                throw std::runtime_error(util::format("the OBJ model %s is %.1f MiB, over the %d MiB limit",
                                                      file.string(), static_cast<double>(size) / (1024.0 * 1024.0),
                                                      static_cast<int>(MAX_OBJ_BYTES / (1024 * 1024))));
            const std::string raw = util::read_file(file);
            const std::string text = util::utf8_encode(util::utf8_decode(raw));  // invalid bytes become U+FFFD
            // The OBJ is refitted to the slot's box before import. A model record that leaves its
            // axes empty is taken as y up with its front facing -z.
            const ap::ModelBox box = ap::model_box(slot);
            const std::string out = ap::normalize_obj(text, box.w, box.d, box.h, model.up.empty() ? "y" : model.up,
                                                      model.front.empty() ? "-z" : model.front, box.offset);
            // A folder of this import's own inside the user's: two sessions
            // importing the same model at the same size never share a copy.
            std::string tmpl = (detail::appliance_copy_folder(fs::temp_directory_path()) / "import-XXXXXX").string();
            // mkdtemp fills in the X's within tmpl itself, so the folder's real path can be read
            // from it only after this call.
            if (!::mkdtemp(tmpl.data()))
                throw std::runtime_error("cannot create a folder in " + fs::path(tmpl).parent_path().string() + ": " +
                                         std::strerror(errno));
            const fs::path folder = tmpl;
            const std::string name = detail::appliance_copy_name(file, box.w, box.d, box.h,
                                                                 slot.face && !slot.face->empty());
            copy = folder / name;
            import_path = copy;
            // RemoveCopy does not exist yet at this point, so a failed write has to remove the new
            // folder here. write_private_copy has already tried to unlink its temporary, and
            // remove() takes a folder only when it is empty.
            try {
                write_private_copy(folder, name, out);
            } catch (...) {
                std::error_code ec;
                fs::remove(folder, ec);
                if (ec) log::get_logger().warning("could not remove the folder %s: %s", folder.string(), ec.message());
                throw;
            }
        }
        // The copy and its folder are only needed while the host reads it.
        struct RemoveCopy {
            fs::path p;
            ~RemoveCopy() {
                // The path is set only for a rewritten OBJ. For other mesh files it is empty, and
                // this return keeps the user's own model from being deleted.
                if (p.empty()) return;
                std::error_code ec;
                // The file goes first because the folder can be removed only once empty. The
                // error_code forms are used because this destructor also runs while an exception
                // unwinds, where a throw would end the program.
                fs::remove(p, ec);
                if (!ec) fs::remove(p.parent_path(), ec);
                if (ec) log::get_logger().warning("could not remove the model copy %s: %s", p.string(), ec.message());
            }
        } remove_copy{copy};
        // The mesh is added inside a base feature's edit, and every startEdit needs its
        // finishEdit. The catch below closes the edit before passing the error on; otherwise the
        // design would be left in edit mode when the driver goes on to draw parts.
        auto base = comp->features()->baseFeatures()->add();
        base->startEdit();
        Ptr<host::fusion::MeshBodyList> meshes;
        try {
            // Numbers in the file are read as centimetres. Only an OBJ was refitted beforehand;
            // another mesh format goes in with the size and orientation it was saved with.
            meshes = comp->meshBodies()->add(import_path.string(), MeshUnits::CentimeterMeshUnit, base);
        } catch (...) {
            base->finishEdit();
            throw;
        }
        base->finishEdit();
        int n = 0;
        const std::string body_name = "Appliance_" + ap::kind_label(slot.kind) + "_Model";
        if (meshes)
            for (std::size_t i = 0; i < meshes->count(); ++i) {
                auto m = meshes->item(i);
                try {
                    m->name(body_name);
                } catch (const std::exception&) {
                    log::step_failed("naming an appliance model");
                }
                paint(m, steel);
                ++n;
            }
        counts.bodies += n;
        return n > 0;
    }
    // An extension in neither list is no error: false sends the driver on to the drawn parts.
    if (!in(detail::SOLID_EXT, ext)) return false;
    auto im = app->importManager();
    // Everything in SOLID_EXT other than .f3d goes to the STEP reader, so an extension added to
    // that list needs a branch here unless it is STEP.
    auto options = ext == ".f3d" ? im->createNativeArchiveImportOptions(file.string())
                                 : im->createSTEPImportOptions(file.string());
    im->importToTarget2(options, comp);
    // The model's least corner, in the slot's own axes, goes onto the slot's
    // origin: the occurrence keeps its turn and moves along its own axes.
    try {
        // The new translation is p minus the turned least corner, so that this corner lands on p.
        // Unturned, with lo = (2,0,-1) and p = (100,50,0), it is (98,50,1). With no body to
        // measure, the occurrence stays where the slot matrix put it; a failure here is logged and
        // the model is kept.
        if (auto lo = local_min(comp)) {
            auto m = occ->transform();
            const ap::Vec3 p = slot.pos.value_or(ap::Vec3{0.0, 0.0, 0.0});
            for (int r = 0; r < 3; ++r)
                m->setCell(r, 3, p[static_cast<std::size_t>(r)] - (m->getCell(r, 0) * (*lo)[0] + m->getCell(r, 1) * (*lo)[1] +
                                                                    m->getCell(r, 2) * (*lo)[2]));
            if (!occ->transform(m)) throw std::runtime_error("the host refused the placement");
        }
    } catch (const std::exception&) {
        log::step_failed("placing the model " + file.filename().string() + " on its slot");
    }
    const auto bodies = comp->bRepBodies();
    const std::size_t count = bodies->count();
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        paint(bodies->item(i), steel);
        ++n;
    }
    counts.bodies += n;
    // An assembly may hold its bodies in child occurrences only. It still counts as inserted, so
    // no parts are drawn over it, though those bodies are neither painted nor added to the count.
    return n > 0 || comp->occurrences()->count() > 0;
}

// ---------------------------------------------------------------- hood openings

std::pair<int, int> ApplianceBuilderMixin::_cut_hood_openings(const std::vector<HoodOpeningRecord>& records,
                                                              const std::vector<SkinTriple>& skins) {
    // Each record is handled in two independent halves, the bottom panel and then every skin. A
    // record without a base body, or whose panel cut failed, still has its skins tried, and the
    // returned pair counts only the cuts that went through.
    int panels = 0, skin_cuts = 0;
    auto& logger = log::get_logger();
    for (const auto& rec : records) {
        try {
            if (rec.opening.size() != 4)
                throw std::invalid_argument(util::format("the opening has %d values, not 4",
                                                         static_cast<int>(rec.opening.size())));
            if (rec.base_body) {
                if (!rec.comp || !rec.plane) throw std::invalid_argument("the record has no component or plane");
                if (!rec.t) throw std::invalid_argument("the record has no panel thickness");
                auto sk = rec.comp->sketches()->add(rec.plane);
                sk->name("Hood_Opening_Profile");
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(rec.opening[0], rec.opening[1]),
                                                                        P(rec.opening[2], rec.opening[3]));
                auto ex = rec.comp->features()->extrudeFeatures();
                auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                // The extra 0.2 carries the cut past the far face of the panel: a thickness of 1.8
                // is cut 2.0 deep, so no thin sheet is left.
                in->setDistanceExtent(false, ValueInput::createByReal(*rec.t + 0.2));
                in->participantBodies({rec.base_body});
                ex->add(in);
                ++panels;
            }
        } catch (const std::exception&) {
            logger.exception("hood opening: bottom panel cut failed");
        }
        for (const auto& [skin_comp, skin_body, piece] : skins) {
            try {
                if (!rec.world_corners || rec.world_corners->empty())
                    throw std::invalid_argument("the record has no world corners");
                const double inf = std::numeric_limits<double>::infinity();
                double a0 = inf, a1 = -inf, c0 = inf, c1 = -inf;
                for (const auto& p : *rec.world_corners) {
                    // Turns a world corner into the skin's own axes by subtracting the origin and
                    // projecting on its two directions. With origin (100,0), wdir (0,1) and ddir
                    // (-1,0), the corner (70,20) becomes along 20, across 30. The minima and
                    // maxima then give the rectangle enclosing all corners in those axes.
                    const double rx = p[0] - piece.origin[0], ry = p[1] - piece.origin[1];
                    const double along = rx * piece.wdir[0] + ry * piece.wdir[1];
                    const double across = rx * piece.ddir[0] + ry * piece.ddir[1];
                    a0 = std::min(a0, along);
                    a1 = std::max(a1, along);
                    c0 = std::min(c0, across);
                    c1 = std::max(c1, across);
                }
                // Clips the rectangle to the skin, from 0 to len along and from margin to depth
                // across, so the cut never reaches into the strip before the margin. An opening
                // from -10 to 60 along becomes 0 to 60.
                a0 = std::max(a0, 0.0);
                a1 = std::min(a1, piece.len);
                c0 = std::max(c0, piece.margin);
                c1 = std::min(c1, piece.depth);
                // This also catches openings that miss the skin: 300 to 360 on a length of 240
                // clips to 300 and 240, a width of -60.
                if (a1 - a0 < 5.0 || c1 - c0 < 5.0) continue;
                if (!rec.pos_z) throw std::invalid_argument("the record has no height");
                // Skins more than 3.0 above or below the record's height belong to another level
                // and stay uncut, even when they overlap the opening in plan.
                if (std::fabs(piece.z - *rec.pos_z) > 3.0) continue;
                if (!skin_comp || !skin_body) throw std::invalid_argument("the skin has no component or body");
                // The clipped values are drawn unchanged on this component's XY plane, so they fit
                // only while the component is placed with the same origin and directions as
                // `piece`.
                auto sk = skin_comp->sketches()->add(skin_comp->xYConstructionPlane());
                sk->name("Hood_Opening_Skin_Profile");
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(a0, c0), P(a1, c1));
                auto ex = skin_comp->features()->extrudeFeatures();
                auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                // The negative distance cuts against the plane's normal, into a skin lying on that
                // side, again with 0.2 to spare: t = 1.8 gives -2.0.
                in->setDistanceExtent(false, ValueInput::createByReal(-(piece.t + 0.2)));
                in->participantBodies({skin_body});
                ex->add(in);
                ++skin_cuts;
            } catch (const std::exception&) {
                logger.exception("hood opening: bottom skin cut failed");
            }
        }
    }
    return {panels, skin_cuts};
}

}  // namespace morvel::builders
