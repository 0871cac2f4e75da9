// Vector, matrix, ray, frustum and scalar operations.
#include "Base/VectorGeometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace WaterBasin;

namespace {

// Rounded to float this is slightly larger than pi, so the sine and cosine of its fractions miss 0
// by a little. That is why many rotation checks pass an absolute tolerance.
constexpr float kPi = 3.14159265358979f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Distance in units in the last place between two finite floats.
std::int64_t UlpDistance(float a, float b) {
  // Maps the bits of a float to an integer that grows with its value. Positive floats already do
  // so, but negative ones count the wrong way, so they are mirrored: -0.0 becomes 0, the same as
  // +0.0, and the smallest negative denormal becomes -1.
  auto ordered = [](float f) {
    const std::int32_t i = std::bit_cast<std::int32_t>(f);
    return i < 0 ? std::int64_t(std::numeric_limits<std::int32_t>::min()) - i : std::int64_t(i);
  };
  // Needs 64 bits, because the distance between a large negative and a large positive float does
  // not fit in 32.
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// Within 4 ULP, or within absTol (for results that should be 0 but come from sin/cos of
// a rounded angle).
bool Close(float actual, float expected, float absTol) {
  // NaN is settled first, since comparing with it is false and its bit pattern has no useful
  // distance.
  if (std::isnan(expected)) return std::isnan(actual);
  // Infinity must match exactly. By bits the largest finite float is one step away from it and
  // would otherwise pass as close.
  if (std::isinf(expected)) return actual == expected;
  // Around an expected 0, four steps cover only the tiniest denormals, so a result such as 4e-8
  // passes through absTol alone. With absTol 0 the step count decides.
  return UlpDistance(actual, expected) <= 4 || std::fabs(actual - expected) <= absTol;
}

std::string Show(const TVector4f& v) {
  std::ostringstream s;
  // Nine significant digits are enough to tell two different floats apart, so a failure does not
  // print two equal-looking vectors.
  s.precision(9);
  s << "(" << v.X << ", " << v.Y << ", " << v.Z << ", " << v.W << ")";
  return s.str();
}
std::string Show(const TAffineVector& v) { return Show(Vec4FromAffine(v, 0.0f)); }

::testing::AssertionResult FloatClose(float actual, float expected, float absTol = 0.0f) {
  if (Close(actual, expected, absTol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::setprecision(9) << actual << " != " << expected;
}

::testing::AssertionResult VecClose(const TVector4f& actual, const TVector4f& expected, float absTol = 0.0f) {
  // W is compared like the other components, so a point and a direction with equal coordinates do
  // not match.
  for (int i = 0; i < 4; ++i)
    if (!Close(actual[i], expected[i], absTol))
      return ::testing::AssertionFailure() << Show(actual) << " != " << Show(expected);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult VecClose(const TAffineVector& actual, const TAffineVector& expected,
                                    float absTol = 0.0f) {
  // Both sides get the same W, so the fourth comparison cannot fail.
  return VecClose(Vec4FromAffine(actual, 0.0f), Vec4FromAffine(expected, 0.0f), absTol);
}

::testing::AssertionResult MatClose(const TMatrix& actual, const TMatrix& expected, float absTol = 0.0f) {
  for (int r = 0; r < 4; ++r) {
    // The row result is tested as a bool and its message reused, so a failure names the first bad
    // row together with both of its vectors.
    auto row = VecClose(actual[r], expected[r], absTol);
    if (!row) return ::testing::AssertionFailure() << "row " << r << ": " << row.message();
  }
  return ::testing::AssertionSuccess();
}

// Vectors are rows multiplied from the left, so the offset sits in row 3, where W = 1 adds it once
// and W = 0 leaves it out.
TMatrix Translation(float x, float y, float z) {
  TMatrix m = IdentityHmgMatrix;
  m[3] = {x, y, z, 1.0f};
  return m;
}

// A rotation, a non-uniform scale and a translation: a general invertible transform.
TMatrix GeneralTransform() {
  TMatrix m = MatRotationAroundAxis(Vec3Set(1.0f, 2.0f, 3.0f), 0.7f);
  // The scale is the left factor, so it acts on a row vector before the rotation does.
  MatMultiply(MatScaleTranslation(Vec3Set(2.0f, 0.5f, 3.0f), NullVector), m, m);
  // Row 3 is written last so that the offset is neither scaled nor rotated. Earlier it would have
  // been changed by the product.
  m[3] = {4.0f, -2.0f, 7.0f, 1.0f};
  return m;
}

// Singular on purpose: its rows rise by equal steps, so row 0 - 2 * row 1 + row 2 is zero. It is
// also not symmetric, so swapped indices show up.
const TMatrix kA{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
const TMatrix kB{{{2, 0, 1, 3}, {1, 1, 0, 2}, {0, 3, 1, 1}, {4, 1, 2, 0}}};  // determinant -32

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and component-wise operations

TEST(VectorConstruction, PointsHaveWOneAndDirectionsWZero) {
  EXPECT_TRUE(Vec4Equal(PointFromVec4({1, 2, 3, 7}), {1, 2, 3, 1}));
  EXPECT_TRUE(Vec4Equal(PointFromAffine({1, 2, 3}), {1, 2, 3, 1}));
  EXPECT_TRUE(Vec4Equal(PointSet(1, 2, 3), {1, 2, 3, 1}));
  EXPECT_TRUE(Vec4Equal(Vec4FromAffine({1, 2, 3}, 5), {1, 2, 3, 5}));
  // The cross product gives a direction, so W comes out 0 although both inputs carry W = 1.
  EXPECT_TRUE(Vec4Equal(Vec3Cross(TVector4f{1, 0, 0, 1}, TVector4f{0, 1, 0, 1}), {0, 0, 1, 0}));
  // The length is taken from X, Y and Z: sqrt(9 + 16) = 5 gives 0.6 and 0.8. Counting W would
  // divide by sqrt(26).
  EXPECT_TRUE(VecClose(Vec4Normalize({0, 3, 4, 1}), {0, 0.6f, 0.8f, 0}));
  EXPECT_EQ(Vec4Normalize({0, 3, 4, 1}).W, 0.0f);
  TAffineVector v;
  Vec3Set(v, 4, 5, 6);
  EXPECT_TRUE(Vec3Equal(v, {4, 5, 6}));
}

TEST(VectorArithmetic, FormsAgreeAndOutMayAliasAnInput) {
  const TVector4f a{1, 2, 3, 4}, b{10, 20, 30, 40};
  TVector4f out = a;
  // Computes a + b * 0.5 with the output also serving as an input: 1 + 10 * 0.5 = 6 and 4 + 40 *
  // 0.5 = 24. The variable is reset to a before the next operation, as each one overwrites it.
  Vec4AddScaled(out, b, 0.5f, out);
  EXPECT_TRUE(Vec4Equal(out, {6, 12, 18, 24}));
  out = a;
  Vec4Sub(out, b, out);
  EXPECT_TRUE(Vec4Equal(out, {-9, -18, -27, -36}));
  out = a;
  Vec4SubInPlace(out, b);
  EXPECT_TRUE(Vec4Equal(out, {-9, -18, -27, -36}));
  EXPECT_TRUE(Vec4Equal(Vec4Negate(a), {-1, -2, -3, -4}));  // W is negated too
  out = a;
  Vec4ScaleInPlace(out, 2);
  EXPECT_TRUE(Vec4Equal(out, {2, 4, 6, 8}));
  out = a;
  Vec4MulComponents(out, b);
  EXPECT_TRUE(Vec4Equal(out, {10, 40, 90, 160}));

  TAffineVector v{1, 2, 3};
  Vec3AddScaledInPlace(v, {1, 1, 1}, -2);
  EXPECT_TRUE(Vec3Equal(v, {-1, 0, 1}));
  EXPECT_TRUE(Vec3Equal(Vec3Blend({1, 0, 0}, {0, 1, 0}, 0.25f, 0.75f), {0.25f, 0.75f, 0}));
  Vec3NegateInPlace(v);
  // Vec3Equal compares bits, and negating 0 gives -0.0, so the expected value must carry the sign
  // as well.
  EXPECT_TRUE(Vec3Equal(v, {1, -0.0f, -1}));

  // The cross product reads all of both inputs before it writes.
  TVector4f c{1, 0, 0, 1};
  // If X were stored before Z is computed, Z would become 0 * 1 - 0 * 0 = 0 and not 1 * 1 - 0 * 0
  // = 1.
  Vec3Cross(c, TVector4f{0, 1, 0, 0}, c);
  EXPECT_TRUE(Vec4Equal(c, {0, 0, 1, 0}));
}

// ---------------------------------------------------------------------------------------
// Products, lengths, normalisation

TEST(VectorProducts, CrossProductIsRightHandedAndAntiCommutative) {
  struct Case { TAffineVector a, b, expected; };
  // The first three rows are the cyclic order of the axes and fix the handedness. The general case
  // is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  const Case cases[] = {
      {XVector, YVector, ZVector},
      {YVector, ZVector, XVector},
      {ZVector, XVector, YVector},
      {YVector, XVector, {0, 0, -1}},
      {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
      {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}},  // parallel
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(VecClose(Vec3Cross(c.a, c.b), c.expected)) << Show(c.a) << " x " << Show(c.b);
    // Negating the parallel case gives -0.0 components. VecClose treats them as equal to 0, which
    // the bitwise Vec3Equal would not.
    EXPECT_TRUE(VecClose(Vec3Cross(c.b, c.a), Vec3Negate(c.expected)));
  }
}

TEST(VectorProducts, DotProductsAndLengths) {
  // 4 - 10 + 18 = 12. The inputs are small integers whose squares and sums are exact in float, so
  // these checks can ask for exact equality.
  EXPECT_EQ(Vec3Dot(TAffineVector{1, 2, 3}, TAffineVector{4, -5, 6}), 12.0f);
  EXPECT_EQ(Vec3Dot(TVector4f{1, 2, 3, 100}, TVector4f{4, -5, 6, 100}), 12.0f);  // W ignored
  // The fourth product takes part here: 12 + 4 * 0.5 = 14.
  EXPECT_EQ(Vec4Dot({1, 2, 3, 4}, {4, -5, 6, 0.5f}), 14.0f);
  EXPECT_EQ(Vec2Length(3, 4), 5.0f);
  EXPECT_EQ(Vec2SquaredLength(3, 4), 25.0f);
  EXPECT_EQ(Vec3Length(TAffineVector{2, 3, 6}), 7.0f);
  EXPECT_EQ(Vec3Length(TVector4f{2, 3, 6, 50}), 7.0f);
  EXPECT_EQ(Vec3SquaredLength(TAffineVector{2, 3, 6}), 49.0f);
  EXPECT_EQ(Vec3SquaredDistance(TAffineVector{1, 1, 1}, TAffineVector{3, 4, 7}), 49.0f);
  // The differences are 2, 3 and 6, so the result is 4 + 9 + 36 = 49. The W values 9 and 0 differ
  // to show that they are left out.
  EXPECT_EQ(Vec3SquaredDistance(TVector4f{1, 1, 1, 9}, TVector4f{3, 4, 7, 0}), 49.0f);
}

TEST(VectorNormalize, GivesUnitVectorsInTheSameDirection) {
  struct Case { TAffineVector v, expected; };
  // The extreme lengths guard the intermediate precision. The squares of 3e30 are near 9e60, far
  // above the float range, and would overflow if the sum were kept in a float.
  const Case cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, -7}, {0, 0, -1}},
      {{1, 1, 1}, {0.577350269f, 0.577350269f, 0.577350269f}},
      // Squared in Single arithmetic this would underflow to zero.
      {{1e-30f, 0, 0}, {1, 0, 0}},
      {{3e30f, 4e30f, 0}, {0.6f, 0.8f, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(VecClose(Vec3Normalize(c.v), c.expected)) << Show(c.v);
    TAffineVector inPlace = c.v;
    Vec3NormalizeInPlace(inPlace);
    // Exact equality is intended: the in-place form has to give the same bits as the returning
    // form.
    EXPECT_TRUE(Vec3Equal(inPlace, Vec3Normalize(c.v)));
    EXPECT_TRUE(VecClose(Vec4Normalize(Vec4FromAffine(c.v, 5)), Vec4FromAffine(c.expected, 0)));
  }
}

TEST(VectorNormalize, ZeroVectorStaysFinite) {
  // Dividing by a zero length would give NaN. The test asks for finite components and leaves open
  // which vector comes back.
  const TAffineVector n = Vec3Normalize(NullVector);
  EXPECT_TRUE(std::isfinite(n.X) && std::isfinite(n.Y) && std::isfinite(n.Z)) << Show(n);
  const TVector4f n4 = Vec4Normalize({0, 0, 0, 1});
  EXPECT_TRUE(std::isfinite(n4.X) && std::isfinite(n4.Y) && std::isfinite(n4.Z)) << Show(n4);
  EXPECT_EQ(n4.W, 0.0f);
}

TEST(VectorNormalize, ArrayFormNormalisesEveryVector) {
  std::vector<TAffineVector> vs{{3, 4, 0}, {0, 0, 2}, {0, -5, 0}};
  Vec3NormalizeArray(vs.data(), static_cast<int>(vs.size()));
  EXPECT_TRUE(VecClose(vs[0], {0.6f, 0.8f, 0}));
  EXPECT_TRUE(VecClose(vs[1], {0, 0, 1}));
  EXPECT_TRUE(VecClose(vs[2], {0, -1, 0}));
  Vec3NormalizeArray(nullptr, 3);  // no storage: nothing to do, no crash
}

// Takes v - n * dot(v, n), which is right for a unit n, as both calls pass. For (2, 0, 1) and n =
// (1, 1, 0) / sqrt(2) the dot is sqrt(2), the part along n is (1, 1, 0), and (1, -1, 1) remains.
TEST(VectorProducts, RemoveComponentLeavesThePerpendicularPart) {
  EXPECT_TRUE(VecClose(Vec3RemoveComponent({3, 4, 5}, YVector), {3, 0, 5}));
  const TAffineVector n = Vec3Normalize({1, 1, 0});
  const TAffineVector r = Vec3RemoveComponent({2, 0, 1}, n);
  EXPECT_TRUE(VecClose(r, {1, -1, 1}, 1e-6f));
  EXPECT_NEAR(Vec3Dot(r, n), 0.0f, 1e-6f);
}

// ---------------------------------------------------------------------------------------
// Comparison

TEST(VectorCompare, EqualityIsBitwiseButZeroTestIsNumeric) {
  EXPECT_TRUE(Vec4Equal({1, 0, 0, 1}, {1, 0, 0, 1}));
  EXPECT_FALSE(Vec4Equal({1, 0, 0, 1}, {1, 0, 0, 0}));  // W takes part
  // Equal as numbers, but the sign bit differs. A caller that needs 0 and -0.0 to match must use
  // Vec3IsZero or compare the components itself.
  EXPECT_FALSE(Vec4Equal({0, 0, 0, 0}, {-0.0f, 0, 0, 0}));
  // The bitwise view again: the same NaN pattern equals itself, which the == operator would deny.
  EXPECT_TRUE(Vec4Equal({kNaN, 0, 0, 0}, {kNaN, 0, 0, 0}));
  EXPECT_TRUE(Vec3Equal({1, 2, 3}, {1, 2, 3}));
  EXPECT_FALSE(Vec3Equal({1, 2, 3}, {1, 2, std::nextafter(3.0f, 4.0f)}));
  EXPECT_FALSE(Vec3Equal({0, 0, 0}, {0, -0.0f, 0}));
  EXPECT_TRUE(Vec3IsZero(TAffineVector{-0.0f, 0, -0.0f}));
  EXPECT_TRUE(Vec3IsZero(TVector4f{0, 0, 0, 1}));
  // The smallest magnitudes must still count as nonzero. A test by squared length in float would
  // turn 1e-38 into 0 and wrongly report a zero vector.
  EXPECT_FALSE(Vec3IsZero(TAffineVector{0, 1e-38f, 0}));
}

// ---------------------------------------------------------------------------------------
// Matrices

TEST(MatrixProduct, IdentityOnEitherSideReturnsTheOtherOperand) {
  for (const TMatrix& m : {kA, kB, GeneralTransform(), Translation(1, 2, 3)}) {
    EXPECT_TRUE(MatClose(MatMultiply(IdentityHmgMatrix, m), m));
    EXPECT_TRUE(MatClose(MatMultiply(m, IdentityHmgMatrix), m));
  }
}

TEST(MatrixProduct, RowTimesColumnInTheGivenOrder) {
  // Worked entry: row 0 of kA with column 0 of kB is 1*2 + 2*1 + 3*0 + 4*4 = 20. In the other
  // order the first entry is 2*1 + 0*5 + 1*9 + 3*13 = 50, so a swapped product cannot pass.
  const TMatrix ab{{{20, 15, 12, 10}, {48, 35, 28, 34}, {76, 55, 44, 58}, {104, 75, 60, 82}}};
  const TMatrix ba{{{50, 56, 62, 68}, {32, 36, 40, 44}, {37, 42, 47, 52}, {27, 34, 41, 48}}};
  EXPECT_TRUE(MatClose(MatMultiply(kA, kB), ab));
  EXPECT_TRUE(MatClose(MatMultiply(kB, kA), ba));

  TMatrix out;
  MatMultiply(kA, kB, out);
  EXPECT_TRUE(MatClose(out, ab));
  TMatrix left = kA, right = kB;
  // The output is the left operand here and the right operand in the next call. Both must read
  // their input before overwriting it.
  MatMultiplyAliased(left, kB, left);
  MatMultiplyAliased(kA, right, right);
  EXPECT_TRUE(MatClose(left, ab));
  EXPECT_TRUE(MatClose(right, ab));
}

TEST(MatrixProduct, ProductAppliesTheFirstTransformFirst) {
  // Translate then rotate -90 degrees about Z: (1,0,0) -> (2,0,0) -> (0,-2,0).
  const TMatrix m = MatMultiply(Translation(1, 0, 0), MatRotationAroundAxis(ZVector, kPi / 2));
  EXPECT_TRUE(VecClose(Vec4Transform({1, 0, 0, 1}, m), {0, -2, 0, 1}, 1e-6f));
  const TVector4f v{0.3f, -1.2f, 2.5f, 1};
  const TMatrix g = GeneralTransform();
  // Transforming by a product must equal transforming in two steps, left factor first. kB has a W
  // column of its own, so the fourth component is covered too.
  EXPECT_TRUE(VecClose(Vec4Transform(v, MatMultiply(g, kB)), Vec4Transform(Vec4Transform(v, g), kB), 1e-5f));
}

TEST(MatrixTransform, TranslationRowMovesPointsButNotDirections) {
  const TMatrix t = Translation(10, 20, 30);
  EXPECT_TRUE(Vec4Equal(Vec4Transform({1, 2, 3, 1}, t), {11, 22, 33, 1}));
  EXPECT_TRUE(Vec4Equal(Vec4Transform({1, 2, 3, 0}, t), {1, 2, 3, 0}));
  // v x M: component c is the dot of v with column c.
  EXPECT_TRUE(Vec4Equal(Vec4Transform({1, 0, 0, 0}, kA), kA[0]));
  // Picks the sum of rows 0 and 1 of kB: (2+1, 0+1, 1+0, 3+2) = (3, 1, 1, 5).
  EXPECT_TRUE(Vec4Equal(Vec4Transform({1, 1, 0, 0}, kB), {3, 1, 1, 5}));
  TVector4f v{1, 2, 3, 1};
  Vec4Transform(v, t, v);
  EXPECT_TRUE(Vec4Equal(v, {11, 22, 33, 1}));
}

// The axis is normalised inside, as the lengths 5, 3 and 0.1 in the table show. A positive angle
// turns X towards -Y about Z, the reverse of the usual counterclockwise sense, so callers have to
// mind the sign.
TEST(MatrixRotation, TurnsByMinusTheAngleAboutAnyAxisLength) {
  struct Case { TAffineVector axis; float degrees; TVector4f v, expected; };
  const Case cases[] = {
      {{0, 0, 5}, 90, {1, 0, 0, 0}, {0, -1, 0, 0}},
      {{3, 0, 0}, 90, {0, 1, 0, 0}, {0, 0, -1, 0}},
      {{0, 0.1f, 0}, 90, {0, 0, 1, 0}, {-1, 0, 0, 0}},
      {{0, 0, 1}, -90, {1, 0, 0, 1}, {0, 1, 0, 1}},  // a point keeps W = 1
      {{0, 0, 1}, 180, {1, 2, 0, 0}, {-1, -2, 0, 0}},
      {{1, 1, 1}, 120, {1, 0, 0, 0}, {0, 0, 1, 0}},  // -120 deg about the diagonal: X -> Z
      {{2, -1, 4}, 0, {1, 2, 3, 0}, {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    const TMatrix m = MatRotationAroundAxis(c.axis, DegreesToRadians(c.degrees));
    EXPECT_TRUE(VecClose(Vec4Transform(c.v, m), c.expected, 1e-6f)) << Show(c.axis) << " " << c.degrees;
    // The rotation works in place, so v is loaded afresh before each form. The affine and the
    // four-component axis must agree with the matrix result.
    TVector4f v = c.v;
    Vec4RotateAroundAxis(v, c.axis, DegreesToRadians(c.degrees));
    EXPECT_TRUE(VecClose(v, c.expected, 1e-6f));
    v = c.v;
    Vec4RotateAroundAxis(v, Vec4FromAffine(c.axis, 0), DegreesToRadians(c.degrees));
    EXPECT_TRUE(VecClose(v, c.expected, 1e-6f));
  }
}

TEST(MatrixRotation, IsOrthonormalWithUnitDeterminant) {
  const TMatrix m = MatRotationAroundAxis(Vec3Set(1, -2, 0.5f), 1.1f);
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(FloatClose(Vec3Length(m[r]), 1.0f)) << r;
    // The step (r + 1) % 3 pairs the rows 0-1, 1-2 and 2-0, so each pair is tested once.
    EXPECT_NEAR(Vec3Dot(m[r], m[(r + 1) % 3]), 0.0f, 1e-6f);
  }
  // Unit perpendicular rows could also describe a mirror image. A determinant of +1 rules that
  // out.
  EXPECT_TRUE(FloatClose(MatDeterminant(m), 1.0f));
}

TEST(MatrixBasics, TransposeScaleTranslationAndDoubleCopy) {
  TMatrix t = kA;
  MatTranspose(t);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t[r][c], kA[c][r]);

  TMatrix s = kA;
  MatScaleAll(s, -0.5f);
  EXPECT_TRUE(Vec4Equal(s[3], {-6.5f, -7, -7.5f, -8}));

  // The scale is applied before the offset: 1*2 + 5 = 7, 1*3 + 6 = 9, 1*4 + 7 = 11.
  const TMatrix st = MatScaleTranslation(Vec3Set(2, 3, 4), Vec3Set(5, 6, 7));
  EXPECT_TRUE(Vec4Equal(Vec4Transform({1, 1, 1, 1}, st), {7, 9, 11, 1}));
  // The W values of these arguments are 0, yet the matrix must match the affine form, so they may
  // not end up in its W column.
  const TMatrix st4 = MatScaleTranslation(TVector4f{2, 3, 4, 0}, TVector4f{5, 6, 7, 0});
  EXPECT_TRUE(MatClose(st4, st));

  // Same element order, so the double copy can go to GLU as it is.
  const TDoubleMatrix d = MatDoubleCopy(kA);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.E[i], kA.Data()[i]);
}

TEST(MatrixDeterminant, CofactorExpansion) {
  EXPECT_TRUE(FloatClose(MatDeterminant(kB), -32.0f));
  // Exact equality holds because the products are small integers that float represents without
  // rounding.
  EXPECT_EQ(MatDeterminant(kA), 0.0f);  // rows in arithmetic progression
  EXPECT_EQ(MatDeterminant(IdentityHmgMatrix), 1.0f);
  // The product of the scales, 2 * 3 * 4 = 24. The translation does not contribute.
  EXPECT_TRUE(FloatClose(MatDeterminant(MatScaleTranslation(Vec3Set(2, 3, 4), Vec3Set(9, 9, 9))), 24.0f));
}

// The adjugate is the inverse before the division by the determinant. Checking both orders catches
// a missing transpose, and the entries are small integers, so no absolute tolerance is needed.
TEST(MatrixDeterminant, AdjugateTimesMatrixIsDeterminantTimesIdentity) {
  TMatrix adj = kB;
  MatAdjugate(adj);
  TMatrix expected = IdentityHmgMatrix;
  MatScaleAll(expected, -32.0f);
  EXPECT_TRUE(MatClose(MatMultiply(kB, adj), expected));
  EXPECT_TRUE(MatClose(MatMultiply(adj, kB), expected));
}

// MatInvert reports no error: a determinant near zero silently gives the identity. The limit is
// absolute, so tiny, a uniform scale that has an inverse on paper, is treated as singular as well.
TEST(MatrixInvert, SingularMatricesBecomeTheIdentity) {
  TMatrix duplicateRows = kB;
  duplicateRows[2] = duplicateRows[1];
  TMatrix tiny = IdentityHmgMatrix;
  MatScaleAll(tiny, 1e-11f);  // determinant 1e-44, below the threshold
  // Each matrix is copied into m, because MatInvert overwrites its argument and the elements of
  // the list are const.
  for (TMatrix m : {TMatrix{}, kA, duplicateRows, tiny}) {
    MatInvert(m);
    EXPECT_TRUE(MatClose(m, IdentityHmgMatrix));
  }
}

TEST(MatrixInvert, InvertsTranslationsAndGeneralTransforms) {
  TMatrix t = Translation(1, 2, 3);
  MatInvert(t);
  EXPECT_TRUE(MatClose(t, Translation(-1, -2, -3)));

  TMatrix b = kB;
  MatInvert(b);
  EXPECT_TRUE(MatClose(MatMultiply(kB, b), IdentityHmgMatrix, 1e-6f));
  const TMatrix g = GeneralTransform();
  TMatrix gi = g;
  MatInvert(gi);
  EXPECT_TRUE(MatClose(MatMultiply(g, gi), IdentityHmgMatrix, 1e-5f));
  // A round trip of a point also checks that the inverse undoes the translation in the right
  // order.
  EXPECT_TRUE(VecClose(Vec4Transform(Vec4Transform({1, 2, 3, 1}, g), gi), {1, 2, 3, 1}, 1e-5f));
}

TEST(MatrixInvert, UniformScaledInverse) {
  TMatrix m = IdentityHmgMatrix;
  MatScaleAll(m, 2.0f);
  // MatScaleAll doubled W as well, so the whole row is replaced to bring W back to 1.
  m[3] = {2, 0, 0, 1};
  TMatrix expected = IdentityHmgMatrix;
  MatScaleAll(expected, 0.5f);
  // The inverse offset is the negated offset divided by the scale: -2 * 0.5 = -1.
  expected[3] = {-1, 0, 0, 1};
  EXPECT_TRUE(MatClose(MatInvertUniformScaled(m), expected));

  // Rotation times a uniform scale plus translation: agrees with the general inverse.
  TMatrix r = MatRotationAroundAxis(Vec3Set(1, 2, 3), 0.9f);
  MatScaleAll(r, 3.0f);
  r[3] = {5, -6, 7, 1};
  TMatrix general = r;
  MatInvert(general);
  EXPECT_TRUE(MatClose(MatInvertUniformScaled(r), general, 1e-5f));
  MatInvertUniformScaled(r, r);  // out may be the input
  EXPECT_TRUE(MatClose(r, general, 1e-5f));

  TMatrix degenerate = Translation(4, 5, 6);
  // A zero row leaves no scale to divide by, and the result falls back to the identity, as it does
  // in MatInvert. The translation is dropped with it.
  degenerate[0] = {0, 0, 0, 0};
  EXPECT_TRUE(MatClose(MatInvertUniformScaled(degenerate), IdentityHmgMatrix));
}

TEST(MatrixOrthonormalize, RebuildsAnOrthonormalRotationAndDropsTranslation) {
  // Rows 0 and 1 lie in the XY plane but are neither unit length nor perpendicular. The old row 2
  // and the W values are noise that must not survive.
  TMatrix m{{{2, 0.3f, 0, 7}, {0.5f, 3, 0, 8}, {9, 9, 9, 9}, {4, 5, 6, 2}}};
  MatOrthonormalize(m);
  EXPECT_TRUE(VecClose(m[1], Vec4Normalize({0.5f, 3, 0, 0})));  // row 1 keeps its direction
  // Row 2 is rebuilt from the other two and not from its old value: the cross product of rows 0
  // and 1 has Z = 2*3 - 0.3*0.5 = 5.85, hence +Z.
  EXPECT_TRUE(VecClose(m[2], {0, 0, 1, 0}, 1e-6f));
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(FloatClose(Vec3Length(m[r]), 1.0f)) << r;
    EXPECT_NEAR(Vec3Dot(m[r], m[(r + 1) % 3]), 0.0f, 1e-6f) << r;
    EXPECT_EQ(m[r].W, 0.0f) << r;
  }
  EXPECT_TRUE(Vec4Equal(m[3], {0, 0, 0, 1}));
  EXPECT_TRUE(FloatClose(MatDeterminant(m), 1.0f));  // right-handed
  EXPECT_GT(m[0].X, 0.9f);  // row 0 stays in the plane of the old rows 0 and 1, near X
}

TEST(MatrixOrthonormalize, ScaledRotationGivesBackTheRotation) {
  const TMatrix rotation = MatRotationAroundAxis(Vec3Set(-1, 2, 2), 0.8f);
  TMatrix m = rotation;
  // Three different factors, so a method that assumed one common scale would fail here.
  m[0] = Vec4Scale(m[0], 2.0f);
  m[1] = Vec4Scale(m[1], 0.25f);
  m[2] = Vec4Scale(m[2], 5.0f);
  m[3] = {1, 2, 3, 1};
  MatOrthonormalize(m);
  EXPECT_TRUE(MatClose(m, rotation, 1e-6f));
}

// ---------------------------------------------------------------------------------------
// Geometric queries

TEST(GeometryQueries, TriangleNormalFollowsTheWinding) {
  EXPECT_TRUE(VecClose(TriangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), ZVector));
  EXPECT_TRUE(VecClose(TriangleNormal({0, 0, 0}, {0, 3, 0}, {2, 0, 0}), {0, 0, -1}));
  // The normal is the cross product of the edges from the first corner: (0, 0, 4) x (3, 0, 0) =
  // (0, 12, 0), which normalises to +Y.
  EXPECT_TRUE(VecClose(TriangleNormal({1, 1, 1}, {1, 1, 5}, {4, 1, 1}), YVector));
}

TEST(GeometryQueries, RayPlaneHit) {
  const TVector4f planePoint{0, 2, 0, 1}, up{0, 1, 0, 0};
  // The two flags differ because the answer depends on whether a hit point is asked for. With one,
  // the plane must lie ahead of the start; without one, it is enough that the ray is not parallel
  // to it.
  struct Case { TVector4f start, dir; bool withHit, withoutHit; TVector4f hit; };
  const Case cases[] = {
      {{1, 0, 1, 1}, {0, 1, 0, 0}, true, true, {1, 2, 1, 1}},    // straight up
      {{0, 0, 0, 1}, {1, 1, 0, 0}, true, true, {2, 2, 0, 1}},    // slanted
      {{0, 5, 0, 1}, {0, -2, 0, 0}, true, true, {0, 2, 0, 1}},   // from above, against the normal
      {{0, 0, 0, 1}, {0, -1, 0, 0}, false, true, {}},            // pointing away: behind the start
      {{0, 0, 0, 1}, {1, 0, 0, 0}, false, false, {}},            // parallel
      {{0, 0, 0, 1}, {1, 1e-31f, 0, 0}, false, false, {}},       // parallel within the threshold
      {{0, 2, 0, 1}, {0, 1, 0, 0}, false, true, {}},             // starts on the plane: t = 0
  };
  for (const Case& c : cases) {
    // A value no case can produce, so a write to the argument without a hit would be noticed.
    const TVector4f sentinel{-9, -9, -9, -9};
    TVector4f hit = sentinel;
    EXPECT_EQ(RayPlaneHit(c.start, c.dir, planePoint, up, &hit), c.withHit) << Show(c.start) << Show(c.dir);
    // Same ray without the output argument. For the row pointing away from the plane this gives
    // true where the call above gives false.
    EXPECT_EQ(RayPlaneHit(c.start, c.dir, planePoint, up), c.withoutHit) << Show(c.start) << Show(c.dir);
    // Without a hit the argument is left untouched.
    EXPECT_TRUE(c.withHit ? VecClose(hit, c.hit) : VecClose(hit, sentinel)) << Show(c.start) << Show(c.dir);
  }
}

TEST(GeometryQueries, RaySphereHits) {
  const TVector4f center{0, 0, 0, 1};
  struct Case { TVector4f start, dir; int count; TVector4f hit1, hit2; };
  // Radius 2 throughout. From (-5, 0, 0) the centre is 5 ahead and the half chord is 2, so the
  // hits lie at distances 3 and 7, nearer one first. From inside, the entry lies behind the start
  // and the exit moves into the first slot. A start on the surface counts as a hit at distance 0,
  // unlike in RayPlaneHit.
  const Case cases[] = {
      {{-5, 0, 0, 1}, {1, 0, 0, 0}, 2, {-2, 0, 0, 1}, {2, 0, 0, 1}},  // through the centre
      {{0, 0, 0, 1}, {0, 1, 0, 0}, 1, {0, 2, 0, 1}, {}},               // from the centre
      {{1, 0, 0, 1}, {-1, 0, 0, 0}, 1, {-2, 0, 0, 1}, {}},             // from inside: exit point
      {{-5, 2, 0, 1}, {1, 0, 0, 0}, 1, {0, 2, 0, 1}, {}},              // grazing
      {{5, 2, 0, 1}, {1, 0, 0, 0}, 0, {}, {}},                         // grazing behind the start
      {{-5, 3, 0, 1}, {1, 0, 0, 0}, 0, {}, {}},                        // misses
      {{5, 0, 0, 1}, {1, 0, 0, 0}, 0, {}, {}},                         // sphere behind the start
      {{-2, 0, 0, 1}, {1, 0, 0, 0}, 2, {-2, 0, 0, 1}, {2, 0, 0, 1}},  // starts on the surface, going in
  };
  for (const Case& c : cases) {
    const TVector4f sentinel{-9, -9, -9, -9};
    TVector4f h1 = sentinel, h2 = sentinel;
    // ASSERT, because the checks below choose what to compare by the count.
    ASSERT_EQ(RaySphereHits(c.start, c.dir, center, 2.0f, h1, h2), c.count) << Show(c.start) << Show(c.dir);
    // Hits that are not counted leave their arguments untouched.
    EXPECT_TRUE(c.count >= 1 ? VecClose(h1, c.hit1) : VecClose(h1, sentinel)) << Show(c.start);
    EXPECT_TRUE(c.count == 2 ? VecClose(h2, c.hit2) : VecClose(h2, sentinel)) << Show(c.start);
  }
}

TEST(GeometryQueries, ApparentSphereRadius) {
  // 3 * 5 / sqrt(25 - 9) = 15 / 4 = 3.75. The next check shows that the sign of the distance does
  // not matter.
  EXPECT_TRUE(FloatClose(ApparentSphereRadius(5, 3), 3.75f));  // radius * distance / sqrt(d²-r²)
  EXPECT_TRUE(FloatClose(ApparentSphereRadius(-5, 3), 3.75f));
  EXPECT_TRUE(FloatClose(ApparentSphereRadius(1000, 1), 1.0000005f));
  // From on or inside the sphere it fills the view; no NaN.
  EXPECT_EQ(ApparentSphereRadius(3, 3), kInf);
  // Here d² - r² is 1 - 9, and its square root would be NaN, so this range has to be caught before
  // the formula is used.
  EXPECT_EQ(ApparentSphereRadius(1, 3), kInf);
}

namespace {

// The matrix glFrustum(-1, 1, -1, 1, 1, 10) loads, in TMatrix order (rows = OpenGL columns).
TMatrix FrustumProjection() {
  const float n = 1, f = 10;
  TMatrix p;
  p[0] = {n, 0, 0, 0};
  p[1] = {0, n, 0, 0};
  // The -1 puts -z into the clip W. With n = 1 and f = 10, z = -1 gives -1 / 1 = -1 and z = -10
  // gives 10 / 10 = 1, the two ends of the depth range.
  p[2] = {0, 0, -(f + n) / (f - n), -1};
  p[3] = {0, 0, -2 * f * n / (f - n), 0};
  return p;
}

}  // namespace

TEST(FrustumTests, PlanesOfAKnownProjection) {
  const TFrustum f = FrustumPlanesFromMatrix(FrustumProjection());
  // 1 / sqrt(2): the side planes lean by 45 degrees, and the raw normal (1, 0, -1) has length
  // sqrt(2). The planes are normalised and face inwards, so inserting a point gives its distance,
  // positive inside. W holds the offset: z = -5 gives 5 - 1 = 4 for the near plane.
  const float h = 0.70710678f;
  EXPECT_TRUE(VecClose(f.pLeft, {h, 0, -h, 0}));
  EXPECT_TRUE(VecClose(f.pRight, {-h, 0, -h, 0}));
  EXPECT_TRUE(VecClose(f.pTop, {0, -h, -h, 0}));
  EXPECT_TRUE(VecClose(f.pBottom, {0, h, -h, 0}));
  EXPECT_TRUE(VecClose(f.pNear, {0, 0, -1, -1}));
  EXPECT_TRUE(VecClose(f.pFar, {0, 0, 1, 10}, 1e-6f));
}

TEST(FrustumTests, SphereAndBoxCulling) {
  const TFrustum f = FrustumPlanesFromMatrix(FrustumProjection());
  struct Case { TAffineVector center; float radius; bool outside; };
  // A sphere is outside when its distance to some plane is below minus its radius. For (-7, 0, -5)
  // the left plane gives (-7 + 5) / sqrt(2) = -1.41, beyond radius 1; for x = -6 it gives -0.71,
  // so the sphere still reaches in.
  const Case cases[] = {
      {{0, 0, -5}, 0.5f, false},     // in the middle
      {{0, 0, 5}, 1, true},          // behind the eye
      {{0, 0, -0.5f}, 0.2f, true},   // before the near plane
      {{0, 0, -0.5f}, 0.6f, false},  // reaching across the near plane
      {{0, 0, -12}, 1, true},        // beyond the far plane
      {{0, 0, -12}, 2.5f, false},
      {{-7, 0, -5}, 1, true},        // left, 2/sqrt(2) from the plane
      {{-6, 0, -5}, 1, false},       // left, 1/sqrt(2) from the plane: touching
      {{0, 7, -5}, 1, true},         // above
      {{0, -7, -5}, 1, true},        // below
      {{7, 0, -5}, 1.5f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SphereOutsideFrustum(c.center, c.radius, f), c.outside) << Show(c.center) << " r " << c.radius;
    EXPECT_EQ(SphereOutsideFrustum(PointFromAffine(c.center), c.radius, f), c.outside);
  }
  EXPECT_FALSE(BoxOutsideFrustum({-1, -1, -6}, {1, 1, -4}, f));
  // Even the corner closest to the left plane, x = -8 and z = -6, gives (-8 + 6) / sqrt(2) < 0. In
  // the next box the corner x = -3, z = -6 is on the inner side, so the box is kept.
  EXPECT_TRUE(BoxOutsideFrustum({-9, -1, -6}, {-8, 1, -5}, f));     // wholly left
  EXPECT_FALSE(BoxOutsideFrustum({-9, -1, -6}, {-3, 1, -4}, f));    // straddles the left plane
  EXPECT_TRUE(BoxOutsideFrustum({-1, -1, 2}, {1, 1, 3}, f));        // behind
}

TEST(FrustumTests, ModelViewTimesProjectionMovesTheVolume) {
  // The camera 5 units up the Z axis: the view moves the world by -5 in Z.
  const TFrustum f = FrustumPlanesFromMatrix(MatMultiply(Translation(0, 0, -5), FrustumProjection()));
  EXPECT_FALSE(SphereOutsideFrustum(TAffineVector{0, 0, 0}, 0.5f, f));
  EXPECT_TRUE(SphereOutsideFrustum(TAffineVector{0, 0, 4.5f}, 0.2f, f));  // before the near plane
  EXPECT_TRUE(SphereOutsideFrustum(TAffineVector{0, 0, -6}, 0.5f, f));    // beyond the far plane
}

TEST(FrustumTests, DegenerateMatrixCullsNothing) {
  // An all-zero matrix gives normals of length zero, and dividing by that would produce NaN. A
  // degenerate frustum should keep objects visible, not hide them.
  const TFrustum f = FrustumPlanesFromMatrix(TMatrix{});
  for (const TVector4f* p : {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom, &f.pNear, &f.pFar})
    EXPECT_FALSE(std::isnan(p->X) || std::isnan(p->W));
  EXPECT_FALSE(SphereOutsideFrustum(TAffineVector{1, 2, 3}, 1, f));
}

// ---------------------------------------------------------------------------------------
// Scalar functions

TEST(ScalarFunctions, WrapDegrees) {
  struct Case { float in, out; };
  // Whole turns are removed until the angle lies within -180 to 180, both ends included. At the
  // ends the sign of the input is kept: 540 gives 180 and -540 gives -180. For 1e6 the nearest
  // multiple is 2778 * 360 = 1000080, which leaves -80.
  const Case cases[] = {{190, -170}, {-190, 170}, {540, 180}, {-540, -180}, {180, 180}, {-180, -180},
                        {0, 0},      {360, 0},    {725, 5},   {-725, -5},   {179.5f, 179.5f},
                        {1e6f, -80}};
  for (const Case& c : cases) EXPECT_TRUE(FloatClose(WrapDegrees(c.in), c.out)) << c.in;
}

TEST(ScalarFunctions, RoundHalfEven) {
  struct Case { double in; std::int64_t out; };
  // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The value just under 0.5
  // catches the shortcut of adding 0.5 and truncating, which in float arithmetic would round up to
  // 1.
  const Case cases[] = {{2.5, 2},   {3.5, 4},          {-0.5, 0},   {0.5, 0},       {1.5, 2},
                        {-1.5, -2}, {-2.5, -2},        {2.4999, 2}, {2.5001, 3},    {-2.6, -3},
                        {7, 7},     {0.49999997f, 0},  {1e15 + 0.5, 1000000000000000}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  // Converting NaN or an out-of-range double to an integer is undefined in C++, so these inputs
  // need fixed answers: 0 for NaN and the nearest limit for the others.
  EXPECT_EQ(RoundHalfEven(kNaN), 0);
  EXPECT_EQ(RoundHalfEven(1e30), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(RoundHalfEven(-1e30), std::numeric_limits<std::int64_t>::min());
}

TEST(ScalarFunctions, RaisePower) {
  struct Case { float base, exponent, out; };
  // An exponent of 0 gives 1 before the base matters, even for NaN. A negative base works with a
  // whole exponent, (-2)^3 = -8, and gives NaN with a fractional one. Overflow and 0^-1 give
  // infinity.
  const Case cases[] = {
      {0, 2, 0},       {5, 0, 1},      {0, 0, 1},        {-3, 0, 1},      {kNaN, 0, 1},
      {2, -2, 0.25f},  {2, 10, 1024},  {-2, 3, -8},      {-2, 2, 4},      {4, 0.5f, 2},
      {8, 1.0f / 3, 2}, {10, -1, 0.1f}, {0, -1, kInf},   {2, 200, kInf},  {0.5f, kInf, 0},
      {-2, 0.5f, kNaN},
  };
  for (const Case& c : cases) EXPECT_TRUE(FloatClose(RaisePower(c.base, c.exponent), c.out)) << c.base << "^" << c.exponent;
}

TEST(ScalarFunctions, IntegerPower) {
  struct Case { float base; std::int64_t n; float out; };
  // The last case is the smallest 64-bit integer, whose negation does not fit in the type, so a
  // plain n = -n would overflow. It is even, so -1 raised to it must be 1.
  const Case cases[] = {{2, 10, 1024},  {2, -3, 0.125f}, {7, 0, 1},  {0, 0, 1},   {3, 5, 243},
                        {-1, 7, -1},    {-1, 8, 1},      {1.5f, 2, 2.25f},
                        {-1, std::numeric_limits<std::int64_t>::min(), 1}};
  for (const Case& c : cases) EXPECT_TRUE(FloatClose(IntegerPower(c.base, c.n), c.out)) << c.base << "^" << c.n;
}

TEST(ScalarFunctions, ArcCosineStaysDefinedJustOutsideTheDomain) {
  struct Case { float x, out; };
  // The last two inputs stand for rounding errors in a computed cosine. A bare acos would give NaN
  // for them, but the expected results are those of 1 and -1.
  const Case cases[] = {{1, 0},          {-1, kPi},       {0, kPi / 2},
                        {0.5f, kPi / 3}, {-0.5f, 2 * kPi / 3},
                        {1.0000001f, 0}, {-1.0000001f, kPi}};
  for (const Case& c : cases) EXPECT_TRUE(FloatClose(ArcCosine(c.x), c.out)) << c.x;
}

TEST(ScalarFunctions, AnglesAndTrigonometry) {
  EXPECT_TRUE(FloatClose(DegreesToRadians(180.0f), kPi));
  // Exact equality pins the float form to this rounding of pi / 180.
  EXPECT_EQ(DegreesToRadians(1.0f), 0.0174532924f);
  EXPECT_DOUBLE_EQ(DegreesToRadians(180.0), 3.14159265358979323846);
  float s = 0, c = 0;
  SinAndCos(kPi / 6, s, c);
  EXPECT_TRUE(FloatClose(s, 0.5f));
  EXPECT_TRUE(FloatClose(c, 0.866025404f));
  double sd = 0, cd = 0;
  SinAndCos(3.14159265358979323846 / 3, sd, cd);
  EXPECT_DOUBLE_EQ(cd, 0.5);
  EXPECT_EQ(ReciprocalSqrt(4), 0.5f);
  EXPECT_TRUE(FloatClose(ReciprocalSqrt(2), 0.707106781f));
}

TEST(ScalarFunctions, TruncationClampAndMax) {
  struct TruncCase { double in; int out; };
  // Cuts towards zero, so -2.7 gives -2 and not -3. Values out of range stop at the limits of int,
  // and NaN gives 0. The lower limit is written as a difference because 2147483648 itself is not
  // an int.
  const TruncCase truncs[] = {{2.7, 2}, {-2.7, -2}, {0.9, 0}, {-0.9, 0}, {5, 5}, {1e20, 2147483647},
                              {-1e20, -2147483647 - 1}, {kNaN, 0}};
  for (const TruncCase& t : truncs) EXPECT_EQ(TruncToInt(t.in), t.out) << t.in;
  EXPECT_EQ(TruncFloat(-2.7f), -2.0f);
  EXPECT_EQ(TruncFloat(3.99f), 3.0f);

  struct ClampCase { float x, out; };
  // Both limits belong to the range, and values inside pass through unchanged, fractions included.
  const ClampCase clamps[] = {{-200, -128}, {-128, -128}, {5.5f, 5.5f}, {127, 127}, {300, 127}};
  for (const ClampCase& c : clamps) EXPECT_EQ(ClampSingle(c.x, -128, 127), c.out) << c.x;
  EXPECT_EQ(MaxOfInts(3, -7), 3);
  EXPECT_EQ(MaxOfInts(-3, -2), -2);
}
