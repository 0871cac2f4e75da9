// Internal: where the framework sends an exception that escaped a handler it dispatched.
#pragma once

class TObject;

// Must be called from inside a catch block. Hands the current exception to the application's
// exception handler (which shows it), or writes it to stderr when there is no application.
void HandleDispatchException(TObject* sender) noexcept;
