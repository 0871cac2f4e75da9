// The application object: the X display connection, the message loop, the main form, modal
// forms and the handler of exceptions that escape event handlers.
//
// The program makes one TApplication (it sets the process-wide pointer `Application`), lets
// it create the main form with CreateForm and calls Run, which returns once the main form is
// closed or Terminate is called. Destroying the application frees its forms (their windows
// first) and closes the display.
//
// Every handler that the loop dispatches (window procedures, paints, timers, X input, idle,
// cadencer ticks) runs under a catch: an exception that escapes it goes to HandleException,
// which passes it to OnException when set, otherwise shows it in an error message box (a
// nested modal loop), and the program goes on. A program that runs with nobody to answer a
// box (rendering unattended, on a virtual display) calls SetInteractive(false): exceptions
// then go to OnException or, without one, to stderr. Without an application object, an
// exception from a dispatched handler is written to stderr.
//
// One GUI thread: the framework runs on the thread that creates the application. Components,
// controls, forms, timers, posted messages and the X connection are used from that thread
// only (nothing in the framework locks); another thread hands work to it by other means
// than the framework's calls.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Messages.h"
#include "SysUtils.h"

typedef struct _XDisplay Display;

namespace WaterBasin {

class TCustomForm;
class TXContext;

// The X display cannot be opened (no DISPLAY, or the server refuses): the message names the
// display. A program reports it on one line and exits with status 1.
class EDisplayError : public EOSError {
public:
  using EOSError::EOSError;
};

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

// Message box flags and results (the original platform's values).
constexpr unsigned MB_OK = 0x00000000;
constexpr unsigned MB_OKCANCEL = 0x00000001;
constexpr unsigned MB_YESNOCANCEL = 0x00000003;
constexpr unsigned MB_YESNO = 0x00000004;
constexpr unsigned MB_ICONERROR = 0x00000010;
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_ICONHAND = MB_ICONERROR;
constexpr unsigned MB_ICONQUESTION = 0x00000020;
constexpr unsigned MB_ICONWARNING = 0x00000030;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x00000040;
constexpr unsigned MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TApplication : public TComponent {
public:
  // Opens the display named by DISPLAY (EDisplayError when it cannot) and installs the X
  // error handler that records errors instead of ending the process. Only one may exist.
  explicit TApplication(TComponent* AOwner = nullptr);
  ~TApplication() override;

  // Kept for the familiar start-up sequence; the constructor has done the work.
  void Initialize() {}

  // Creates a form owned by the application and stores it in Reference before its OnCreate
  // runs; the first form created becomes the main form (and gets its window).
  template <class T>
  void CreateForm(T*& Reference) {
    T* form = new T(this);
    Reference = form;
    form->AfterConstruction();
    FormCreated(form);
  }

  // Shows the main form and handles messages until Terminated; returns at once without a
  // main form.
  void Run();
  // Handles every pending message, paint and due timer, without waiting.
  void ProcessMessages();
  // Handles one message; when there is none, runs the idle step (OnIdle, and unless it
  // reports Done = false, waits for the next message or timer).
  void HandleMessage();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // To be called in a catch block: passes the current exception to OnException when
  // assigned, otherwise shows it with ShowException. Nothing escapes from it.
  void HandleException(TObject* Sender);
  // An error message box with the exception's message (a full stop added when it does not
  // end in one) titled with the application's Title; on stderr when not Interactive.
  void ShowException(const std::exception& E);
  // A modal message box; Flags as MB_*; returns IDOK, IDCANCEL, IDYES or IDNO.
  int MessageBox(const std::string& Text, const std::string& Caption = std::string(),
                 unsigned Flags = MB_OK);

  // Whether a user is there to answer message boxes; true by default. When false,
  // ShowException writes "<Title>: <message>" on stderr instead of showing a box.
  bool Interactive() const { return interactive_; }
  void SetInteractive(bool value) { interactive_ = value; }

  TCustomForm* MainForm() const { return mainForm_; }
  // The innermost form being shown modally, nullptr when none.
  TCustomForm* ModalForm() const { return modalForms_.empty() ? nullptr : modalForms_.back(); }
  // The executable's file name without its folder and extension, unless set.
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& value) { title_ = value; }
  // Full path of the running executable.
  std::string ExeName() const;

  const TIdleEvent& OnIdle() const { return onIdle_; }
  void SetOnIdle(TIdleEvent value) { onIdle_ = std::move(value); }
  const TExceptionEvent& OnException() const { return onException_; }
  void SetOnException(TExceptionEvent value) { onException_ = std::move(value); }

  // The X connection, for the window-system code of the engine (GLX).
  Display* XDisplay() const;
  int XScreen() const;

  // Framework bookkeeping.
  void BeginModal(TCustomForm* form);
  void EndModal(TCustomForm* form);
  void FormDestroyed(TCustomForm* form);
  TXContext* XContextOf() const { return x_.get(); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void FormCreated(TCustomForm* form);
  void Idle();

  std::unique_ptr<TXContext> x_;
  bool ownsErrorHandler_ = false;
  bool terminated_ = false;
  bool interactive_ = true;
  TCustomForm* mainForm_ = nullptr;
  std::vector<TCustomForm*> modalForms_;
  std::string title_;
  TIdleEvent onIdle_;
  TExceptionEvent onException_;
};

// The process's application object while one exists (defined in FrameworkGlobals.cpp).
extern TApplication* Application;

}  // namespace WaterBasin
