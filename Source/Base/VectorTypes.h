// The packed value types in which the engine passes positions, directions, colours,
// texture coordinates and transforms, and the constants built from them.
//
// Every type is a plain record of 32-bit floats (64-bit for the double matrix) with no
// padding, so that arrays of them go to OpenGL vertex-array and matrix calls as they are.
// Components default to zero so that a declared value is never garbage.
#pragma once

#include <type_traits>

namespace WaterBasin {

// 3-component vector: positions and directions in vertex lists, normals, scale factors.
struct TAffineVector {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;

  // Component by index 0..2 (X, Y, Z).
  float& operator[](int i);
  const float& operator[](int i) const;
  // The three floats in memory order, for glVertex3fv / glNormal3fv.
  float* Data() { return &X; }
  const float* Data() const { return &X; }
};
using TVector3f = TAffineVector;

// 4-component vector: homogeneous points (W = 1), directions (W = 0), RGBA colours
// (X = red ... W = alpha) and planes (X, Y, Z = normal, W = offset).
struct TVector4f {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
  float W = 0.0f;

  // Component by index 0..3 (X, Y, Z, W).
  float& operator[](int i);
  const float& operator[](int i) const;
  // The four floats in memory order, for glColor4fv / glLightfv / glVertex4fv.
  float* Data() { return &X; }
  const float* Data() const { return &X; }
};
using TVector = TVector4f;

// 2D texture coordinate.
struct TTexPoint {
  float S = 0.0f;
  float T = 0.0f;

  float* Data() { return &S; }
  const float* Data() const { return &S; }
};

// 4x4 transform stored as four rows, row 0 first. Vectors are row vectors (v x M); row 3
// holds the translation. The 16 floats in memory order are what glLoadMatrixf and
// glMultMatrixf expect, so no transposition is needed on the way to OpenGL.
struct TMatrix {
  TVector4f V[4];

  TVector4f& operator[](int row) { return V[row]; }
  const TVector4f& operator[](int row) const { return V[row]; }
  float* Data() { return &V[0].X; }
  const float* Data() const { return &V[0].X; }
};

// The same 16 elements in double precision, in the same order, as GLU's projection and
// unprojection routines take them.
struct TDoubleMatrix {
  double E[16] = {};

  double* Data() { return E; }
  const double* Data() const { return E; }
};

// Six clipping planes (a, b, c, d) with unit normals pointing into the visible volume,
// in the order in which FrustumPlanesFromMatrix produces them.
struct TFrustum {
  TVector4f pLeft;
  TVector4f pTop;
  TVector4f pRight;
  TVector4f pBottom;
  TVector4f pNear;
  TVector4f pFar;
};

// Arrays of these types are handed to OpenGL as raw memory: no padding, no hidden members.
static_assert(sizeof(TAffineVector) == 3 * sizeof(float) && alignof(TAffineVector) == alignof(float));
static_assert(sizeof(TVector4f) == 4 * sizeof(float) && alignof(TVector4f) == alignof(float));
static_assert(sizeof(TTexPoint) == 2 * sizeof(float) && alignof(TTexPoint) == alignof(float));
static_assert(sizeof(TMatrix) == 16 * sizeof(float));
static_assert(sizeof(TDoubleMatrix) == 16 * sizeof(double));
static_assert(sizeof(TFrustum) == 6 * sizeof(TVector4f));
static_assert(std::is_standard_layout_v<TAffineVector> && std::is_trivially_copyable_v<TAffineVector>);
static_assert(std::is_standard_layout_v<TVector4f> && std::is_trivially_copyable_v<TVector4f>);
static_assert(std::is_standard_layout_v<TTexPoint> && std::is_trivially_copyable_v<TTexPoint>);
static_assert(std::is_standard_layout_v<TMatrix> && std::is_trivially_copyable_v<TMatrix>);
static_assert(std::is_standard_layout_v<TDoubleMatrix> && std::is_trivially_copyable_v<TDoubleMatrix>);
static_assert(std::is_standard_layout_v<TFrustum> && std::is_trivially_copyable_v<TFrustum>);

// Indexed access goes through member pointers, which is well-defined (unlike pointer
// arithmetic across members) and folds to a plain offset for constant indices.
inline constexpr float TAffineVector::* cAffineComponents[3] = {&TAffineVector::X, &TAffineVector::Y,
                                                                &TAffineVector::Z};
inline constexpr float TVector4f::* cVector4fComponents[4] = {&TVector4f::X, &TVector4f::Y,
                                                              &TVector4f::Z, &TVector4f::W};

inline float& TAffineVector::operator[](int i) { return this->*cAffineComponents[i]; }
inline const float& TAffineVector::operator[](int i) const { return this->*cAffineComponents[i]; }
inline float& TVector4f::operator[](int i) { return this->*cVector4fComponents[i]; }
inline const float& TVector4f::operator[](int i) const { return this->*cVector4fComponents[i]; }

// ---------------------------------------------------------------------------------------
// Constants

inline constexpr TAffineVector NullVector{0.0f, 0.0f, 0.0f};
inline constexpr TAffineVector XVector{1.0f, 0.0f, 0.0f};
inline constexpr TAffineVector YVector{0.0f, 1.0f, 0.0f};
inline constexpr TAffineVector ZVector{0.0f, 0.0f, 1.0f};
inline constexpr TAffineVector XYZVector{1.0f, 1.0f, 1.0f};

inline constexpr TVector4f NullHmgVector{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr TVector4f XHmgVector{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr TVector4f YHmgVector{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr TVector4f ZHmgVector{0.0f, 0.0f, 1.0f, 0.0f};
// The homogeneous W axis, which is also the origin as a point.
inline constexpr TVector4f WHmgVector{0.0f, 0.0f, 0.0f, 1.0f};

inline constexpr TMatrix IdentityHmgMatrix{{{1.0f, 0.0f, 0.0f, 0.0f},
                                            {0.0f, 1.0f, 0.0f, 0.0f},
                                            {0.0f, 0.0f, 1.0f, 0.0f},
                                            {0.0f, 0.0f, 0.0f, 1.0f}}};

inline constexpr double cPI = 3.141592653589793238462643383279502884;
// Degrees to radians: the Single constant and the extended one.
inline constexpr float cPIdiv180 = 0.0174532924f;
inline constexpr double cPIdiv180Ext = 0.017453292519943295;
// 1/360 as a Single (0.00277777785), used by WrapDegrees.
inline constexpr float cInv360 = 0.00277777785f;

// Below this magnitude a determinant (MatInvert) or a squared row scale
// (MatInvertUniformScaled) counts as singular and the inversion yields the identity.
inline constexpr float cSingularEpsilon = 1e-40f;
// Below this magnitude the dot product of a ray direction and a plane normal counts as
// parallel (RayPlaneHit).
inline constexpr float cParallelEpsilon = 1e-30f;

}  // namespace WaterBasin
