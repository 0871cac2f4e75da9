// The cadencer: its clock arithmetic (pauses, multiplier changes, maximum, minimum and fixed
// steps) driven by an external clock in manual mode, its re-entrancy guards, and the
// as-fast-as-possible ticking on the message loop.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <stdexcept>
#include <vector>

// Before the test support, which brings in Xlib: its CurrentTime macro would replace the
// cadencer's member of that name. The macro is dropped for the calls below.
#include "Runtime/GLCadencer.h"
#include "Framework/Application.h"
#include "Framework/Controls.h"
#include "FrameworkTestSupport.h"
#include "Framework/Forms.h"
#include "SceneGraph.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;
#undef CurrentTime

namespace {

constexpr double kEps = 1e-9;

struct ProgressCall {
  double deltaTime;
  double newTime;
};

// The cadencer reads its external clock from CurrentTime. Its origin was taken from the
// high-resolution counter when it was made, so raw clock values are given relative to that
// origin: Set(t) means "t seconds after the cadencer's simulated time 0".
class ExternalClock {
public:
  explicit ExternalClock(TGLCadencer& cadencer) : cadencer_(cadencer) {
    cadencer_.SetTimeReference(cmExternal);
    origin_ = cadencer_.OriginTime();
  }
  void Set(double t) { cadencer_.SetCurrentTime(origin_ + t); }
  // Sets the clock and ticks once.
  void TickAt(double t) {
    Set(t);
    cadencer_.Progress();
  }

private:
  TGLCadencer& cadencer_;
  double origin_ = 0.0;
};

// A scene with one object that records the progress steps it receives, and a manual
// cadencer on an external clock that records its OnProgress calls.
class CadencerClock : public ::testing::Test {
protected:
  void SetUp() override {
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    probe_ = scene_->ObjectRoot()->NewChild<TGLBaseSceneObject>();
    probe_->SetOnProgress([this](TObject*, double dt, double t) { sceneSteps_.push_back({dt, t}); });
    cadencer_ = new TGLCadencer(owner_.get());
    cadencer_->SetMode(cmManual);
    cadencer_->SetScene(scene_);
    cadencer_->SetOnProgress([this](TObject*, double dt, double t) { progress_.push_back({dt, t}); });
    clock_ = std::make_unique<ExternalClock>(*cadencer_);
  }

  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLBaseSceneObject* probe_ = nullptr;
  TGLCadencer* cadencer_ = nullptr;
  std::unique_ptr<ExternalClock> clock_;
  std::vector<ProgressCall> progress_;
  std::vector<ProgressCall> sceneSteps_;
};

TEST_F(CadencerClock, DefaultsAfterConstruction) {
  TGLCadencer fresh(nullptr);
  EXPECT_TRUE(fresh.Enabled());
  EXPECT_EQ(fresh.Mode(), cmASAP);
  EXPECT_EQ(fresh.TimeReference(), cmPerformanceCounter);
  EXPECT_EQ(fresh.TimeMultiplier(), 1.0);
  EXPECT_EQ(fresh.SleepLength(), -1);
  EXPECT_EQ(fresh.MaxDeltaTime(), 0.0);
  EXPECT_EQ(fresh.MinDeltaTime(), 0.0);
  EXPECT_EQ(fresh.FixedDeltaTime(), 0.0);
  EXPECT_EQ(fresh.LastTime(), 0.0);
  EXPECT_EQ(fresh.Scene(), nullptr);
}

TEST_F(CadencerClock, EachTickAdvancesTheSceneThenFiresOnProgress) {
  std::vector<char> order;
  probe_->SetOnProgress([&](TObject*, double, double) { order.push_back('s'); });
  cadencer_->SetOnProgress([&](TObject*, double, double) { order.push_back('p'); });
  clock_->TickAt(0.25);
  EXPECT_EQ(order, (std::vector<char>{'s', 'p'}));
  EXPECT_NEAR(cadencer_->LastTime(), 0.25, kEps);
  EXPECT_NEAR(cadencer_->CurrentTime(), 0.25, kEps);
}

TEST_F(CadencerClock, DisabledPeriodIsCutOutOfSimulatedTime) {
  clock_->TickAt(1.0);
  clock_->Set(1.5);  // the tick stored its computed time into the clock
  cadencer_->SetEnabled(false);
  clock_->TickAt(2.5);  // disabled: nothing happens
  clock_->Set(3.5);
  cadencer_->SetEnabled(true);
  clock_->TickAt(3.6);

  ASSERT_EQ(progress_.size(), 2u);
  EXPECT_NEAR(progress_[1].deltaTime, 0.6, kEps);  // 0.5 before the pause, 0.1 after
  EXPECT_NEAR(progress_[1].newTime, 1.6, kEps);
}

TEST_F(CadencerClock, MultiplierChangesKeepSimulatedTimeContinuous) {
  // In cmExternal the computed time is stored back into CurrentTime, so the clock is set
  // again before every change that reads it.
  clock_->TickAt(1.0);
  clock_->Set(1.0);
  cadencer_->SetTimeMultiplier(2.0);  // at raw 1.0: no jump
  clock_->TickAt(1.0);
  EXPECT_NEAR(progress_.back().newTime, 1.0, kEps);
  clock_->TickAt(1.5);  // half a second at double speed
  EXPECT_NEAR(progress_.back().newTime, 2.0, kEps);
  EXPECT_NEAR(progress_.back().deltaTime, 1.0, kEps);

  clock_->Set(1.5);
  cadencer_->SetTimeMultiplier(0.0);  // pause at simulated 2.0
  EXPECT_FALSE(cadencer_->Enabled());
  const size_t callsWhilePaused = progress_.size();
  clock_->TickAt(3.0);
  EXPECT_EQ(progress_.size(), callsWhilePaused);

  cadencer_->SetTimeMultiplier(1.0);  // resume at raw 3.0 from simulated 2.0
  EXPECT_TRUE(cadencer_->Enabled());
  clock_->TickAt(3.0);
  EXPECT_NEAR(progress_.back().newTime, 2.0, kEps);
  clock_->TickAt(3.25);
  EXPECT_NEAR(progress_.back().newTime, 2.25, kEps);
  EXPECT_NEAR(progress_.back().deltaTime, 0.25, kEps);
}

TEST_F(CadencerClock, MaxDeltaTimeDropsTheExcessForGood) {
  cadencer_->SetMaxDeltaTime(0.1);
  clock_->TickAt(0.05);
  clock_->TickAt(1.05);  // a one-second stall
  ASSERT_EQ(progress_.size(), 2u);
  EXPECT_NEAR(progress_[1].deltaTime, 0.1, kEps);
  EXPECT_NEAR(progress_[1].newTime, 0.15, kEps);
  EXPECT_NEAR(cadencer_->LastTime(), 0.15, kEps);
  // The 0.9 s lost stays lost: the next 0.05 s of clock give a step of 0.05.
  clock_->TickAt(1.10);
  EXPECT_NEAR(progress_[2].deltaTime, 0.05, kEps);
  EXPECT_NEAR(progress_[2].newTime, 0.2, kEps);
}

TEST_F(CadencerClock, FixedStepsShareTheTickTargetAndCarryTheRemainder) {
  cadencer_->SetFixedDeltaTime(0.01);
  clock_->TickAt(0.035);

  ASSERT_EQ(progress_.size(), 3u);
  ASSERT_EQ(sceneSteps_.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(progress_[i].deltaTime, 0.01, kEps);
    EXPECT_NEAR(progress_[i].newTime, 0.035, kEps) << "every call gets the tick's target time";
    EXPECT_NEAR(sceneSteps_[i].deltaTime, 0.01, kEps);
    EXPECT_NEAR(sceneSteps_[i].newTime, 0.01 * (i + 1), kEps) << "the scene gets the stepped time";
  }
  EXPECT_NEAR(cadencer_->LastTime(), 0.03, kEps);  // 0.005 s carried over

  // With the carried 0.005 s, 0.0155 s more make two steps (without it they would make one).
  clock_->TickAt(0.0505);
  EXPECT_EQ(progress_.size(), 5u);
  EXPECT_NEAR(cadencer_->LastTime(), 0.05, kEps);
}

TEST_F(CadencerClock, TimeBelowTheMinimumAccumulates) {
  cadencer_->SetMinDeltaTime(0.02);
  std::vector<int> firingTicks;
  for (int tick = 1; tick <= 12; ++tick) {
    const size_t before = progress_.size();
    clock_->TickAt(0.0051 * tick);
    if (progress_.size() != before) firingTicks.push_back(tick);
  }
  EXPECT_EQ(firingTicks, (std::vector<int>{4, 8, 12}));
  for (const ProgressCall& call : progress_) EXPECT_NEAR(call.deltaTime, 0.0204, kEps);
  EXPECT_EQ(sceneSteps_.size(), 3u);
}

TEST_F(CadencerClock, ZeroDeltaFiresOnProgressButDoesNotStepTheScene) {
  clock_->TickAt(0.5);
  clock_->TickAt(0.5);
  ASSERT_EQ(progress_.size(), 2u);
  EXPECT_EQ(progress_[1].deltaTime, 0.0);
  EXPECT_EQ(sceneSteps_.size(), 1u);
}

TEST_F(CadencerClock, ProgressInsideItsOwnSceneStepReturnsAtOnce) {
  int nested = 0;
  probe_->SetOnProgress([&](TObject*, double, double) {
    ++nested;
    cadencer_->Progress();
  });
  clock_->TickAt(0.1);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(progress_.size(), 1u);
  EXPECT_EQ(cadencer_->ProgressDepth(), 0);
}

TEST_F(CadencerClock, FreedSceneIsDroppedAndTicksOnlyFireOnProgress) {
  TComponent::Free(scene_);
  scene_ = nullptr;
  EXPECT_EQ(cadencer_->Scene(), nullptr);
  clock_->TickAt(0.1);
  EXPECT_EQ(progress_.size(), 1u);
}

TEST_F(CadencerClock, FreeingTheCadencerInsideItsTickIsRefused) {
  bool refused = false;
  cadencer_->SetOnProgress([&](TObject*, double, double) {
    try {
      TComponent::Free(cadencer_);
    } catch (const EAssertionFailed&) {
      refused = true;
    }
  });
  clock_->TickAt(0.1);
  EXPECT_TRUE(refused);
  EXPECT_EQ(cadencer_->ProgressDepth(), 0);
}

TEST_F(CadencerClock, ExceptionInManualTickPassesToTheCallerAndResetsTheDepth) {
  cadencer_->SetOnProgress([](TObject*, double, double) { throw std::runtime_error("boom"); });
  clock_->Set(0.1);
  EXPECT_THROW(cadencer_->Progress(), std::runtime_error);
  EXPECT_EQ(cadencer_->ProgressDepth(), 0);
  EXPECT_TRUE(cadencer_->Enabled());
}

// ---------------------------------------------------------------------------------------
// The external clock a program drives: started at 0 and stepped, on a fresh cadencer (its
// origin on the monotonic clock) and on one that has already run.

struct TExternalStepCase {
  const char* name;
  double multiplier;
  double alreadyRanTo;  // external time the cadencer ran to before the start; < 0: fresh
};

void PrintTo(const TExternalStepCase& c, std::ostream* os) { *os << c.name; }

class CadencerExternalSteps : public CadencerClock,
                              public ::testing::WithParamInterface<TExternalStepCase> {};

TEST_P(CadencerExternalSteps, EveryTickFromZeroMovesByOneStep) {
  const TExternalStepCase& c = GetParam();
  if (c.alreadyRanTo >= 0) {
    clock_->TickAt(c.alreadyRanTo);
    progress_.clear();
    sceneSteps_.clear();
  }
  cadencer_->SetTimeMultiplier(c.multiplier);
  cadencer_->StartExternalClock();
  EXPECT_EQ(cadencer_->TimeReference(), cmExternal);
  EXPECT_EQ(cadencer_->LastTime(), 0.0);

  constexpr double kStep = 1.0 / 25.0;
  constexpr int kTicks = 30;
  for (int i = 1; i <= kTicks; ++i) {
    cadencer_->StepExternalClock(kStep);
    cadencer_->Progress();
    ASSERT_EQ(progress_.size(), static_cast<size_t>(i)) << "tick " << i << " made no step";
    EXPECT_NEAR(progress_.back().deltaTime, kStep * c.multiplier, kEps) << "tick " << i;
    EXPECT_NEAR(progress_.back().newTime, i * kStep * c.multiplier, kEps) << "tick " << i;
  }
  EXPECT_EQ(sceneSteps_.size(), static_cast<size_t>(kTicks));
  EXPECT_NEAR(cadencer_->LastTime(), kTicks * kStep * c.multiplier, kEps);

  // A step of 0 is a tick that fires OnProgress with 0 and leaves the scene alone.
  cadencer_->StepExternalClock(0.0);
  cadencer_->Progress();
  EXPECT_EQ(progress_.back().deltaTime, 0.0);
  EXPECT_EQ(sceneSteps_.size(), static_cast<size_t>(kTicks));
}

INSTANTIATE_TEST_SUITE_P(Cases, CadencerExternalSteps,
                         ::testing::Values(TExternalStepCase{"Fresh", 1.0, -1.0},
                                           TExternalStepCase{"AfterRunningTo5s", 1.0, 5.0},
                                           TExternalStepCase{"DoubleSpeed", 2.0, -1.0},
                                           TExternalStepCase{"HalfSpeedAfterRunning", 0.5, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CadencerClock, PausedWhenStartedItResumesFromTheClocksZero) {
  cadencer_->SetEnabled(false);
  cadencer_->StartExternalClock();
  EXPECT_FALSE(cadencer_->Enabled());
  cadencer_->StepExternalClock(1.0);
  cadencer_->Progress();
  EXPECT_TRUE(progress_.empty());
  cadencer_->SetEnabled(true);  // the second spent paused is cut out
  cadencer_->StepExternalClock(0.25);
  cadencer_->Progress();
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_NEAR(progress_[0].newTime, 0.25, kEps);
}

TEST_F(CadencerClock, AnExternalTimeBeforeTheOriginIsReportedAtTheTick) {
  // The fixture's origin is the monotonic clock's reading when the cadencer was made, far
  // above 0: a program that sets 0 and ticks would otherwise never move.
  ASSERT_GT(cadencer_->OriginTime(), 1.0);
  cadencer_->SetCurrentTime(0.0);
  try {
    cadencer_->Progress();
    ADD_FAILURE() << "a tick before the origin passed silently";
  } catch (const EGLCadencer& e) {
    EXPECT_NE(e.Message().find("before the cadencer's origin"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("StartExternalClock()"), std::string::npos) << e.Message();
  }
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(sceneSteps_.empty());
  EXPECT_EQ(cadencer_->ProgressDepth(), 0);
  EXPECT_EQ(cadencer_->LastTime(), 0.0);

  // A paused cadencer does not tick, so a clock set while paused is not an error.
  cadencer_->SetEnabled(false);
  EXPECT_NO_THROW(cadencer_->Progress());
  cadencer_->SetEnabled(true);
  // Once started, the same program moves.
  cadencer_->StartExternalClock();
  cadencer_->StepExternalClock(0.1);
  cadencer_->Progress();
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_NEAR(progress_[0].newTime, 0.1, kEps);
}

TEST_F(CadencerClock, BadClockStepsAreRefusedAndLeaveTheClock) {
  TGLCadencer counterClocked(nullptr);
  EXPECT_THROW(counterClocked.StepExternalClock(0.1), EGLCadencer);
  EXPECT_EQ(counterClocked.TimeReference(), cmPerformanceCounter);

  cadencer_->StartExternalClock();
  cadencer_->StepExternalClock(0.5);
  for (const double bad : {-0.01, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(cadencer_->StepExternalClock(bad), EGLCadencer) << bad;
    EXPECT_EQ(cadencer_->CurrentTime(), 0.5) << bad;
  }
}

// ---------------------------------------------------------------------------------------
// Ticking on the message loop.

// A window that counts its paints and mouse presses.
class PaintCounter : public TWinControl {
public:
  using TWinControl::TWinControl;
  int paints = 0;
  int presses = 0;

protected:
  void Paint() override { ++paints; }
  void MouseDown(TMouseButton, TShiftState, int, int) override { ++presses; }
};

// Puts a paint counter on the form and shows it; nil when it does not come up.
PaintCounter* ShowPaintCounter(TForm& form) {
  form.SetBounds(10, 10, 120, 90);
  auto* counter = new PaintCounter(&form);
  counter->SetParent(&form);
  counter->SetBounds(0, 0, 50, 50);
  return ShowAndSettle(counter) ? counter : nullptr;
}

class CadencerLoop : public FrameworkTest {
protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
  }
  void TearDown() override {
    owner_.reset();
    FrameworkTest::TearDown();
  }

  TGLCadencer* NewCadencer(int* ticks) {
    auto* c = new TGLCadencer(owner_.get());
    c->SetOnProgress([ticks](TObject*, double, double) { ++*ticks; });
    return c;
  }

  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
};

TEST_F(CadencerLoop, ASAPCadencerTicksByItselfOnlyWithAScene) {
  int ticks = 0;
  TGLCadencer* cadencer = NewCadencer(&ticks);
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  EXPECT_EQ(ticks, 0) << "without a scene the cadencer is not registered";

  cadencer->SetScene(scene_);
  EXPECT_TRUE(RunUntil([&] { return ticks >= 50; }));
  EXPECT_GT(cadencer->LastTime(), 0.0);
}

TEST_F(CadencerLoop, SwitchingToManualStopsAutomaticTicks) {
  int ticks = 0;
  TGLCadencer* cadencer = NewCadencer(&ticks);
  cadencer->SetScene(scene_);
  ASSERT_TRUE(RunUntil([&] { return ticks >= 5; }));

  cadencer->SetMode(cmManual);
  Application->ProcessMessages();  // a tick already posted finds nobody to tick
  const int stopped = ticks;
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  EXPECT_EQ(ticks, stopped);
  cadencer->Progress();
  EXPECT_EQ(ticks, stopped + 1);
}

TEST_F(CadencerLoop, PaintsAndOtherCadencersGetThroughWhileTicking) {
  // A window invalidated by every tick.
  TForm form(nullptr);
  PaintCounter* counter = ShowPaintCounter(form);
  ASSERT_NE(counter, nullptr);

  int ticksA = 0;
  int ticksB = 0;
  TGLCadencer* a = NewCadencer(&ticksA);
  TGLCadencer* b = NewCadencer(&ticksB);
  a->SetOnProgress([&](TObject*, double, double) {
    ++ticksA;
    counter->Invalidate();
  });
  a->SetScene(scene_);
  b->SetScene(scene_);
  const int paintsBefore = counter->paints;
  EXPECT_TRUE(RunUntil([&, counter] { return counter->paints >= paintsBefore + 10 && ticksB >= 10; }));
  EXPECT_GE(ticksA, 10);
}

TEST_F(CadencerLoop, ProcessMessagesReturnsWhileATickingCadencerPostsItsNextTick) {
  // Called from outside a tick, the call serves the pending tick (and the one it posts) and
  // returns; a paint invalidated and a click received before it get through in the same call.
  TForm form(nullptr);
  PaintCounter* counter = ShowPaintCounter(form);
  ASSERT_NE(counter, nullptr);

  int ticks = 0;
  TGLCadencer* cadencer = NewCadencer(&ticks);
  // Bounds a loop that would not return, so that the fault shows as a count, not a hang.
  cadencer->SetOnProgress([&](TObject*, double, double) {
    if (++ticks == 1000) cadencer->SetEnabled(false);
  });
  cadencer->SetScene(scene_);
  ASSERT_TRUE(RunUntil([&] { return ticks >= 1; }));
  const int paintsBefore = counter->paints;
  const int pressesBefore = counter->presses;
  const int ticksBefore = ticks;
  counter->Invalidate();
  SendClick(counter);
  Application->ProcessMessages();
  EXPECT_LE(ticks - ticksBefore, 2);
  EXPECT_EQ(counter->paints, paintsBefore + 1);
  EXPECT_EQ(counter->presses, pressesBefore + 1);
  cadencer->SetEnabled(false);
}

TEST_F(CadencerLoop, ExceptionInATickIsShownAndStopsOnlyThatCadencer) {
  std::vector<std::string> shown;
  Application->SetOnException(
      [&](TObject*, const std::exception& e) { shown.push_back(e.what()); });
  int ticksBad = 0;
  int ticksGood = 0;
  TGLCadencer* bad = NewCadencer(&ticksBad);
  TGLCadencer* good = NewCadencer(&ticksGood);
  bad->SetOnProgress([&](TObject*, double, double) {
    ++ticksBad;
    throw std::runtime_error("tick failed");
  });
  bad->SetScene(scene_);
  good->SetScene(scene_);

  EXPECT_TRUE(RunUntil([&] { return ticksGood >= 20; }));
  EXPECT_EQ(ticksBad, 1);
  EXPECT_FALSE(bad->Enabled());
  EXPECT_TRUE(good->Enabled());
  EXPECT_EQ(shown, (std::vector<std::string>{"tick failed"}));
}

TEST_F(CadencerLoop, IdleModeTicksFromTheApplicationsIdleStep) {
  int ticks = 0;
  TGLCadencer* cadencer = NewCadencer(&ticks);
  cadencer->SetMode(cmApplicationIdle);
  cadencer->SetScene(scene_);
  ASSERT_TRUE(static_cast<bool>(Application->OnIdle()));
  EXPECT_TRUE(RunUntil([&] { return ticks >= 5; }));

  cadencer->SetMode(cmManual);
  EXPECT_FALSE(static_cast<bool>(Application->OnIdle()));
}

TEST_F(CadencerLoop, FreeingARegisteredCadencerStopsItsTicks) {
  int ticksGone = 0;
  int ticksKept = 0;
  TGLCadencer* gone = NewCadencer(&ticksGone);
  TGLCadencer* kept = NewCadencer(&ticksKept);
  gone->SetScene(scene_);
  kept->SetScene(scene_);
  ASSERT_TRUE(RunUntil([&] { return ticksGone >= 3; }));
  TComponent::Free(gone);
  const int before = ticksGone;
  EXPECT_TRUE(RunUntil([&] { return ticksKept >= 30; }));
  EXPECT_EQ(ticksGone, before);
}

}  // namespace
