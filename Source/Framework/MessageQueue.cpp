/*
 * Collects posted messages and X events in one ring buffer, keeps paints and timers in lists
 * beside it, and calls the control or procedure each piece of work belongs to. ProcessOne is the
 * central step: it pulls X events in, then serves the front item, otherwise a paint, otherwise a
 * due timer. Handlers run inside that step and may post, invalidate, set timers or remove windows,
 * so the serving code updates its own lists before calling out and does not rely on references
 * into them afterwards. A message whose handle has left targets_ by then is dropped.
 */
#include "MessageQueue.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "Controls.h"
#include "FrameworkErrors.h"
#include "SysUtils.h"

namespace WaterBasin {

namespace {

// Monotonic time, so setting the wall clock neither fires nor delays a timer.
std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// The ring must never have size zero: Push grows it by doubling, and every index is taken modulo
// its size.
TMessageQueue::TMessageQueue() { ring_.resize(64); }

void TMessageQueue::AttachDisplay(Display* display) {
  if (display_ != nullptr && display != display_) {
    // Keep the posted messages, drop the events of the old connection.
    std::vector<TItem> kept;
    TItem item;
    while (!Empty()) {
      PopFront(item);
      if (!item.isX) kept.push_back(item);
    }
    // The kept items already have a sequence number, so Push does not renumber them and their
    // order survives.
    for (TItem& k : kept) Push(std::move(k));
    // The flag has to be cleared along with the list; left set, it would make Invalidate ignore
    // the control from then on.
    for (TWinControl* c : paints_) c->paintPending_ = false;
    paints_.clear();
  }
  display_ = display;
}

UINT TMessageQueue::RegisterMessage(const std::string& name) {
  if (name.empty()) throw EOSError("RegisterWindowMessage: the message name is empty");
  for (const auto& [known, id] : registered_)
    if (SameNameIgnoringCase(known, name)) return id;
  // Entries are not removed, so the table's size gives the next free identifier: the third name
  // gets WM_REGISTERED_FIRST + 2.
  const UINT id = WM_REGISTERED_FIRST + static_cast<UINT>(registered_.size());
  if (id > 0xFFFF) throw EOSError("RegisterWindowMessage: no message identifiers are left");
  registered_.emplace_back(name, id);
  return id;
}

HWND TMessageQueue::AllocateUtility(TWndMethod method) {
  // The counter only goes up, so a message still queued for a released handle cannot reach a newer
  // procedure.
  const HWND handle = nextUtility_++;
  targets_[handle] = TTarget{nullptr, std::make_shared<TWndMethod>(std::move(method))};
  return handle;
}

void TMessageQueue::DeallocateUtility(HWND handle) {
  auto it = targets_.find(handle);
  // Handles of controls are left alone here; they go through UnregisterWindow.
  if (it == targets_.end() || it->second.control != nullptr) return;
  // A procedure running right now keeps its own reference until it returns.
  targets_.erase(it);
  KillTimers(handle);
}

void TMessageQueue::RegisterWindow(HWND handle, TWinControl* control) {
  targets_[handle] = TTarget{control, nullptr};
}

// Messages queued for the handle stay in the ring and are dropped at dispatch. Pending paints are
// listed by control, not by handle, and need CancelPaint.
void TMessageQueue::UnregisterWindow(HWND handle) {
  targets_.erase(handle);
  KillTimers(handle);
}

// Answers nullptr for a utility handle as well as for an unknown one.
TWinControl* TMessageQueue::FindControl(HWND handle) const {
  auto it = targets_.find(handle);
  return it == targets_.end() ? nullptr : it->second.control;
}

bool TMessageQueue::IsLive(HWND handle) const { return targets_.find(handle) != targets_.end(); }

TWinControl* TMessageQueue::AnyRegisteredControl() const noexcept {
  for (const auto& [handle, target] : targets_)
    if (target.control != nullptr) return target.control;
  return nullptr;
}

// ---- queue storage ----

void TMessageQueue::Push(TItem&& item) {
  // A full ring is unrolled into the new one, oldest item first. With 64 slots and head_ at 10,
  // old slot 10 moves to 0 and old slot 9 to 63, and the new item goes into 64.
  if (count_ == ring_.size()) {
    std::vector<TItem> grown(ring_.size() * 2);
    for (size_t i = 0; i < count_; ++i) grown[i] = ring_[(head_ + i) % ring_.size()];
    ring_.swap(grown);
    head_ = 0;
  }
  if (item.sequence == 0) {  // items put back keep their place
    item.sequence = ++pushed_;
    item.postedDuring = dispatching_;
  }
  ring_[(head_ + count_) % ring_.size()] = item;
  ++count_;
}

TMessageQueue::TItem& TMessageQueue::Back() { return ring_[(head_ + count_ - 1) % ring_.size()]; }

// The caller checks that the ring is not empty; otherwise count_ would wrap around.
void TMessageQueue::PopFront(TItem& out) {
  out = ring_[head_];
  head_ = (head_ + 1) % ring_.size();
  --count_;
}

// ---- posting and dispatch ----

bool TMessageQueue::Post(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsLive(handle)) return false;
  // Input that the connection has already received arrived before this message.
  PumpX(false);
  TItem item;
  item.isX = false;
  item.time = GetTickCount();
  item.handle = handle;
  item.msg = TMessage{msg, wParam, lParam, 0};
  Push(std::move(item));
  return true;
}

// Runs the handler at once, ahead of everything queued. messageTime_ and dispatching_ stay as they
// are, so whatever the handler posts counts as posted by the surrounding item. A handle that is
// not live gives 0.
LRESULT TMessageQueue::Send(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  DispatchTo(handle, m);
  return m.Result;
}

void TMessageQueue::DispatchTo(HWND handle, TMessage& msg) {
  auto it = targets_.find(handle);
  if (it == targets_.end()) return;
  if (TWinControl* control = it->second.control) {
    try {
      control->WndProc(msg);
    } catch (...) {
      HandleDispatchException(control);
    }
    return;
  }
  // Hold the procedure: it may deallocate its own handle while it runs.
  const std::shared_ptr<TWndMethod> method = it->second.method;
  try {
    (*method)(msg);
  } catch (...) {
    HandleDispatchException(nullptr);
  }
}

void TMessageQueue::Dispatch(TItem& item) {
  // A handler may run the loop again from inside, so the outer item's time and sequence are put
  // back afterwards.
  const DWORD saved = messageTime_;
  const std::uint64_t savedDispatching = dispatching_;
  messageTime_ = item.time;
  dispatching_ = item.sequence;
  if (item.isX)
    TWinControl::DispatchXEvent(item.event);
  else
    DispatchTo(item.handle, item.msg);
  messageTime_ = saved;
  dispatching_ = savedDispatching;
}

// ---- X events ----

void TMessageQueue::PumpX(bool read) {
  if (display_ == nullptr) return;
  // Reading also flushes: a loop kept busy by posted messages never reaches Wait's flush,
  // and the server must still get the requests (a map, a redraw) made since.
  const int mode = read ? QueuedAfterFlush : QueuedAlready;
  // XNextEvent blocks when nothing is queued, hence the check before each call.
  while (XEventsQueued(display_, mode) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    EnqueueX(event);
  }
}

void TMessageQueue::EnqueueX(const XEvent& event) {
  switch (event.type) {
    case Expose:
      // A paint request, coalesced with other invalidations of the control.
      if (TWinControl* c = FindControl(event.xexpose.window)) Invalidate(c);
      return;
    case GraphicsExpose:
    case NoExpose:
      return;
    case MotionNotify:
      // Like the original platform, only the latest position of a run of moves is kept.
      if (count_ > 0) {
        TItem& last = Back();
        // Only the newest item is merged into, so a click or posted message between two moves
        // keeps its place. The item's sequence is kept too: moves to 10, 12 and 15 in a row leave
        // one event at 15, in the first one's place.
        if (last.isX && last.event.type == MotionNotify &&
            last.event.xmotion.window == event.xmotion.window &&
            last.event.xmotion.state == event.xmotion.state) {
          last.event = event;
          last.time = GetTickCount();
          return;
        }
      }
      break;
    default:
      break;
  }
  TItem item;
  item.isX = true;
  item.time = GetTickCount();
  item.event = event;
  Push(std::move(item));
}

// ---- paints ----

void TMessageQueue::Invalidate(TWinControl* control) {
  // The flag mirrors membership in paints_, so a control is listed at most once without a search.
  if (control->paintPending_) return;
  control->paintPending_ = true;
  paints_.push_back(control);
}

void TMessageQueue::CancelPaint(TWinControl* control) {
  if (!control->paintPending_) return;
  control->paintPending_ = false;
  paints_.erase(std::remove(paints_.begin(), paints_.end(), control), paints_.end());
}

void TMessageQueue::PaintNow(TWinControl* control) {
  if (!control->paintPending_) return;
  // Taken off the list before painting, so that an Invalidate made by the handler asks for a new
  // paint instead of being lost.
  CancelPaint(control);
  control->PaintHandler();
}

bool TMessageQueue::ServePaint(unsigned pass) {
  for (size_t i = 0; i < paints_.size(); ++i) {
    TWinControl* c = paints_[i];
    // A control that invalidates itself while painting stays listed, but waits for a later pass.
    if (pass != 0 && c->lastPaintPass_ == pass) continue;
    paints_.erase(paints_.begin() + static_cast<std::ptrdiff_t>(i));
    c->paintPending_ = false;
    c->lastPaintPass_ = pass;
    const DWORD saved = messageTime_;
    messageTime_ = GetTickCount();
    c->PaintHandler();
    messageTime_ = saved;
    return true;
  }
  return false;
}

// ---- timers ----

UINT_PTR TMessageQueue::SetTimer(HWND handle, UINT_PTR id, UINT elapseMs) {
  if (id == 0 || !IsLive(handle)) return 0;
  // An interval of 0 would leave the timer permanently due.
  const UINT interval = std::max<UINT>(elapseMs, 1);
  const std::int64_t due = NowNs() + static_cast<std::int64_t>(interval) * 1000000;
  for (TTimer& t : timers_)
    if (t.handle == handle && t.id == id) {
      // Setting an existing timer again restarts its period but keeps lastPass, so a handler that
      // resets its own timer is not called twice in one pass.
      t.interval = interval;
      t.dueNs = due;
      return id;
    }
  timers_.push_back(TTimer{handle, id, interval, due, 0});
  return id;
}

bool TMessageQueue::KillTimer(HWND handle, UINT_PTR id) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const TTimer& t) { return t.handle == handle && t.id == id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

void TMessageQueue::KillTimers(HWND handle) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const TTimer& t) { return t.handle == handle; }),
                timers_.end());
}

bool TMessageQueue::ServeTimer(unsigned pass) {
  const std::int64_t now = NowNs();
  TTimer* next = nullptr;
  for (TTimer& t : timers_) {
    if (t.dueNs > now || (pass != 0 && t.lastPass == pass)) continue;
    if (next == nullptr || t.dueNs < next->dueNs) next = &t;
  }
  if (next == nullptr) return false;
  // The next period counts from now, so missed ticks are not made up: a 100 ms timer served 350 ms
  // late fires once, then again 100 ms later.
  next->dueNs = now + static_cast<std::int64_t>(next->interval) * 1000000;
  next->lastPass = pass;
  // Handle and id are copied first, because the handler may set or kill timers and so move the
  // vector's elements.
  const HWND handle = next->handle;
  TMessage msg{WM_TIMER, next->id, 0, 0};
  const DWORD saved = messageTime_;
  messageTime_ = GetTickCount();
  DispatchTo(handle, msg);
  messageTime_ = saved;
  return true;
}

// The result serves as poll's timeout: -1, for no timers, waits without limit.
int TMessageQueue::MillisecondsToNextTimer() const {
  if (timers_.empty()) return -1;
  std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
  for (const TTimer& t : timers_) nearest = std::min(nearest, t.dueNs);
  const std::int64_t wait = nearest - NowNs();
  if (wait <= 0) return 0;
  // Rounded up, so that 1200000 ns gives 2 ms; rounding down would wake the loop before the timer
  // is due.
  const std::int64_t ms = (wait + 999999) / 1000000;
  return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

// ---- the loop's steps ----

bool TMessageQueue::ProcessOne(unsigned pass) {
  return ProcessOne(pass, std::numeric_limits<std::uint64_t>::max());
}

bool TMessageQueue::ProcessOne(unsigned pass, std::uint64_t lastSequence) {
  PumpX(true);
  // With lastSequence 10, item 11 posted while 7 was handled is served, but item 12 posted while
  // 11 was handled is not. Only the front item is tested, so one that must wait also holds back
  // those behind it.
  const auto inSnapshot = [lastSequence](const TItem& item) {
    return item.sequence <= lastSequence || (item.postedDuring != 0 && item.postedDuring <= lastSequence);
  };
  if (!Empty() && inSnapshot(ring_[head_])) {
    TItem item;
    PopFront(item);
    Dispatch(item);
    return true;
  }
  if (ServePaint(pass)) return true;
  return ServeTimer(pass);
}

void TMessageQueue::ProcessAll() {
  // Pass 0 means no limit, so it is skipped when the counter wraps.
  if (++passCounter_ == 0) ++passCounter_;
  const unsigned pass = passCounter_;
  // Events that have already arrived must be numbered before the snapshot is taken.
  PumpX(true);
  const std::uint64_t lastSequence = pushed_;
  while (ProcessOne(pass, lastSequence)) {
  }
}

bool TMessageQueue::HasPendingWork() {
  PumpX(true);
  return !Empty() || !paints_.empty() || MillisecondsToNextTimer() == 0;
}

void TMessageQueue::Wait() {
  if (HasPendingWork()) return;
  const int timeout = MillisecondsToNextTimer();
  // Without a display or timers nothing could end the wait, so it returns at once.
  if (display_ == nullptr) {
    if (timeout > 0) Sleep(static_cast<DWORD>(timeout));
    return;
  }
  XFlush(display_);
  // Events already in Xlib's buffer do not make the socket readable, and poll would sleep past
  // them.
  if (XEventsQueued(display_, QueuedAlready) > 0) return;
  pollfd fd{ConnectionNumber(display_), POLLIN, 0};
  poll(&fd, 1, timeout);
}

}  // namespace WaterBasin
