// The rendering context abstraction: a surface OpenGL draws into, made current around every
// block of GL calls, sharing display lists and textures with other contexts, and keeping the
// GL names allocated while it was current so that each name is deleted in a context where it
// is valid. Which window system makes the contexts is chosen by an explicit registration of
// its context class (Platform/GLPlatform.h); nothing registers itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "../Framework/Classes.h"
#include "../Framework/Sets.h"
#include "../Framework/SysUtils.h"

namespace WaterBasin {

class EGLContext : public Exception {
public:
  using Exception::Exception;
};

class EOpenGLError : public Exception {
public:
  using Exception::Exception;
};

enum TGLAntiAliasing : std::uint8_t { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };

enum TGLContextOption { ctxDoubleBuffered, ctxStereo };
using TGLContextOptions = TSet<TGLContextOption>;

// The device a context draws to, opaque to the engine: only the context class of the window
// system that made it knows what the two values are (for GLX an X Display* and an X Window
// id; a headless context needs neither).
struct TGLOutputDevice {
  void* display = nullptr;    // the window system's display connection
  std::uintptr_t window = 0;  // the drawable's id on that connection
  bool operator==(const TGLOutputDevice&) const = default;
};

class TGLContextHandle;

class TGLContext : public TObject {
public:
  TGLContext();
  // Concrete classes call DestroyBeforeFree in their own destructor: by the time this one
  // runs, the overrides that destroy the native context are gone.
  ~TGLContext() override;

  // Creates the native context for a device. Raises "Context already created" when valid.
  void CreateContext(const TGLOutputDevice& outputDevice);
  // The off-screen variant.
  void CreateMemoryContext(const TGLOutputDevice& outputDevice, int width, int height);
  // Lets `other` use this context's display lists and texture objects. Raises when this
  // context is not created or when `other` cannot take its name space (see CanShareLists).
  void ShareLists(TGLContext* other);
  // True when ShareLists(other) would succeed now.
  bool CanShareLists(const TGLContext& other) const;
  // Destroys the native context; its transferable GL names go to the sharing heir, the others
  // are deleted while this context is current. The object can be created again afterwards.
  void DestroyContext();

  // The output device (a window) has been destroyed behind the context's back: the context is
  // never made current on it again, and DestroyContext gives up the GL names without deleting
  // them (they go with the native context) or hands them to the sharing heir.
  void OutputDeviceLost() { outputDeviceLost_ = true; }
  bool IsOutputDeviceLost() const { return outputDeviceLost_; }

  // Nested activation: only the current context may nest. Raises EGLContext once the output
  // device is lost.
  void Activate();
  void Deactivate();
  bool Active() const { return activationCount_ > 0; }
  void SetActive(bool value);

  // When set (and the context class can), the last Deactivate leaves the native context
  // current on its drawable: it stops being CurrentContext, but its next Activate, if no other
  // context was activated meanwhile and nothing else changed the thread's current context,
  // makes no window-system call. Any other context's activation, DestroyContext and
  // ReleaseIdleContext release it first. The scene buffer sets it for its frames; off by
  // default, so that Deactivate gives the thread back at once.
  bool StaysCurrentWhenIdle() const { return staysCurrentWhenIdle_; }
  void SetStaysCurrentWhenIdle(bool value);

  virtual bool IsValid() const = 0;
  virtual void SwapBuffers() = 0;
  virtual TGLOutputDevice OutputDevice() const = 0;

  // The request, read at the next creation; may change only while not active.
  int ColorBits() const { return colorBits_; }
  void SetColorBits(int value);
  int AlphaBits() const { return alphaBits_; }
  void SetAlphaBits(int value);
  int DepthBits() const { return depthBits_; }
  void SetDepthBits(int value);
  int StencilBits() const { return stencilBits_; }
  void SetStencilBits(int value);
  int AccumBits() const { return accumBits_; }
  void SetAccumBits(int value);
  int AuxBuffers() const { return auxBuffers_; }
  void SetAuxBuffers(int value);
  TGLAntiAliasing AntiAliasing() const { return antiAliasing_; }
  void SetAntiAliasing(TGLAntiAliasing value);
  TGLContextOptions Options() const { return options_; }
  void SetOptions(TGLContextOptions value);

  int ActivationCount() const { return activationCount_; }
  // The share group, this context included; empty while not created.
  const std::vector<TGLContext*>& SharedContexts() const { return sharedContexts_; }
  const std::vector<TGLContextHandle*>& OwnedHandles() const { return ownedHandles_; }
  // The first member of the share group other than this context, or null.
  TGLContext* SharingHeir() const;

protected:
  virtual void DoCreateContext(const TGLOutputDevice& outputDevice) = 0;
  virtual void DoCreateMemoryContext(const TGLOutputDevice& outputDevice, int width,
                                     int height) = 0;
  virtual void DoShareLists(TGLContext* other) = 0;
  // False when `other` cannot take this context's name space: another context class, or a
  // window system that can no longer give it to `other`. The base accepts every context.
  virtual bool DoCanShareLists(const TGLContext& other) const;
  virtual void DoDestroyContext() = 0;
  virtual void DoActivate() = 0;
  virtual void DoDeactivate() = 0;
  // Staying current when idle: whether the class can (the base cannot); whether the native
  // context is still the thread's current one on this context's drawable; and the checks an
  // activation that skips DoActivate still makes (raise as DoActivate would).
  virtual bool DoCanStayCurrent() const { return false; }
  virtual bool DoIsStillCurrent() const { return false; }
  virtual void DoResume() {}

  // Destroys the native context if there is one; errors are dropped, a destructor cannot
  // report them.
  void DestroyBeforeFree() noexcept;

private:
  friend class TGLContextHandle;

  void CheckNotActive() const;
  void AddToGroup();
  void PropagateGroup();
  // Activation when the count is 0: resumes an idle native context or makes this one current.
  void ActivateNatively();
  friend void ReleaseIdleContext();

  bool outputDeviceLost_ = false;
  bool staysCurrentWhenIdle_ = false;
  int colorBits_ = 32;
  int alphaBits_ = 0;
  int depthBits_ = 0;
  int stencilBits_ = 0;
  int accumBits_ = 0;
  int auxBuffers_ = 0;
  TGLAntiAliasing antiAliasing_ = aaDefault;
  TGLContextOptions options_;
  int activationCount_ = 0;
  std::vector<TGLContext*> sharedContexts_;
  std::vector<TGLContextHandle*> ownedHandles_;
};

// A context class: makes a new, not yet created context (the virtual constructor).
using TGLContextClass = std::unique_ptr<TGLContext> (*)();

// Keeps the registry of every existing context.
class TGLContextManager : public TObject {
public:
  // A new context of the first registered class, or null when none is registered.
  std::unique_ptr<TGLContext> NewContext();
  // Called by the context's constructor and destructor; "Invalid context registration" on a
  // double registration or the unregistration of an unknown context.
  void RegisterContext(TGLContext* context);
  void UnregisterContext(TGLContext* context);
  int ContextCount() const;
  // Program end: frees the manager when no context is left (ContextManager() then gives null).
  void Terminate();

private:
  mutable std::mutex lock_;
  std::vector<TGLContext*> contexts_;
};

// The process-wide manager, made at first use and kept to the end of the process unless a
// Terminate frees it (null afterwards). With CurrentContext and the registered context
// classes it is the whole process-wide state of the context layer (GLContext.cpp).
TGLContextManager* ContextManager();
// Appends a context class to the registered ones (NewContext makes the first); a class that is
// already registered keeps its place. Called by the platform's explicit registration.
void RegisterContextClass(TGLContextClass contextClass);
// Removes a context class; nothing happens when it is not registered.
void UnregisterContextClass(TGLContextClass contextClass);

// The one current context of the process, or null. Contexts are made current on one render
// thread at a time; this records the last one, it does not ask the window system.
TGLContext* CurrentContext();

// Releases the native context that a context left current when it was last deactivated
// (StaysCurrentWhenIdle), if there is one: for a program that hands the thread to other GL
// code or to another thread. Errors of the window system are dropped.
void ReleaseIdleContext();

// Reads glGetError until it answers no error, at most 7 times.
void ClearGLErrors();
// Raises EOpenGLError with the GLU text of the first pending error, after draining the queue.
void CheckGLError();

// ---------------------------------------------------------------------------------------
// Context handles: a GL name tied to the context it was allocated in.

class TGLContextHandle : public TObject {
public:
  TGLContextHandle() = default;
  // Concrete classes call DestroyHandle in their own destructor (the deletion is theirs).
  ~TGLContextHandle() override;

  unsigned int Handle() const { return handle_; }
  TGLContext* RenderingContext() const { return renderingContext_; }

  // Allocates a name in the current context (there must be one, and no name yet).
  void AllocateHandle();
  // Deletes the name, switching to its context when the current one cannot reach it.
  void DestroyHandle();
  // Used by DestroyContext: deletes the name in the (current) dying context.
  void ContextDestroying();

  virtual bool Transferable() const { return true; }

protected:
  virtual unsigned int DoAllocateHandle() = 0;
  virtual void DoDestroyHandle() = 0;
  // For destructors: DestroyHandle with errors dropped.
  void DestroyBeforeFree() noexcept;

  unsigned int handle_ = 0;

private:
  friend class TGLContext;
  void Detach();

  TGLContext* renderingContext_ = nullptr;
};

// A display list.
class TGLListHandle : public TGLContextHandle {
public:
  ~TGLListHandle() override { DestroyBeforeFree(); }

protected:
  unsigned int DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

// A texture object.
class TGLTextureHandle : public TGLContextHandle {
public:
  ~TGLTextureHandle() override { DestroyBeforeFree(); }

protected:
  unsigned int DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

class TGLVirtualHandle;
using TGLVirtualHandleEvent = std::function<void(TGLVirtualHandle* Sender, unsigned int& handle)>;

// A resource of the user's own, tied to a context through two events.
class TGLVirtualHandle : public TGLContextHandle {
public:
  ~TGLVirtualHandle() override { DestroyBeforeFree(); }

  const TGLVirtualHandleEvent& OnAllocate() const { return onAllocate_; }
  void SetOnAllocate(TGLVirtualHandleEvent value) { onAllocate_ = std::move(value); }
  const TGLVirtualHandleEvent& OnDestroy() const { return onDestroy_; }
  void SetOnDestroy(TGLVirtualHandleEvent value) { onDestroy_ = std::move(value); }

protected:
  unsigned int DoAllocateHandle() override;
  void DoDestroyHandle() override;

private:
  TGLVirtualHandleEvent onAllocate_;
  TGLVirtualHandleEvent onDestroy_;
};

}  // namespace WaterBasin
