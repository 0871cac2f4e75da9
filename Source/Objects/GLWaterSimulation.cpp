// The water simulation: the grid, the wave rule, the mesh and its normals.
#include "GLWaterSimulation.h"

#include "../Framework/Bitmaps.h"
#include "../Framework/Pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>


namespace WaterBasin {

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
  const int bands = PlanBands(resolution);
  std::vector<double> wideRows(static_cast<size_t>(bands) * kBandScratchRows * static_cast<size_t>(resolution), 0.0);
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
  bands_ = bands;
  strips_ = std::move(strips);
  ++shapeCount_;
}

TGLWaterSimulation::~TGLWaterSimulation() = default;

int TGLWaterSimulation::PlanBands(int resolution) {
  const int processors = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxBands);
  int bands = requestedBands_;
  if (bands <= 0) {
    // Several bands per processor: a thread that the system holds back leaves its bands to
    // the others instead of keeping them waiting.
    const bool small = static_cast<std::int64_t>(resolution) * resolution < kThreadedCellCount;
    bands = small || processors == 1 ? 1 : std::min(kMaxBands, 4 * processors);
  }
  bands = std::clamp(bands, 1, std::max(1, std::min(kMaxBands, resolution / kMinBandRows)));
  if (bands > 1 && workers_ == nullptr && processors > 1) {
    try {
      workers_ = std::make_unique<TGLWaterWorkers>(processors - 1);
    } catch (const std::system_error&) {
      return 1;  // no threads to be had: the calling thread steps the whole grid
    }
  }
  if (workers_ == nullptr && requestedBands_ <= 0) bands = 1;
  return bands;
}

void TGLWaterSimulation::SetBandCount(int bands) {
  requestedBands_ = std::max(bands, 0);
  const int planned = PlanBands(resolution_);
  if (planned == bands_) return;
  wideRows_.assign(static_cast<size_t>(planned) * kBandScratchRows * static_cast<size_t>(resolution_), 0.0);
  bands_ = planned;
}

void TGLWaterSimulation::ClearState() {
  std::fill(heights_.begin(), heights_.end(), 0.0f);
  std::fill(velocities_.begin(), velocities_.end(), 0.0f);
  std::fill(locked_.begin(), locked_.end(), std::uint8_t{0});
  ++shapeCount_;
}

void TGLWaterSimulation::ReadMask(const TPicture& mask) {
  if (mask.Width() <= 0) return;
  const int res = resolution_;
  TBitmap stretched;
  stretched.SetPixelFormat(pf32bit);
  stretched.SetSize(res, res);
  stretched.Canvas()->StretchDraw(Rect(0, 0, res, res), mask.Graphic());
  for (int row = 0; row < res; ++row) {
    // The bitmap's top line is the last row, its bottom line row 0.
    const std::uint8_t* line = stretched.ScanLine(res - 1 - row);
    for (int col = 0; col < res; ++col)
      locked_[static_cast<size_t>(row * res + col)] = line[col * 4 + 1] < 128;  // BGRA: green
  }
  ++shapeCount_;
}

int CatchupBudget(int iterations, double catchupTime, double delta, double period) {
  if (!(catchupTime > 0.0) || !(period > 0.0)) return iterations;
  const double covered = std::min(std::max(delta, 0.0), catchupTime);
  const double periods = std::ceil(covered / period);
  constexpr double kMost = std::numeric_limits<int>::max();
  const int grown = periods >= kMost ? std::numeric_limits<int>::max() : static_cast<int>(periods);
  return std::max(iterations, grown);
}

void BuildWaterStrips(const std::uint8_t* lockedCells, int res,
                      std::vector<std::unique_ptr<TIntegerList>>& strips) {
  strips.clear();
  const auto locked = [lockedCells](int k) { return lockedCells[k] != 0; };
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
        strips.push_back(std::move(strip));
        strip = std::make_unique<TIntegerList>();
      }
    }
    if (strip->Count() > 0) strips.push_back(std::move(strip));
  }
}

void TGLWaterSimulation::RebuildStrips() { BuildWaterStrips(locked_.data(), resolution_, strips_); }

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

void TGLWaterSimulation::HeightCells(int row, int c0, int c1) {
  const size_t first = static_cast<size_t>(row) * static_cast<size_t>(resolution_) + static_cast<size_t>(c0);
  kernels_->height(heights_.data() + first, velocities_.data() + first, locked_.data() + first,
                   vertices_.List() + first, c1 - c0, constants_.a, constants_.viscosity, constants_.s);
}

void TGLWaterSimulation::NormalCells(int row, int c0, int c1) {
  c0 = std::max(c0, 1);
  c1 = std::min(c1, resolution_ - 1);
  if (c0 >= c1) return;
  // The kernel leaves its first and last cell alone: start it one cell early.
  const size_t first = static_cast<size_t>(row) * static_cast<size_t>(resolution_) + static_cast<size_t>(c0 - 1);
  kernels_->normal(heights_.data() + first, normals_.List() + first, c1 - c0 + 2, resolution_);
}

void TGLWaterSimulation::NormalRow(int row) { NormalCells(row, 0, resolution_); }

void TGLWaterSimulation::Step(float elastic, float viscosity) {
  const int res = resolution_;
  if (res < 3) return;
  constants_.e = static_cast<float>(static_cast<double>(elastic) * 0.01);
  constants_.a = static_cast<float>(static_cast<double>(res) * static_cast<double>(0.02f));
  constants_.s = static_cast<float>(static_cast<double>(0.0001f) / static_cast<double>(res));
  constants_.viscosity = viscosity;
  ++stepCount_;
  if (bands_ == 1) {
    StepBand(0);
    return;
  }
  // A band's velocities read the heights of the rows next to it as they were before the
  // step, but its neighbours change those rows while it runs: copy them first.
  for (int band = 0; band < bands_; ++band) {
    double* scratch = BandScratch(band);
    const int r0 = BandFirstRow(band);
    const int r1 = BandFirstRow(band + 1);
    if (r0 > 0) kernels_->widen(heights_.data() + static_cast<size_t>(r0 - 1) * res, scratch + 3 * static_cast<size_t>(res), res);
    if (r1 < res) kernels_->widen(heights_.data() + static_cast<size_t>(r1) * res, scratch + 4 * static_cast<size_t>(res), res);
  }
  if (workers_ != nullptr) {
    workers_->Run(bands_, &StepBandJob, this);
  } else {
    for (int band = 0; band < bands_; ++band) StepBand(band);
  }
  // The normals of a band's first and last rows need final heights of the next bands.
  for (int band = 0; band < bands_; ++band) {
    const int r0 = BandFirstRow(band);
    const int last = BandFirstRow(band + 1) - 1;
    if (r0 >= 1 && r0 <= res - 2) NormalRow(r0);
    if (last != r0 && last >= 1 && last <= res - 2) NormalRow(last);
  }
}

void TGLWaterSimulation::StepBand(int band) {
  const int res = resolution_;
  const auto width = static_cast<size_t>(res);
  const int r0 = BandFirstRow(band);
  const int r1 = BandFirstRow(band + 1);
  double* ring = BandScratch(band);
  double* const below = ring + 3 * width;
  double* const above = ring + 4 * width;
  const TStepConstants k = constants_;
  const auto wide = [&](int row) -> double* {
    if (row == r0 - 1) return below;
    if (row == r1) return above;
    return ring + static_cast<size_t>(row % 3) * width;
  };
  const auto widen = [&](int row, int c0, int c1) {
    kernels_->widen(heights_.data() + static_cast<size_t>(row) * width + static_cast<size_t>(c0), wide(row) + c0, c1 - c0);
  };
  const auto velocity = [&](int row, int c0, int c1) {
    c0 = std::max(c0, 1);
    c1 = std::min(c1, res - 1);
    if (c0 >= c1) return;
    // The kernel leaves its first and last cell alone: start it one cell early.
    const size_t first = static_cast<size_t>(row) * width + static_cast<size_t>(c0 - 1);
    kernels_->velocity(wide(row - 1) + c0 - 1, wide(row) + c0 - 1, wide(row + 1) + c0 - 1,
                       velocities_.data() + first, locked_.data() + first, c1 - c0 + 2, k.e);
  };
  // Row i's velocities need the heights of rows i-1 .. i+1 before their height
  // phase; row i-1's heights are final once row i's velocities are done; row
  // i-2's normals need the final heights of rows i-3 .. i-1. Running the three
  // phases with that lag walks the band once while it is still in cache. The
  // band's first and last rows get their normals in Step, when bands meet.
  //
  // Each row is done a chunk of columns at a time, every phase in turn, so that the
  // arrays stream from memory side by side. Within a row, the velocities of chunk
  // [c0, c1) read the widened heights of the next row up to column c1, which this chunk
  // widens (the next chunk widens that column once more, to the same value); the normals
  // of chunk [c0, c1) read final heights of row i-1 in [c0, c1) only, just computed, and
  // of row i-2 up to column c1, final since the row before.
  widen(r0, 0, res);
  // Fusing the phases block by block pays where the grid streams from memory; on a grid
  // that stays in the caches the column chunks are quicker.
  const bool fused = kernels_->fused != nullptr && CellCount() >= kFusedCellCount;
  for (int i = r0; i <= r1; ++i) {
    const bool widenNext = i + 1 < r1;
    const bool velocities = i < r1 && i >= 1 && i <= res - 2;
    const bool heights = i - 1 >= r0;
    const bool normals = i - 2 >= r0 + 1 && i - 2 >= 1 && i - 2 <= res - 2;
    if (fused) {
      const auto rowOf = [&](auto* base, int row) { return base + static_cast<size_t>(row) * width; };
      TWaterFusedRow r{};
      if (widenNext) {
        r.widenFrom = rowOf(heights_.data(), i + 1);
        r.widenTo = wide(i + 1);
      }
      if (velocities) {
        r.below = wide(i - 1);
        r.here = wide(i);
        r.above = wide(i + 1);
        r.vel = rowOf(velocities_.data(), i);
        r.velLock = rowOf(locked_.data(), i);
      }
      if (heights) {
        r.heights = rowOf(heights_.data(), i - 1);
        r.heightVel = rowOf(velocities_.data(), i - 1);
        r.heightLock = rowOf(locked_.data(), i - 1);
        r.vertices = rowOf(vertices_.List(), i - 1);
      }
      if (normals) {
        r.normalHeights = rowOf(heights_.data(), i - 2);
        r.normals = rowOf(normals_.List(), i - 2);
      }
      r.res = res;
      r.e = k.e;
      r.a = k.a;
      r.viscosity = k.viscosity;
      r.s = k.s;
      kernels_->fused(r);
      continue;
    }
    for (int c0 = 0; c0 < res; c0 += kChunkCells) {
      const int c1 = std::min(c0 + kChunkCells, res);
      if (widenNext) widen(i + 1, c0, std::min(c1 + 1, res));
      if (velocities) velocity(i, c0, c1);
      if (heights) HeightCells(i - 1, c0, c1);
      if (normals) NormalCells(i - 2, c0, c1);
    }
  }
}

void TGLWaterSimulation::ComputeWaterNormals() {
  for (int row = 1; row < resolution_ - 1; ++row) NormalRow(row);
}

}  // namespace WaterBasin
