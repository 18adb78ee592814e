#include "host/fusion/dump.h"

#include <sstream>

#include "host/fusion/internal.h"
#include "util/numeric.h"
#include "util/pyvalue.h"

namespace host::test {

using namespace host::fusion;

namespace {

std::string num(double v) {
    double r = util::round_half_even(v, 6);
    if (r == 0) r = 0;  // no "-0.0"
    return util::repr(r);
}
std::string pt(double x, double y, double z) { return "(" + num(x) + ", " + num(y) + ", " + num(z) + ")"; }
std::string pt(const Ptr<core::Point3D>& p) { return pt(p->x(), p->y(), p->z()); }
std::string q(const std::string& s) { return util::repr(std::string_view(s)); }

std::string finish(const Ptr<core::Appearance>& a) { return a ? q(a->name_) : "None"; }
std::string material(const Ptr<core::Material>& m) { return m ? q(m->name_) : "None"; }

void attrs(std::ostringstream& o, const Attributes& a, const std::string& ind) {
    for (auto& x : a.items_) o << ind << "attribute " << q(x->group_) << " " << q(x->name_) << " = " << q(x->value_) << "\n";
}

std::string plane_name(const Sketch& s, const Component& c) {
    if (s.reference_ == c.s_->xy) return "XY";
    if (s.reference_ == c.s_->xz) return "XZ";
    if (s.reference_ == c.s_->yz) return "YZ";
    if (auto p = ConstructionPlane::cast(s.reference_)) return q(p->name_);
    return "face";
}

std::string feature_kind(const Feature& f) { return f.objectType().substr(f.objectType().rfind(':') + 1); }

}  // namespace

std::string dump_design(const Ptr<Design>& design) {
    std::ostringstream o;
    if (!design) return "no design\n";
    const auto& ds = *design->s_;
    o << "design intent " << ds.intent << "\n";
    attrs(o, *ds.attributes, "  ");
    for (auto& c : ds.components) {
        const auto& cs = *c->s_;
        o << "component " << q(c->name_) << "\n";
        attrs(o, *cs.attributes, "  ");
        for (auto& occ : cs.occurrences) {
            o << "  occurrence " << q(occ->component_->name_ + ":" + std::to_string(occ->number_)) << " light "
              << util::repr(occ->light_) << " transform [";
            const auto& m = occ->transform_->cells();
            for (int i = 0; i < 12; ++i) o << (i ? ", " : "") << num(m[i]);
            o << "]\n";
        }
        for (auto& b : cs.bodies) {
            const auto& bd = *b->d_;
            auto box = detail::tight_box(bd.shape);
            o << "  body " << q(bd.name);
            if (box) o << " box " << pt(box->minPoint()) << " - " << pt(box->maxPoint());
            o << " volume " << num(detail::body_volume(*b->d_)) << " material " << material(bd.material)
              << " appearance " << finish(bd.appearance) << " opacity " << num(bd.opacity) << " light "
              << util::repr(bd.light) << "\n";
            attrs(o, *bd.attributes, "    ");
        }
        for (auto& m : cs.meshes) {
            auto box = m->boundingBox();
            o << "  mesh " << q(m->name_) << " triangles "
              << (m->mesh_->triangulation.IsNull() ? 0 : m->mesh_->triangulation->NbTriangles());
            if (box) o << " box " << pt(box->minPoint()) << " - " << pt(box->maxPoint());
            o << " material " << material(m->material_) << " appearance " << finish(m->appearance_) << "\n";
        }
        for (auto& s : cs.sketches) {
            o << "  sketch " << q(s->name_) << " on " << plane_name(*s, *c) << " visible " << util::repr(s->visible_) << "\n";
            for (auto& cv : s->curves_) {
                std::string cons = cv->construction_ ? " construction" : "";
                if (auto l = SketchLine::cast(cv))
                    o << "    line " << pt(l->a_->p_[0], l->a_->p_[1], l->a_->p_[2]) << " - "
                      << pt(l->b_->p_[0], l->b_->p_[1], l->b_->p_[2]) << cons << "\n";
                else if (auto ci = SketchCircle::cast(cv))
                    o << "    circle " << pt(ci->center_->p_[0], ci->center_->p_[1], ci->center_->p_[2]) << " r "
                      << num(ci->radius_) << cons << "\n";
                else if (auto a = SketchArc::cast(cv))
                    o << "    arc " << pt(a->a_->p_[0], a->a_->p_[1], a->a_->p_[2]) << " - "
                      << pt(a->b_->p_[0], a->b_->p_[1], a->b_->p_[2]) << " centre "
                      << pt(a->center_->p_[0], a->center_->p_[1], a->center_->p_[2]) << (a->ccw_ ? " ccw" : " cw") << cons
                      << "\n";
            }
            for (auto& p : s->points_) o << "    point " << pt(p->p_[0], p->p_[1], p->p_[2]) << "\n";
            for (auto& t : s->texts_)
                o << "    text " << q(t->text_) << " height " << num(t->height_) << " at "
                  << pt(t->corner_[0], t->corner_[1], t->corner_[2]) << " - "
                  << pt(t->diagonal_[0], t->diagonal_[1], t->diagonal_[2]) << (t->guide_ ? " on curve" : "") << "\n";
        }
        for (auto& p : cs.planes)
            o << "  plane " << q(p->name_) << " origin " << pt(p->frame_.o[0], p->frame_.o[1], p->frame_.o[2]) << " normal "
              << pt(p->frame_.n[0], p->frame_.n[1], p->frame_.n[2]) << " light " << util::repr(p->light_) << "\n";
        for (auto& p : cs.points)
            o << "  construction point " << q(p->name_) << " " << pt(p->p_[0], p->p_[1], p->p_[2]) << " light "
              << util::repr(p->light_) << "\n";
        for (auto& f : cs.features->all_) {
            o << "  feature " << q(f->name_) << " " << feature_kind(*f) << " bodies [";
            bool first = true;
            for (auto& b : f->bodies_) {
                o << (first ? "" : ", ") << (b->isValid() ? q(b->d_->name) : "<deleted>");
                first = false;
            }
            o << "]\n";
        }
    }
    for (auto& p : ds.params->list_)
        o << "parameter " << q(p->name_) << " " << num(p->value_) << " unit " << q(p->unit_) << " expression "
          << q(p->expression_) << " comment " << q(p->comment_) << "\n";
    for (auto& a : ds.appearances->items_) {
        o << "appearance " << q(a->name_);
        if (auto c = a->main_color()) o << " colour (" << c->red() << ", " << c->green() << ", " << c->blue() << ")";
        o << "\n";
    }
    return o.str();
}

}  // namespace host::test
