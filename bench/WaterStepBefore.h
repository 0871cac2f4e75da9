// The water step as it was before its kernels went to sixteen cells a block and its phases
// were fused block by block: the same wave rule, bit for bit, on one thread. water_bench runs it
// beside the current step, alternating, so that both see the same machine.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Base/VectorTypes.h"

namespace WaterBasin::Bench::Before {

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

#if defined(__x86_64__) || defined(__i386__)
// The velocity kernel four cells at a time with AVX, where the processor has
// it: the same double-precision operations in the same order per cell (and no
// fused multiply-add), so the results are identical to the two-wide kernel.
// Answers the first column it did not handle.
__attribute__((target("avx"))) inline int VelocityCellsAvx(const double* __restrict below,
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


inline void WaterWidenRow(const float* __restrict src, double* __restrict dst, int res) {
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

inline void WaterVelocityRow(const double* __restrict below, const double* __restrict here,
                      const double* __restrict above, float* __restrict vel,
                      const std::uint8_t* __restrict lock, int res, float e) {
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

inline void WaterHeightRow(float* __restrict h, float* __restrict vel,
                    const std::uint8_t* __restrict lock, TAffineVector* __restrict vert, int res,
                    float a, float viscosity, float s) {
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

inline void WaterNormalRow(const float* __restrict h, TAffineVector* __restrict n, int res) {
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
    float* out = reinterpret_cast<float*>(n + c);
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

// The grid the earlier step runs on, with its ring of widened rows.
struct TGrid {
  int res = 0;
  std::vector<float> heights;
  std::vector<float> velocities;
  std::vector<std::uint8_t> locked;
  std::vector<TAffineVector> vertices;
  std::vector<TAffineVector> normals;
  std::vector<double> ring;
};

// One step, one band: widen, velocity, height and normal phases interleaved row by row.
inline void Step(TGrid& g, float elastic, float viscosity) {
  const int res = g.res;
  const auto width = static_cast<size_t>(res);
  g.ring.resize(3 * width);
  const float e = static_cast<float>(static_cast<double>(elastic) * 0.01);
  const float a = static_cast<float>(static_cast<double>(res) * static_cast<double>(0.02f));
  const float s = static_cast<float>(static_cast<double>(0.0001f) / static_cast<double>(res));
  const auto wide = [&](int row) { return g.ring.data() + static_cast<size_t>(row % 3) * width; };
  const auto widen = [&](int row) { WaterWidenRow(g.heights.data() + static_cast<size_t>(row) * width, wide(row), res); };
  widen(0);
  for (int i = 0; i <= res; ++i) {
    if (i + 1 < res) widen(i + 1);
    if (i >= 1 && i <= res - 2) {
      const size_t first = static_cast<size_t>(i) * width;
      WaterVelocityRow(wide(i - 1), wide(i), wide(i + 1), g.velocities.data() + first, g.locked.data() + first, res, e);
    }
    if (i - 1 >= 0) {
      const size_t first = static_cast<size_t>(i - 1) * width;
      WaterHeightRow(g.heights.data() + first, g.velocities.data() + first, g.locked.data() + first,
                     g.vertices.data() + first, res, a, viscosity, s);
    }
    if (i - 2 >= 1 && i - 2 <= res - 2)
      WaterNormalRow(g.heights.data() + static_cast<size_t>(i - 2) * width, g.normals.data() + static_cast<size_t>(i - 2) * width, res);
  }
}

}  // namespace WaterBasin::Bench::Before
