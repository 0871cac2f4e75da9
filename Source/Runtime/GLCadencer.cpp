#include "GLCadencer.h"

#include <algorithm>
#include <chrono>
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

}  // namespace

// Drives every cadencer registered in cmASAP mode from the message loop: a hidden window
// receives a posted tick message, ticks the cadencers and posts the next one. Posted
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
  void TickCadencers();

  HWND windowHandle_ = 0;
  int tooFastCounter_ = 0;
  UINT_PTR timerId_ = 0;
};

// Process-wide state of the as-fast-as-possible ticking: the registered cadencers (an entry
// becomes nil when its cadencer leaves; the handler compacts the list after each walk), the
// single handler, and the guard that keeps a tick from running inside another one.
static std::unique_ptr<std::vector<TGLCadencer*>> ASAPCadencers;
static std::unique_ptr<TASAPHandler> ASAPHandler;
static bool ASAPBusy = false;

namespace {

bool IsASAPRegistered(const TGLCadencer* cadencer) {
  return ASAPCadencers &&
         std::find(ASAPCadencers->begin(), ASAPCadencers->end(), cadencer) !=
             ASAPCadencers->end();
}

// Frees the list and the handler once no cadencer is registered any more.
void ReleaseASAPMachinery() {
  ASAPCadencers.reset();
  ASAPHandler.reset();
}

}  // namespace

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
  if (ASAPBusy) return;
  if (Message.Msg != TickMessage() && Message.Msg != WM_TIMER) return;
  TickCadencers();
}

void TASAPHandler::TickCadencers() {
  TFlagScope busy(ASAPBusy);

  // Walk from the last entry to the first; cadencers registered meanwhile are appended
  // behind the walk and get their first tick next time.
  for (int i = static_cast<int>(ASAPCadencers->size()) - 1; i >= 0; --i) {
    TGLCadencer* cadencer = (*ASAPCadencers)[static_cast<size_t>(i)];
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
      // The cadencer may have been freed while it processed messages; its entry is then nil.
      if (i < static_cast<int>(ASAPCadencers->size()) &&
          (*ASAPCadencers)[static_cast<size_t>(i)] == cadencer)
        cadencer->SetEnabled(false);
    }
  }
  ASAPCadencers->erase(std::remove(ASAPCadencers->begin(), ASAPCadencers->end(), nullptr),
                       ASAPCadencers->end());
  if (ASAPCadencers->empty()) {
    // Freeing the handler releases the window whose procedure is running right now; a
    // window procedure may release its own window.
    ReleaseASAPMachinery();
    return;
  }
  PostMessage(windowHandle_, TickMessage(), 0, 0);
}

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

void TGLCadencer::SetScene(TGLScene* value) {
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
      if (!ASAPCadencers) ASAPCadencers = std::make_unique<std::vector<TGLCadencer*>>();
      if (!IsASAPRegistered(this)) {
        ASAPCadencers->push_back(this);
        if (!ASAPHandler) ASAPHandler = std::make_unique<TASAPHandler>();
      }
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
      if (!ASAPCadencers) break;
      std::replace(ASAPCadencers->begin(), ASAPCadencers->end(), this,
                   static_cast<TGLCadencer*>(nullptr));
      // Outside a walk, the machinery goes as soon as nobody is left, rather than at a next
      // tick that may never be served (at program end the message loop is gone first).
      if (!ASAPBusy && std::all_of(ASAPCadencers->begin(), ASAPCadencers->end(),
                                   [](const TGLCadencer* c) { return c == nullptr; }))
        ReleaseASAPMachinery();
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
      if (!IsASAPRegistered(this)) return;
    }
  }
  ++progressDepth_;
  struct DepthReset {
    int& depth;
    ~DepthReset() { --depth; }
  } depthReset{progressDepth_};

  if (!enabled_) return;  // read again: the processed messages may have disabled us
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
