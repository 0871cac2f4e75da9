// Teardown never throws out of a destructor: a handler that fails while windows go away is
// reported, and the control, its children and the application still go away completely,
// also when the control outlives the application.
#include "FrameworkTestSupport.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "Framework/ExtCtrls.h"
#include "Framework/Forms.h"
#include "Framework/XErrorTrap.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

enum class TFailure { InDestroyMessage, InDestroyWnd };

const char* FailureName(TFailure f) { return f == TFailure::InDestroyMessage ? "WM_DESTROY" : "DestroyWnd"; }

// A control whose window cannot be released cleanly, as a viewer whose rendering context
// fails to go: its WM_DESTROY handler or its DestroyWnd override throws.
template <class Base>
class TFailing : public Base {
public:
  TFailing(TComponent* owner, TFailure failure, int& destroyMessages)
      : Base(owner), failure_(failure), destroyMessages_(destroyMessages) {}

  void WndProc(TMessage& m) override {
    if (m.Msg == WM_DESTROY) {
      ++destroyMessages_;
      if (failure_ == TFailure::InDestroyMessage) throw Exception("the window cannot be released");
    }
    Base::WndProc(m);
  }

protected:
  void DestroyWnd() override {
    if (failure_ == TFailure::InDestroyWnd) throw Exception("the window cannot be released");
    Base::DestroyWnd();
  }

private:
  TFailure failure_;
  int& destroyMessages_;
};

// A panel that counts the WM_DESTROY messages it gets.
class TCountingPanel : public TPanel {
public:
  TCountingPanel(TComponent* owner, int& destroyMessages) : TPanel(owner), destroyMessages_(destroyMessages) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_DESTROY) ++destroyMessages_;
    TPanel::WndProc(m);
  }

private:
  int& destroyMessages_;
};

TCountingPanel* AddCountingChild(TWinControl* parent, int& destroyMessages) {
  auto* child = new TCountingPanel(parent->Owner() != nullptr ? parent->Owner() : parent, destroyMessages);
  child->SetBounds(10, 10, 40, 30);
  child->SetParent(parent);
  return child;
}

// Holds a reference to a component and fails when told that it goes away, after dropping
// the reference.
class TFailingHolder : public TComponent {
public:
  using TComponent::TComponent;
  void SetTarget(TComponent* target) {
    target_ = target;
    target_->FreeNotification(this);
  }
  TComponent* Target() const { return target_; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove || AComponent != target_) return;
    target_ = nullptr;
    throw Exception("the holder fails to let go");
  }

private:
  TComponent* target_ = nullptr;
};

bool WindowExists(Display* display, Window window) {
  TXErrorTrap trap(display);
  XWindowAttributes attributes{};
  const Status ok = XGetWindowAttributes(display, window, &attributes);
  return !trap.Check() && ok != 0;
}

// Counters and the error log outlive the test body: what a failed check leaves behind is
// torn down with the application after it.
class FrameworkTeardown : public FrameworkTest {
protected:
  void RecordErrors() {
    app_->SetOnException([this](TObject*, const std::exception& e) { errors_.push_back(e.what()); });
  }
  void Reset() {
    errors_.clear();
    failingDestroyed_ = 0;
    childDestroyed_ = 0;
  }

  std::vector<std::string> errors_;
  int failingDestroyed_ = 0;
  int childDestroyed_ = 0;
};

TEST_F(FrameworkTeardown, FailingFreeNotificationsAreReportedAndEveryHolderIsTold) {
  RecordErrors();
  for (const bool throughOwner : {false, true}) {
    SCOPED_TRACE(throughOwner ? "owner freed" : "component deleted");
    Reset();
    auto* owner = new TComponent(nullptr);
    auto* target = new TComponent(owner);
    TFailingHolder first(nullptr);
    TFailingHolder second(nullptr);
    first.SetTarget(target);
    second.SetTarget(target);

    if (throughOwner) {
      TComponent::Free(owner);
    } else {
      delete target;
      EXPECT_EQ(owner->ComponentCount(), 0);
      TComponent::Free(owner);
    }

    EXPECT_EQ(first.Target(), nullptr);
    EXPECT_EQ(second.Target(), nullptr);
    EXPECT_EQ(errors_, (std::vector<std::string>{"the holder fails to let go", "the holder fails to let go"}));
  }
}

TEST_F(FrameworkTeardown, AControlWhoseWindowCannotBeReleasedStillGoesAwayWithItsChildren) {
  // The form holds an outer panel, which holds the failing panel, which holds a plain child.
  // Either the failing panel or the outer panel is freed. A control deleted directly runs only
  // the base class's window destruction, so its own overrides cannot fail then; its
  // children's can.
  enum class TFreed { FailingByFree, OuterByFree, OuterByDelete };
  struct Case {
    TFailure failure;
    TFreed freed;
    const char* name;
  };
  const Case cases[] = {{TFailure::InDestroyMessage, TFreed::FailingByFree, "WM_DESTROY, Free"},
                        {TFailure::InDestroyWnd, TFreed::FailingByFree, "DestroyWnd, Free"},
                        {TFailure::InDestroyMessage, TFreed::OuterByFree, "WM_DESTROY in a child, Free"},
                        {TFailure::InDestroyMessage, TFreed::OuterByDelete, "WM_DESTROY in a child, delete"}};
  RecordErrors();
  Display* display = app_->XDisplay();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    auto* form = new TForm(app_.get());
    form->SetBounds(0, 0, 160, 120);
    auto* outer = new TPanel(form);
    outer->SetAlign(alClient);
    outer->SetParent(form);
    auto* failing = new TFailing<TPanel>(form, c.failure, failingDestroyed_);
    failing->SetAlign(alClient);
    failing->SetParent(outer);
    TCountingPanel* child = AddCountingChild(failing, childDestroyed_);
    ASSERT_TRUE(ShowAndSettle(child));
    const HWND windows[] = {outer->Handle(), failing->Handle(), child->Handle()};
    const bool outerFreed = c.freed != TFreed::FailingByFree;

    if (c.freed == TFreed::FailingByFree)
      TComponent::Free(failing);
    else if (c.freed == TFreed::OuterByFree)
      TComponent::Free(outer);
    else
      delete outer;

    EXPECT_EQ(form->ControlCount(), outerFreed ? 0 : 1);
    if (!outerFreed) {
      EXPECT_EQ(outer->ControlCount(), 0);
    }
    // The parent freed its children, which were owned by the form.
    EXPECT_EQ(form->ComponentCount(), outerFreed ? 0 : 1);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "the window cannot be released");
    EXPECT_EQ(failingDestroyed_, 1);
    EXPECT_EQ(childDestroyed_, 1) << "the children still get WM_DESTROY";
    XSync(display, False);
    for (size_t i = outerFreed ? 0 : 1; i < std::size(windows); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(IsWindow(windows[i]));
      EXPECT_FALSE(WindowExists(display, windows[i]));
    }
    // The form is unharmed and goes on painting.
    form->Invalidate();
    Settle();
    EXPECT_TRUE(form->Showing());
    TComponent::Free(form);
  }
}

TEST_F(FrameworkTeardown, AControlThatOutlivesTheApplicationLosesItsWindowWithTheConnection) {
  for (TFailure failure : {TFailure::InDestroyMessage, TFailure::InDestroyWnd}) {
    SCOPED_TRACE(FailureName(failure));
    if (!app_) app_ = MakeTestApplication();
    RecordErrors();
    Reset();
    // Not owned by the application: the form outlives it.
    auto* form = new TFailing<TForm>(nullptr, failure, failingDestroyed_);
    form->SetBounds(0, 0, 160, 120);
    TCountingPanel* child = AddCountingChild(form, childDestroyed_);
    ASSERT_TRUE(ShowAndSettle(child));

    app_.reset();

    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_EQ(failingDestroyed_, 1);
    EXPECT_EQ(childDestroyed_, 1);
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_FALSE(child->HandleAllocated());
    // Freed after the connection is gone: nothing is left to release and nothing throws.
    TComponent::Free(form);
  }
}

}  // namespace
