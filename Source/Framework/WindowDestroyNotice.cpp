// Early warning of window destruction: the registry of controls waiting on an ancestor window.
#include "WindowDestroyNotice.h"

#include <algorithm>
#include <vector>

#include "FrameworkErrors.h"
#include "XOwners.h"

namespace WaterBasin {

namespace {

struct Registration {
  int token;
  Display* display;
  Window window;
  TWindowDestroyCallback callback;
};

// The registry of watched windows: process-wide window-system bookkeeping.
std::vector<Registration>& Registry() {
  static std::vector<Registration> registry;
  return registry;
}

bool IsSelfOrAncestor(Display* display, Window candidate, Window window) {
  Window current = window;
  while (current != 0) {
    if (current == candidate) return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return false;
    const TXMemory<Window> childList(children);
    if (current == root) return false;
    current = parent;
  }
  return false;
}

}  // namespace

namespace WindowDestroyNotice {

int Add(Display* display, Window window, TWindowDestroyCallback callback) {
  static int nextToken = 0;
  const int token = ++nextToken;
  Registry().push_back({token, display, window, std::move(callback)});
  return token;
}

void Remove(int token) {
  auto& registry = Registry();
  registry.erase(std::remove_if(registry.begin(), registry.end(),
                                [token](const Registration& r) { return r.token == token; }),
                 registry.end());
}

void NotifyDestroying(Display* display, Window window) {
  // Collect first: a callback may add or remove registrations.
  std::vector<Registration> due;
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end();) {
    if (it->display == display && IsSelfOrAncestor(display, window, it->window)) {
      due.push_back(std::move(*it));
      it = registry.erase(it);
    } else {
      ++it;
    }
  }
  // A failing callback is reported; the others still run and the window still goes.
  for (auto& r : due) RunTeardownStep(nullptr, r.callback);
}

}  // namespace WindowDestroyNotice

}  // namespace WaterBasin
