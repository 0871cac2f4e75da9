#include "GLCadencer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "../Framework/Application.h"
#include "../Core/FlagScope.h"
#include "../Core/GLCrossPlatform.h"
#include "../Scene/GLScene.h"
#include "../Framework/Messages.h"

namespace WaterBasin {

namespace {

// Days from the platform's day-number origin (30 December 1899) to the Unix epoch.
constexpr double kUnixEpochDayNumber = 25569.0;

// The private message that keeps the as-fast-as-possible chain of ticks going.
UINT TickMessage() {
  static const UINT id = RegisterWindowMessage("TickGLCadencer");
  return id;
}

// Ticks per second of the high-resolution counter; 0 when there is no such counter.
double CounterFrequency() {
  static const double frequency = static_cast<double>(QueryPerformanceFrequency());
  return frequency;
}

// The window that keeps the as-fast-as-possible ticks coming: it receives a posted tick
// message, has the registry tick the cadencers, and the registry posts the next one. Posted
// messages rank above paints, so each Progress first processes what is pending (paints and
// input included); a run of more than 5000 messages within one millisecond breaks the
// chain with a one-shot 1 ms timer so that nothing starves.
class TASAPHandler {
public:
  TASAPHandler();
  ~TASAPHandler();
  TASAPHandler(const TASAPHandler&) = delete;
  TASAPHandler& operator=(const TASAPHandler&) = delete;

  HWND WindowHandle() const { return windowHandle_; }

private:
  void WndProc(TMessage& Message);

  HWND windowHandle_ = 0;
  int tooFastCounter_ = 0;
  UINT_PTR timerId_ = 0;
};

// Every cadencer in cmASAP mode, with the handler window that ticks them and the guard that
// keeps a tick from running inside another one. An entry becomes null when its cadencer
// leaves during a walk; the walk compacts the list at its end. The handler exists while an
// entry does.
//
// Lifetime: one per process, made at first use and never destroyed (a cadencer destroyed
// during static destruction still finds it). Process-wide because the ticks come from the
// one message loop. Threads: the GUI thread only, like the message loop.
class TGLCadencerRegistry {
public:
  static TGLCadencerRegistry& Instance() {
    static TGLCadencerRegistry* const registry = new TGLCadencerRegistry();
    return *registry;
  }

  bool Contains(const TGLCadencer* cadencer) const {
    return std::find(cadencers_.begin(), cadencers_.end(), cadencer) != cadencers_.end();
  }
  // Appends a cadencer (once); the first one starts the handler and so the ticks.
  void Add(TGLCadencer* cadencer);
  // Takes a cadencer out. Outside a walk, the handler goes as soon as nobody is left, rather
  // than at a next tick that may never be served (at program end the message loop is gone
  // first).
  void Remove(const TGLCadencer* cadencer);
  bool Busy() const { return busy_; }
  // One tick of every registered cadencer, then the next tick message to `handlerWindow`.
  void TickAll(HWND handlerWindow);

private:
  TGLCadencerRegistry() = default;
  // Frees the handler once no cadencer is registered any more.
  void Release();

  std::vector<TGLCadencer*> cadencers_;
  std::unique_ptr<TASAPHandler> handler_;
  bool busy_ = false;
};

TASAPHandler::TASAPHandler() {
  windowHandle_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  PostMessage(windowHandle_, TickMessage(), 0, 0);
}

TASAPHandler::~TASAPHandler() {
  if (timerId_ != 0) KillTimer(windowHandle_, timerId_);
  DeallocateHWnd(windowHandle_);
}

void TASAPHandler::WndProc(TMessage& Message) {
  Message.Result = 0;
  if (Message.Msg == WM_TIMER) {
    KillTimer(windowHandle_, timerId_);
    timerId_ = 0;
  }
  if (Message.Msg != WM_TIMER && GetMessageTime() == GetTickCount()) {
    ++tooFastCounter_;
    if (tooFastCounter_ > 5000) {
      if (timerId_ == 0) timerId_ = SetTimer(windowHandle_, 1, 1);
      tooFastCounter_ = 0;
    }
  } else {
    tooFastCounter_ = 0;
  }
  // While the timer runs the chain is broken; the timer restarts it.
  if (timerId_ != 0) return;
  TGLCadencerRegistry& registry = TGLCadencerRegistry::Instance();
  if (registry.Busy()) return;
  if (Message.Msg != TickMessage() && Message.Msg != WM_TIMER) return;
  // May free this handler: nothing of it may be used after the call.
  registry.TickAll(windowHandle_);
}

void TGLCadencerRegistry::Add(TGLCadencer* cadencer) {
  if (Contains(cadencer)) return;
  cadencers_.push_back(cadencer);
  if (!handler_) handler_ = std::make_unique<TASAPHandler>();
}

void TGLCadencerRegistry::Remove(const TGLCadencer* cadencer) {
  for (TGLCadencer*& entry : cadencers_)
    if (entry == cadencer) entry = nullptr;
  if (!busy_ && std::all_of(cadencers_.begin(), cadencers_.end(),
                            [](const TGLCadencer* c) { return c == nullptr; }))
    Release();
}

void TGLCadencerRegistry::Release() {
  cadencers_.clear();
  handler_.reset();
}

void TGLCadencerRegistry::TickAll(HWND handlerWindow) {
  TFlagScope busy(busy_);

  // Walk from the last entry to the first; cadencers registered meanwhile are appended
  // behind the walk and get their first tick next time.
  for (int i = static_cast<int>(cadencers_.size()) - 1; i >= 0; --i) {
    TGLCadencer* cadencer = cadencers_[static_cast<size_t>(i)];
    if (cadencer == nullptr || cadencer->Mode() != cmASAP || !cadencer->Enabled() ||
        cadencer->ProgressDepth() != 0)
      continue;
    if (Application == nullptr || Application->Terminated()) {
      cadencer->SetEnabled(false);
      continue;
    }
    try {
      cadencer->Progress();
    } catch (...) {
      if (Application != nullptr) Application->HandleException(cadencer);
      // The cadencer may have been freed while it processed messages; its entry is then null.
      if (i < static_cast<int>(cadencers_.size()) &&
          cadencers_[static_cast<size_t>(i)] == cadencer)
        cadencer->SetEnabled(false);
    }
  }
  cadencers_.erase(std::remove(cadencers_.begin(), cadencers_.end(), nullptr), cadencers_.end());
  if (cadencers_.empty()) {
    // Freeing the handler releases the window whose procedure is running right now; a
    // window procedure may release its own window.
    Release();
    return;
  }
  PostMessage(handlerWindow, TickMessage(), 0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------

TGLCadencer::TGLCadencer(TComponent* AOwner) : TComponent(AOwner) {
  SetTimeReference(cmPerformanceCounter);
  downTime_ = RawReferenceTime();
  originTime_ = downTime_;
  SetTimeMultiplier(1.0);
  SetSleepLength(-1);
  SetMode(cmASAP);
  SetEnabled(true);
}

TGLCadencer::~TGLCadencer() {
  // Without a scene the cadencer is not registered; with one it must leave the ticker.
  Detach(mode_);
  if (scene_ != nullptr) RemoveFreeNotification(scene_);
}

void TGLCadencer::Destroying() {
  WB_ASSERT(progressDepth_ == 0, "Cadencer destroyed during its own tick");
  TComponent::Destroying();
}

double TGLCadencer::RawReferenceTime() const {
  switch (timeReference_) {
    case cmRTC: {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const double unixSeconds = std::chrono::duration<double>(now).count();
      return unixSeconds + kUnixEpochDayNumber * 86400.0;
    }
    case cmPerformanceCounter:
      return static_cast<double>(QueryPerformanceCounter()) / CounterFrequency();
    case cmExternal:
      return currentTime_;
  }
  RaiseAssertion("Unknown time reference");
}

double TGLCadencer::ComputeCurrentTime() {
  currentTime_ = (RawReferenceTime() - originTime_) * timeMultiplier_;
  return currentTime_;
}

void TGLCadencer::SetCurrentTime(double value) {
  currentTime_ = value;
  externalClock_ = value;
}

void TGLCadencer::StartExternalClock() {
  SetTimeReference(cmExternal);
  SetCurrentTime(0.0);
  originTime_ = 0.0;
  downTime_ = 0.0;  // a paused cadencer resumes from the clock's 0
  lastTime_ = 0.0;
}

void TGLCadencer::StepExternalClock(double deltaTime) {
  if (timeReference_ != cmExternal)
    throw EGLCadencer(
        "StepExternalClock needs the external clock: call StartExternalClock first "
        "(TimeReference is not cmExternal)");
  if (!std::isfinite(deltaTime) || deltaTime < 0)
    throw EGLCadencer("StepExternalClock: the step must be a finite number of seconds >= 0, not " +
                      std::to_string(deltaTime));
  SetCurrentTime(externalClock_ + deltaTime);
}

void TGLCadencer::SetScene(TGLScene* value) {
  CheckAlive(value, "SetScene got");
  if (scene_ == value) return;
  if (scene_ != nullptr) RemoveFreeNotification(scene_);
  scene_ = value;
  if (scene_ != nullptr) FreeNotification(scene_);
  UpdateRegistration();
}

void TGLCadencer::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  if (Designing()) return;
  if (enabled_)
    originTime_ = RawReferenceTime() + originTime_ - downTime_;  // cut the pause out
  else
    downTime_ = RawReferenceTime();
  UpdateRegistration();
}

void TGLCadencer::SetTimeReference(TGLCadencerTimeReference value) { timeReference_ = value; }

void TGLCadencer::SetTimeMultiplier(double value) {
  if (value == timeMultiplier_) return;
  if (value == 0.0) {
    lastMultiplier_ = timeMultiplier_;
    SetEnabled(false);
  } else {
    // Rebase the origin so that simulated time goes on from where it is, without a jump.
    const double raw = RawReferenceTime();
    if (timeMultiplier_ == 0.0) {
      SetEnabled(true);
      originTime_ = raw - (raw - originTime_) * lastMultiplier_ / value;
    } else {
      originTime_ = raw - (raw - originTime_) * timeMultiplier_ / value;
    }
  }
  timeMultiplier_ = value;
}

void TGLCadencer::SetMode(TGLCadencerMode value) {
  if (mode_ == value) return;
  if (mode_ != cmManual) Detach(mode_);
  mode_ = value;
  UpdateRegistration();
}

void TGLCadencer::Loaded() {
  TComponent::Loaded();
  UpdateRegistration();
}

void TGLCadencer::Notification(TComponent* AComponent, TOperation Operation) {
  // The scene is dropped without re-registration: ticks then only fire OnProgress.
  if (Operation == TOperation::opRemove && AComponent == scene_) scene_ = nullptr;
  TComponent::Notification(AComponent, Operation);
}

void TGLCadencer::UpdateRegistration() {
  if (ComponentState().Contains(csLoading)) return;
  const bool ticking = (mode_ == cmASAP || mode_ == cmApplicationIdle) && !Designing() &&
                       scene_ != nullptr && enabled_;
  if (ticking)
    Attach();
  else
    Detach(mode_);
}

void TGLCadencer::Attach() {
  switch (mode_) {
    case cmASAP:
      TGLCadencerRegistry::Instance().Add(this);
      break;
    case cmApplicationIdle:
      if (Application != nullptr)
        Application->SetOnIdle([this](TObject*, bool& Done) { OnIdleEvent(Done); });
      break;
    case cmManual:
      break;
  }
}

void TGLCadencer::Detach(TGLCadencerMode mode) {
  switch (mode) {
    case cmASAP:
      TGLCadencerRegistry::Instance().Remove(this);
      break;
    case cmApplicationIdle:
      if (Application != nullptr) Application->SetOnIdle(nullptr);
      break;
    case cmManual:
      break;
  }
}

void TGLCadencer::OnIdleEvent(bool& done) {
  Progress();
  // Ask for more idle calls at once instead of waiting for the next message.
  done = false;
}

void TGLCadencer::Progress() {
  if (progressDepth_ < 0) return;  // our own scene step is running
  if (enabled_) {
    if (sleepLength_ >= 0) Sleep(static_cast<DWORD>(sleepLength_));
    if (mode_ == cmASAP) {
      if (Application != nullptr) Application->ProcessMessages();
      if (!TGLCadencerRegistry::Instance().Contains(this)) return;
    }
  }
  ++progressDepth_;
  struct DepthReset {
    int& depth;
    ~DepthReset() { --depth; }
  } depthReset{progressDepth_};

  if (!enabled_) return;  // read again: the processed messages may have disabled us
  if (timeReference_ == cmExternal && timeMultiplier_ > 0 && currentTime_ < originTime_)
    throw EGLCadencer("The external clock reads " + std::to_string(currentTime_) +
                      " s, before the cadencer's origin at " + std::to_string(originTime_) +
                      " s: simulated time would be negative and nothing would move. Call "
                      "StartExternalClock() to start simulated time at 0, or set CurrentTime "
                      "to OriginTime or later");
  double newTime = ComputeCurrentTime();
  double deltaTime = newTime - lastTime_;
  // Time below the minimum (or below one fixed step) is not consumed; it accumulates.
  if (deltaTime < minDeltaTime_ || deltaTime < fixedDeltaTime_) return;
  if (maxDeltaTime_ > 0 && deltaTime > maxDeltaTime_) {
    // Drop the excess from simulated time for good.
    originTime_ += (deltaTime - maxDeltaTime_) / timeMultiplier_;
    deltaTime = maxDeltaTime_;
    newTime = lastTime_ + deltaTime;
  }
  double total = deltaTime;
  if (fixedDeltaTime_ > 0) deltaTime = fixedDeltaTime_;
  while (total >= deltaTime) {
    lastTime_ += deltaTime;
    if (scene_ != nullptr && deltaTime != 0) StepScene(deltaTime);
    if (onProgress_ && !Designing()) onProgress_(this, deltaTime, newTime);
    if (deltaTime <= 0) break;
    total -= deltaTime;
  }
}

void TGLCadencer::StepScene(double deltaTime) {
  // A negative depth marks "scene being advanced": a Progress call from inside returns.
  progressDepth_ = -progressDepth_;
  struct DepthRestore {
    int& depth;
    ~DepthRestore() { depth = -depth; }
  } depthRestore{progressDepth_};
  scene_->AdvanceTime(deltaTime, lastTime_);
}

}  // namespace WaterBasin
