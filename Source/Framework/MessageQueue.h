// The process's message queue: posted messages and X events in arrival order, the paint
// list, timers and the handle registry. Internal to the framework; the public face is
// Messages.h and TApplication. The order in which work is served is described there.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Messages.h"

namespace WaterBasin {

class TWinControl;
class TObject;

// Lifetime: one per process (FrameworkGlobals.cpp), made at first use and never destroyed:
// code that runs at program exit (a ticker releasing its utility window, for instance) may
// still call into it. An application attaches its display for its lifetime. Threads: the GUI
// thread only; nothing locks.
class TMessageQueue {
public:
  static TMessageQueue& Instance();

  // The X connection whose events are read (nullptr detaches and drops queued X events and
  // pending paints).
  void AttachDisplay(Display* display);
  Display* AttachedDisplay() const { return display_; }

  UINT RegisterMessage(const std::string& name);

  HWND AllocateUtility(TWndMethod method);
  void DeallocateUtility(HWND handle);
  void RegisterWindow(HWND handle, TWinControl* control);
  void UnregisterWindow(HWND handle);
  TWinControl* FindControl(HWND handle) const;
  bool IsLive(HWND handle) const;
  // One control that still has a registered window, nullptr when none is left.
  TWinControl* AnyRegisteredControl() const noexcept;

  bool Post(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Send(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);

  UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapseMs);
  bool KillTimer(HWND handle, UINT_PTR id);
  void KillTimers(HWND handle);

  void Invalidate(TWinControl* control);
  void CancelPaint(TWinControl* control);
  // Paints the control now if it has a paint pending.
  void PaintNow(TWinControl* control);

  DWORD MessageTime() const { return messageTime_; }

  // Serves one piece of work in the documented order; false when there was none. `pass`
  // identifies a ProcessMessages call: a timer or paint already served in the same pass is
  // not served again (0 = no such limit).
  bool ProcessOne(unsigned pass);
  // Serves what is pending when it is called, without blocking, and returns. A message posted
  // while a pending message is handled belongs to that work and is served too (still before
  // timers); anything later (a message posted by that one in turn, input read meanwhile)
  // waits for the next call, so a handler that posts again at once (an as-fast-as-possible
  // cadencer) cannot keep the call from returning. Each paint and due timer is served once.
  void ProcessAll();
  // Blocks until an X event arrives or the nearest timer is due (returns at once when work
  // is already pending).
  void Wait();
  bool HasPendingWork();

private:
  TMessageQueue();

  struct TItem {
    bool isX = false;
    DWORD time = 0;
    HWND handle = 0;
    TMessage msg;
    XEvent event;
    std::uint64_t sequence = 0;  // order of arrival, for ProcessAll's snapshot
    std::uint64_t postedDuring = 0;  // sequence of the item being handled when this one came
  };
  struct TTimer {
    HWND handle;
    UINT_PTR id;
    UINT interval;
    std::int64_t dueNs;
    unsigned lastPass;
  };
  struct TTarget {
    TWinControl* control = nullptr;
    std::shared_ptr<TWndMethod> method;
  };

  // Moves X events already read by Xlib (and, when `read`, those waiting on the socket,
  // after sending the requests Xlib still buffers) into the queue; expose events become
  // invalidations.
  void PumpX(bool read);
  void EnqueueX(const XEvent& event);
  void Push(TItem&& item);
  TItem& Back();
  void PopFront(TItem& out);
  // Serves one piece of work; queued items that came after `lastSequence`, other than those
  // posted while handling an item up to it, are left for later.
  bool ProcessOne(unsigned pass, std::uint64_t lastSequence);
  bool Empty() const { return count_ == 0; }
  void Dispatch(TItem& item);
  void DispatchTo(HWND handle, TMessage& msg);
  bool ServePaint(unsigned pass);
  bool ServeTimer(unsigned pass);
  int MillisecondsToNextTimer() const;

  Display* display_ = nullptr;
  // Ring buffer of queued items; grows by doubling and never shrinks, so the loop does not
  // allocate per message.
  std::vector<TItem> ring_;
  size_t head_ = 0;
  size_t count_ = 0;
  std::vector<TWinControl*> paints_;
  std::vector<TTimer> timers_;
  std::unordered_map<HWND, TTarget> targets_;
  std::vector<std::pair<std::string, UINT>> registered_;
  HWND nextUtility_ = 0x40000000ul;  // above the 29-bit X resource id range
  DWORD messageTime_ = 0;
  unsigned passCounter_ = 0;
  std::uint64_t pushed_ = 0;  // sequence number of the latest queued item
  std::uint64_t dispatching_ = 0;  // sequence number of the item being handled, 0 when none
};

}  // namespace WaterBasin
