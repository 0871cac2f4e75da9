// The cadencer: the non-visual component that drives simulated time. Each tick (Progress)
// reads a clock, turns the elapsed time into a progression step, advances the scene by it and
// then fires OnProgress. The cmASAP cadencers of the process are kept in one registry (in
// GLCadencer.cpp) fed by the one message loop: cadencers are used on the GUI thread only.
//
// Modes: where the ticks come from.
// - cmASAP (the default): a self-renewing posted message on the message loop ticks the
//   cadencer as often as the loop allows, with paints and input served between ticks. It
//   ticks only while it has a Scene, is Enabled and the application runs its loop.
// - cmApplicationIdle: the application's idle step ticks it (it takes the application's
//   OnIdle, replacing any other handler), under the same conditions.
// - cmManual: nothing ticks it; the program calls Progress itself, with or without a scene.
//
// Clocks (TimeReference): the raw reading, in seconds, that simulated time follows.
// - cmPerformanceCounter (the default): the monotonic high-resolution clock.
// - cmRTC: the wall clock.
// - cmExternal: the value the program puts into CurrentTime.
// Simulated time is (raw reading - OriginTime) x TimeMultiplier. The constructor takes
// OriginTime from the monotonic clock, so simulated time starts at 0 when the cadencer is
// made; switching the clock with SetTimeReference keeps OriginTime as it is. A tick steps by
// simulated time - LastTime; a step below MinDeltaTime or FixedDeltaTime is not consumed
// (it accumulates for a later tick), a step above MaxDeltaTime is cut to it and the rest is
// lost; with FixedDeltaTime > 0 the step is made in slices of exactly that size.
// Disabling pauses: the disabled period is cut out of simulated time when it is enabled
// again. TimeMultiplier changes keep simulated time continuous; 0 pauses.
//
// A program that drives time itself (off-screen frames, tests, replays):
//
//   cadencer->SetMode(cmManual);
//   cadencer->StartExternalClock();         // simulated time 0 is now
//   for (int frame = 0; frame < frames; ++frame) {
//     cadencer->StepExternalClock(1.0 / 25);  // the clock moves on by one frame
//     cadencer->Progress();                   // the scene and OnProgress follow it
//     viewer->Render();
//   }
//
// Each Progress then makes one step of the clock's delta (with TimeMultiplier 1). Leave
// FixedDeltaTime at 0 for this: slicing into fixed steps compares floating-point sums, and a
// clock advanced by the same value can fall a rounding error short of one slice, which
// leaves that tick without a step and gives the next one two.
//
// In cmExternal, CurrentTime is both the clock the program sets and where a tick stores the
// simulated time it computed; StepExternalClock keeps the clock's own reading, so both stay
// right with any TimeMultiplier. A tick whose external reading lies before OriginTime would
// go backwards, and never makes progress: it raises EGLCadencer saying so.
#pragma once

#include "../Framework/Classes.h"
#include "../Core/GLMisc.h"

namespace WaterBasin {

class TGLScene;

enum TGLCadencerMode { cmManual, cmASAP, cmApplicationIdle };

enum TGLCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };

// A misuse of the cadencer's clock: an external time before the origin, a bad clock step.
class EGLCadencer : public Exception {
public:
  using Exception::Exception;
};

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
  // In cmExternal this is the clock: the next tick reads it.
  void SetCurrentTime(double value);
  // Switches to the external clock and starts simulated time at 0 from the clock reading 0:
  // TimeReference := cmExternal, CurrentTime := 0, OriginTime := 0 and LastTime := 0 (a
  // paused cadencer stays paused, resuming from there). Simulated time is then the clock's
  // reading times TimeMultiplier.
  void StartExternalClock();
  // Moves the external clock on by `deltaTime` seconds; the next tick reads the new time.
  // Raises EGLCadencer unless TimeReference is cmExternal and `deltaTime` is a finite number
  // >= 0 (0 makes the next tick a step of 0, which fires OnProgress only).
  void StepExternalClock(double deltaTime);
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
  // The external clock's own reading: a tick overwrites currentTime_ with simulated time.
  double externalClock_ = 0.0;
  double originTime_ = 0.0;
  double maxDeltaTime_ = 0.0;
  double minDeltaTime_ = 0.0;
  double fixedDeltaTime_ = 0.0;
  TGLProgressEvent onProgress_;
  int progressDepth_ = 0;
};

}  // namespace WaterBasin
