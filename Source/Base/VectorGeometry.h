// Vector and matrix operations on the packed types of VectorTypes.h.
//
// Conventions:
// - Vectors are row vectors: v transformed by M is v x M, and MatMultiply(A, B) = A x B
//   applies A first, then B. Row 3 of a transform holds the translation.
// - Angles at published interfaces are degrees; the functions here take radians unless
//   their name says otherwise (DegreesToRadians, WrapDegrees).
// - A point in a TVector4f has W = 1, a direction W = 0; operations that produce
//   directions (cross product into a TVector4f, Vec4Normalize) set W = 0.
// - Nothing allocates or keeps state. Results agree with plain Single arithmetic to within
//   one or two units in the last place; where cancellation matters (dot and cross products,
//   lengths, determinants, ray tests) the intermediates are carried in double. The hot
//   per-vertex products (MatMultiply, Vec4Transform) stay in Single so they vectorise.
//
// Forms of a family: the plain name returns the result by value; the same name with a
// trailing out argument writes the result there (the out argument may alias an input);
// the "InPlace" name overwrites its first argument.
#pragma once

#include <cmath>
#include <cstdint>

#include "VectorTypes.h"

namespace WaterBasin {

// ---------------------------------------------------------------------------------------
// Construction

inline TAffineVector Vec3Set(float x, float y, float z) { return {x, y, z}; }
inline void Vec3Set(TAffineVector& v, float x, float y, float z) { v = {x, y, z}; }
inline TVector4f Vec4Set(float x, float y, float z, float w) { return {x, y, z, w}; }
inline void Vec4Set(TVector4f& v, float x, float y, float z, float w) { v = {x, y, z, w}; }
inline TVector4f Vec4FromAffine(const TAffineVector& v, float w) { return {v.X, v.Y, v.Z, w}; }
// (v.X, v.Y, v.Z, 1)
inline TVector4f PointFromAffine(const TAffineVector& v) { return {v.X, v.Y, v.Z, 1.0f}; }
inline TVector4f PointSet(float x, float y, float z) { return {x, y, z, 1.0f}; }
// Copies X, Y, Z and forces W = 1.
inline TVector4f PointFromVec4(const TVector4f& v) { return {v.X, v.Y, v.Z, 1.0f}; }
// The X, Y, Z of a 4-component vector; W is dropped.
inline TAffineVector Vec3FromVec4(const TVector4f& v) { return {v.X, v.Y, v.Z}; }

// ---------------------------------------------------------------------------------------
// Component-wise arithmetic

inline TVector4f Vec4Add(const TVector4f& a, const TVector4f& b) {
  return {a.X + b.X, a.Y + b.Y, a.Z + b.Z, a.W + b.W};
}
inline void Vec4Add(const TVector4f& a, const TVector4f& b, TVector4f& out) { out = Vec4Add(a, b); }

inline TVector4f Vec4Sub(const TVector4f& a, const TVector4f& b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z, a.W - b.W};
}
inline void Vec4Sub(const TVector4f& a, const TVector4f& b, TVector4f& out) { out = Vec4Sub(a, b); }
// a := a - b
inline void Vec4SubInPlace(TVector4f& a, const TVector4f& b) { a = Vec4Sub(a, b); }

inline TAffineVector Vec3Sub(const TAffineVector& a, const TAffineVector& b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
inline void Vec3Sub(const TAffineVector& a, const TAffineVector& b, TAffineVector& out) {
  out = Vec3Sub(a, b);
}

// a + f*b, all four components.
inline TVector4f Vec4AddScaled(const TVector4f& a, const TVector4f& b, float f) {
  return {a.X + f * b.X, a.Y + f * b.Y, a.Z + f * b.Z, a.W + f * b.W};
}
inline void Vec4AddScaled(const TVector4f& a, const TVector4f& b, float f, TVector4f& out) {
  out = Vec4AddScaled(a, b, f);
}

// a := a + f*b
inline void Vec3AddScaledInPlace(TAffineVector& a, const TAffineVector& b, float f) {
  a = {a.X + f * b.X, a.Y + f * b.Y, a.Z + f * b.Z};
}

// f1*a + f2*b
inline TAffineVector Vec3Blend(const TAffineVector& a, const TAffineVector& b, float f1, float f2) {
  return {f1 * a.X + f2 * b.X, f1 * a.Y + f2 * b.Y, f1 * a.Z + f2 * b.Z};
}
inline void Vec3Blend(const TAffineVector& a, const TAffineVector& b, float f1, float f2,
                      TAffineVector& out) {
  out = Vec3Blend(a, b, f1, f2);
}

inline TAffineVector Vec3Negate(const TAffineVector& v) { return {-v.X, -v.Y, -v.Z}; }
inline void Vec3Negate(const TAffineVector& v, TAffineVector& out) { out = Vec3Negate(v); }
inline void Vec3NegateInPlace(TAffineVector& v) { v = Vec3Negate(v); }

// -v, W negated too.
inline TVector4f Vec4Negate(const TVector4f& v) { return {-v.X, -v.Y, -v.Z, -v.W}; }
inline void Vec4Negate(const TVector4f& v, TVector4f& out) { out = Vec4Negate(v); }

// f*v, all four components.
inline TVector4f Vec4Scale(const TVector4f& v, float f) { return {f * v.X, f * v.Y, f * v.Z, f * v.W}; }
inline void Vec4Scale(const TVector4f& v, float f, TVector4f& out) { out = Vec4Scale(v, f); }
inline void Vec4ScaleInPlace(TVector4f& v, float f) { v = Vec4Scale(v, f); }

inline TAffineVector Vec3Scale(const TAffineVector& v, float f) { return {f * v.X, f * v.Y, f * v.Z}; }
inline void Vec3Scale(const TAffineVector& v, float f, TAffineVector& out) { out = Vec3Scale(v, f); }

// a := (a.X*b.X, a.Y*b.Y, a.Z*b.Z, a.W*b.W)
inline void Vec4MulComponents(TVector4f& a, const TVector4f& b) {
  a = {a.X * b.X, a.Y * b.Y, a.Z * b.Z, a.W * b.W};
}

// ---------------------------------------------------------------------------------------
// Products, lengths, normalisation

// Products of two floats are exact in double, so these round only once per sum.
inline float Vec3Dot(const TAffineVector& a, const TAffineVector& b) {
  return static_cast<float>(double(a.X) * b.X + double(a.Y) * b.Y + double(a.Z) * b.Z);
}
// X, Y, Z of two 4-component vectors; W is ignored.
inline float Vec3Dot(const TVector4f& a, const TVector4f& b) {
  return static_cast<float>(double(a.X) * b.X + double(a.Y) * b.Y + double(a.Z) * b.Z);
}
inline float Vec4Dot(const TVector4f& a, const TVector4f& b) {
  return static_cast<float>(double(a.X) * b.X + double(a.Y) * b.Y + double(a.Z) * b.Z +
                            double(a.W) * b.W);
}

// (a.Y*b.Z - a.Z*b.Y, a.Z*b.X - a.X*b.Z, a.X*b.Y - a.Y*b.X); each component is rounded once.
inline TAffineVector Vec3Cross(const TAffineVector& a, const TAffineVector& b) {
  return {static_cast<float>(double(a.Y) * b.Z - double(a.Z) * b.Y),
          static_cast<float>(double(a.Z) * b.X - double(a.X) * b.Z),
          static_cast<float>(double(a.X) * b.Y - double(a.Y) * b.X)};
}
// Cross product of the X, Y, Z parts as a direction: W = 0.
inline TVector4f Vec3Cross(const TVector4f& a, const TVector4f& b) {
  return {static_cast<float>(double(a.Y) * b.Z - double(a.Z) * b.Y),
          static_cast<float>(double(a.Z) * b.X - double(a.X) * b.Z),
          static_cast<float>(double(a.X) * b.Y - double(a.Y) * b.X), 0.0f};
}
inline void Vec3Cross(const TVector4f& a, const TVector4f& b, TVector4f& out) { out = Vec3Cross(a, b); }

float Vec2Length(float x, float y);
// x*x + y*y rounded to Single.
inline float Vec2SquaredLength(float x, float y) {
  return static_cast<float>(double(x) * x + double(y) * y);
}

float Vec3Length(const TAffineVector& v);
// Length of the X, Y, Z part; W is ignored.
float Vec3Length(const TVector4f& v);
inline float Vec3SquaredLength(const TAffineVector& v) { return Vec3Dot(v, v); }
inline float Vec3SquaredLength(const TVector4f& v) { return Vec3Dot(v, v); }
float Vec3SquaredDistance(const TAffineVector& a, const TAffineVector& b);
float Vec3SquaredDistance(const TVector4f& a, const TVector4f& b);

// v * (1/|v|). A zero-length vector is returned unchanged (it has no direction).
TAffineVector Vec3Normalize(const TAffineVector& v);
inline void Vec3Normalize(const TAffineVector& v, TAffineVector& out) { out = Vec3Normalize(v); }
inline void Vec3NormalizeInPlace(TAffineVector& v) { v = Vec3Normalize(v); }
// Normalises `count` consecutive vectors in place.
void Vec3NormalizeArray(TAffineVector* vectors, int count);

// X, Y, Z normalised as Vec3Normalize does, W := 0.
TVector4f Vec4Normalize(const TVector4f& v);
inline void Vec4Normalize(const TVector4f& v, TVector4f& out) { out = Vec4Normalize(v); }
inline void Vec4NormalizeInPlace(TVector4f& v) { v = Vec4Normalize(v); }

// v - (v.n)*n: the part of v perpendicular to the unit vector n.
TAffineVector Vec3RemoveComponent(const TAffineVector& v, const TAffineVector& n);
inline void Vec3RemoveComponent(const TAffineVector& v, const TAffineVector& n, TAffineVector& out) {
  out = Vec3RemoveComponent(v, n);
}

// v := v x MatRotationAroundAxis(axis, angle), all four components; angle in radians.
void Vec4RotateAroundAxis(TVector4f& v, const TAffineVector& axis, float angle);
// Same, with the axis taken from the X, Y, Z of a 4-component vector.
void Vec4RotateAroundAxis(TVector4f& v, const TVector4f& axis, float angle);

// ---------------------------------------------------------------------------------------
// Comparison

// True when all four components have identical bit patterns (so 0 and -0 differ, and a
// NaN equals itself).
bool Vec4Equal(const TVector4f& a, const TVector4f& b);
// True when X, Y, Z have identical bit patterns.
bool Vec3Equal(const TAffineVector& a, const TAffineVector& b);
// X = 0, Y = 0 and Z = 0 as floating comparisons (-0 counts as zero).
inline bool Vec3IsZero(const TAffineVector& v) { return v.X == 0.0f && v.Y == 0.0f && v.Z == 0.0f; }
inline bool Vec3IsZero(const TVector4f& v) { return v.X == 0.0f && v.Y == 0.0f && v.Z == 0.0f; }

// ---------------------------------------------------------------------------------------
// Matrices

// A x B: C[r][c] = sum over k of A[r][k]*B[k][c].
TMatrix MatMultiply(const TMatrix& a, const TMatrix& b);
// The result is formed before it is stored, so out may be a or b.
inline void MatMultiply(const TMatrix& a, const TMatrix& b, TMatrix& out) { out = MatMultiply(a, b); }
// A x B into out, where out may be a or b.
inline void MatMultiplyAliased(const TMatrix& a, const TMatrix& b, TMatrix& out) {
  out = MatMultiply(a, b);
}

// v x M, all four components: the sum of the rows of M weighted by v's components.
inline TVector4f Vec4Transform(const TVector4f& v, const TMatrix& m) {
  const TVector4f& r0 = m.V[0];
  const TVector4f& r1 = m.V[1];
  const TVector4f& r2 = m.V[2];
  const TVector4f& r3 = m.V[3];
  return {v.X * r0.X + v.Y * r1.X + v.Z * r2.X + v.W * r3.X,
          v.X * r0.Y + v.Y * r1.Y + v.Z * r2.Y + v.W * r3.Y,
          v.X * r0.Z + v.Y * r1.Z + v.Z * r2.Z + v.W * r3.Z,
          v.X * r0.W + v.Y * r1.W + v.Z * r2.W + v.W * r3.W};
}
inline void Vec4Transform(const TVector4f& v, const TMatrix& m, TVector4f& out) { out = Vec4Transform(v, m); }

// In place: swaps M[r][c] and M[c][r].
void MatTranspose(TMatrix& m);
// In place: all 16 elements times f.
void MatScaleAll(TMatrix& m, float f);
// Cofactor expansion along row 0; each 3x3 cofactor is rounded to Single.
float MatDeterminant(const TMatrix& m);
// In place: the transposed matrix of cofactors.
void MatAdjugate(TMatrix& m);
// In place. A matrix whose determinant is below cSingularEpsilon in magnitude becomes the
// identity, without error.
void MatInvert(TMatrix& m);
// Inverse of a rotation with uniform scale plus translation. A matrix whose row 0 has a
// squared length below cSingularEpsilon gives the identity. out may be m.
void MatInvertUniformScaled(const TMatrix& m, TMatrix& out);
TMatrix MatInvertUniformScaled(const TMatrix& m);
// In place: makes the rotation part orthonormal and drops the translation. Row 1 keeps its
// direction, row 2 becomes row0 x row1 and row 0 is rebuilt as row1 x row2, so it stays in
// the plane of the original rows 0 and 1.
void MatOrthonormalize(TMatrix& m);
// Rotation by `angle` radians about `axis` (normalised first; its length does not matter).
// With row vectors, v x M turns v by -angle about the axis (clockwise seen from its tip).
TMatrix MatRotationAroundAxis(const TAffineVector& axis, float angle);
TMatrix MatRotationAroundAxis(const TVector4f& axis, float angle);
// Identity with the diagonal (s.X, s.Y, s.Z) and row 3 = (t.X, t.Y, t.Z, 1).
TMatrix MatScaleTranslation(const TAffineVector& s, const TAffineVector& t);
TMatrix MatScaleTranslation(const TVector4f& s, const TVector4f& t);
// The 16 elements converted to double, same order.
TDoubleMatrix MatDoubleCopy(const TMatrix& m);
inline void MatDoubleCopy(const TMatrix& m, TDoubleMatrix& out) { out = MatDoubleCopy(m); }

// ---------------------------------------------------------------------------------------
// Geometric queries

// Vec3Normalize(Vec3Cross(p2 - p1, p3 - p1)).
TAffineVector TriangleNormal(const TAffineVector& p1, const TAffineVector& p2, const TAffineVector& p3);

// Intersection of a ray with the plane through planePoint with normal planeNormal. All four
// components take part in the dot products, so give directions and normals W = 0.
// Without a hit argument the answer is only whether the ray is not parallel to the plane
// (True even when the plane lies behind the start). With one, the answer is True and *hit
// is set when the plane lies ahead of the start; otherwise *hit is left untouched.
bool RayPlaneHit(const TVector4f& rayStart, const TVector4f& rayVector, const TVector4f& planePoint,
                 const TVector4f& planeNormal, TVector4f* hit = nullptr);

// Intersections of a ray (rayVector of unit length) with a sphere: 0, 1 or 2. With two,
// hit1 is the nearer; with one, hit1 is the touching point or, from inside, the exit point.
// Hits behind the start are not counted. Unused hit arguments are left untouched.
int RaySphereHits(const TVector4f& rayStart, const TVector4f& rayVector, const TVector4f& center,
                  float radius, TVector4f& hit1, TVector4f& hit2);

// Radius of the disc that a sphere seen from `distance` covers (radius*distance/sqrt(d²-r²)).
float ApparentSphereRadius(float distance, float radius);

// The six planes of the view volume of a combined model-view-projection matrix, each with a
// unit normal pointing inside.
TFrustum FrustumPlanesFromMatrix(const TMatrix& m);
// True when the sphere lies wholly outside at least one plane.
bool SphereOutsideFrustum(const TAffineVector& center, float radius, const TFrustum& frustum);
bool SphereOutsideFrustum(const TVector4f& center, float radius, const TFrustum& frustum);
// SphereOutsideFrustum of the sphere through the box corners.
bool BoxOutsideFrustum(const TAffineVector& min, const TAffineVector& max, const TFrustum& frustum);

// ---------------------------------------------------------------------------------------
// Scalar functions

// a*pi/180 with the Single constant.
inline float DegreesToRadians(float a) { return a * cPIdiv180; }
// a*pi/180 with the extended constant.
inline double DegreesToRadians(double a) { return a * cPIdiv180Ext; }
// Brings an angle in degrees into [-180, 180].
float WrapDegrees(float a);
// Sine and cosine of a (radians) in one call.
void SinAndCos(float a, float& s, float& c);
void SinAndCos(double a, double& s, double& c);
// atan2(sqrt(1 - x²), x); inputs slightly outside [-1, 1] from rounding give 0 or pi.
float ArcCosine(float x);
// base^exponent: 1 for exponent 0, 0 for base 0 and exponent > 0, IntegerPower for integral
// exponents (so negative bases work there), exp(exponent*ln base) otherwise.
float RaisePower(float base, float exponent);
// base^n by square-and-multiply on |n|; 1/result for negative n; 1 for n = 0.
float IntegerPower(float base, std::int64_t n);
// 1/sqrt(x)
inline float ReciprocalSqrt(float x) { return static_cast<float>(1.0 / std::sqrt(double(x))); }
// Nearest integer, ties to even. Saturates at the int64 limits; NaN gives 0.
std::int64_t RoundHalfEven(double x);
// Rounding towards zero as an integer (saturating at the int limits; NaN gives 0).
int TruncToInt(double x);
// Rounding towards zero as a float.
float TruncFloat(float x);
inline int MaxOfInts(int a, int b) { return a > b ? a : b; }
// lo when x < lo, hi when x > hi, else x.
inline float ClampSingle(float x, float lo, float hi) {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

}  // namespace WaterBasin
