// The framework's process-wide state, all of it. Everything else the framework keeps lives in
// objects with an owner (the application, a control, a form); these three cannot, because
// what they stand for is one per process.
//
// Lifetime: `Application` is set and cleared by the application object itself; the other two
// are made at first use and never destroyed, so that code running at program exit (a ticker
// releasing its utility window after the application is gone, an X error while a display
// closes) still finds them.
// Threads: the GUI thread only, like the rest of the framework; nothing here locks.
#include "Application.h"
#include "MessageQueue.h"
#include "XErrorTrap.h"

namespace WaterBasin {

// The application object while one exists (null before and after). Owned by the program,
// which makes and destroys it; the constructor and destructor set and clear this pointer.
// Process-wide by design: components reach "the" application through it.
TApplication* Application = nullptr;

// Posted messages, paints, timers, registered message ids and window handles. Process-wide
// because message ids and utility windows outlive any one application: a component may
// register a message or allocate a window before the application exists or after it is gone,
// and its ids must stay valid across applications.
TMessageQueue& TMessageQueue::Instance() {
  static TMessageQueue* const queue = new TMessageQueue();
  return *queue;
}

// The last recorded X error, the handler the recording one replaced and the stack of error
// traps. Process-wide because Xlib's error handler is.
TXErrorHandling& TXErrorHandling::Instance() {
  static TXErrorHandling* const handling = new TXErrorHandling();
  return *handling;
}

}  // namespace WaterBasin
