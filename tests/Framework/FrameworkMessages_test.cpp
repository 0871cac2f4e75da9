// The message loop: registered message identity, ordering of posted messages, input,
// paints and timers, paint coalescing, message times and utility windows.
// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gmock/gmock.h>

#include "FrameworkTestSupport.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Framework/Controls.h"
#include "Framework/Forms.h"
#include "Framework/Messages.h"
#include "WaitUntil.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using Log = std::vector<std::string>;

// A utility window that logs what it receives.
class TLoggingTarget {
public:
  explicit TLoggingTarget(Log& log) : log_(log) {
    handle_ = AllocateHWnd([this](TMessage& m) { Receive(m); });
  }
  ~TLoggingTarget() { DeallocateHWnd(handle_); }
  HWND Handle() const { return handle_; }
  std::function<void(TMessage&)> onMessage;

private:
  void Receive(TMessage& m) {
    if (m.Msg == WM_TIMER)
      log_.push_back("timer" + std::to_string(m.WParam));
    else
      log_.push_back("msg" + std::to_string(m.Msg - WM_USER));
    if (onMessage) onMessage(m);
  }
  Log& log_;
  HWND handle_ = 0;
};

// A windowed control that logs erases, paints and posted user messages.
class TProbe : public TWinControl {
public:
  TProbe(TComponent* owner, Log& log) : TWinControl(owner), log_(log) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_ERASEBKGND) log_.push_back("erase");
    if (m.Msg >= WM_USER && m.Msg < WM_APP) log_.push_back("msg" + std::to_string(m.Msg - WM_USER));
    if (m.Msg == WM_KEYDOWN) log_.push_back("key");
    TWinControl::WndProc(m);
  }

protected:
  void Paint() override { log_.push_back("paint"); }

private:
  Log& log_;
};

class TKeyLogForm : public TForm {
public:
  TKeyLogForm(TComponent* owner, Log& log) : TForm(owner), log_(log) {}

protected:
  void KeyDown(WORD& Key, TShiftState Shift) override {
    log_.push_back("keydown" + std::to_string(Key) + (Shift.Contains(ssShift) ? "+shift" : ""));
    TForm::KeyDown(Key, Shift);
  }
  void KeyUp(WORD& Key, TShiftState Shift) override {
    log_.push_back("keyup" + std::to_string(Key));
    TForm::KeyUp(Key, Shift);
  }

private:
  Log& log_;
};

using FrameworkMessages = FrameworkTest;
using namespace std::chrono_literals;

// Sets a timer and waits (without handling messages) until it is due.
void SetTimerAndWaitTillDue(HWND handle, UINT_PTR id, UINT elapseMs) {
  ASSERT_EQ(SetTimer(handle, id, elapseMs), id);
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(elapseMs);
  ASSERT_TRUE(WaitUntil([&] { return std::chrono::steady_clock::now() > due; }, 10s));
}

TEST(FrameworkRegisteredMessages, OneIdentifierPerNameIgnoringCase) {
  const UINT tick = RegisterWindowMessage("TickGLCadencer");
  EXPECT_GE(tick, WM_REGISTERED_FIRST);
  EXPECT_EQ(RegisterWindowMessage("TickGLCadencer"), tick);
  EXPECT_EQ(RegisterWindowMessage("tickglcadencer"), tick);
  const UINT other = RegisterWindowMessage("SomeOtherMessage");
  EXPECT_GE(other, WM_REGISTERED_FIRST);
  EXPECT_NE(other, tick);
  EXPECT_EQ(RegisterWindowMessage("SomeOtherMessage"), other);
  EXPECT_THROW(RegisterWindowMessage(""), EOSError);
}

TEST_F(FrameworkMessages, PostedMessagesComeInOrderAndBeforeADueTimer) {
  Log log;
  TLoggingTarget target(log);
  // A message posted while the others are handled still comes before the timer.
  target.onMessage = [&](TMessage& m) {
    if (m.Msg == WM_USER + 1) PostMessage(target.Handle(), WM_USER + 4, 0, 0);
  };
  SetTimerAndWaitTillDue(target.Handle(), 7, 1);  // due before anything is posted
  for (UINT m = 1; m <= 3; ++m) ASSERT_TRUE(PostMessage(target.Handle(), WM_USER + m, 0, 0));
  Application->ProcessMessages();
  EXPECT_EQ(log, (Log{"msg1", "msg2", "msg3", "msg4", "timer7"}));
  ASSERT_TRUE(KillTimer(target.Handle(), 7));
  EXPECT_FALSE(KillTimer(target.Handle(), 7));
}

TEST_F(FrameworkMessages, ProcessMessagesServesWhatIsPendingWhenAHandlerPostsAgainAtOnce) {
  Log log;
  TLoggingTarget target(log);
  int handled = 0;
  // Stops after many rounds, so that a call that would never return shows as a count.
  target.onMessage = [&](TMessage& m) {
    if (m.Msg == WM_USER && ++handled < 100000) PostMessage(target.Handle(), WM_USER, 0, 0);
  };
  SetTimerAndWaitTillDue(target.Handle(), 7, 1);
  ASSERT_TRUE(PostMessage(target.Handle(), WM_USER, 0, 0));
  // The pending message, the one posted while it was handled, then the due timer.
  Application->ProcessMessages();
  EXPECT_EQ(log, (Log{"msg0", "msg0", "timer7"}));
  ASSERT_TRUE(KillTimer(target.Handle(), 7));
  // The next call starts from what the last one left.
  Application->ProcessMessages();
  EXPECT_EQ(handled, 4);
  handled = 100000;
  Application->ProcessMessages();
}

TEST_F(FrameworkMessages, MessageTimeIsTheTimeOfPosting) {
  Log log;
  TLoggingTarget target(log);
  DWORD seen = 0;
  target.onMessage = [&](TMessage&) { seen = GetMessageTime(); };
  const DWORD before = GetTickCount();
  PostMessage(target.Handle(), WM_USER, 0, 0);
  const DWORD after = GetTickCount();
  ASSERT_TRUE(WaitUntil([&] { return GetTickCount() > after; }, 10s));
  Application->ProcessMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_GE(seen, before);
  EXPECT_LE(seen, after);
  EXPECT_LT(seen, GetTickCount());
}

TEST_F(FrameworkMessages, DeadHandlesAndSelfDeallocation) {
  Log log;
  HWND dead = 0;
  {
    TLoggingTarget target(log);
    dead = target.Handle();
    EXPECT_TRUE(IsWindow(dead));
    ASSERT_TRUE(PostMessage(dead, WM_USER + 1, 0, 0));  // queued, then the target goes away
  }
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_FALSE(PostMessage(dead, WM_USER + 2, 0, 0));
  EXPECT_EQ(SetTimer(dead, 1, 10), 0u);
  Application->ProcessMessages();
  EXPECT_TRUE(log.empty());

  // A procedure that releases its own handle while running (as a ticker does when its last
  // client leaves) finishes its call safely.
  int calls = 0;
  HWND self = 0;
  self = AllocateHWnd([&](TMessage&) {
    DeallocateHWnd(self);
    ++calls;
  });
  PostMessage(self, WM_USER, 0, 0);
  PostMessage(self, WM_USER, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
}

TEST_F(FrameworkMessages, TimerFiresOncePerProcessMessagesAndStopsWhenKilled) {
  Log log;
  TLoggingTarget target(log);
  SetTimerAndWaitTillDue(target.Handle(), 3, 1);
  Application->ProcessMessages();
  EXPECT_EQ(log, (Log{"timer3"}));
  ASSERT_TRUE(RunUntil([&] { return log.size() >= 3; }));
  KillTimer(target.Handle(), 3);
  log.clear();
  RunThroughTimerTicks(1);
  EXPECT_TRUE(log.empty());
}

TEST_F(FrameworkMessages, InvalidationsCoalesceIntoOnePaintAfterPostedMessages) {
  struct Case {
    bool opaque;
    Log expected;
  };
  const Case cases[] = {
      {false, {"msg1", "msg2", "erase", "paint"}},
      {true, {"msg1", "msg2", "paint"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opaque ? "opaque" : "erased");
    Log log;
    auto* form = new TForm(Application);
    form->SetBounds(50, 50, 200, 150);
    auto* probe = new TProbe(form, log);
    if (c.opaque) probe->SetControlStyle(probe->ControlStyle() + TControlStyle{csOpaque});
    probe->SetBounds(10, 10, 50, 40);
    probe->SetParent(form);
    ASSERT_TRUE(ShowAndSettle(probe));
    ASSERT_THAT(log, ::testing::Contains("paint"));  // the first exposure
    log.clear();

    for (int i = 0; i < 5; ++i) probe->Invalidate();
    PostMessage(probe->Handle(), WM_USER + 1, 0, 0);
    probe->Invalidate();
    PostMessage(probe->Handle(), WM_USER + 2, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(log, c.expected);
    TComponent::Free(form);
  }
}

TEST_F(FrameworkMessages, RequestsReachTheServerWhilePostedMessagesKeepTheLoopBusy) {
  // A handler that posts its message again at once (as an as-fast-as-possible cadencer
  // does) never lets the loop wait; the form's map request must reach the server anyway.
  bool repost = true;
  HWND busy = 0;
  busy = AllocateHWnd([&](TMessage&) {
    if (repost) PostMessage(busy, WM_USER, 0, 0);
  });
  ASSERT_TRUE(PostMessage(busy, WM_USER, 0, 0));
  auto* form = new TForm(Application);
  form->SetBounds(70, 70, 200, 150);
  form->Show();
  EXPECT_TRUE(RunUntil([&] { return form->Showing(); }, 3000));
  repost = false;
  Application->ProcessMessages();
  DeallocateHWnd(busy);
  TComponent::Free(form);
}

TEST_F(FrameworkMessages, InputAndPostedMessagesAreServedInArrivalOrder) {
  Log log;
  auto* form = new TKeyLogForm(Application, log);
  form->SetBounds(60, 60, 200, 150);
  ASSERT_TRUE(ShowAndSettle(form));
  TLoggingTarget target(log);
  log.clear();

  PostMessage(target.Handle(), WM_USER + 1, 0, 0);
  SendKeyTap(form, XK_F1);  // read by the connection before the next post
  PostMessage(target.Handle(), WM_USER + 2, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(log, (Log{"msg1", "keydown112", "keyup112", "msg2"}));
}

}  // namespace
