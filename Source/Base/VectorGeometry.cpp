// Vector and matrix arithmetic: products, normalisation, rotations, frustum planes, rounding.
#include "VectorGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace WaterBasin {

namespace {

// 3x3 determinant of M without row `skipRow` and column `skipCol`, rounded to Single.
float Minor3(const TMatrix& m, int skipRow, int skipCol) {
  double a[3][3];
  for (int r = 0, i = 0; r < 4; ++r) {
    if (r == skipRow) continue;
    for (int c = 0, j = 0; c < 4; ++c) {
      if (c == skipCol) continue;
      a[i][j++] = m.V[r][c];
    }
    ++i;
  }
  return static_cast<float>(a[0][0] * (a[1][1] * a[2][2] - a[2][1] * a[1][2]) -
                            a[0][1] * (a[1][0] * a[2][2] - a[2][0] * a[1][2]) +
                            a[0][2] * (a[1][0] * a[2][1] - a[2][0] * a[1][1]));
}

// a + t*b over all four components, rounded once per component.
TVector4f PointAlong(const TVector4f& a, const TVector4f& b, double t) {
  return {static_cast<float>(a.X + t * b.X), static_cast<float>(a.Y + t * b.Y),
          static_cast<float>(a.Z + t * b.Z), static_cast<float>(a.W + t * b.W)};
}

// Multiplies (X, Y, Z) by 1/length; a zero vector has no direction and is kept as it is.
// The squared length is formed in double, so tiny vectors do not underflow to zero.
void NormalizeXYZ(float& x, float& y, float& z) {
  const double squared = double(x) * x + double(y) * y + double(z) * z;
  if (squared == 0.0) return;
  const double inverse = 1.0 / std::sqrt(squared);
  x = static_cast<float>(x * inverse);
  y = static_cast<float>(y * inverse);
  z = static_cast<float>(z * inverse);
}

// Plane (a, b, c, d) scaled so that (a, b, c) has unit length. A plane with a zero normal
// (from a degenerate matrix) is left as it is: it then culls nothing instead of producing
// NaNs that would cull everything.
TVector4f NormalizedPlane(const TVector4f& p) {
  const float squared = static_cast<float>(double(p.X) * p.X + double(p.Y) * p.Y + double(p.Z) * p.Z);
  if (squared == 0.0f) return p;
  return Vec4Scale(p, ReciprocalSqrt(squared));
}

bool SphereOutside(double x, double y, double z, float radius, const TFrustum& f) {
  const double limit = -double(radius);
  for (const TVector4f* p : {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom, &f.pNear, &f.pFar}) {
    const double value = p->X * x + p->Y * y + p->Z * z + p->W;
    if (!(value >= limit)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Lengths and normalisation

float Vec2Length(float x, float y) { return static_cast<float>(std::sqrt(double(x) * x + double(y) * y)); }

float Vec3Length(const TAffineVector& v) {
  return static_cast<float>(std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z));
}

float Vec3Length(const TVector4f& v) {
  return static_cast<float>(std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z));
}

float Vec3SquaredDistance(const TAffineVector& a, const TAffineVector& b) {
  const double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y, dz = double(a.Z) - b.Z;
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

float Vec3SquaredDistance(const TVector4f& a, const TVector4f& b) {
  const double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y, dz = double(a.Z) - b.Z;
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

TAffineVector Vec3Normalize(const TAffineVector& v) {
  TAffineVector r = v;
  NormalizeXYZ(r.X, r.Y, r.Z);
  return r;
}

void Vec3NormalizeArray(TAffineVector* vectors, int count) {
  if (vectors == nullptr) return;
  for (int i = 0; i < count; ++i) NormalizeXYZ(vectors[i].X, vectors[i].Y, vectors[i].Z);
}

TVector4f Vec4Normalize(const TVector4f& v) {
  TVector4f r{v.X, v.Y, v.Z, 0.0f};
  NormalizeXYZ(r.X, r.Y, r.Z);
  return r;
}

TAffineVector Vec3RemoveComponent(const TAffineVector& v, const TAffineVector& n) {
  const double d = Vec3Dot(v, n);
  return {static_cast<float>(v.X - d * n.X), static_cast<float>(v.Y - d * n.Y),
          static_cast<float>(v.Z - d * n.Z)};
}

void Vec4RotateAroundAxis(TVector4f& v, const TAffineVector& axis, float angle) {
  v = Vec4Transform(v, MatRotationAroundAxis(axis, angle));
}

void Vec4RotateAroundAxis(TVector4f& v, const TVector4f& axis, float angle) {
  v = Vec4Transform(v, MatRotationAroundAxis(axis, angle));
}

// ---------------------------------------------------------------------------------------
// Comparison

bool Vec4Equal(const TVector4f& a, const TVector4f& b) {
  return std::bit_cast<std::uint32_t>(a.X) == std::bit_cast<std::uint32_t>(b.X) &&
         std::bit_cast<std::uint32_t>(a.Y) == std::bit_cast<std::uint32_t>(b.Y) &&
         std::bit_cast<std::uint32_t>(a.Z) == std::bit_cast<std::uint32_t>(b.Z) &&
         std::bit_cast<std::uint32_t>(a.W) == std::bit_cast<std::uint32_t>(b.W);
}

bool Vec3Equal(const TAffineVector& a, const TAffineVector& b) {
  return std::bit_cast<std::uint32_t>(a.X) == std::bit_cast<std::uint32_t>(b.X) &&
         std::bit_cast<std::uint32_t>(a.Y) == std::bit_cast<std::uint32_t>(b.Y) &&
         std::bit_cast<std::uint32_t>(a.Z) == std::bit_cast<std::uint32_t>(b.Z);
}

// ---------------------------------------------------------------------------------------
// Matrices

TMatrix MatMultiply(const TMatrix& a, const TMatrix& b) {
  // Row r of A x B is the sum of B's rows weighted by row r of A; written this way the
  // compiler keeps each row in one vector register.
  TMatrix c;
  for (int r = 0; r < 4; ++r) c.V[r] = Vec4Transform(a.V[r], b);
  return c;
}

void MatTranspose(TMatrix& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m.V[r][c], m.V[c][r]);
}

void MatScaleAll(TMatrix& m, float f) {
  for (TVector4f& row : m.V) Vec4ScaleInPlace(row, f);
}

float MatDeterminant(const TMatrix& m) {
  const TVector4f& r0 = m.V[0];
  return static_cast<float>(double(r0.X) * Minor3(m, 0, 0) - double(r0.Y) * Minor3(m, 0, 1) +
                            double(r0.Z) * Minor3(m, 0, 2) - double(r0.W) * Minor3(m, 0, 3));
}

void MatAdjugate(TMatrix& m) {
  TMatrix adjugate;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const float minor = Minor3(m, r, c);
      adjugate.V[c][r] = ((r + c) & 1) ? -minor : minor;
    }
  m = adjugate;
}

void MatInvert(TMatrix& m) {
  const float d = MatDeterminant(m);
  if (std::fabs(d) < cSingularEpsilon) {
    m = IdentityHmgMatrix;
    return;
  }
  MatAdjugate(m);
  MatScaleAll(m, static_cast<float>(1.0 / d));
}

void MatInvertUniformScaled(const TMatrix& m, TMatrix& out) { out = MatInvertUniformScaled(m); }

TMatrix MatInvertUniformScaled(const TMatrix& m) {
  const float q = Vec3SquaredLength(m.V[0]);
  if (std::fabs(q) < cSingularEpsilon) return IdentityHmgMatrix;
  const double f = 1.0 / q;
  TMatrix out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.V[c][r] = static_cast<float>(f * m.V[r][c]);
  out.V[0].W = out.V[1].W = out.V[2].W = 0.0f;
  const TVector4f& t = m.V[3];
  for (int j = 0; j < 3; ++j)
    out.V[3][j] = static_cast<float>(
        -(double(out.V[0][j]) * t.X + double(out.V[1][j]) * t.Y + double(out.V[2][j]) * t.Z));
  out.V[3].W = 1.0f;
  return out;
}

void MatOrthonormalize(TMatrix& m) {
  m.V[0].W = 0.0f;
  Vec4NormalizeInPlace(m.V[0]);
  m.V[1].W = 0.0f;
  Vec4NormalizeInPlace(m.V[1]);
  // Rows 0 and 1 need not be perpendicular (a sheared or non-uniformly scaled parent), so
  // their cross product is normalised too; otherwise rows 2 and 0 would come out shorter
  // than 1 and the result would not be a rotation. Row 0 is then a unit vector already.
  m.V[2] = Vec4Normalize(Vec3Cross(m.V[0], m.V[1]));
  m.V[0] = Vec3Cross(m.V[1], m.V[2]);
  m.V[3] = WHmgVector;
}

TMatrix MatRotationAroundAxis(const TAffineVector& axis, float angle) {
  const TAffineVector n = Vec3Normalize(axis);
  const double x = n.X, y = n.Y, z = n.Z;
  const double s = std::sin(double(angle)), c = std::cos(double(angle)), t = 1.0 - c;
  auto f = [](double value) { return static_cast<float>(value); };
  TMatrix m;
  m.V[0] = {f(t * x * x + c), f(t * x * y - z * s), f(t * z * x + y * s), 0.0f};
  m.V[1] = {f(t * x * y + z * s), f(t * y * y + c), f(t * y * z - x * s), 0.0f};
  m.V[2] = {f(t * z * x - y * s), f(t * y * z + x * s), f(t * z * z + c), 0.0f};
  m.V[3] = WHmgVector;
  return m;
}

TMatrix MatRotationAroundAxis(const TVector4f& axis, float angle) {
  return MatRotationAroundAxis(Vec3FromVec4(axis), angle);
}

TMatrix MatScaleTranslation(const TAffineVector& s, const TAffineVector& t) {
  TMatrix m = IdentityHmgMatrix;
  m.V[0].X = s.X;
  m.V[1].Y = s.Y;
  m.V[2].Z = s.Z;
  m.V[3] = {t.X, t.Y, t.Z, 1.0f};
  return m;
}

TMatrix MatScaleTranslation(const TVector4f& s, const TVector4f& t) {
  return MatScaleTranslation(Vec3FromVec4(s), Vec3FromVec4(t));
}

TDoubleMatrix MatDoubleCopy(const TMatrix& m) {
  TDoubleMatrix d;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d.E[r * 4 + c] = m.V[r][c];
  return d;
}

// ---------------------------------------------------------------------------------------
// Geometric queries

TAffineVector TriangleNormal(const TAffineVector& p1, const TAffineVector& p2, const TAffineVector& p3) {
  return Vec3Normalize(Vec3Cross(Vec3Sub(p2, p1), Vec3Sub(p3, p1)));
}

bool RayPlaneHit(const TVector4f& rayStart, const TVector4f& rayVector, const TVector4f& planePoint,
                 const TVector4f& planeNormal, TVector4f* hit) {
  const float d = Vec4Dot(rayVector, planeNormal);
  const bool usable = d > cParallelEpsilon || d < -cParallelEpsilon;
  if (!usable || hit == nullptr) return usable;
  const double t = Vec4Dot(Vec4Sub(planePoint, rayStart), planeNormal) * (1.0 / d);
  if (!(t > 0.0)) return false;
  *hit = PointAlong(rayStart, rayVector, t);
  return true;
}

int RaySphereHits(const TVector4f& rayStart, const TVector4f& rayVector, const TVector4f& center,
                  float radius, TVector4f& hit1, TVector4f& hit2) {
  // p: distance along the ray to the point c closest to the centre.
  const double p = Vec3Dot(Vec4Sub(center, rayStart), rayVector);
  const TVector4f c = PointAlong(rayStart, rayVector, p);
  const float q = static_cast<float>(double(radius) * radius - Vec3SquaredDistance(center, c));
  if (q < 0.0f) return 0;
  if (q == 0.0f) {
    if (!(p > 0.0)) return 0;
    hit1 = c;
    return 1;
  }
  const double s = std::sqrt(double(q));
  if (p >= s) {
    hit1 = PointAlong(rayStart, rayVector, p - s);
    hit2 = PointAlong(rayStart, rayVector, p + s);
    return 2;
  }
  if (p + s >= 0.0) {  // the start lies inside the sphere: only the exit point is ahead
    hit1 = PointAlong(rayStart, rayVector, p + s);
    return 1;
  }
  return 0;
}

float ApparentSphereRadius(float distance, float radius) {
  const double d2 = static_cast<float>(double(distance) * distance);
  const double r2 = static_cast<float>(double(radius) * radius);
  // From on or inside the sphere it fills the whole view.
  if (d2 <= r2) return std::numeric_limits<float>::infinity();
  const double e = std::sqrt(d2 - r2);
  const double k = (d2 + r2 - e * e) / (2.0 * e);
  return static_cast<float>(std::sqrt(k * k + r2));
}

TFrustum FrustumPlanesFromMatrix(const TMatrix& m) {
  auto column = [&m](int i) { return TVector4f{m.V[0][i], m.V[1][i], m.V[2][i], m.V[3][i]}; };
  const TVector4f c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  TFrustum f;
  f.pLeft = NormalizedPlane(Vec4Add(c3, c0));
  f.pTop = NormalizedPlane(Vec4Sub(c3, c1));
  f.pRight = NormalizedPlane(Vec4Sub(c3, c0));
  f.pBottom = NormalizedPlane(Vec4Add(c3, c1));
  f.pNear = NormalizedPlane(Vec4Add(c3, c2));
  f.pFar = NormalizedPlane(Vec4Sub(c3, c2));
  return f;
}

bool SphereOutsideFrustum(const TAffineVector& center, float radius, const TFrustum& frustum) {
  return SphereOutside(center.X, center.Y, center.Z, radius, frustum);
}

bool SphereOutsideFrustum(const TVector4f& center, float radius, const TFrustum& frustum) {
  return SphereOutside(center.X, center.Y, center.Z, radius, frustum);
}

bool BoxOutsideFrustum(const TAffineVector& min, const TAffineVector& max, const TFrustum& frustum) {
  const TAffineVector center = Vec3Scale(Vec3Blend(min, max, 1.0f, 1.0f), 0.5f);
  const float radius = 0.5f * Vec3Length(Vec3Sub(max, min));
  return SphereOutsideFrustum(center, radius, frustum);
}

// ---------------------------------------------------------------------------------------
// Scalar functions

float WrapDegrees(float a) {
  double r = a - std::trunc(double(a) * double(cInv360)) * 360.0;
  if (r > 180.0)
    r -= 360.0;
  else if (r < -180.0)
    r += 360.0;
  return static_cast<float>(r);
}

void SinAndCos(float a, float& s, float& c) {
  s = static_cast<float>(std::sin(double(a)));
  c = static_cast<float>(std::cos(double(a)));
}

void SinAndCos(double a, double& s, double& c) {
  s = std::sin(a);
  c = std::cos(a);
}

float ArcCosine(float x) {
  // 1 - x² is held at 0: a cosine a rounding step beyond +-1 (a dot product of unit
  // vectors) must give 0 or pi, not NaN.
  const double sine = std::sqrt(std::max(0.0, 1.0 - double(x) * x));
  return static_cast<float>(std::atan2(sine, double(x)));
}

float RaisePower(float base, float exponent) {
  if (exponent == 0.0f) return 1.0f;
  if (base == 0.0f && exponent > 0.0f) return 0.0f;
  if (std::trunc(exponent) == exponent) {
    // Every float at or beyond 2^62 is an even integer; clamping there keeps the parity.
    constexpr double cEvenLimit = 4611686018427387904.0;  // 2^62
    const double e = std::clamp(double(exponent), -cEvenLimit, cEvenLimit);
    return IntegerPower(base, RoundHalfEven(e));
  }
  return static_cast<float>(std::exp(double(exponent) * std::log(double(base))));
}

float IntegerPower(float base, std::int64_t n) {
  // |n| as unsigned, so that the most negative n does not overflow.
  std::uint64_t k = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  double square = base, result = 1.0;
  while (k != 0) {
    if (k & 1) result *= square;
    k >>= 1;
    if (k != 0) square *= square;
  }
  return static_cast<float>(n < 0 ? 1.0 / result : result);
}

std::int64_t RoundHalfEven(double x) {
  if (std::isnan(x)) return 0;
  // 2^63: the first double beyond the int64 range.
  constexpr double cLimit = 9223372036854775808.0;
  if (x >= cLimit) return std::numeric_limits<std::int64_t>::max();
  if (x < -cLimit) return std::numeric_limits<std::int64_t>::min();
  const double below = std::floor(x);
  const double fraction = x - below;  // exact for every double in range
  double rounded = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded = below + 1.0;
  if (rounded >= cLimit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(rounded);
}

int TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0) return std::numeric_limits<int>::max();
  if (x <= -2147483649.0) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

float TruncFloat(float x) { return std::trunc(x); }

}  // namespace WaterBasin
