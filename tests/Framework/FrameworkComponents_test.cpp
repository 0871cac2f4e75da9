// Ownership and free notification of components, the timer component, and the application's
// idle event and exception event.
#include "FrameworkTestSupport.h"

#include <string>
#include <vector>

#include "Framework/Classes.h"
#include "Framework/ExtCtrls.h"
#include "Framework/Messages.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using Log = std::vector<std::string>;

class TTracked : public TComponent {
public:
  TTracked(TComponent* owner, const std::string& name, Log& log) : TComponent(owner), log_(log) { SetName(name); }
  ~TTracked() override { log_.push_back("free " + Name()); }

private:
  Log& log_;
};

// Holds a reference to another component and drops it when told that it goes away.
class THolder : public TComponent {
public:
  using TComponent::TComponent;
  void SetTarget(TComponent* target) {
    if (target_ != nullptr) target_->RemoveFreeNotification(this);
    target_ = target;
    if (target_ != nullptr) target_->FreeNotification(this);
  }
  TComponent* Target() const { return target_; }
  int removals = 0;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == target_) {
      target_ = nullptr;
      ++removals;
    }
  }

private:
  TComponent* target_ = nullptr;
};

TEST(FrameworkComponents, AnOwnerFreesWhatItOwnsLastCreatedFirst) {
  Log log;
  auto* owner = new TTracked(nullptr, "owner", log);
  new TTracked(owner, "a", log);
  auto* b = new TTracked(owner, "b", log);
  new TTracked(b, "b1", log);
  new TTracked(owner, "c", log);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->FindComponent("b"), b);
  TComponent::Free(owner);
  EXPECT_EQ(log, (Log{"free owner", "free c", "free b", "free b1", "free a"}));
}

TEST(FrameworkComponents, FreeNotificationDropsTheReferenceOnce) {
  auto* target = new TComponent(nullptr);
  auto* holder = new THolder(nullptr);
  auto* other = new THolder(nullptr);
  holder->SetTarget(target);
  holder->SetTarget(target);  // asking twice is one link
  target->FreeNotification(holder);
  other->SetTarget(target);
  delete target;
  EXPECT_EQ(holder->Target(), nullptr);
  EXPECT_EQ(holder->removals, 1);
  EXPECT_EQ(other->removals, 1);

  // A holder freed first is not told about the target later.
  auto* second = new TComponent(nullptr);
  holder->SetTarget(second);
  delete holder;
  delete second;  // would reach the freed holder if the link were left behind
  EXPECT_EQ(other->removals, 1);
  delete other;
}

using FrameworkTimer = FrameworkTest;

TEST_F(FrameworkTimer, TicksWhileEnabledAndStopsWithItsOwner) {
  auto* owner = new TComponent(nullptr);
  auto* timer = new TTimer(owner);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 1000u);
  int ticks = 0;
  timer->SetInterval(5);
  timer->SetOnTimer([&](TObject* sender) {
    EXPECT_EQ(sender, timer);
    ++ticks;
  });
  ASSERT_TRUE(RunUntil([&] { return ticks >= 3; }));

  timer->SetEnabled(false);
  const int stopped = ticks;
  RunThroughTimerTicks(5);
  EXPECT_EQ(ticks, stopped);
  timer->SetEnabled(true);
  ASSERT_TRUE(RunUntil([&] { return ticks > stopped; }));

  TComponent::Free(owner);  // frees the timer with its utility window and timer
  RunThroughTimerTicks(5);  // a timer left behind would tick into freed memory
}

TEST_F(FrameworkTimer, AnExceptionInOnTimerGoesToTheApplicationAndTheTimerGoesOn) {
  auto* timer = new TTimer(Application);
  timer->SetInterval(5);
  int ticks = 0;
  timer->SetOnTimer([&](TObject*) {
    ++ticks;
    throw Exception("tick " + std::to_string(ticks));
  });
  Log errors;
  Application->SetOnException([&](TObject* sender, const std::exception& e) {
    EXPECT_EQ(sender, timer);
    errors.push_back(e.what());
  });
  ASSERT_TRUE(RunUntil([&] { return ticks >= 2; }));
  EXPECT_EQ(errors[0], "tick 1");
  EXPECT_EQ(errors[1], "tick 2");
}

TEST_F(FrameworkTimer, IdleHandlerThatIsNotDoneIsCalledAgainWithoutWaiting) {
  int calls = 0;
  Application->SetOnIdle([&](TObject* sender, bool& done) {
    EXPECT_EQ(sender, Application);
    EXPECT_TRUE(done);  // true unless the handler says otherwise
    ++calls;
    done = false;
    if (calls == 100) Application->Terminate();
  });
  // Nothing else can wake the loop: waiting after an idle call would never return. A guard
  // timer turns that fault into a failure instead of a hang.
  bool guardFired = false;
  const HWND guard = AllocateHWnd([&](TMessage&) {
    guardFired = true;
    Application->Terminate();
  });
  SetTimer(guard, 1, 5000);
  while (!Application->Terminated()) Application->HandleMessage();
  DeallocateHWnd(guard);
  EXPECT_FALSE(guardFired);
  EXPECT_EQ(calls, 100);
}

}  // namespace
