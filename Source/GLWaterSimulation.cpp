#include "GLWaterSimulation.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

int TGLWaterRandom::Random(int n) {
  seed_ = seed_ * 134775813u + 1u;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<std::uint64_t>(seed_) * static_cast<std::uint64_t>(n)) >> 32);
}

void TGLWaterSimulation::Resize(int resolution) {
  resolution = std::clamp(resolution, 3, kMaxResolution);
  const int n = resolution * resolution;
  const auto count = static_cast<size_t>(n);

  // Everything is built aside first and swapped in at the end, so that running
  // out of memory leaves the previous grid whole.
  TTexPointList texPoints;
  TAffineVectorList vertices;
  TAffineVectorList normals;
  texPoints.SetCapacity(n);
  vertices.SetCapacity(n);
  // r = 1/R rounded to single; the coordinates are single products of exactly
  // representable values.
  const float r = static_cast<float>(1.0 / resolution);
  const float half = static_cast<float>(resolution) * 0.5f;
  for (int row = 0; row < resolution; ++row) {
    for (int col = 0; col < resolution; ++col) {
      texPoints.Add(TTexPoint{static_cast<float>(col) * r, static_cast<float>(row) * r});
      vertices.Add(TAffineVector{(static_cast<float>(col) - half) * r, 0.0f,
                                 (static_cast<float>(row) - half) * r});
    }
  }
  normals.SetCount(n);
  for (TAffineVector& normal : normals) normal = TAffineVector{0.0f, 2048.0f, 0.0f};
  std::vector<float> heights(count, 0.0f);
  std::vector<float> velocities(count, 0.0f);
  std::vector<std::uint8_t> locked(count, 0);
  std::vector<double> wideRows(3 * static_cast<size_t>(resolution), 0.0);
  std::vector<std::unique_ptr<TIntegerList>> strips;
  // The most strips a row pair can hold: each has at least one pair and is
  // followed by a closed column.
  strips.reserve(static_cast<size_t>(resolution - 1) * static_cast<size_t>(resolution / 2 + 1));

  resolution_ = resolution;
  texPoints_ = std::move(texPoints);
  vertices_ = std::move(vertices);
  normals_ = std::move(normals);
  heights_ = std::move(heights);
  velocities_ = std::move(velocities);
  locked_ = std::move(locked);
  wideRows_ = std::move(wideRows);
  strips_ = std::move(strips);
}

void TGLWaterSimulation::ClearState() {
  std::fill(heights_.begin(), heights_.end(), 0.0f);
  std::fill(velocities_.begin(), velocities_.end(), 0.0f);
  std::fill(locked_.begin(), locked_.end(), std::uint8_t{0});
}

void TGLWaterSimulation::ReadMask(const TGLWaterMask& mask) {
  if (mask.Width() <= 0) return;
  const int res = resolution_;
  for (int row = 0; row < res; ++row) {
    // The bitmap's top line is the last row, its bottom line row 0.
    const int y = res - 1 - row;
    for (int col = 0; col < res; ++col)
      locked_[static_cast<size_t>(row * res + col)] = mask.StretchedGreen(col, y, res, res) < 128;
  }
}

// For each row pair, columns left to right: an open column adds the pair
// (k, k + R). A column is closed when it and the column to its right are
// frozen in both rows (the last column needs only its own two cells), but a
// strip holding an odd number of pairs keeps every column open, so a strip
// only ever breaks after an even number of pairs. A closed column ends the
// current strip, if it has any pair.
void TGLWaterSimulation::RebuildStrips() {
  strips_.clear();
  const int res = resolution_;
  const auto locked = [this](int k) { return locked_[static_cast<size_t>(k)] != 0; };
  for (int r = 0; r + 1 < res; ++r) {
    auto strip = std::make_unique<TIntegerList>();
    for (int i = 0; i < res; ++i) {
      const int k = r * res + i;
      bool open = (strip->Count() & 2) != 0;
      if (!open) {
        bool closed = locked(k) && locked(k + res);
        if (closed && i < res - 1) closed = locked(k + 1) && locked(k + res + 1);
        open = !closed;
      }
      if (open) {
        strip->Add(k);
        strip->Add(k + res);
      } else if (strip->Count() > 0) {
        strips_.push_back(std::move(strip));
        strip = std::make_unique<TIntegerList>();
      }
    }
    if (strip->Count() > 0) strips_.push_back(std::move(strip));
  }
}

void TGLWaterSimulation::RippleAtCell(int col, int row, float force) {
  const int res = resolution_;
  if (col > 0 && col < res - 1 && row > 0 && row < res - 1)
    velocities_[static_cast<size_t>(row * res + col)] = force;
}

void TGLWaterSimulation::RandomRaindrop(float force) {
  const int row = random_.Random(resolution_ - 3) + 2;
  const int col = random_.Random(resolution_ - 3) + 2;
  RippleAtCell(col, row, force);
}

namespace {

// The single constant 0.05: the eight weights of the neighbourhood sum to 20.
constexpr double kWeight = 0.05f;

// Velocity of one free cell from the heights around it, evaluated in double
// precision left to right as written and rounded to single once.
inline float MovedVelocity(float vel, double here, double left, double right, double below,
                           double above, double belowLeft, double belowRight, double aboveLeft,
                           double aboveRight, double e) {
  const double cross = ((left + right) + below) + above;
  const double ring = (((4.0 * cross + belowLeft) + belowRight) + aboveLeft) + aboveRight;
  return static_cast<float>(static_cast<double>(vel) + (here - kWeight * ring) * e);
}

inline float MovedHeight(float height, float vel, double a) {
  return static_cast<float>(static_cast<double>(height) - a * static_cast<double>(vel));
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// The velocity kernel four cells at a time with AVX, where the processor has
// it: the same double-precision operations in the same order per cell, so the
// results are identical to the two-wide kernel. Answers the first column it
// did not handle.
__attribute__((target("avx"))) int VelocityCellsAvx(const double* __restrict below,
                                                     const double* __restrict here,
                                                     const double* __restrict above,
                                                     float* __restrict vel,
                                                     const std::uint8_t* __restrict lock, int res,
                                                     double e) {
  const __m256d four = _mm256_set1_pd(4.0);
  const __m256d weight = _mm256_set1_pd(kWeight);
  const __m256d ve = _mm256_set1_pd(e);
  int c = 1;
  for (; c + 4 <= res - 1; c += 4) {
    const __m256d cross = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(here + c - 1), _mm256_loadu_pd(here + c + 1)),
                      _mm256_loadu_pd(below + c)),
        _mm256_loadu_pd(above + c));
    __m256d ring = _mm256_add_pd(_mm256_mul_pd(four, cross), _mm256_loadu_pd(below + c - 1));
    ring = _mm256_add_pd(ring, _mm256_loadu_pd(below + c + 1));
    ring = _mm256_add_pd(ring, _mm256_loadu_pd(above + c - 1));
    ring = _mm256_add_pd(ring, _mm256_loadu_pd(above + c + 1));
    const __m128 v4 = _mm_loadu_ps(vel + c);
    const __m256d moved = _mm256_add_pd(
        _mm256_cvtps_pd(v4),
        _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(here + c), _mm256_mul_pd(weight, ring)), ve));
    const __m128 result = _mm256_cvtpd_ps(moved);
    std::uint32_t locks;
    std::memcpy(&locks, lock + c, sizeof locks);
    if (locks == 0) {
      _mm_storeu_ps(vel + c, result);
    } else {
      alignas(16) float out[4];
      _mm_store_ps(out, result);
      for (int j = 0; j < 4; ++j)
        if (lock[c + j] == 0) vel[c + j] = out[j];
    }
  }
  return c;
}
#endif

// Heights of one row widened to double once, so that the three velocity rows
// that read it do not each convert it again.
void TGLWaterSimulation::WidenRow(int row) {
  const int res = resolution_;
  const float* __restrict src = heights_.data() + static_cast<size_t>(row * res);
  double* __restrict dst = WideRow(row);
  int c = 0;
#if defined(__SSE2__)
  for (; c + 4 <= res; c += 4) {
    const __m128 f = _mm_loadu_ps(src + c);
    _mm_storeu_pd(dst + c, _mm_cvtps_pd(f));
    _mm_storeu_pd(dst + c + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
  }
#endif
  for (; c < res; ++c) dst[c] = src[c];
}

// Velocity phase of one interior row. Only velocities are written, so every
// cell sees the heights as they were at the start of the step.
void TGLWaterSimulation::VelocityRow(int row, float e) {
  const int res = resolution_;
  const double* __restrict below = WideRow(row - 1);
  const double* __restrict here = WideRow(row);
  const double* __restrict above = WideRow(row + 1);
  float* __restrict vel = velocities_.data() + static_cast<size_t>(row * res);
  const std::uint8_t* __restrict lock = locked_.data() + static_cast<size_t>(row * res);
  const double de = e;
  int c = 1;
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx")) c = VelocityCellsAvx(below, here, above, vel, lock, res, de);
#endif
#if defined(__SSE2__)
  const __m128d four = _mm_set1_pd(4.0);
  const __m128d weight = _mm_set1_pd(kWeight);
  const __m128d ve = _mm_set1_pd(de);
  for (; c + 2 <= res - 1; c += 2) {
    const __m128d cross = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_loadu_pd(here + c - 1), _mm_loadu_pd(here + c + 1)),
                   _mm_loadu_pd(below + c)),
        _mm_loadu_pd(above + c));
    __m128d ring = _mm_add_pd(_mm_mul_pd(four, cross), _mm_loadu_pd(below + c - 1));
    ring = _mm_add_pd(ring, _mm_loadu_pd(below + c + 1));
    ring = _mm_add_pd(ring, _mm_loadu_pd(above + c - 1));
    ring = _mm_add_pd(ring, _mm_loadu_pd(above + c + 1));
    const __m128 v2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vel + c)));
    const __m128d moved = _mm_add_pd(
        _mm_cvtps_pd(v2),
        _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(here + c), _mm_mul_pd(weight, ring)), ve));
    const __m128 result = _mm_cvtpd_ps(moved);
    if ((lock[c] | lock[c + 1]) == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(vel + c), _mm_castps_si128(result));
    } else {
      if (lock[c] == 0) vel[c] = _mm_cvtss_f32(result);
      if (lock[c + 1] == 0) vel[c + 1] = _mm_cvtss_f32(_mm_shuffle_ps(result, result, 1));
    }
  }
#endif
  for (; c < res - 1; ++c) {
    if (lock[c] != 0) continue;
    vel[c] = MovedVelocity(vel[c], here[c], here[c - 1], here[c + 1], below[c], above[c],
                           below[c - 1], below[c + 1], above[c - 1], above[c + 1], de);
  }
}

// Height phase of one row, border cells included: the height follows the
// velocity, the velocity is damped, the vertex takes the scaled height.
void TGLWaterSimulation::HeightRow(int row, float a, float viscosity, float s) {
  const int res = resolution_;
  const size_t first = static_cast<size_t>(row * res);
  float* __restrict h = heights_.data() + first;
  float* __restrict vel = velocities_.data() + first;
  const std::uint8_t* __restrict lock = locked_.data() + first;
  TAffineVector* __restrict vert = vertices_.List() + first;
  const double da = a;
  int c = 0;
#if defined(__SSE2__)
  const __m128d va = _mm_set1_pd(da);
  const __m128 damp = _mm_set1_ps(viscosity);
  const __m128 scale = _mm_set1_ps(s);
  for (; c + 4 <= res; c += 4) {
    std::uint32_t locks;
    std::memcpy(&locks, lock + c, sizeof locks);
    if (locks != 0) {
      for (int j = c; j < c + 4; ++j) {
        if (lock[j] != 0) continue;
        h[j] = MovedHeight(h[j], vel[j], da);
        vel[j] = vel[j] * viscosity;
        vert[j].Y = h[j] * s;
      }
      continue;
    }
    const __m128 h4 = _mm_loadu_ps(h + c);
    const __m128 v4 = _mm_loadu_ps(vel + c);
    const __m128d lo = _mm_sub_pd(_mm_cvtps_pd(h4), _mm_mul_pd(va, _mm_cvtps_pd(v4)));
    const __m128d hi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(h4, h4)),
                                  _mm_mul_pd(va, _mm_cvtps_pd(_mm_movehl_ps(v4, v4))));
    const __m128 moved = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    _mm_storeu_ps(h + c, moved);
    _mm_storeu_ps(vel + c, _mm_mul_ps(v4, damp));
    alignas(16) float y[4];
    _mm_store_ps(y, _mm_mul_ps(moved, scale));
    vert[c].Y = y[0];
    vert[c + 1].Y = y[1];
    vert[c + 2].Y = y[2];
    vert[c + 3].Y = y[3];
  }
#endif
  for (; c < res; ++c) {
    if (lock[c] != 0) continue;
    h[c] = MovedHeight(h[c], vel[c], da);
    vel[c] = vel[c] * viscosity;
    vert[c].Y = h[c] * s;
  }
}

void TGLWaterSimulation::NormalRow(int row) {
  const int res = resolution_;
  const size_t first = static_cast<size_t>(row * res);
  const float* __restrict h = heights_.data() + first;
  TAffineVector* __restrict n = normals_.List() + first;
  int c = 1;
#if defined(__SSE2__)
  // Four normals are twelve consecutive floats: X and Z come from the height
  // differences, Y is rewritten with the 2048 it already holds, and the three
  // vectors are stored whole instead of eight single floats.
  const __m128 up = _mm_set1_ps(2048.0f);
  for (; c + 4 <= res - 1; c += 4) {
    const __m128 x = _mm_sub_ps(_mm_loadu_ps(h + c + 1), _mm_loadu_ps(h + c - 1));
    const __m128 z = _mm_sub_ps(_mm_loadu_ps(h + c + res), _mm_loadu_ps(h + c - res));
    const __m128 xy = _mm_unpacklo_ps(x, up);    // x0 Y x1 Y
    const __m128 zx = _mm_unpacklo_ps(z, x);     // z0 x0 z1 x1
    const __m128 yz = _mm_unpacklo_ps(up, z);    // Y z0 Y z1
    const __m128 xyHi = _mm_unpackhi_ps(x, up);  // x2 Y x3 Y
    const __m128 zxHi = _mm_unpackhi_ps(z, x);   // z2 x2 z3 x3
    const __m128 yzHi = _mm_unpackhi_ps(up, z);  // Y z2 Y z3
    float* out = &n[c].X;
    _mm_storeu_ps(out, _mm_shuffle_ps(xy, zx, _MM_SHUFFLE(3, 0, 1, 0)));        // x0 Y z0 x1
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(yz, xyHi, _MM_SHUFFLE(1, 0, 3, 2)));  // Y z1 x2 Y
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(zxHi, yzHi, _MM_SHUFFLE(3, 2, 3, 0)));  // z2 x3 Y z3
  }
#endif
  for (; c < res - 1; ++c) {
    n[c].X = h[c + 1] - h[c - 1];
    n[c].Z = h[c + res] - h[c - res];
  }
}

void TGLWaterSimulation::Step(float elastic, float viscosity) {
  const int res = resolution_;
  if (res < 3) return;
  const float e = static_cast<float>(static_cast<double>(elastic) * 0.01);
  const float a = static_cast<float>(static_cast<double>(res) * static_cast<double>(0.02f));
  const float s = static_cast<float>(static_cast<double>(0.0001f) / static_cast<double>(res));
  // Row i's velocities need the heights of rows i-1 .. i+1 before their height
  // phase; row i-1's heights are final once row i's velocities are done; row
  // i-2's normals need the final heights of rows i-3 .. i-1. Running the three
  // phases with that lag walks the grid once while it is still in cache.
  WidenRow(0);
  for (int i = 0; i <= res; ++i) {
    if (i + 1 < res) WidenRow(i + 1);
    if (i >= 1 && i <= res - 2) VelocityRow(i, e);
    if (i >= 1) HeightRow(i - 1, a, viscosity, s);
    if (i >= 3) NormalRow(i - 2);
  }
}

void TGLWaterSimulation::ComputeWaterNormals() {
  for (int row = 1; row < resolution_ - 1; ++row) NormalRow(row);
}
