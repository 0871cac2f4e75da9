// The row kernels of the water step: two or four cells at a time with SSE2, four with AVX and
// sixteen with AVX-512 where the processor has them.
#include "GLWaterKernels.h"

#include <cstring>

// Bit-identical results need every multiply rounded before its add: no fused multiply-add.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

#if defined(__SSE2__)
// GCC 12's AVX-512 intrinsics start many results from a deliberately undefined register and
// then warn, from inside the header, that it is or may be used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#endif

namespace WaterBasin {

static_assert(sizeof(TAffineVector) == 3 * sizeof(float), "vertices are packed float triples");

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

#if defined(__x86_64__) || defined(__i386__)
// The velocity kernel four cells at a time with AVX, where the processor has
// it: the same double-precision operations in the same order per cell (and no
// fused multiply-add), so the results are identical to the two-wide kernel.
// Answers the first column it did not handle.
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

void WidenRowBase(const float* __restrict src, double* __restrict dst, int res) {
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

// The velocity phase from column c on, two cells at a time.
void VelocityFrom(int c, const double* __restrict below, const double* __restrict here,
                  const double* __restrict above, float* __restrict vel,
                  const std::uint8_t* __restrict lock, int res, double de) {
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

void HeightRowBase(float* __restrict h, float* __restrict vel,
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

void NormalRowBase(const float* __restrict h, TAffineVector* __restrict n, int count, int stride) {
  int c = 1;
#if defined(__SSE2__)
  // Four normals are twelve consecutive floats: X and Z come from the height
  // differences, Y is rewritten with the 2048 it already holds, and the three
  // vectors are stored whole instead of eight single floats.
  const __m128 up = _mm_set1_ps(2048.0f);
  for (; c + 4 <= count - 1; c += 4) {
    const __m128 x = _mm_sub_ps(_mm_loadu_ps(h + c + 1), _mm_loadu_ps(h + c - 1));
    const __m128 z = _mm_sub_ps(_mm_loadu_ps(h + c + stride), _mm_loadu_ps(h + c - stride));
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
  for (; c < count - 1; ++c) {
    n[c].X = h[c + 1] - h[c - 1];
    n[c].Z = h[c + stride] - h[c - stride];
  }
}

void VelocityRowBase(const double* below, const double* here, const double* above, float* vel,
                     const std::uint8_t* lock, int res, float e) {
  VelocityFrom(1, below, here, above, vel, lock, res, e);
}

#if defined(__x86_64__) || defined(__i386__)
void VelocityRowAvx(const double* below, const double* here, const double* above, float* vel,
                    const std::uint8_t* lock, int res, float e) {
  const double de = e;
  VelocityFrom(VelocityCellsAvx(below, here, above, vel, lock, res, de), below, here, above, vel,
               lock, res, de);
}

// --- AVX-512: sixteen cells a block ---------------------------------------------------
//
// The same operations as above, lane by lane; frozen cells are left out of every store by
// a mask of the free lanes. A vertex or a normal is three floats, so sixteen of them are
// three registers: lane j of register k holds float 16k + j, the component (16k + j) % 3 of
// cell (16k + j) / 3.

#define WB_AVX512 __attribute__((target("avx512f")))

// Per register k: the cell each lane's float belongs to, and (for normals) where its value
// comes from: X of cell i is lane i of the X register, Z of cell i lane i of the Z register
// (index 16 + i); the Y lanes take 2048.
struct TTripleLanes {
  alignas(64) int cell[3][16];
  alignas(64) int fromXZ[3][16];
  __mmask16 y[3];
};

constexpr TTripleLanes MakeTripleLanes() {
  TTripleLanes lanes{};
  for (int k = 0; k < 3; ++k) {
    lanes.y[k] = 0;
    for (int j = 0; j < 16; ++j) {
      const int f = 16 * k + j;
      lanes.cell[k][j] = f / 3;
      lanes.fromXZ[k][j] = f % 3 == 2 ? 16 + f / 3 : f / 3;
      if (f % 3 == 1) lanes.y[k] = static_cast<__mmask16>(lanes.y[k] | (1u << j));
    }
  }
  return lanes;
}

constexpr TTripleLanes kTripleLanes = MakeTripleLanes();

// Bit i set when cell i of the sixteen at `lock` is free.
WB_AVX512 inline __mmask16 FreeCells(const std::uint8_t* lock) {
  const __m512i flags = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lock)));
  return _mm512_testn_epi32_mask(flags, flags);
}

WB_AVX512 inline __m512 Join(__m256 lo, __m256 hi) {
  return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)),
                                             _mm256_castps_pd(hi), 1));
}

// Sixteen cells from column c on, one phase each (see the row kernels below).
WB_AVX512 inline void WidenBlock(const float* src, double* dst, int c) {
  _mm512_storeu_pd(dst + c, _mm512_cvtps_pd(_mm256_loadu_ps(src + c)));
  _mm512_storeu_pd(dst + c + 8, _mm512_cvtps_pd(_mm256_loadu_ps(src + c + 8)));
}

WB_AVX512 void WidenRow512(const float* __restrict src, double* __restrict dst, int res) {
  int c = 0;
  for (; c + 16 <= res; c += 16) WidenBlock(src, dst, c);
  for (; c < res; ++c) dst[c] = src[c];
}

// Loads eight doubles; a partial load reads only the lanes set in `lanes` (the others are 0),
// so that it never reaches past the end of a row.
template <bool kPartial>
WB_AVX512 inline __m512d Load8(const double* p, __mmask8 lanes) {
  if constexpr (kPartial) return _mm512_maskz_loadu_pd(lanes, p);
  return _mm512_loadu_pd(p);
}

// Eight velocities from column c on, in double precision, as MovedVelocity does.
template <bool kPartial = false>
WB_AVX512 inline __m256 MovedVelocities8(const double* below, const double* here,
                                         const double* above, __m256 vel, int c, double e,
                                         __mmask8 lanes = 0xFF) {
  const __m512d cross = _mm512_add_pd(
      _mm512_add_pd(_mm512_add_pd(Load8<kPartial>(here + c - 1, lanes), Load8<kPartial>(here + c + 1, lanes)),
                    Load8<kPartial>(below + c, lanes)),
      Load8<kPartial>(above + c, lanes));
  __m512d ring = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(4.0), cross), Load8<kPartial>(below + c - 1, lanes));
  ring = _mm512_add_pd(ring, Load8<kPartial>(below + c + 1, lanes));
  ring = _mm512_add_pd(ring, Load8<kPartial>(above + c - 1, lanes));
  ring = _mm512_add_pd(ring, Load8<kPartial>(above + c + 1, lanes));
  const __m512d moved = _mm512_add_pd(
      _mm512_cvtps_pd(vel),
      _mm512_mul_pd(_mm512_sub_pd(Load8<kPartial>(here + c, lanes), _mm512_mul_pd(_mm512_set1_pd(kWeight), ring)),
                    _mm512_set1_pd(e)));
  return _mm512_cvtpd_ps(moved);
}

// The low and high eight floats of a register.
WB_AVX512 inline __m256 Low8(__m512 x) { return _mm512_castps512_ps256(x); }
WB_AVX512 inline __m256 High8(__m512 x) {
  return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1));
}

// The first n (0 .. 16) lanes.
inline __mmask16 FirstLanes(int n) { return static_cast<__mmask16>((1u << n) - 1u); }

WB_AVX512 inline void VelocityBlock(const double* below, const double* here, const double* above,
                                    float* vel, const std::uint8_t* lock, int c, double e) {
  const __mmask16 free = FreeCells(lock + c);
  if (free == 0) return;
  const __m512 moved = Join(MovedVelocities8(below, here, above, _mm256_loadu_ps(vel + c), c, e),
                            MovedVelocities8(below, here, above, _mm256_loadu_ps(vel + c + 8), c + 8, e));
  _mm512_mask_storeu_ps(vel + c, free, moved);
}

WB_AVX512 void VelocityRow512(const double* __restrict below, const double* __restrict here,
                              const double* __restrict above, float* __restrict vel,
                              const std::uint8_t* __restrict lock, int res, float e) {
  const double de = e;
  int c = 1;
  for (; c + 16 <= res - 1; c += 16) VelocityBlock(below, here, above, vel, lock, c, de);
  // The last 1 .. 15 cells, with every load and the store masked to them.
  const int left = res - 1 - c;
  if (left <= 0) return;
  __mmask16 free = 0;
  for (int j = 0; j < left; ++j)
    if (lock[c + j] == 0) free = static_cast<__mmask16>(free | (1u << j));
  if (free == 0) return;
  const __mmask16 cells = FirstLanes(left);
  const __m512 v16 = _mm512_maskz_loadu_ps(cells, vel + c);
  const __m256 lo = MovedVelocities8<true>(below, here, above, Low8(v16), c, de,
                                           static_cast<__mmask8>(cells));
  const __m256 hi = left > 8 ? MovedVelocities8<true>(below, here, above, High8(v16), c + 8, de,
                                                      static_cast<__mmask8>(cells >> 8))
                             : _mm256_setzero_ps();
  _mm512_mask_storeu_ps(vel + c, free, Join(lo, hi));
}

// Stores the sixteen values of `y` into the Y of the sixteen vertices at `out` (48 floats),
// only for the cells set in `free`.
WB_AVX512 inline void StoreY(float* out, __m512 y, __mmask16 free) {
  const __m512i freeLanes = _mm512_maskz_set1_epi32(free, -1);
  for (int k = 0; k < 3; ++k) {
    const __m512i cell = _mm512_load_si512(kTripleLanes.cell[k]);
    const __m512i freeHere = _mm512_permutexvar_epi32(cell, freeLanes);
    const __mmask16 lanes = _mm512_mask_test_epi32_mask(kTripleLanes.y[k], freeHere, freeHere);
    // A blend and a whole store: a masked store of the Y lanes alone is slower on some
    // processors, and the X and Z written back are the values just read.
    _mm512_storeu_ps(out + 16 * k, _mm512_mask_blend_ps(lanes, _mm512_loadu_ps(out + 16 * k),
                                                        _mm512_permutexvar_ps(cell, y)));
  }
}

WB_AVX512 inline void HeightBlock(float* h, float* vel, const std::uint8_t* lock,
                                  TAffineVector* vert, int c, float a, float viscosity, float s) {
  const __mmask16 free = FreeCells(lock + c);
  if (free == 0) return;
  const __m512d va = _mm512_set1_pd(a);
  const __m256 vlo = _mm256_loadu_ps(vel + c);
  const __m256 vhi = _mm256_loadu_ps(vel + c + 8);
  const __m256 lo = _mm512_cvtpd_ps(
      _mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps(h + c)), _mm512_mul_pd(va, _mm512_cvtps_pd(vlo))));
  const __m256 hi = _mm512_cvtpd_ps(
      _mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps(h + c + 8)), _mm512_mul_pd(va, _mm512_cvtps_pd(vhi))));
  const __m512 moved = Join(lo, hi);
  _mm512_mask_storeu_ps(h + c, free, moved);
  _mm512_mask_storeu_ps(vel + c, free, _mm512_mul_ps(Join(vlo, vhi), _mm512_set1_ps(viscosity)));
  StoreY(reinterpret_cast<float*>(vert + c), _mm512_mul_ps(moved, _mm512_set1_ps(s)), free);
}

WB_AVX512 void HeightRow512(float* __restrict h, float* __restrict vel,
                            const std::uint8_t* __restrict lock, TAffineVector* __restrict vert,
                            int res, float a, float viscosity, float s) {
  int c = 0;
  for (; c + 16 <= res; c += 16) HeightBlock(h, vel, lock, vert, c, a, viscosity, s);
  HeightRowBase(h + c, vel + c, lock + c, vert + c, res - c, a, viscosity, s);
}

WB_AVX512 inline void NormalBlock(const float* h, TAffineVector* n, int c, int stride) {
  const __m512 up = _mm512_set1_ps(2048.0f);
  const __m512 x = _mm512_sub_ps(_mm512_loadu_ps(h + c + 1), _mm512_loadu_ps(h + c - 1));
  const __m512 z = _mm512_sub_ps(_mm512_loadu_ps(h + c + stride), _mm512_loadu_ps(h + c - stride));
  float* out = reinterpret_cast<float*>(n + c);
  for (int k = 0; k < 3; ++k) {
    const __m512 xz = _mm512_permutex2var_ps(x, _mm512_load_si512(kTripleLanes.fromXZ[k]), z);
    _mm512_storeu_ps(out + 16 * k, _mm512_mask_blend_ps(kTripleLanes.y[k], xz, up));
  }
}

WB_AVX512 void NormalRow512(const float* __restrict h, TAffineVector* __restrict n, int count, int stride) {
  const __m512 up = _mm512_set1_ps(2048.0f);
  int c = 1;
  for (; c + 16 <= count - 1; c += 16) NormalBlock(h, n, c, stride);
  // The last 1 .. 15 cells, with every load and store masked to them.
  const int left = count - 1 - c;
  if (left <= 0) return;
  const __mmask16 cells = FirstLanes(left);
  const __m512 x = _mm512_sub_ps(_mm512_maskz_loadu_ps(cells, h + c + 1), _mm512_maskz_loadu_ps(cells, h + c - 1));
  const __m512 z = _mm512_sub_ps(_mm512_maskz_loadu_ps(cells, h + c + stride),
                                 _mm512_maskz_loadu_ps(cells, h + c - stride));
  float* out = reinterpret_cast<float*>(n + c);
  for (int k = 0; k < 3; ++k) {
    const int floats = 3 * left - 16 * k;  // of the tail's cells, in register k
    if (floats <= 0) break;
    const __m512 xz = _mm512_permutex2var_ps(x, _mm512_load_si512(kTripleLanes.fromXZ[k]), z);
    _mm512_mask_storeu_ps(out + 16 * k, floats >= 16 ? __mmask16{0xFFFF} : FirstLanes(floats),
                          _mm512_mask_blend_ps(kTripleLanes.y[k], xz, up));
  }
}

// Every phase of one band row step, sixteen cells a block, the phases of each block run one
// after the other so that the processor overlaps the arithmetic of the velocities with the
// memory traffic of the heights, vertices and normals. Block b widens row i+1 and moves the
// heights of row i-1 over its columns, then the velocities of row i and the normals of row
// i-2 over columns further back: the velocities read the widened row one column past their
// block, the normals the final heights of row i-1 within theirs. What the blocks leave at
// the end of the row the row kernels finish, phase by phase in the same order.
WB_AVX512 void FusedRow512(const TWaterFusedRow& r) {
  const int res = r.res;
  const double e = r.e;
  // Widened and moved up to column `done`; velocities and normals up to column `c`. Those
  // trail by kLagBlocks blocks more than they need: their loads then read data stored a
  // while ago rather than straddle the stores of the block just before, which the processor
  // cannot forward and would wait for.
  constexpr int kLagBlocks = 2;
  int done = 0;
  int c = 1;
  const auto widenAndMove = [&] {
    if (r.widenFrom != nullptr) WidenBlock(r.widenFrom, r.widenTo, done);
    if (r.heights != nullptr)
      HeightBlock(r.heights, r.heightVel, r.heightLock, r.vertices, done, r.a, r.viscosity, r.s);
  };
  for (; done + 16 <= res && done < 16 * (kLagBlocks + 1); done += 16) widenAndMove();
  for (; done + 16 <= res; done += 16, c += 16) {
    widenAndMove();
    if (r.vel != nullptr) VelocityBlock(r.below, r.here, r.above, r.vel, r.velLock, c, e);
    if (r.normalHeights != nullptr) NormalBlock(r.normalHeights, r.normals, c, r.res);
  }
  if (r.widenFrom != nullptr) WidenRow512(r.widenFrom + done, r.widenTo + done, res - done);
  if (r.heights != nullptr)
    HeightRow512(r.heights + done, r.heightVel + done, r.heightLock + done, r.vertices + done,
                 res - done, r.a, r.viscosity, r.s);
  if (c < res - 1) {
    // The row kernels leave their first cell alone: start them one cell early.
    if (r.vel != nullptr)
      VelocityRow512(r.below + c - 1, r.here + c - 1, r.above + c - 1, r.vel + c - 1,
                     r.velLock + c - 1, res - c + 1, r.e);
    if (r.normalHeights != nullptr)
      NormalRow512(r.normalHeights + c - 1, r.normals + c - 1, res - c + 1, r.res);
  }
}

#undef WB_AVX512
#endif

constexpr TWaterRowKernels kBaseline{&WidenRowBase, &VelocityRowBase, &HeightRowBase, &NormalRowBase, nullptr};
#if defined(__x86_64__) || defined(__i386__)
constexpr TWaterRowKernels kAvx{&WidenRowBase, &VelocityRowAvx, &HeightRowBase, &NormalRowBase, nullptr};
constexpr TWaterRowKernels kAvx512{&WidenRow512, &VelocityRow512, &HeightRow512, &NormalRow512, &FusedRow512};
#endif

}  // namespace

TWaterKernelLevel WaterBestKernelLevel() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512f")) return TWaterKernelLevel::Avx512;
  if (__builtin_cpu_supports("avx")) return TWaterKernelLevel::Avx;
#endif
  return TWaterKernelLevel::Baseline;
}

const TWaterRowKernels& WaterRowKernels(TWaterKernelLevel level) {
  const TWaterKernelLevel best = WaterBestKernelLevel();
  if (static_cast<int>(level) > static_cast<int>(best)) level = best;
#if defined(__x86_64__) || defined(__i386__)
  if (level == TWaterKernelLevel::Avx512) return kAvx512;
  if (level == TWaterKernelLevel::Avx) return kAvx;
#endif
  return kBaseline;
}

}  // namespace WaterBasin
