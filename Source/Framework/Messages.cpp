// Message identifiers by name, posting, timers, the tick count and utility windows.
#include "Messages.h"

#include <time.h>

#include "MessageQueue.h"

namespace WaterBasin {

UINT RegisterWindowMessage(const std::string& name) {
  return TMessageQueue::Instance().RegisterMessage(name);
}

bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
  return TMessageQueue::Instance().Post(handle, msg, wParam, lParam);
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
  return TMessageQueue::Instance().Send(handle, msg, wParam, lParam);
}

HWND AllocateHWnd(TWndMethod method) {
  return TMessageQueue::Instance().AllocateUtility(std::move(method));
}

void DeallocateHWnd(HWND handle) { TMessageQueue::Instance().DeallocateUtility(handle); }

bool IsWindow(HWND handle) { return TMessageQueue::Instance().IsLive(handle); }

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapseMs) {
  return TMessageQueue::Instance().SetTimer(handle, id, elapseMs);
}

bool KillTimer(HWND handle, UINT_PTR id) { return TMessageQueue::Instance().KillTimer(handle, id); }

// Monotonic milliseconds, unaffected by wall clock changes. The sum is formed in the wider type
// and narrowed last: 5 s and 250999999 ns give 5250.
DWORD GetTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const unsigned long long ms =
      static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
  return static_cast<DWORD>(ms);
}

DWORD GetMessageTime() { return TMessageQueue::Instance().MessageTime(); }

void Sleep(DWORD milliseconds) {
  // Split because nanosleep rejects a nanosecond part of a full second or more: 1500 ms becomes 1
  // s and 500000000 ns.
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps for the
  // rest rather than starting over.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace WaterBasin
