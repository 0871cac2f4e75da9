// The state and the wave rule of a water plane, apart from the scene object
// that owns them: the grid of heights, velocities and frozen cells, the mesh
// that mirrors the grid (vertices, normals, texture points and quad strips),
// the rain's random generator and the catch-up rule of the time stepping.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Base/VectorGeometry.h"
#include "../Base/VectorLists.h"
#include "GLWaterKernels.h"
#include "GLWaterWorkers.h"

namespace WaterBasin {

class TPicture;

// Rain's pseudo-random generator: seed := seed * 134775813 + 1 (mod 2^32),
// starting from 0 and never reseeded, so the drops fall in the same sequence
// on every run.
class TGLWaterRandom {
public:
  // A uniform integer in [0, n) drawn from the next seed: (seed * n) div 2^32.
  // Answers 0 when n <= 0.
  int Random(int n);
  std::uint32_t Seed() const { return seed_; }

private:
  std::uint32_t seed_ = 0;
};

// Runs `action` once for every period the countdown has fallen behind, adding
// one period each time, at most budget + 1 times. When the budget runs out while
// still behind, the backlog is dropped and the next run is one full period away.
// Countdowns are kept in single precision; the sums are taken in double.
template <typename Action>
void RunCatchup(float& countdown, double period, int budget, Action&& action) {
  std::int64_t left = budget;  // 64 bits: a budget of INT_MIN must not overflow
  while (countdown <= 0.0f) {
    action();
    countdown = static_cast<float>(static_cast<double>(countdown) + period);
    if (--left < 0) {
      if (countdown < 0.0f) countdown = static_cast<float>(period);
      break;
    }
  }
}

// The catch-up budget of one tick. With `catchupTime` <= 0 (or NaN) it is `iterations`, as
// it always was. Otherwise it grows so that the tick can catch up on its own length, up to
// `catchupTime` seconds of it: max(iterations, ceil(min(delta, catchupTime) / period)),
// at most INT_MAX. A tick then runs at most that budget + 1 times, so a slow frame rate
// still keeps the full rate of steps, while a long stall still drops its backlog.
int CatchupBudget(int iterations, double catchupTime, double delta, double period);

// Quad strips over a res x res vertex grid, rows outer: for each row pair, columns left to
// right, an open column adds the pair (k, k + res). A column is closed when it and the
// column to its right are frozen in both rows (the last column needs only its own two
// cells), but a strip holding an odd number of pairs keeps every column open, so a strip
// only ever breaks after an even number of pairs. A closed column ends the current strip,
// if it has any pair. `locked` holds res * res flags (non-zero: frozen).
void BuildWaterStrips(const std::uint8_t* locked, int res,
                      std::vector<std::unique_ptr<TIntegerList>>& strips);

class TGLWaterSimulation {
public:
  // The largest grid side whose cell count still fits the lists' int indices.
  static constexpr int kMaxResolution = 46340;

  // Grids of fewer cells step on the calling thread alone when the band count is automatic:
  // below this the wake-up of a worker costs more than half the step.
  static constexpr int kThreadedCellCount = 192 * 192;
  // The most bands a step is split into, and the fewest rows a band holds.
  static constexpr int kMaxBands = 8;
  static constexpr int kMinBandRows = 16;

  TGLWaterSimulation() = default;
  ~TGLWaterSimulation();
  TGLWaterSimulation(const TGLWaterSimulation&) = delete;
  TGLWaterSimulation& operator=(const TGLWaterSimulation&) = delete;

  int Resolution() const { return resolution_; }
  int CellCount() const { return resolution_ * resolution_; }

  // Reallocates everything for `resolution` cells per side (clamped to
  // 3 .. kMaxResolution) and fills the mesh of a flat plane: vertices
  // ((col - R/2) / R, 0, (row - R/2) / R) and texture points (col / R, row / R),
  // rows outer and columns inner, every normal (0, 2048, 0), every state entry
  // zero, no strips. When memory runs out (std::bad_alloc) the previous grid is
  // kept whole.
  void Resize(int resolution);

  // Zeroes heights and velocities and frees every cell. Vertex heights stay.
  void ClearState();
  // Freezes the cells whose pixel, with the mask stretched over the grid, has a
  // green below 128; the mask's bottom line is row 0. An empty mask freezes nothing.
  // Reads through a temporary Resolution x Resolution 32-bit bitmap (allocates; runs
  // only when the mask or the grid changes).
  void ReadMask(const TPicture& mask);
  // Rebuilds the quad strips from the frozen cells (see the .cpp).
  void RebuildStrips();

  // Sets the velocity of an interior cell to `force`; border and outside cells
  // are ignored.
  void RippleAtCell(int col, int row, float force);
  // One drop at a random cell of rows and columns 2 .. R - 2 (row drawn first).
  void RandomRaindrop(float force);

  // One step of the wave rule: velocity phase, height phase, normal phase.
  // Allocates nothing. The grid is split into bands of rows that step side by side on
  // the worker threads and the calling thread; within a band the three phases run
  // interleaved row by row. Every cell sees exactly the values the phases run one after
  // the other over the whole grid would give it, whatever the number of bands.
  void Step(float elastic, float viscosity);

  // Bands a step is split into: 0 (the default) chooses from the grid's size and the
  // processors (one band below kThreadedCellCount cells); any other value asks for that
  // many, within 1 .. kMaxBands and at least kMinBandRows rows each. The worker threads
  // are started here or by Resize, once, and kept.
  void SetBandCount(int bands);
  int RequestedBandCount() const { return requestedBands_; }
  // The bands the next step uses.
  int BandCount() const { return bands_; }
  // The instruction set of the step's row kernels: the best the processor runs unless a
  // lower one is asked for (one above what it runs gives the best it does). Every level
  // gives the same bits; a lower one is slower.
  void SetKernelLevel(TWaterKernelLevel level) { kernels_ = &WaterRowKernels(level); }
  // Interior normals from the raw heights: X = h[k+1] - h[k-1],
  // Z = h[k+R] - h[k-R], Y stays 2048.
  void ComputeWaterNormals();

  const std::vector<float>& Heights() const { return heights_; }
  const std::vector<float>& Velocities() const { return velocities_; }
  // 1 for a frozen cell, 0 for a free one.
  const std::vector<std::uint8_t>& LockedCells() const { return locked_; }
  void SetLocked(int index, bool locked) {
    locked_.at(static_cast<size_t>(index)) = locked ? 1 : 0;
    ++shapeCount_;
  }

  const TAffineVectorList& Vertices() const { return vertices_; }
  const TAffineVectorList& Normals() const { return normals_; }
  const TTexPointList& TexPoints() const { return texPoints_; }
  const std::vector<std::unique_ptr<TIntegerList>>& StripIndexLists() const { return strips_; }

  TGLWaterRandom& RandomGenerator() { return random_; }

  // Counts the steps run, and the rebuilds of the grid or of its frozen cells (Resize,
  // ClearState, ReadMask, SetLocked), for views of the grid that follow it.
  std::uint64_t StepCount() const { return stepCount_; }
  std::uint64_t ShapeCount() const { return shapeCount_; }

private:
  struct TStepConstants {
    float e, a, s, viscosity;
  };
  // Widened height rows of one band: a ring of three for the rows it steps, and copies of
  // the rows just below and above it taken before any band started.
  static constexpr int kBandScratchRows = 5;
  // Columns a band steps through all phases at a time (see StepBand).
  static constexpr int kChunkCells = 256;
  // Grids of this many cells or more run the fused row kernel where there is one.
  static constexpr int kFusedCellCount = 768 * 768;

  // The bands a grid of `resolution` cells per side is stepped in; starts the worker
  // threads the first time more than one band is chosen (one band when they cannot start).
  int PlanBands(int resolution);
  int BandFirstRow(int band) const { return static_cast<int>(static_cast<std::int64_t>(band) * resolution_ / bands_); }
  double* BandScratch(int band) {
    return wideRows_.data() + static_cast<size_t>(band) * kBandScratchRows * static_cast<size_t>(resolution_);
  }
  // Steps rows r0 .. r1 - 1 and the normals of rows r0 + 1 .. r1 - 2.
  void StepBand(int band);
  static void StepBandJob(void* self, int band) { static_cast<TGLWaterSimulation*>(self)->StepBand(band); }
  // Height phase of cells c0 .. c1 - 1 of a row, and the normals of the interior ones among
  // them; NormalRow does the whole row.
  void HeightCells(int row, int c0, int c1);
  void NormalCells(int row, int c0, int c1);
  void NormalRow(int row);

  int resolution_ = 0;
  std::vector<float> heights_;
  std::vector<float> velocities_;
  std::vector<std::uint8_t> locked_;
  // Each band's widened height rows for the velocity phase (see Step).
  std::vector<double> wideRows_;
  int requestedBands_ = 0;
  int bands_ = 1;
  TStepConstants constants_{};
  std::unique_ptr<TGLWaterWorkers> workers_;
  const TWaterRowKernels* kernels_ = &WaterRowKernels(WaterBestKernelLevel());
  TAffineVectorList vertices_;
  TAffineVectorList normals_;
  TTexPointList texPoints_;
  std::vector<std::unique_ptr<TIntegerList>> strips_;
  TGLWaterRandom random_;
  std::uint64_t stepCount_ = 0;
  std::uint64_t shapeCount_ = 0;
};

}  // namespace WaterBasin
