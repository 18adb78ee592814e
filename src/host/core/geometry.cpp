/*
 * Implements the geometry value types, the parsing of length texts, colours and the object
 * collection. The factories that take points or vectors reject null ones and store copies, so a
 * later change to the caller's object does not reach the new one. Matrix3D keeps 16 cells row by
 * row and treats points as columns; alignment, rotation, product and inverse all depend on that
 * layout. Bad arguments mostly throw HostError(InvalidArgument), while several in-place operations
 * return false instead. ValueInput keeps its text unparsed until centimetres() sends it through
 * parse_length_cm and unit_to_cm.
 */
#include "host/core/geometry.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "host/core/fault_helpers.h"

namespace host::core {

using detail::bad_argument;

namespace {
template <class T>
Ptr<T> make() {
    // Only default-constructs the object; the create() functions that use this fill the private
    // fields afterwards, before the pointer leaves them.
    return Ptr<T>(new T);
}
}  // namespace

// ---- Point3D ---------------------------------------------------------------

Ptr<Point3D> Point3D::create(double x, double y, double z) {
    auto p = make<Point3D>();
    p->x_ = x;
    p->y_ = y;
    p->z_ = z;
    return p;
}
// The dynamic cast gives null both for a null argument and for an object of another type; on
// success the result shares ownership with b.
Ptr<Point3D> Point3D::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Point3D>(b); }
double Point3D::distanceTo(const Ptr<Point3D>& p) const {
    if (!p) throw bad_argument("Point3D::distanceTo: no point");
    return std::sqrt((x_ - p->x_) * (x_ - p->x_) + (y_ - p->y_) * (y_ - p->y_) + (z_ - p->z_) * (z_ - p->z_));
}
// A null point compares as unequal and never reaches the throw in distanceTo. The tolerance
// applies to the straight-line distance, not to each coordinate.
bool Point3D::isEqualTo(const Ptr<Point3D>& p) const { return p && distanceTo(p) <= 1e-10; }
Ptr<Point3D> Point3D::transformed(const Matrix3D& m) const {
    // apply_point overwrites its arguments, so it gets local copies and this const point keeps its
    // coordinates.
    double x = x_, y = y_, z = z_;
    m.apply_point(x, y, z);
    return create(x, y, z);
}

// ---- Vector3D --------------------------------------------------------------

Ptr<Vector3D> Vector3D::create(double x, double y, double z) {
    auto p = make<Vector3D>();
    p->x_ = x;
    p->y_ = y;
    p->z_ = z;
    return p;
}
Ptr<Vector3D> Vector3D::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Vector3D>(b); }
double Vector3D::length() const { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }
bool Vector3D::normalize() {
    double l = length();
    // Guards the divisions below; the vector is left untouched when its length is zero. Otherwise
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    if (l == 0) return false;
    x_ /= l;
    y_ /= l;
    z_ /= l;
    return true;
}
double Vector3D::dotProduct(const Ptr<Vector3D>& v) const {
    if (!v) throw bad_argument("Vector3D::dotProduct: no vector");
    return x_ * v->x_ + y_ * v->y_ + z_ * v->z_;
}
Ptr<Vector3D> Vector3D::crossProduct(const Ptr<Vector3D>& v) const {
    if (!v) throw bad_argument("Vector3D::crossProduct: no vector");
    // Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1). The result is not normalised, and
    // parallel inputs give the zero vector.
    return create(y_ * v->z_ - z_ * v->y_, z_ * v->x_ - x_ * v->z_, x_ * v->y_ - y_ * v->x_);
}
bool Vector3D::scaleBy(double s) {
    x_ *= s;
    y_ *= s;
    z_ *= s;
    return true;
}
bool Vector3D::add(const Ptr<Vector3D>& v) {
    // A null vector changes nothing and is reported by the result, unlike in dotProduct and
    // crossProduct, which throw.
    if (!v) return false;
    x_ += v->x_;
    y_ += v->y_;
    z_ += v->z_;
    return true;
}

// ---- Matrix3D --------------------------------------------------------------

Ptr<Matrix3D> Matrix3D::create() { return make<Matrix3D>(); }
Ptr<Matrix3D> Matrix3D::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Matrix3D>(b); }
// Cells 3, 7 and 11 are column 3 of rows 0 to 2, since a cell sits at row * 4 + col.
Ptr<Vector3D> Matrix3D::translation() const { return Vector3D::create(m_[3], m_[7], m_[11]); }
bool Matrix3D::translation(const Ptr<Vector3D>& v) {
    if (!v) throw bad_argument("Matrix3D::translation: no vector");
    // Replaces the old translation rather than adding to it; the axis columns and the last row
    // stay as they are.
    m_[3] = v->x();
    m_[7] = v->y();
    m_[11] = v->z();
    return true;
}
bool Matrix3D::setCell(int row, int col, double v) {
    // Checking row and column separately matters: row 0, column 5 would otherwise land on index 5,
    // which is a valid cell of row 1.
    if (row < 0 || row > 3 || col < 0 || col > 3) throw bad_argument("Matrix3D::setCell: index out of range");
    m_[row * 4 + col] = v;
    return true;
}
double Matrix3D::getCell(int row, int col) const {
    if (row < 0 || row > 3 || col < 0 || col > 3) throw bad_argument("Matrix3D::getCell: index out of range");
    return m_[row * 4 + col];
}
bool Matrix3D::setToIdentity() {
    m_ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return true;
}

bool Matrix3D::setToAlignCoordinateSystems(const Ptr<Point3D>& fo, const Ptr<Vector3D>& fx, const Ptr<Vector3D>& fy,
                                           const Ptr<Vector3D>& fz, const Ptr<Point3D>& to, const Ptr<Vector3D>& tx,
                                           const Ptr<Vector3D>& ty, const Ptr<Vector3D>& tz) {
    if (!fo || !fx || !fy || !fz || !to || !tx || !ty || !tz)
        throw bad_argument("Matrix3D::setToAlignCoordinateSystems: missing argument");
    // F maps local coordinates to the "from" frame; T to the "to" frame.
    // The result maps a point given in the from frame to the to frame: T * F^-1.
    Matrix3D f, t;
    // Arrays let one loop treat the three axes alike; the index is the matrix column that the axis
    // fills.
    const Ptr<Vector3D> fa[3] = {fx, fy, fz};
    const Ptr<Vector3D> ta[3] = {tx, ty, tz};
    for (int c = 0; c < 3; ++c) {
        // An axis is written down a column, so the matrix sends the local unit vector c to that
        // axis. Filling rows instead would build the transpose.
        f.m_[0 * 4 + c] = fa[c]->x();
        f.m_[1 * 4 + c] = fa[c]->y();
        f.m_[2 * 4 + c] = fa[c]->z();
        t.m_[0 * 4 + c] = ta[c]->x();
        t.m_[1 * 4 + c] = ta[c]->y();
        t.m_[2 * 4 + c] = ta[c]->z();
    }
    f.m_[3] = fo->x();
    f.m_[7] = fo->y();
    f.m_[11] = fo->z();
    t.m_[3] = to->x();
    t.m_[7] = to->y();
    t.m_[11] = to->z();
    // f becomes its own inverse here. This fails when the from axes are linearly dependent, for
    // example when two of them are equal. The cells of this matrix are not yet written, so the
    // throw leaves it unchanged.
    if (!f.invert()) throw bad_argument("Matrix3D::setToAlignCoordinateSystems: degenerate frame");
    // With equal axes, a from origin of (1, 0, 0) and a to origin of (5, 0, 0), the result is a
    // shift by 4 along x.
    m_ = product(t, f)->m_;
    return true;
}

bool Matrix3D::setToRotation(double angle, const Ptr<Vector3D>& axis, const Ptr<Point3D>& origin) {
    if (!axis || !origin) throw bad_argument("Matrix3D::setToRotation: missing argument");
    // Normalises a copy, so the caller's axis keeps its length. The rotation formula below holds
    // only for a unit axis.
    auto a = axis->copy();
    if (!a->normalize()) throw bad_argument("Matrix3D::setToRotation: zero axis");
    double x = a->x(), y = a->y(), z = a->z();
    double c = std::cos(angle), s = std::sin(angle), C = 1 - c;
    // Axis-angle rotation matrix. For a quarter turn about z, c = 0, s = 1 and C = 1 give the rows
    // (0, -1, 0), (1, 0, 0), (0, 0, 1), which send the x axis to the y axis.
    double r[3][3] = {{x * x * C + c, x * y * C - z * s, x * z * C + y * s},
                      {y * x * C + z * s, y * y * C + c, y * z * C - x * s},
                      {z * x * C - y * s, z * y * C + x * s, z * z * C + c}};
    double o[3] = {origin->x(), origin->y(), origin->z()};
    for (int i = 0; i < 3; ++i) {
        // Builds the translation as origin - R * origin, which keeps the origin fixed. A quarter
        // turn about z through (1, 0, 0) gives the translation (1, -1, 0): the point rotates to
        // (0, 1, 0) and is shifted back to (1, 0, 0).
        double t = o[i];
        for (int j = 0; j < 3; ++j) {
            m_[i * 4 + j] = r[i][j];
            t -= r[i][j] * o[j];
        }
        m_[i * 4 + 3] = t;
    }
    // With the last row reset too, all 16 cells are overwritten, so the earlier transform is
    // replaced, not combined.
    m_[12] = m_[13] = m_[14] = 0;
    m_[15] = 1;
    return true;
}

Ptr<Matrix3D> Matrix3D::product(const Matrix3D& a, const Matrix3D& b) {
    // The sums go to a fresh matrix, so a and b may be the same object. Applied to a point, the
    // product acts as b first and then a.
    auto r = create();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m_[i * 4 + k] * b.m_[k * 4 + j];
            r->m_[i * 4 + j] = s;
        }
    return r;
}

bool Matrix3D::transformBy(const Ptr<Matrix3D>& m) {
    if (!m) throw bad_argument("Matrix3D::transformBy: no matrix");
    // The product is complete before m_ is assigned, so passing this very matrix works and squares
    // it.
    m_ = product(*m, *this)->m_;
    return true;
}

bool Matrix3D::invert() {
    // Gauss-Jordan with partial pivoting on the full 4x4.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m_[i * 4 + j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Picks the row at or below c with the largest entry in column c. This avoids dividing by
        // a zero or tiny diagonal cell when a usable row lies further down.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // The limit is absolute, not relative to the size of the cells, so a uniform scale of
        // 1e-15 counts as singular too.
        if (std::fabs(a[p][c]) < 1e-14) return false;
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        // Saved first, because the loop sets a[c][c] to 1 at j = c and the later columns still
        // need the old divisor.
        double d = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Also saved before the loop, which clears a[r][c] on its way. Rows above and below c
            // are both cleared, so no back substitution is needed.
            double f = a[r][c];
            if (f == 0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_[i * 4 + j] = a[i][j + 4];
    return true;
}

Ptr<Matrix3D> Matrix3D::copy() const {
    auto r = create();
    r->m_ = m_;
    return r;
}

bool Matrix3D::isRigid() const {
    const double tol = 1e-6;
    // Checked first, as the tests below look only at the upper three rows. The translation cells
    // are not tested; a rigid transform may have any.
    if (std::fabs(m_[12]) > tol || std::fabs(m_[13]) > tol || std::fabs(m_[14]) > tol || std::fabs(m_[15] - 1) > tol)
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double d = 0;
            // Dot product of axis columns i and j: it must be 1 for a column with itself and 0 for
            // two different ones.
            for (int k = 0; k < 3; ++k) d += m_[k * 4 + i] * m_[k * 4 + j];
            if (std::fabs(d - (i == j ? 1.0 : 0.0)) > tol) return false;
        }
    // Orthonormal columns give a determinant near 1 or -1, so only the sign matters here. A mirror
    // such as diag(1, 1, -1) passes the column test and is refused by this one.
    double det = m_[0] * (m_[5] * m_[10] - m_[6] * m_[9]) - m_[1] * (m_[4] * m_[10] - m_[6] * m_[8]) +
                 m_[2] * (m_[4] * m_[9] - m_[5] * m_[8]);
    return det > 0;
}

bool Matrix3D::isEqualTo(const Ptr<Matrix3D>& m) const {
    if (!m) return false;
    // Compares cell by cell with one absolute tolerance, for axis cells and translation cells
    // alike.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m_[i] - m->m_[i]) > 1e-10) return false;
    return true;
}

std::vector<double> Matrix3D::asArray() const { return std::vector<double>(m_.begin(), m_.end()); }
bool Matrix3D::setWithArray(const std::vector<double>& v) {
    // A wrong size leaves the matrix as it was. With 16 values, every cell is taken as given,
    // including the last row.
    if (v.size() != 16) return false;
    for (int i = 0; i < 16; ++i) m_[i] = v[i];
    return true;
}

void Matrix3D::apply_point(double& x, double& y, double& z) const {
    // All three results are computed before any is stored, because each one needs the old x, y and
    // z. The last row is not read, and there is no division by a fourth coordinate.
    double nx = m_[0] * x + m_[1] * y + m_[2] * z + m_[3];
    double ny = m_[4] * x + m_[5] * y + m_[6] * z + m_[7];
    double nz = m_[8] * x + m_[9] * y + m_[10] * z + m_[11];
    x = nx;
    y = ny;
    z = nz;
}
void Matrix3D::apply_vector(double& x, double& y, double& z) const {
    // Leaves out cells 3, 7 and 11: a direction has no position, so a translation must not change
    // it. Scaling in the axis columns still changes its length.
    double nx = m_[0] * x + m_[1] * y + m_[2] * z;
    double ny = m_[4] * x + m_[5] * y + m_[6] * z;
    double nz = m_[8] * x + m_[9] * y + m_[10] * z;
    x = nx;
    y = ny;
    z = nz;
}

// ---- BoundingBox3D ---------------------------------------------------------

Ptr<BoundingBox3D> BoundingBox3D::create(const Ptr<Point3D>& mn, const Ptr<Point3D>& mx) {
    // The corners are not sorted here, so the caller must pass the smaller coordinates in mn. With
    // an axis the wrong way round, contains() would be false for every point.
    if (!mn || !mx) throw bad_argument("BoundingBox3D::create: missing point");
    auto b = make<BoundingBox3D>();
    b->min_ = mn->copy();
    b->max_ = mx->copy();
    return b;
}
bool BoundingBox3D::contains(const Ptr<Point3D>& p) const {
    // The bounds are inclusive, so a point on a face, edge or corner is inside.
    return p && p->x() >= min_->x() && p->x() <= max_->x() && p->y() >= min_->y() && p->y() <= max_->y() &&
           p->z() >= min_->z() && p->z() <= max_->z();
}
bool BoundingBox3D::intersects(const Ptr<BoundingBox3D>& b) const {
    // Two boxes are apart when a gap separates them on at least one axis. The comparisons are
    // strict, so x ranges 0..1 and 1..2 still meet.
    return b && !(b->max_->x() < min_->x() || b->min_->x() > max_->x() || b->max_->y() < min_->y() ||
                  b->min_->y() > max_->y() || b->max_->z() < min_->z() || b->min_->z() > max_->z());
}
bool BoundingBox3D::expand(const Ptr<Point3D>& p) {
    if (!p) return false;
    // Grows the box just enough: from (0, 0, 0)-(1, 1, 1), the point (2, -1, 0.5) gives (0, -1,
    // 0)-(2, 1, 1). A point already inside changes no coordinate.
    min_ = Point3D::create(std::min(min_->x(), p->x()), std::min(min_->y(), p->y()), std::min(min_->z(), p->z()));
    max_ = Point3D::create(std::max(max_->x(), p->x()), std::max(max_->y(), p->y()), std::max(max_->z(), p->z()));
    return true;
}
bool BoundingBox3D::combine(const Ptr<BoundingBox3D>& b) {
    if (!b) return false;
    // The two extreme corners are enough, because both boxes are aligned to the axes.
    expand(b->min_);
    expand(b->max_);
    return true;
}

// ---- curves and surfaces ---------------------------------------------------

Ptr<Curve3D> Curve3D::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Curve3D>(b); }

Ptr<Line3D> Line3D::create(const Ptr<Point3D>& s, const Ptr<Point3D>& e) {
    if (!s || !e) throw bad_argument("Line3D::create: missing point");
    auto l = make<Line3D>();
    l->start_ = s->copy();
    l->end_ = e->copy();
    return l;
}
Ptr<Line3D> Line3D::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Line3D>(b); }

Ptr<Circle3D> Circle3D::create(const Ptr<Point3D>& c, const Ptr<Vector3D>& n, double r) {
    if (!c || !n) throw bad_argument("Circle3D::create: missing argument");
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(r > 0)) throw bad_argument("Circle3D::create: the radius must be positive");
    auto o = make<Circle3D>();
    o->center_ = c->copy();
    o->normal_ = n->copy();
    o->radius_ = r;
    return o;
}
Ptr<Circle3D> Circle3D::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Circle3D>(b); }

Ptr<Arc3D> Arc3D::create(const Ptr<Point3D>& c, const Ptr<Vector3D>& n, double r, const Ptr<Point3D>& s,
                         const Ptr<Point3D>& e) {
    // Only presence is checked. The radius and the end points are stored as given, so the caller
    // must keep them consistent with the centre.
    if (!c || !n || !s || !e) throw bad_argument("Arc3D::create: missing argument");
    auto o = make<Arc3D>();
    o->center_ = c->copy();
    o->normal_ = n->copy();
    o->radius_ = r;
    o->start_ = s->copy();
    o->end_ = e->copy();
    return o;
}
Ptr<Arc3D> Arc3D::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Arc3D>(b); }

Ptr<Surface> Surface::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Surface>(b); }

Ptr<Plane> Plane::create(const Ptr<Point3D>& o, const Ptr<Vector3D>& n) {
    if (!o || !n) throw bad_argument("Plane::create: missing argument");
    auto p = Ptr<Plane>(new Plane);
    p->origin_ = o->copy();
    p->normal_ = n->copy();
    // A default in-plane frame: u perpendicular to the normal.
    auto nn = n->copy();
    // The frame is built from a unit copy, while the stored normal keeps the length it was given.
    nn->normalize();
    // The reference must not be nearly parallel to the normal, or the cross product would be close
    // to zero. World z serves until the normal comes within about 26 degrees of it; from there
    // world x takes over.
    auto ref = std::fabs(nn->z()) < 0.9 ? Vector3D::create(0, 0, 1) : Vector3D::create(1, 0, 0);
    auto u = ref->crossProduct(nn);
    u->normalize();
    p->u_ = u;
    // Already of unit length, since nn and u are perpendicular unit vectors; u, v and the normal
    // form a right-handed frame. For the normal (0, 0, 1) this gives u = (0, -1, 0) and v = (1, 0,
    // 0).
    p->v_ = nn->crossProduct(u);
    return p;
}
Ptr<Plane> Plane::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Plane>(b); }
bool Plane::setUVDirections(const Ptr<Vector3D>& u, const Ptr<Vector3D>& v) {
    // Both directions are needed; if one is missing, the old pair stays whole.
    if (!u || !v) return false;
    u_ = u->copy();
    v_ = v->copy();
    return true;
}

Ptr<Cylinder> Cylinder::create(const Ptr<Point3D>& o, const Ptr<Vector3D>& a, double r) {
    if (!o || !a) throw bad_argument("Cylinder::create: missing argument");
    auto c = Ptr<Cylinder>(new Cylinder);
    c->origin_ = o->copy();
    c->axis_ = a->copy();
    c->radius_ = r;
    return c;
}
Ptr<Cylinder> Cylinder::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Cylinder>(b); }

// ---- ValueInput ------------------------------------------------------------

double unit_to_cm(std::string_view unit) {
    // Matching is exact and in lower case: "MM" or "inch" ends in the throw below.
    if (unit == "cm") return 1.0;
    if (unit == "mm") return 0.1;
    if (unit == "m") return 100.0;
    if (unit == "in") return 2.54;
    if (unit == "ft") return 30.48;
    throw bad_argument("unknown length unit '" + std::string(unit) + "'");
}

// Reads optional space, a signed decimal number with an optional exponent, then treats the rest as
// the unit. "1.5in" gives 1.5 * 2.54 = 3.81.
double parse_length_cm(std::string_view text, std::string_view default_unit) {
    std::size_t i = 0, n = text.size();
    auto skip = [&] {
        while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    skip();
    std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // Requires a digit on at least one side of the point: "5." and ".5" pass, while "." and "-" do
    // not.
    bool digits = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) { ++i; digits = true; }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) { ++i; digits = true; }
    }
    if (digits && i < n && (text[i] == 'e' || text[i] == 'E')) {
        // An e without digits after it is no exponent, so the position goes back and the letter
        // joins the unit. "3em" is then refused as an unknown unit.
        std::size_t save = i++;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        bool ed = false;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) { ++i; ed = true; }
        if (!ed) i = save;
    }
    if (!digits) throw bad_argument("not a number: '" + std::string(text) + "'");
    std::string num(text.substr(start, i - start));
    // std::from_chars accepts a leading minus but not a plus.
    if (num[0] == '+') num.erase(0, 1);
    double v = 0;
    auto res = std::from_chars(num.data(), num.data() + num.size(), v);
    // Also catches numbers outside the range of double, such as "1e999".
    if (res.ec != std::errc() || res.ptr != num.data() + num.size())
        throw bad_argument("not a number: '" + std::string(text) + "'");
    skip();
    // Everything left counts as the unit, so trailing words make it unknown: "12 mm x" looks up
    // "mm x".
    std::string unit(text.substr(i));
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.pop_back();
    if (unit.empty()) unit = std::string(default_unit);
    if (!std::isfinite(v)) throw bad_argument("not a finite number: '" + std::string(text) + "'");
    return v * unit_to_cm(unit);
}

Ptr<ValueInput> ValueInput::createByReal(double cm) {
    auto v = make<ValueInput>();
    v->type_ = ValueInputTypes::RealValueInputType;
    v->value_ = cm;
    return v;
}
Ptr<ValueInput> ValueInput::createByString(std::string_view text) {
    auto v = make<ValueInput>();
    // The text is not checked here; a bad one first throws when centimetres() is called.
    v->type_ = ValueInputTypes::StringValueInputType;
    v->text_ = std::string(text);
    return v;
}
Ptr<ValueInput> ValueInput::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<ValueInput>(b); }
double ValueInput::centimetres() const {
    if (type_ == ValueInputTypes::RealValueInputType) {
        // createByReal accepts any double, so infinity and NaN are caught at this point of use.
        if (!std::isfinite(value_)) throw bad_argument("ValueInput: not a finite value");
        return value_;
    }
    return parse_length_cm(text_);
}

// ---- Color -----------------------------------------------------------------

Ptr<Color> Color::create(int r, int g, int b, int a) {
    // All four components are checked before anything is allocated.
    for (int v : {r, g, b, a})
        if (v < 0 || v > 255) throw bad_argument("Color::create: components must lie in 0..255");
    auto c = make<Color>();
    c->r_ = r;
    c->g_ = g;
    c->b_ = b;
    c->a_ = a;
    return c;
}
Ptr<Color> Color::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Color>(b); }

// ---- ObjectCollection ------------------------------------------------------

Ptr<ObjectCollection> ObjectCollection::create() { return make<ObjectCollection>(); }
Ptr<ObjectCollection> ObjectCollection::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<ObjectCollection>(b); }
bool ObjectCollection::add(const Ptr<Base>& item) {
    // Keeping null out means a null from item() can only stand for an index past the end. The same
    // object may be added twice.
    if (!item) return false;
    items_.push_back(item);
    return true;
}
bool ObjectCollection::removeByIndex(std::size_t i) {
    if (i >= items_.size()) return false;
    // Later items move down by one, so a loop that removes by index should run from the back.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}
int ObjectCollection::find(const Ptr<Base>& item) const {
    // Compares pointers, not contents: two separate points with equal coordinates are different
    // items. With duplicates, the first index is returned.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item) return static_cast<int>(i);
    return -1;
}

}  // namespace host::core
