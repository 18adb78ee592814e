/*
 * Builds one text report of a whole design in a single pass. dump_design walks the stored lists in
 * their own order, with no sorting, so reordering a list changes the text as much as changing a
 * value does. Under each component come its own items, indented beneath it; parameters,
 * appearances and named views follow once for the whole design. The small helpers ahead of it fix
 * how a number, a point, a name or a flag reads, so a change to one of them shows on every line
 * that uses it.
 */
#include "host/fusion/dump.h"

#include <sstream>

#include "host/fusion/internal.h"
#include "util/numeric.h"
#include "util/pyvalue.h"

namespace host::test {

using namespace host::fusion;

namespace {

// Rounding comes before the zero test: -0.0000001 rounds to a negative zero, which compares equal
// to 0 and is replaced, so tiny noise of either sign gives the same text.
std::string num(double v) {
    double r = util::round_half_even(v, 6);
    if (r == 0) r = 0;  // no "-0.0"
    return util::repr(r);
}
std::string pt(double x, double y, double z) { return "(" + num(x) + ", " + num(y) + ", " + num(z) + ")"; }
// Reads through `p` without a test, so callers check first that there is a point or box.
std::string pt(const Ptr<core::Point3D>& p) { return pt(p->x(), p->y(), p->z()); }
std::string q(const std::string& s) { return util::repr(std::string_view(s)); }

// In words, not code: a missing material or finish is "none", a light bulb
// "on" or "off", a sketch visible "yes" or "no".
std::string finish(const Ptr<core::Appearance>& a) { return a ? q(internals(a).name_) : "none"; }
std::string material(const Ptr<core::Material>& m) { return m ? q(internals(m).name_) : "none"; }
std::string on_off(bool b) { return b ? "on" : "off"; }
std::string yes_no(bool b) { return b ? "yes" : "no"; }

void attrs(std::ostringstream& o, const Attributes& a, const std::string& ind) {
    for (auto& x : internals(a).items_) o << ind << "attribute " << q(internals(x).group_) << " " << q(internals(x).name_) << " = " << q(internals(x).value_) << "\n";
}

// The origin planes are matched by identity against those of `c`, before the cast, and print bare.
// Another construction plane prints its quoted name, so one that a user called XY still reads
// differently from the origin plane.
std::string plane_name(const Sketch& s, const Component& c) {
    if (internals(s).reference_ == internals(c).s_->xy) return "XY";
    if (internals(s).reference_ == internals(c).s_->xz) return "XZ";
    if (internals(s).reference_ == internals(c).s_->yz) return "YZ";
    if (auto p = ConstructionPlane::cast(internals(s).reference_)) return q(internals(p).name_);
    return "face";
}

// Keeps what follows the last colon: "a::b::HoleFeature" gives "HoleFeature". Without a colon,
// rfind gives npos, npos + 1 wraps to 0 and the whole type name is kept.
std::string feature_kind(const Feature& f) { return f.objectType().substr(f.objectType().rfind(':') + 1); }

}  // namespace

std::string dump_design(const Ptr<Design>& design) {
    std::ostringstream o;
    if (!design) return "no design\n";
    const auto& ds = *internals(design).s_;
    o << "design intent " << ds.intent << "\n";
    attrs(o, *ds.attributes, "  ");
    // The list is flat: a component placed several times is written out once, and its placements
    // show as occurrence lines under the components that hold them.
    for (auto& c : ds.components) {
        const auto& cs = *internals(c).s_;
        o << "component " << q(internals(c).name_) << "\n";
        attrs(o, *cs.attributes, "  ");
        for (auto& occ : cs.occurrences) {
            // Name and number are joined before quoting, so the second placement of Shelf reads as
            // one name, Shelf:2.
            o << "  occurrence " << q(internals(internals(occ).component_).name_ + ":" + std::to_string(internals(occ).number_)) << " light "
              << on_off(internals(occ).light_) << " transform [";
            const auto& m = internals(occ).transform_->cells();
            // Twelve cells are the upper three rows of the 4 x 4 matrix, row by row, with the
            // translation in cells 3, 7 and 11; the last row is left out.
            for (int i = 0; i < 12; ++i) o << (i ? ", " : "") << num(m[i]);
            o << "]\n";
        }
        for (auto& b : cs.bodies) {
            const auto& bd = *internals(b).d_;
            // A body loaded from a design file makes its shape when first asked for, so this can
            // be the call that does that work.
            auto box = detail::tight_box(bd.shape());
            o << "  body " << q(bd.name);
            // Without a box only this part is dropped; the rest of the body's line is still
            // written.
            if (box) o << " box " << pt(box->minPoint()) << " - " << pt(box->maxPoint());
            o << " volume " << num(detail::body_volume(*internals(b).d_)) << " material " << material(bd.material)
              << " appearance " << finish(bd.appearance) << " opacity " << num(bd.opacity) << " light "
              << on_off(bd.light) << "\n";
            attrs(o, *bd.attributes, "    ");
        }
        for (auto& m : cs.meshes) {
            auto box = m->boundingBox();
            // The null test comes first because a mesh body may have no triangulation; it then
            // counts 0 triangles.
            o << "  mesh " << q(internals(m).name_) << " triangles "
              << (internals(m).mesh_->triangulation.IsNull() ? 0 : internals(m).mesh_->triangulation->NbTriangles());
            if (box) o << " box " << pt(box->minPoint()) << " - " << pt(box->maxPoint());
            o << " material " << material(internals(m).material_) << " appearance " << finish(internals(m).appearance_) << "\n";
        }
        for (auto& s : cs.sketches) {
            o << "  sketch " << q(internals(s).name_) << " on " << plane_name(*s, *c) << " visible " << yes_no(internals(s).visible_) << "\n";
            for (auto& cv : internals(s).curves_) {
                // The flag belongs to the SketchEntity base, hence the explicit type; the same
                // holds for Feature's name and bodies below.
                std::string cons = internals<SketchEntity>(cv).construction_ ? " construction" : "";
                if (auto l = SketchLine::cast(cv))
                    o << "    line " << pt(internals(internals(l).a_).p_[0], internals(internals(l).a_).p_[1], internals(internals(l).a_).p_[2]) << " - "
                      << pt(internals(internals(l).b_).p_[0], internals(internals(l).b_).p_[1], internals(internals(l).b_).p_[2]) << cons << "\n";
                else if (auto ci = SketchCircle::cast(cv))
                    o << "    circle " << pt(internals(internals(ci).center_).p_[0], internals(internals(ci).center_).p_[1], internals(internals(ci).center_).p_[2]) << " r "
                      << num(internals(ci).radius_) << cons << "\n";
                else if (auto a = SketchArc::cast(cv))
                    o << "    arc " << pt(internals(internals(a).a_).p_[0], internals(internals(a).a_).p_[1], internals(internals(a).a_).p_[2]) << " - "
                      << pt(internals(internals(a).b_).p_[0], internals(internals(a).b_).p_[1], internals(internals(a).b_).p_[2]) << " centre "
                      << pt(internals(internals(a).center_).p_[0], internals(internals(a).center_).p_[1], internals(internals(a).center_).p_[2]) << (internals(a).ccw_ ? " ccw" : " cw") << cons
                      << "\n";
            }
            // These are the standalone points; the ends and centres of curves appear as
            // coordinates on the curves' own lines.
            for (auto& p : internals(s).points_) o << "    point " << pt(internals(p).p_[0], internals(p).p_[1], internals(p).p_[2]) << "\n";
            for (auto& t : internals(s).texts_)
                o << "    text " << q(internals(t).text_) << " height " << num(internals(t).height_) << " at "
                  << pt(internals(t).corner_[0], internals(t).corner_[1], internals(t).corner_[2]) << " - "
                  << pt(internals(t).diagonal_[0], internals(t).diagonal_[1], internals(t).diagonal_[2]) << (internals(t).guide_ ? " on curve" : "") << "\n";
        }
        for (auto& p : cs.planes)
            o << "  plane " << q(internals(p).name_) << " origin " << pt(internals(p).frame_.o[0], internals(p).frame_.o[1], internals(p).frame_.o[2]) << " normal "
              << pt(internals(p).frame_.n[0], internals(p).frame_.n[1], internals(p).frame_.n[2]) << " light " << on_off(internals(p).light_) << "\n";
        for (auto& p : cs.points)
            o << "  construction point " << q(internals(p).name_) << " " << pt(internals(p).p_[0], internals(p).p_[1], internals(p).p_[2]) << " light "
              << on_off(internals(p).light_) << "\n";
        for (auto& f : internals(cs.features).all_) {
            o << "  feature " << q(internals<Feature>(f).name_) << " " << feature_kind(*f) << " bodies [";
            bool first = true;
            for (auto& b : internals<Feature>(f).bodies_) {
                // A feature can still list a body that is no longer valid, so validity is tested
                // before the name is read. The marker is unquoted, which keeps it apart from a
                // body really named <deleted>.
                o << (first ? "" : ", ") << (b->isValid() ? q(internals(b).d_->name) : "<deleted>");
                first = false;
            }
            o << "]\n";
        }
    }
    // The value is rounded but the expression is written as its stored text, so a change too small
    // for six decimals can still show there.
    for (auto& p : internals(ds.params).list_)
        o << "parameter " << q(internals(p).name_) << " " << num(internals(p).value_) << " unit " << q(internals(p).unit_) << " expression "
          << q(internals(p).expression_) << " comment " << q(internals(p).comment_) << "\n";
    for (auto& a : internals(ds.appearances).items_) {
        o << "appearance " << q(internals(a).name_);
        // An appearance without a main colour keeps its line and loses only the colour part.
        if (auto c = a->main_color()) o << " colour (" << c->red() << ", " << c->green() << ", " << c->blue() << ")";
        o << "\n";
    }
    for (auto& v : internals(ds.named_views).items_) {
        const auto& c = internals(v).camera_;
        // The camera type is written by name, so the text does not depend on the enum's numeric
        // values.
        o << "named view " << q(internals(v).name_) << " " << core::enum_name(c.type_) << " eye "
          << pt(c.eye_[0], c.eye_[1], c.eye_[2]) << " target " << pt(c.target_[0], c.target_[1], c.target_[2]) << " up "
          << pt(c.up_[0], c.up_[1], c.up_[2]) << " angle " << num(c.angle_) << " extents " << num(c.extents_) << "\n";
    }
    return o.str();
}

}  // namespace host::test
