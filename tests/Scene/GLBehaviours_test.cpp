// Behaviours and the inertia behaviour: the progress walk (order, adding, removing and
// freeing behaviours while it runs, also under a running cadencer), assignment, and the
// motion inertia gives an object: exact damped integration, turning in the senses of the
// object's angles, bad damping values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GLCadencer.h"
#include "SceneGraph.h"
#include "SceneTestKit.h"

using namespace WaterBasin;

namespace {

// Deleter that ends a component through TComponent::Free instead of delete, so that a unique_ptr
// can own a scene.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

// A behaviour that logs its steps and runs an action on each; it tells a flag when freed.
class TProbe : public TGLBehaviour {
public:
  // Both pointers may be null: without a log the steps go unrecorded, without a flag the freeing
  // does. A flag that is given must outlive the probe, because the destructor writes to it.
  TProbe(TGLBaseSceneObject& owner, std::string name, std::vector<std::string>* log,
         bool* freed = nullptr)
      : TGLBehaviour(owner), name_(std::move(name)), log_(log), freed_(freed) {}
  ~TProbe() override {
    if (freed_ != nullptr) *freed_ = true;
  }
  // The copy shares the log and marks its name with a quote, but gets neither the action nor the
  // freed flag, so ending a copy never sets the original's flag.
  std::unique_ptr<TGLBehaviour> Clone(TGLBaseSceneObject& owner) const override {
    return std::make_unique<TProbe>(owner, name_ + "'", log_);
  }
  // Logs before running the action, so a probe that removes itself or clears the list still leaves
  // its entry for this step.
  void DoProgress(const TProgressStep& step) override {
    if (log_ != nullptr) log_->push_back(name_);
    if (action) action(step);
  }
  std::function<void(const TProgressStep&)> action;

private:
  std::string name_;
  std::vector<std::string>* log_;
  bool* freed_;
};

class BehavioursTest : public ::testing::Test {
protected:
  TGLBaseSceneObject* AddObject() { return scene->ObjectRoot()->NewChild<TGLBaseSceneObject>(); }
  // The time moves first, so the scene receives the step length together with the time at the end
  // of that step.
  void Step(double dt = 0.1) {
    time += dt;
    scene->AdvanceTime(dt, time);
  }

  // Members end in reverse order, so the log is gone before the scene frees its remaining probes.
  // That works because ~TProbe touches only the freed flag, never the log.
  TOwned<TGLScene> scene{new TGLScene(nullptr)};
  std::vector<std::string> log;
  double time = 0.0;
};

TEST_F(BehavioursTest, StepReachesChildrenThenBehavioursThenOnProgress) {
  auto* object = AddObject();
  auto* child = object->NewChild<TGLBaseSceneObject>();
  child->SetOnProgress([this](TObject*, double, double) { log.push_back("child"); });
  object->Behaviours().Add<TProbe>("a", &log);
  object->Behaviours().Add<TProbe>("b", &log);
  object->SetOnProgress([this](TObject*, double, double) { log.push_back("event"); });
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"child", "a", "b", "event"}));
}

TEST_F(BehavioursTest, ListIsMadeOnFirstAccessAndChecksItsArguments) {
  auto* object = AddObject();
  // Has to come before the first Behaviours() call, since that call makes the list.
  EXPECT_FALSE(object->HasBehaviours());
  EXPECT_EQ(object->Behaviours().Count(), 0);
  auto* other = AddObject();
  TProbe& probe = object->Behaviours().Add<TProbe>("a", &log);
  EXPECT_TRUE(object->HasBehaviours());
  EXPECT_EQ(&object->Behaviours().Item(0), &probe);
  EXPECT_EQ(object->Behaviours().Find<TProbe>(), &probe);
  EXPECT_EQ(object->Behaviours().Find<TGLInertia>(), nullptr);
  EXPECT_THROW(object->Behaviours().Item(1), EListError);
  EXPECT_THROW(object->Behaviours().Item(-1), EListError);
  EXPECT_THROW(other->Behaviours().Remove(probe), EListError);
  // The probe was built for object, so the list of other must refuse it even though it is in no
  // list yet.
  EXPECT_THROW(other->Behaviours().Append(std::make_unique<TProbe>(*object, "x", &log)), EListError);
  EXPECT_THROW(other->Behaviours().Append(nullptr), EListError);
  // The refused calls left both lists as they were.
  EXPECT_EQ(object->Behaviours().Count(), 1);
  EXPECT_EQ(other->Behaviours().Count(), 0);
}

TEST_F(BehavioursTest, RemovalDuringTheWalkSkipsNoOtherAndFreesAfterIt) {
  // Each case: which behaviour the second one removes while it runs.
  struct TCase {
    // Index into probes; the remover is always probes[1], so 0, 1 and 2 mean an earlier one,
    // itself and a later one.
    int victim;
    std::vector<std::string> firstStep;
    std::vector<std::string> secondStep;
  };
  const TCase cases[] = {
      {0, {"a", "b", "c"}, {"b", "c"}},  // an earlier one
      {1, {"a", "b", "c"}, {"a", "c"}},  // itself
      {2, {"a", "b"}, {"a", "b"}},       // a later one: not advanced any more
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("victim " + std::to_string(c.victim));
    auto* object = AddObject();
    bool freed[3] = {false, false, false};
    TProbe* probes[3];
    for (int i = 0; i < 3; ++i)
      probes[i] = &object->Behaviours().Add<TProbe>(std::string(1, char('a' + i)), &log, &freed[i]);
    TProbe* victim = probes[c.victim];
    bool done = false;
    // The action runs again in the second step when b survives, and by then the victim is freed;
    // done keeps it from being removed twice. With victim 1 the probe removes itself while its own
    // action is running, which is why the freeing has to wait for the end of the walk.
    probes[1]->action = [&](const TProgressStep&) {
      if (done) return;
      done = true;
      object->Behaviours().Remove(*victim);
      EXPECT_FALSE(freed[c.victim]) << "not while the walk runs";
      // The count drops from 3 to 2 at once, although the removed probe still exists.
      EXPECT_EQ(object->Behaviours().Count(), 2);
    };
    log.clear();
    Step();
    EXPECT_EQ(log, c.firstStep);
    EXPECT_TRUE(freed[c.victim]) << "freed when the walk ended";
    log.clear();
    Step();
    EXPECT_EQ(log, c.secondStep);
    // The surviving probes hold pointers to freed[] and their action refers to locals of this loop
    // pass, so they must go before the pass ends. Otherwise the next case would also step them and
    // mix their names into its log.
    TComponent::Free(object);
  }
}

TEST_F(BehavioursTest, AddedDuringTheWalkStartsAtTheNextStepAndClearStopsTheRest) {
  auto* object = AddObject();
  TProbe& a = object->Behaviours().Add<TProbe>("a", &log);
  object->Behaviours().Add<TProbe>("b", &log);
  bool added = false;
  a.action = [&](const TProgressStep&) {
    // The flag limits this to one new probe; without it each step would add another.
    if (!added) object->Behaviours().Add<TProbe>("new", &log);
    added = true;
  };
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  log.clear();
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "new"}));

  log.clear();
  // Replaces the adding action. The list now holds a, b and new, and a empties it on its turn, so
  // the other two are not reached.
  a.action = [&](const TProgressStep&) { object->Behaviours().Clear(); };
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_EQ(object->Behaviours().Count(), 0);
}

TEST_F(BehavioursTest, ANestedAdvanceOfTheSameObjectDoesNotWalkAgain) {
  auto* object = AddObject();
  TProbe& a = object->Behaviours().Add<TProbe>("a", &log);
  // Advancing the object from inside its own walk would call this action again without end if the
  // nested call walked the list too. The single log entry shows that it does not.
  a.action = [&](const TProgressStep& step) { object->Advance(step); };
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST_F(BehavioursTest, AssignCopiesBehavioursOrDropsThemWhenTheSourceHasNone) {
  auto* source = AddObject();
  auto& inertia = source->Behaviours().Add<TGLInertia>();
  inertia.SetLinearVelocity({1.0f, 2.0f, 3.0f});
  inertia.SetAngularDamping(0.5f);
  source->Behaviours().Add<TProbe>("p", &log);

  auto* copy = AddObject();
  // Must disappear in the assignment: the expected count is 2, the inertia and the copy of p, not
  // 3.
  copy->Behaviours().Add<TProbe>("old", &log);
  copy->Assign(source);
  ASSERT_EQ(copy->Behaviours().Count(), 2);
  auto* copied = copy->Behaviours().Find<TGLInertia>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, &inertia);
  // The clone belongs to the object it was copied to, not to the source.
  EXPECT_EQ(&copied->OwnerObject(), copy);
  EXPECT_EQ(copied->LinearVelocity().Z, 3.0f);
  EXPECT_EQ(copied->AngularDamping(), 0.5f);

  auto* plain = AddObject();
  copy->Assign(plain);
  // Nobody asked plain for its list, so it has none, and the assignment takes away the one copy
  // had.
  EXPECT_FALSE(copy->HasBehaviours());
}

TEST_F(BehavioursTest, ChangesUnderARunningCadencerAreSafe) {
  auto* object = AddObject();
  // A local, so it ends with the test body, before the fixture's scene that the cadencer refers
  // to.
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* cadencer = new TGLCadencer(owner.get());
  // Manual ticks on an external clock that starts at 0, one exact step of 1/16 s each.
  cadencer->SetMode(cmManual);
  cadencer->SetTimeReference(cmExternal);
  cadencer->SetCurrentTime(cadencer->OriginTime());
  cadencer->SetEnabled(false);
  cadencer->SetCurrentTime(0.0);
  cadencer->SetEnabled(true);
  // 0.0625 is a power of two, so the products 0.0625 * i below are exact and rounding can neither
  // lose a step nor add one.
  cadencer->SetFixedDeltaTime(0.0625);
  cadencer->SetScene(scene.get());
  int ticks = 0;
  // The program's handler swaps the inertia for a new one on every tick, after the scene
  // advanced it; a behaviour of another object frees this object's behaviours too.
  cadencer->SetOnProgress([&](TObject*, double, double) {
    ++ticks;
    // Finds nothing on the first tick, before any inertia was added, and on the fourth, after the
    // other object's probe cleared the list.
    if (auto* old = object->Behaviours().Find<TGLInertia>()) object->Behaviours().Remove(*old);
    object->Behaviours().Add<TGLInertia>().SetLinearVelocity({0.0f, 20.0f, 0.0f});
  });
  auto* other = AddObject();
  other->Behaviours().Add<TProbe>("other", &log).action = [&](const TProgressStep&) {
    // The handler raises ticks only after the scene has advanced, so 3 is read during the fourth
    // tick. The expected distance relies on this probe running before object's inertia in that
    // tick.
    if (ticks == 3) object->Behaviours().Clear();
  };
  for (int i = 1; i <= 6; ++i) {
    cadencer->SetCurrentTime(0.0625 * i);
    cadencer->Progress();
  }
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(object->Behaviours().Count(), 1);
  // Ticks 2..6 moved it by one step each, except the fourth, whose inertia was cleared.
  EXPECT_NEAR(object->Position()->Y(), 4 * 20.0f * 0.0625f, 1e-4f);
}

// ---------------------------------------------------------------------------------------
// Inertia

TEST_F(BehavioursTest, DampedMotionIsExactWhateverTheStepSize) {
  struct TCase {
    float damping;
    std::vector<double> steps;
  };
  // The steps of each case add up to one second, so cases with equal damping must end at the same
  // place however the second is divided.
  const TCase cases[] = {
      {0.0f, {1.0}}, {0.0f, {0.25, 0.25, 0.5}}, {0.7f, {1.0}}, {0.7f, std::vector<double>(20, 0.05)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("damping " + std::to_string(c.damping) + ", " + std::to_string(c.steps.size()) +
                 " steps");
    auto* object = AddObject();
    object->Position()->SetPoint(1.0f, 0.0f, 0.0f);
    auto& inertia = object->Behaviours().Add<TGLInertia>();
    inertia.SetLinearVelocity({2.0f, 0.0f, -4.0f});
    inertia.SetLinearDamping(c.damping);
    for (const double dt : c.steps) Step(dt);
    const double k = c.damping;
    // Integral of exp(-k t) over one second, with 1 as its limit for k = 0, where the formula
    // would divide by zero. For k = 0.7 it is about 0.719, so X ends near 2.438 and Z near -2.877.
    const double travel = k > 0 ? (1.0 - std::exp(-k)) / k : 1.0;  // one second in all
    EXPECT_NEAR(object->Position()->X(), 1.0 + 2.0 * travel, 1e-4);
    EXPECT_NEAR(object->Position()->Z(), -4.0 * travel, 1e-4);
    EXPECT_NEAR(inertia.LinearVelocity().X, 2.0 * std::exp(-k), 1e-5);
    TComponent::Free(object);
  }
}

TEST_F(BehavioursTest, TurningFollowsTheSensesOfTheObjectsAngles) {
  // Inertia about each axis for one second at 30 degrees per second ends where setting the
  // same angle on a twin object does.
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE("axis " + std::to_string(axis));
    auto* moved = AddObject();
    auto* twin = AddObject();
    // Both objects start from the same angles; the twin has no behaviours, so the steps below
    // leave it alone.
    for (auto* o : {moved, twin}) {
      o->SetTurnAngle(20.0f);  // from a start that is not the identity
      o->SetRollAngle(10.0f);
    }
    TAffineVector speed{};
    speed[axis] = 30.0f;
    moved->Behaviours().Add<TGLInertia>().SetAngularVelocity(speed);
    for (int i = 0; i < 10; ++i) Step(0.1);
    if (axis == 0) twin->SetPitchAngle(twin->PitchAngle() + 30.0f);
    if (axis == 1) twin->SetTurnAngle(twin->TurnAngle() + 30.0f);
    if (axis == 2) twin->SetRollAngle(twin->RollAngle() + 30.0f);
    // Direction and up together fix the whole orientation, so a turn in the wrong sense shows in
    // at least one of them.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(moved->Direction()->AsVector()[i], twin->Direction()->AsVector()[i], 1e-4f);
      EXPECT_NEAR(moved->Up()->AsVector()[i], twin->Up()->AsVector()[i], 1e-4f);
    }
  }
}

TEST_F(BehavioursTest, AngularDampingSlowsTheTurnAndLongRunsStayOrthonormal) {
  auto* object = AddObject();
  auto& inertia = object->Behaviours().Add<TGLInertia>();
  // Turning about all three axes at once for 2000 steps, 20 seconds in all, gives rounding errors
  // time to pile up in the direction and up vectors.
  inertia.SetAngularVelocity({13.0f, 170.0f, -41.0f});
  for (int i = 0; i < 2000; ++i) Step(0.01);
  const TVector4f d = object->Direction()->AsVector();
  const TVector4f u = object->Up()->AsVector();
  EXPECT_NEAR(d.X * d.X + d.Y * d.Y + d.Z * d.Z, 1.0f, 1e-4f);
  EXPECT_NEAR(d.X * u.X + d.Y * u.Y + d.Z * u.Z, 0.0f, 1e-4f);
  EXPECT_EQ(inertia.AngularVelocity().Y, 170.0f) << "no damping, no slowing";

  inertia.SetAngularDamping(2.0f);
  Step(1.5);
  // Damping 2 over 1.5 seconds gives the factor exp(-3), so 170 falls to about 8.46.
  EXPECT_NEAR(inertia.AngularVelocity().Y, 170.0 * std::exp(-3.0), 1e-3);
}

TEST_F(BehavioursTest, InertiaChecksDampingAndIgnoresEmptySteps) {
  auto* object = AddObject();
  auto& inertia = object->Behaviours().Add<TGLInertia>();
  inertia.SetLinearDamping(0.5f);
  // NAN needs its own case because every ordered comparison with it is false, so a plain test for
  // less than zero would let it through.
  for (const float bad : {-0.1f, NAN, INFINITY}) {
    EXPECT_THROW(inertia.SetLinearDamping(bad), ERangeError);
    EXPECT_THROW(inertia.SetAngularDamping(bad), ERangeError);
  }
  // The refused values changed nothing: the linear damping set earlier and the initial angular
  // damping of 0 are still there.
  EXPECT_EQ(inertia.LinearDamping(), 0.5f);
  EXPECT_EQ(inertia.AngularDamping(), 0.0f);

  inertia.SetLinearVelocity({1.0f, 0.0f, 0.0f});
  // The impulse is added to the velocity as it is, so Y goes from 0 to 2 while X keeps its 1.
  inertia.ApplyImpulse({0.0f, 2.0f, 0.0f});
  EXPECT_EQ(inertia.LinearVelocity().Y, 2.0f);
  Step(0.0);
  // With damping 0.5 a step of -1 put into the decay formula would raise the speed by exp(0.5),
  // about 1.65 times; both position and velocity must stay put instead.
  Step(-1.0);
  EXPECT_EQ(object->Position()->X(), 0.0f);
  EXPECT_EQ(inertia.LinearVelocity().X, 1.0f);
  inertia.Stop();
  Step(1.0);
  EXPECT_EQ(object->Position()->X(), 0.0f);
}

TEST_F(BehavioursTest, OneStepOfMotionSendsOneChangeToTheBuffers) {
  auto* object = AddObject();
  auto& inertia = object->Behaviours().Add<TGLInertia>();
  inertia.SetLinearVelocity({1.0f, 1.0f, 1.0f});
  inertia.SetAngularVelocity({10.0f, 10.0f, 10.0f});
  Testing::TTestBuffer buffer;
  // Attached only after the setup, so the count starts with the step itself.
  scene->AttachBuffer(&buffer);
  Step();
  // The step both moves and turns the object, yet the buffer hears of it once.
  EXPECT_EQ(buffer.changeRequests, 1);
  EXPECT_FALSE(object->IsUpdating());
  EXPECT_GT(object->Position()->X(), 0.0f);
  inertia.Stop();
  Step();
  EXPECT_EQ(buffer.changeRequests, 1) << "an object at rest does not repaint";
  // The buffer is a local and the scene outlives it, so the scene must let go of it first.
  scene->DetachBuffer(&buffer);
}

}  // namespace
