// The water grid on its own: rain generator, catch-up rule, mesh fill, quad
// strips, mask reading and the wave step held against the plain three-pass loop.
#include "Objects/GLWaterSimulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <algorithm>
#include <utility>
#include <vector>

#include "MaskPictures.h"
#include "WaterReferenceStep.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

// Counts the allocations of this test program, so a test can show that a step makes none.
namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// GCC pairs the inlined malloc/free of these replacements with new/delete at call sites and
// warns of a mismatch that is not there: both sides are replaced together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TGLWaterSimulation& Fresh(TGLWaterSimulation& sim, int resolution) {
  sim.Resize(resolution);
  sim.ClearState();
  return sim;
}

std::vector<int> Indices(const TIntegerList& list) { return {list.begin(), list.end()}; }

// A row pair's full strip: k, k + R for every column.
std::vector<int> FullStrip(int rowPair, int res) {
  std::vector<int> out;
  for (int i = 0; i < res; ++i) {
    out.push_back(rowPair * res + i);
    out.push_back(rowPair * res + i + res);
  }
  return out;
}

TEST(WaterRandom, FollowsTheLinearCongruentialSequenceFromSeedZero) {
  // seed := seed * 134775813 + 1 mod 2^32, random(n) = seed * n div 2^32 on the new seed.
  TGLWaterRandom random;
  const std::uint32_t seeds[] = {1u, 134775814u, 3698175007u, 870078620u, 1172187917u, 2884733762u};
  const int draws[] = {0, 3, 107, 25, 34, 83};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(random.Random(125), draws[i]) << "draw " << i;
    EXPECT_EQ(random.Seed(), seeds[i]) << "draw " << i;
  }
}

TEST(WaterRandom, RaindropsDrawTheRowFirstAndLandInsideTheBorderBand) {
  TGLWaterSimulation sim;
  Fresh(sim, 128);
  sim.RandomRaindrop(5000.0f);  // row = 0 + 2, col = 3 + 2
  sim.RandomRaindrop(7.0f);     // row = 107 + 2, col = 25 + 2
  EXPECT_EQ(sim.Velocities()[2 * 128 + 5], 5000.0f);
  EXPECT_EQ(sim.Velocities()[109 * 128 + 27], 7.0f);

  // Many drops on the smallest grid: rows and columns stay within 2 .. R - 2.
  Fresh(sim, 16);
  for (int i = 0; i < 2000; ++i) sim.RandomRaindrop(1.0f);
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col) {
      const bool inBand = row >= 2 && row <= 14 && col >= 2 && col <= 14;
      if (!inBand) {
        EXPECT_EQ(sim.Velocities()[row * 16 + col], 0.0f) << row << "," << col;
      }
    }
  EXPECT_EQ(sim.Velocities()[2 * 16 + 2], 1.0f);
  EXPECT_EQ(sim.Velocities()[14 * 16 + 14], 1.0f);
}

TEST(WaterCatchup, RunsAtMostBudgetPlusOneAndDropsTheBacklog) {
  struct Case {
    const char* name;
    float countdown;  // after the tick's delta was taken off
    double period;
    int budget;
    int runs;
    float after;
  };
  const Case cases[] = {
      {"one-second tick at 100 Hz", -1.0f, 0.01, 1, 2, 0.01f},
      {"35 ms tick at 100 Hz", -0.035f, 0.01, 1, 2, 0.01f},
      {"half a period behind", -0.005f, 0.01, 1, 1, static_cast<float>(-0.005f + 0.01)},
      {"exactly due", 0.0f, 0.01, 1, 1, 0.01f},
      {"not yet due", 0.001f, 0.01, 1, 0, 0.001f},
      {"no budget", -1.0f, 0.01, 0, 1, 0.01f},
      {"negative budget", -1.0f, 0.01, -5, 1, 0.01f},
      {"lowest budget", -1.0f, 0.01, INT_MIN, 1, 0.01f},
      {"budget large enough", -0.025f, 0.01, 5, 3, 0.005f},
      {"rain every half second", -0.6f, 0.5, 1, 2, 0.4f},
  };
  for (const Case& c : cases) {
    float countdown = c.countdown;
    int runs = 0;
    RunCatchup(countdown, c.period, c.budget, [&] { ++runs; });
    EXPECT_EQ(runs, c.runs) << c.name;
    EXPECT_NEAR(countdown, c.after, 1e-6f) << c.name;
  }
}

TEST(WaterCatchup, BudgetCoversTheTicksLengthOnlyWhenACatchupTimeIsSet) {
  struct Case {
    const char* name;
    int iterations;
    double catchupTime;
    double delta;
    double period;
    int budget;
  };
  const Case cases[] = {
      {"off keeps the plain budget", 1, 0.0, 0.035, 0.01, 1},
      {"off keeps a negative budget", -3, 0.0, 0.035, 0.01, -3},
      {"NaN is off", 1, std::nan(""), 0.035, 0.01, 1},
      {"30 fps at 100 Hz", 1, 0.1, 1.0 / 30.0, 0.01, 4},
      {"a tick of exactly two periods", 1, 0.1, 0.02, 0.01, 2},
      {"a short tick keeps the plain budget", 1, 0.1, 0.004, 0.01, 1},
      {"a larger plain budget stays", 7, 0.1, 0.035, 0.01, 7},
      {"a stall is covered up to the catch-up time", 1, 0.1, 5.0, 0.01, 10},
      {"a negative delta", 1, 0.1, -1.0, 0.01, 1},
      {"rain every half second", 1, 0.1, 0.035, 0.5, 1},
      {"beyond int", 1, 1e30, 1e30, 1e-30, INT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CatchupBudget(c.iterations, c.catchupTime, c.delta, c.period), c.budget) << c.name;
}

TEST(WaterMesh, FillsAFlatUnitPlaneRowsOuterColumnsInner) {
  TGLWaterSimulation sim;
  Fresh(sim, 16);
  const int n = 256;
  ASSERT_EQ(sim.Vertices().Count(), n);
  ASSERT_EQ(sim.Normals().Count(), n);
  ASSERT_EQ(sim.TexPoints().Count(), n);
  const TAffineVector first = sim.Vertices()[0];
  const TAffineVector last = sim.Vertices()[n - 1];
  EXPECT_FLOAT_EQ(first.X, -0.5f);
  EXPECT_FLOAT_EQ(first.Z, -0.5f);
  EXPECT_FLOAT_EQ(last.X, 0.5f - 1.0f / 16);
  EXPECT_FLOAT_EQ(last.Z, 0.5f - 1.0f / 16);
  // Index 17 is row 1, column 1: X follows the column, Z the row.
  EXPECT_FLOAT_EQ(sim.Vertices()[17].X, -0.5f + 1.0f / 16);
  EXPECT_FLOAT_EQ(sim.Vertices()[3].X, -0.5f + 3.0f / 16);
  EXPECT_FLOAT_EQ(sim.Vertices()[3].Z, -0.5f);
  EXPECT_FLOAT_EQ(sim.TexPoints()[n - 1].S, 1.0f - 1.0f / 16);
  EXPECT_FLOAT_EQ(sim.TexPoints()[n - 1].T, 1.0f - 1.0f / 16);
  EXPECT_FLOAT_EQ(sim.TexPoints()[16].S, 0.0f);
  EXPECT_FLOAT_EQ(sim.TexPoints()[16].T, 1.0f / 16);
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(sim.Vertices()[k].Y, 0.0f);
    EXPECT_EQ(sim.Normals()[k].X, 0.0f);
    EXPECT_EQ(sim.Normals()[k].Y, 2048.0f);
    EXPECT_EQ(sim.Normals()[k].Z, 0.0f);
  }
}

TEST(WaterStrips, WithoutFrozenCellsEachRowPairIsOneFullStrip) {
  TGLWaterSimulation sim;
  Fresh(sim, 16).RebuildStrips();
  const auto& strips = sim.StripIndexLists();
  ASSERT_EQ(strips.size(), 15u);
  for (int r = 0; r < 15; ++r) EXPECT_EQ(Indices(*strips[r]), FullStrip(r, 16)) << "row pair " << r;
  const std::vector<int> head = {0, 16, 1, 17};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), strips[0]->begin()));
  EXPECT_EQ((*strips[0])[30], 15);
  EXPECT_EQ((*strips[0])[31], 31);
}

TEST(WaterStrips, AFrozenSquareBreaksAStripOnlyAfterAnEvenNumberOfPairs) {
  struct Case {
    int firstCol;  // the frozen 2 x 2 square covers rows 0, 1 and columns firstCol, firstCol + 1
    size_t strips;
    std::vector<std::vector<int>> rowPairZero;
  };
  std::vector<int> right;
  for (int i = 5; i < 16; ++i) {
    right.push_back(i);
    right.push_back(i + 16);
  }
  const Case cases[] = {
      // Column 4 arrives after four pairs and is closed: the strip ends there; column 5
      // (its right neighbours free) opens the next one.
      {4, 16, {{0, 16, 1, 17, 2, 18, 3, 19}, right}},
      // Column 3 arrives after three pairs: it stays open and nothing breaks.
      {3, 15, {FullStrip(0, 16)}},
  };
  for (const Case& c : cases) {
    TGLWaterSimulation sim;
    Fresh(sim, 16);
    for (int k : {c.firstCol, c.firstCol + 1, 16 + c.firstCol, 17 + c.firstCol}) sim.SetLocked(k, true);
    sim.RebuildStrips();
    const auto& strips = sim.StripIndexLists();
    ASSERT_EQ(strips.size(), c.strips) << "square at column " << c.firstCol;
    size_t s = 0;
    for (const auto& expected : c.rowPairZero) EXPECT_EQ(Indices(*strips[s++]), expected);
    for (int r = 1; r < 15; ++r) EXPECT_EQ(Indices(*strips[s++]), FullStrip(r, 16)) << "row pair " << r;
  }
}

TEST(WaterStrips, TheLastColumnClosesOnItsOwnTwoCells) {
  TGLWaterSimulation sim;
  Fresh(sim, 16);
  // Columns 14 and 15 frozen in rows 0 and 1: column 14 comes after 14 pairs (even)
  // and closes; column 15 needs only its own cells and closes too.
  for (int k : {14, 15, 30, 31}) sim.SetLocked(k, true);
  sim.RebuildStrips();
  std::vector<int> expected = FullStrip(0, 16);
  expected.resize(28);
  ASSERT_EQ(sim.StripIndexLists().size(), 15u);
  EXPECT_EQ(Indices(*sim.StripIndexLists()[0]), expected);
}

TEST(WaterStrips, AnAllFrozenGridHasNoStrips) {
  TGLWaterSimulation sim;
  Fresh(sim, 16);
  for (int k = 0; k < 256; ++k) sim.SetLocked(k, true);
  sim.RebuildStrips();
  EXPECT_TRUE(sim.StripIndexLists().empty());
}

TEST(WaterMaskReading, DarkGreenFreezesAndTheBottomLineIsRowZero) {
  TGLWaterSimulation sim;
  TPicture mask;
  struct Case {
    std::uint32_t pixel;
    bool locked;
  };
  // Only green counts: below 128 freezes.
  const Case cases[] = {{0xFF000000u, true},  {0xFFFF7FFFu, true},  {0xFF008000u, false},
                        {0xFFFFFFFFu, false}, {0x00FF00FFu, true}, {0x0000FF00u, false}};
  for (const Case& c : cases) {
    Fresh(sim, 16).ReadMask(FillMask(mask, 16, 16, c.pixel));
    for (int k = 0; k < 256; ++k) ASSERT_EQ(sim.LockedCells()[k] != 0, c.locked) << std::hex << c.pixel;
  }

  // A 4 x 2 mask whose top line is black and bottom line white, stretched over 16 x 16:
  // the black top half freezes rows 8 .. 15.
  std::vector<std::uint32_t> pixels(8, 0xFFFFFFFFu);
  for (int x = 0; x < 4; ++x) pixels[x] = 0xFF000000u;
  SetMaskPixels(mask, 4, 2, pixels);
  Fresh(sim, 16).ReadMask(mask);
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col)
      EXPECT_EQ(sim.LockedCells()[row * 16 + col] != 0, row >= 8) << row << "," << col;

  // An empty mask frees everything.
  mask.Assign(nullptr);
  Fresh(sim, 16).ReadMask(mask);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(sim.LockedCells()[k], 0);
}

// Copies the simulation's state into a reference grid.
TWaterReferenceGrid Snapshot(const TGLWaterSimulation& sim) {
  TWaterReferenceGrid g;
  g.resolution = sim.Resolution();
  g.heights = sim.Heights();
  g.velocities = sim.Velocities();
  g.locked = sim.LockedCells();
  g.vertices.assign(sim.Vertices().begin(), sim.Vertices().end());
  g.normals.assign(sim.Normals().begin(), sim.Normals().end());
  return g;
}

template <typename T>
bool SameBits(const std::vector<T>& a, const T* b) {
  return std::memcmp(a.data(), b, a.size() * sizeof(T)) == 0;
}

TEST(WaterStep, MatchesThePlainThreePassLoopBitForBit) {
  // Odd and even sizes exercise every tail of the vectorised rows (blocks of two, four and
  // sixteen cells); frozen cells scattered over the grid exercise the mixed blocks. Each
  // kernel level the processor runs is checked; a level above it runs the best it has.
  const std::pair<TWaterKernelLevel, const char*> levels[] = {
      {TWaterKernelLevel::Baseline, "baseline"},
      {TWaterKernelLevel::Avx, "AVX"},
      {TWaterKernelLevel::Avx512, "AVX-512"}};
  for (const auto& [level, levelName] : levels)
  for (int res : {16, 17, 18, 19, 23, 35, 50, 64, 128}) {
    SCOPED_TRACE(levelName);
    TGLWaterSimulation sim;
    sim.SetKernelLevel(level);
    Fresh(sim, res);
    for (int k = 0; k < res * res; ++k)
      if ((static_cast<std::int64_t>(k) * 7919) % 11 == 0) sim.SetLocked(k, true);
    TWaterReferenceGrid ref = Snapshot(sim);
    TGLWaterRandom drops;
    for (int step = 0; step < 200; ++step) {
      if (step % 3 == 0) {
        const int row = drops.Random(res - 3) + 2;
        const int col = drops.Random(res - 3) + 2;
        sim.RippleAtCell(col, row, 5000.0f);
        ref.velocities[static_cast<size_t>(row * res + col)] = 5000.0f;
      }
      sim.Step(10.0f, 0.99f);
      WaterReferenceStep(ref, 10.0f, 0.99f);
      ASSERT_TRUE(SameBits(ref.heights, sim.Heights().data())) << "res " << res << " step " << step;
      ASSERT_TRUE(SameBits(ref.velocities, sim.Velocities().data())) << "res " << res << " step " << step;
      ASSERT_TRUE(SameBits(ref.vertices, sim.Vertices().List())) << "res " << res << " step " << step;
      ASSERT_TRUE(SameBits(ref.normals, sim.Normals().List())) << "res " << res << " step " << step;
    }
    // The waves did spread: the test compared real motion, not a still grid.
    int moving = 0;
    for (float h : sim.Heights()) moving += h != 0.0f;
    EXPECT_GT(moving, res * res / 4) << "res " << res;
  }
}

// Rain on a grid with scattered frozen cells, stepped beside the plain loop; compares
// every array bit for bit after each step.
void ExpectStepsMatchTheReference(TGLWaterSimulation& sim, int steps, const char* label) {
  const int res = sim.Resolution();
  for (int k = 0; k < res * res; ++k)
    if ((static_cast<std::int64_t>(k) * 7919) % 11 == 0) sim.SetLocked(k, true);
  TWaterReferenceGrid ref = Snapshot(sim);
  TGLWaterRandom drops;
  for (int step = 0; step < steps; ++step) {
    if (step % 3 == 0) {
      const int row = drops.Random(res - 3) + 2;
      const int col = drops.Random(res - 3) + 2;
      sim.RippleAtCell(col, row, 5000.0f);
      ref.velocities[static_cast<size_t>(row * res + col)] = 5000.0f;
    }
    sim.Step(10.0f, 0.99f);
    WaterReferenceStep(ref, 10.0f, 0.99f);
    ASSERT_TRUE(SameBits(ref.heights, sim.Heights().data())) << label << " step " << step;
    ASSERT_TRUE(SameBits(ref.velocities, sim.Velocities().data())) << label << " step " << step;
    ASSERT_TRUE(SameBits(ref.vertices, sim.Vertices().List())) << label << " step " << step;
    ASSERT_TRUE(SameBits(ref.normals, sim.Normals().List())) << label << " step " << step;
  }
  int moving = 0;
  for (float h : sim.Heights()) moving += h != 0.0f;
  EXPECT_GT(moving, res * res / 8) << label;
}

TEST(WaterStep, EveryBandSplitMatchesThePlainLoopBitForBit) {
  // Band edges fall on uneven rows, next to drops and frozen cells; the waves cross
  // them many times in the steps run. Rows wider than a chunk of columns (256) are stepped
  // chunk by chunk, grids of 768 x 768 cells and more with AVX-512 a block of every phase at
  // a time: the last sizes cross chunk edges at every level, and run the fused blocks.
  struct Case {
    int res;
    int bands;
    TWaterKernelLevel level;
  };
  constexpr TWaterKernelLevel best = TWaterKernelLevel::Avx512;  // or the best there is
  for (const Case c : {Case{32, 2, best}, Case{67, 4, best}, Case{100, 3, best}, Case{131, 8, best},
                       Case{256, 7, best}, Case{290, 1, best}, Case{531, 3, best},
                       Case{290, 1, TWaterKernelLevel::Baseline}, Case{531, 3, TWaterKernelLevel::Avx},
                       Case{770, 2, best}}) {
    TGLWaterSimulation sim;
    sim.SetKernelLevel(c.level);
    Fresh(sim, c.res);
    sim.SetBandCount(c.bands);
    ASSERT_EQ(sim.BandCount(), std::min(c.bands, c.res / TGLWaterSimulation::kMinBandRows));
    const std::string label = "res " + std::to_string(c.res) + " bands " + std::to_string(sim.BandCount()) +
                              " level " + std::to_string(static_cast<int>(c.level));
    // The largest grid starts with ripples all over it, so that every block of it moves
    // within a few steps; fewer steps then keep the test quick.
    if (c.res >= 768) {
      for (int row = 2; row < c.res - 2; row += 24)
        for (int col = 2 + row % 7; col < c.res - 2; col += 24) sim.RippleAtCell(col, row, 5000.0f);
    }
    ExpectStepsMatchTheReference(sim, c.res >= 768 ? 40 : 150, label.c_str());
  }
}

TEST(WaterStep, BandCountFollowsTheGridUnlessAsked) {
  TGLWaterSimulation sim;
  Fresh(sim, 128);
  EXPECT_EQ(sim.BandCount(), 1);  // small grids stay on one thread
  sim.SetBandCount(100);
  EXPECT_EQ(sim.BandCount(), 8);
  sim.Resize(40);
  EXPECT_EQ(sim.BandCount(), 2);  // 16 rows at least per band
  sim.SetBandCount(-3);
  EXPECT_EQ(sim.RequestedBandCount(), 0);
  EXPECT_EQ(sim.BandCount(), 1);
  // A grid resized while bands were asked for keeps stepping like the plain loop.
  sim.SetBandCount(3);
  sim.Resize(90);
  ExpectStepsMatchTheReference(sim, 40, "resized");
}

TEST(WaterStep, FrozenCellsKeepTheirStateAndTheBorderStaysFlat) {
  TGLWaterSimulation sim;
  Fresh(sim, 16);
  const int frozen = 5 * 16 + 5;
  sim.RippleAtCell(5, 5, 300.0f);  // a ripple may land on a frozen cell; it stays there
  sim.SetLocked(frozen, true);
  sim.RippleAtCell(8, 8, 5000.0f);
  for (int i = 0; i < 50; ++i) sim.Step(10.0f, 0.99f);
  EXPECT_EQ(sim.Velocities()[frozen], 300.0f);
  EXPECT_EQ(sim.Heights()[frozen], 0.0f);
  EXPECT_EQ(sim.Vertices()[frozen].Y, 0.0f);
  EXPECT_NE(sim.Heights()[6 * 16 + 6], 0.0f);
  for (int i = 0; i < 16; ++i)
    for (int k : {i, 15 * 16 + i, i * 16, i * 16 + 15}) {
      EXPECT_EQ(sim.Heights()[k], 0.0f) << k;
      EXPECT_EQ(sim.Normals()[k].X, 0.0f) << k;
      EXPECT_EQ(sim.Normals()[k].Z, 0.0f) << k;
    }
}

TEST(WaterStep, AllocatesNothing) {
  for (int bands : {1, 4}) {
    TGLWaterSimulation sim;
    Fresh(sim, 128);
    sim.SetBandCount(bands);
    sim.RandomRaindrop(5000.0f);
    const long before = gAllocations.load();
    for (int i = 0; i < 10; ++i) sim.Step(10.0f, 0.99f);
    EXPECT_EQ(gAllocations.load(), before) << bands << " bands";
  }
}

}  // namespace
