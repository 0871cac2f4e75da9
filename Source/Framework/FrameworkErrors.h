// Internal: where the framework sends an exception that escaped a handler it dispatched.
#pragma once

namespace WaterBasin {

class TObject;

// Must be called from inside a catch block. Hands the current exception to the application's
// exception handler (which shows it), or writes it to stderr when there is no application.
void HandleDispatchException(TObject* sender) noexcept;

// Runs one step of a teardown (a destructor, or what a destructor calls): an exception that
// escapes it is reported as above and the teardown goes on with its next step.
template <class Step>
void RunTeardownStep(TObject* sender, Step&& step) noexcept {
  try {
    step();
  } catch (...) {
    HandleDispatchException(sender);
  }
}

}  // namespace WaterBasin
