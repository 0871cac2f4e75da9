/*
 * Opens the X connection, drives the message loop and brings exceptions from handlers to one
 * place. Run calls HandleMessage until terminated_ is set; each step takes one message from
 * TMessageQueue or, when there is none, goes through Idle, which may block in Wait.
 * HandleDispatchException hands over to HandleException, which chooses between OnException and
 * ShowException, with stderr as the last resort. The global Application pointer is set at the end
 * of construction and cleared at the end of destruction, so code running during teardown still
 * finds the object.
 */
#include "Application.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Controls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "FrameworkErrors.h"
#include "MessageQueue.h"
#include "XErrorTrap.h"
#include "XSupport.h"

namespace WaterBasin {

namespace {

std::string ExecutablePath() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. A
  // failure gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

// "/opt/demo/pool.bin" gives "pool". Without a slash, npos + 1 wraps to 0 and the whole text is
// the name; a leading dot, as in ".pool", is not taken for an extension.
std::string TitleFromPath(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::string("application") : name;
}

void WriteToStderr(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

}  // namespace

TXContext* CurrentXContext() { return Application != nullptr ? Application->XContextOf() : nullptr; }

// Must be called inside a catch block: without an application object the bare throw rethrows the
// current exception, and with none active it would end the process.
void HandleDispatchException(TObject* sender) noexcept {
  if (Application != nullptr) {
    Application->HandleException(sender);
    return;
  }
  try {
    throw;
  } catch (const std::exception& e) {
    WriteToStderr(e.what());
  } catch (...) {
    WriteToStderr("Unknown exception");
  }
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  if (Application != nullptr) throw EInvalidOperation("An application object already exists");
  x_ = std::make_unique<TXContext>();
  // Remembers whether this object installed the handler, so that the destructor removes only its
  // own.
  ownsErrorHandler_ = InstallXErrorHandler();
  // Held keys repeat as key presses only, as on the original platform.
  XkbSetDetectableAutoRepeat(x_->display, True, nullptr);
  title_ = TitleFromPath(ExecutablePath());
  TMessageQueue::Instance().AttachDisplay(x_->display);
  Application = this;
}

TApplication::~TApplication() {
  DestroyingDuringTeardown();
  // Done here and not left to the base destructor, because during this body virtual calls still
  // reach TApplication::Notification, and the display is still open for the forms' windows.
  DestroyComponents();
  mainForm_ = nullptr;
  modalForms_.clear();
  // Windows of controls that the application does not own go before the display; each
  // one surely goes, so a control that outlives the application has no window left.
  TMessageQueue& queue = TMessageQueue::Instance();
  while (TWinControl* left = queue.AnyRegisteredControl()) left->ReleaseWindow();
  // The queue lets go of the display before x_ is destroyed, so it is not left with a dangling
  // pointer.
  queue.AttachDisplay(nullptr);
  x_.reset();
  if (ownsErrorHandler_) RemoveXErrorHandler();
  Application = nullptr;
}

Display* TApplication::XDisplay() const { return x_->display; }

int TApplication::XScreen() const { return x_->screen; }

std::string TApplication::ExeName() const { return ExecutablePath(); }

void TApplication::FormCreated(TCustomForm* form) {
  if (mainForm_ != nullptr) return;
  mainForm_ = form;
  form->HandleNeeded();
}

void TApplication::FormDestroyed(TCustomForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
  // Removes every entry of the form, since nested BeginModal calls may have pushed it more than
  // once. A second call for the same form finds nothing and does no harm.
  modalForms_.erase(std::remove(modalForms_.begin(), modalForms_.end(), form), modalForms_.end());
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove)
    if (auto* form = dynamic_cast<TCustomForm*>(AComponent)) FormDestroyed(form);
}

void TApplication::BeginModal(TCustomForm* form) { modalForms_.push_back(form); }

void TApplication::EndModal(TCustomForm* form) {
  auto it = std::find(modalForms_.rbegin(), modalForms_.rend(), form);
  // Removes the innermost entry only. For A, B, A the search from the back stops at the last A;
  // base() of a reverse iterator points one past its element, hence the step with next, and A, B
  // remain.
  if (it != modalForms_.rend()) modalForms_.erase(std::next(it).base());
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  mainForm_->Show();
  while (!terminated_) {
    // The catch sits inside the loop, so an exception costs one message and not the whole program.
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::ProcessMessages() { TMessageQueue::Instance().ProcessAll(); }

void TApplication::HandleMessage() {
  if (!TMessageQueue::Instance().ProcessOne(0)) Idle();
}

void TApplication::Idle() {
  bool done = true;
  if (onIdle_) {
    try {
      onIdle_(this, done);
    } catch (...) {
      HandleException(this);
    }
  }
  // The flag is tested again because OnIdle may have called Terminate; waiting then would hold up
  // the exit until another message came.
  if (done && !terminated_) TMessageQueue::Instance().Wait();
}

void TApplication::HandleException(TObject* Sender) {
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  // The inner try sorts the exception by type; the outer one catches whatever OnException or
  // ShowException throws in turn.
  try {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      if (onException_)
        onException_(Sender, e);
      else
        ShowException(e);
    } catch (...) {
      const Exception unknown("Unknown exception");
      if (onException_)
        onException_(Sender, unknown);
      else
        ShowException(unknown);
    }
  } catch (const std::exception& e) {
    // The handler itself failed: the message must not be lost.
    WriteToStderr(e.what());
  } catch (...) {
    WriteToStderr("Unknown exception in the exception handler");
  }
}

void TApplication::ShowException(const std::exception& E) {
  std::string message = E.what();
  // Characters up to '.' in the code table, such as '!' or ')', get no full stop, while letters
  // and digits do. The cast keeps bytes of 128 and above, as in UTF-8 text, from counting as
  // negative.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  // While the application is being destroyed no box can be shown any more.
  if (ComponentState().Contains(csDestroying)) {
    WriteToStderr(message.c_str());
    return;
  }
  // Nobody would close the box: the message goes where an unattended program's output goes.
  if (!interactive_) {
    WriteToStderr((title_ + ": " + message).c_str());
    return;
  }
  try {
    MessageBox(message, title_, MB_OK | MB_ICONSTOP);
  } catch (...) {
    WriteToStderr(message.c_str());
  }
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
  return ShowMessageBox(Text, Caption.empty() ? title_ : Caption, Flags);
}

}  // namespace WaterBasin
