// The cadencer: the non-visual component that drives simulated time. Each tick reads a
// clock, turns the elapsed time into a progression step, advances the scene by it and then
// fires OnProgress. Ticks come from the application (cmManual), from a self-renewing posted
// message on the message loop (cmASAP) or from the application's idle notification
// (cmApplicationIdle). The cmASAP cadencers of the process are kept in one registry (in
// GLCadencer.cpp) fed by the one message loop: cadencers are used on the GUI thread only.
#pragma once

#include "../Framework/Classes.h"
#include "../Core/GLMisc.h"

namespace WaterBasin {

class TGLScene;

enum TGLCadencerMode { cmManual, cmASAP, cmApplicationIdle };

enum TGLCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };

class TGLCadencer : public TComponent {
public:
  explicit TGLCadencer(TComponent* AOwner);
  ~TGLCadencer() override;

  TGLScene* Scene() const { return scene_; }
  void SetScene(TGLScene* value);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);

  TGLCadencerTimeReference TimeReference() const { return timeReference_; }
  void SetTimeReference(TGLCadencerTimeReference value);

  double TimeMultiplier() const { return timeMultiplier_; }
  void SetTimeMultiplier(double value);

  double MaxDeltaTime() const { return maxDeltaTime_; }
  void SetMaxDeltaTime(double value) { maxDeltaTime_ = value; }
  double MinDeltaTime() const { return minDeltaTime_; }
  void SetMinDeltaTime(double value) { minDeltaTime_ = value; }
  double FixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(double value) { fixedDeltaTime_ = value; }

  TGLCadencerMode Mode() const { return mode_; }
  void SetMode(TGLCadencerMode value);

  // Milliseconds to sleep at the start of each enabled tick; negative means no sleep.
  int SleepLength() const { return sleepLength_; }
  void SetSleepLength(int value) { sleepLength_ = value; }

  const TGLProgressEvent& OnProgress() const { return onProgress_; }
  void SetOnProgress(TGLProgressEvent value) { onProgress_ = std::move(value); }

  // Last computed simulated time; in cmExternal also the clock the application sets.
  // Xlib defines CurrentTime as a macro (the time 0L): it is kept off this declaration, so
  // that the header compiles after <X11/Xlib.h>. A source file that includes Xlib and calls
  // this getter puts #undef CurrentTime after its X includes (and writes 0L for X's time).
#pragma push_macro("CurrentTime")
#undef CurrentTime
  double CurrentTime() const { return currentTime_; }
#pragma pop_macro("CurrentTime")
  void SetCurrentTime(double value) { currentTime_ = value; }
  // Computes the simulated time from the clock, stores it into CurrentTime and returns it.
  double ComputeCurrentTime();

  // Simulated time reached by the last step.
  double LastTime() const { return lastTime_; }
  // Raw clock value that corresponds to simulated time 0.
  double OriginTime() const { return originTime_; }
  // > 0 while a tick runs, negative while this cadencer advances its scene.
  int ProgressDepth() const { return progressDepth_; }

  // One tick; cmManual users call it themselves.
  void Progress();

  void Loaded() override;
  // Destroying a cadencer while its own tick runs is an assertion failure.
  void Destroying() override;

  // The raw clock reading for the current TimeReference, in seconds.
  double RawReferenceTime() const;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  void UpdateRegistration();
  void Attach();
  void Detach(TGLCadencerMode mode);
  void OnIdleEvent(bool& done);
  void StepScene(double deltaTime);

  TGLScene* scene_ = nullptr;
  // Fields start zeroed; the constructor sets the defaults through the setters.
  double timeMultiplier_ = 0.0;
  double lastTime_ = 0.0;
  double downTime_ = 0.0;
  double lastMultiplier_ = 0.0;
  bool enabled_ = false;
  int sleepLength_ = 0;
  TGLCadencerMode mode_ = cmManual;
  TGLCadencerTimeReference timeReference_ = cmRTC;
  double currentTime_ = 0.0;
  double originTime_ = 0.0;
  double maxDeltaTime_ = 0.0;
  double minDeltaTime_ = 0.0;
  double fixedDeltaTime_ = 0.0;
  TGLProgressEvent onProgress_;
  int progressDepth_ = 0;
};

}  // namespace WaterBasin
