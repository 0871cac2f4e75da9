#include "GLContext.h"

#include <algorithm>
#include <exception>

#include "../Base/OpenGL1x.h"
#include "GLContextActivation.h"

namespace WaterBasin {

namespace {

// The context layer's process-wide state, all of it. One per process because the rendering
// context is: a single render thread makes one context current at a time (CurrentContext),
// and a program picks its window system once (the context classes).
//
// Lifetime: made at first use and never destroyed, so that a context that outlives static
// destruction (a global of a program) still finds it; only the manager goes earlier, at a
// successful Terminate. Threads: the render thread, except the manager's registry, which
// locks.
struct TContextLayerState {
  TGLContext* current = nullptr;  // the context made current last, null when none
  // The context whose last Deactivate left its native context current (StaysCurrentWhenIdle),
  // null when none; never the current one.
  TGLContext* idle = nullptr;
  std::unique_ptr<TGLContextManager> manager = std::make_unique<TGLContextManager>();
  std::vector<TGLContextClass> classes;  // registered context classes, NewContext uses the first
};

TContextLayerState& State() {
  static TContextLayerState* const state = new TContextLayerState();
  return *state;
}

template <typename T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
void Remove(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Takes the current context (unless it is `keep`) out of the way, every nesting level of it,
// and puts it back with the same levels. Switching with a single Deactivate would leave a
// nested context active but no longer current, and its later re-activation would break the
// nesting rule.
class TContextSwitch {
public:
  explicit TContextSwitch(const TGLContext* keep) : previous_(State().current) {
    if (previous_ == keep) {
      previous_ = nullptr;
      return;
    }
    if (previous_) {
      levels_ = previous_->ActivationCount();
      previous_->SetActive(false);
    }
  }
  ~TContextSwitch() {
    try {
      Restore();
    } catch (...) {
      // Already unwinding from another error, which is the one reported.
    }
  }
  void Restore() {
    TGLContext* context = previous_;
    previous_ = nullptr;
    if (!context) return;
    for (int i = 0; i < levels_; ++i) context->Activate();
  }

private:
  TGLContext* previous_;
  int levels_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Context

TGLContext::TGLContext() {
  if (auto* manager = ContextManager()) manager->RegisterContext(this);
}

TGLContext::~TGLContext() {
  // A concrete class has destroyed the native context already; leave nothing that points
  // at this object behind in case it could not.
  if (State().current == this) State().current = nullptr;
  if (State().idle == this) State().idle = nullptr;
  for (auto* handle : ownedHandles_) handle->Detach();
  for (auto* member : sharedContexts_)
    if (member != this) Remove(member->sharedContexts_, this);
  try {
    if (auto* manager = ContextManager()) manager->UnregisterContext(this);
  } catch (...) {
    // Not registered (created after the manager was terminated): nothing to undo.
  }
}

void TGLContext::DestroyBeforeFree() noexcept {
  try {
    if (IsValid()) DestroyContext();
  } catch (...) {
    // A destructor cannot report; the native context is gone or unreachable either way.
  }
}

void TGLContext::CreateContext(const TGLOutputDevice& outputDevice) {
  if (IsValid()) throw EGLContext("Context already created");
  DoCreateContext(outputDevice);
  AddToGroup();
}

void TGLContext::CreateMemoryContext(const TGLOutputDevice& outputDevice, int width,
                                     int height) {
  if (IsValid()) throw EGLContext("Context already created");
  DoCreateMemoryContext(outputDevice, width, height);
  AddToGroup();
}

void TGLContext::AddToGroup() {
  // A context that joined a group before it was created is in it already.
  if (!Contains(sharedContexts_, this)) sharedContexts_.push_back(this);
}

void TGLContext::PropagateGroup() {
  for (auto* member : sharedContexts_)
    if (member != this) member->sharedContexts_ = sharedContexts_;
}

void TGLContext::ShareLists(TGLContext* other) {
  if (!IsValid()) throw EGLContext("Context not created");
  if (Contains(sharedContexts_, other)) return;
  DoShareLists(other);
  sharedContexts_.push_back(other);
  PropagateGroup();
}

bool TGLContext::CanShareLists(const TGLContext& other) const {
  return IsValid() && (Contains(sharedContexts_, &other) || DoCanShareLists(other));
}

bool TGLContext::DoCanShareLists(const TGLContext& /*other*/) const { return true; }

TGLContext* TGLContext::SharingHeir() const {
  for (auto* member : sharedContexts_)
    if (member != this) return member;
  return nullptr;
}

void TGLContext::DestroyContext() {
  TContextSwitch previous(this);
  // Without its device the context cannot be made current: its names are only forgotten.
  const bool lost = outputDeviceLost_;
  if (!lost) Activate();
  std::exception_ptr firstError;
  TGLContext* heir = SharingHeir();
  for (auto it = ownedHandles_.rbegin(); it != ownedHandles_.rend(); ++it) {
    TGLContextHandle* handle = *it;
    if (heir && handle->Transferable()) {
      heir->ownedHandles_.push_back(handle);
      handle->renderingContext_ = heir;
      continue;
    }
    if (lost) {
      handle->Detach();
      continue;
    }
    // One failed deletion must not leave the remaining handles pointing at a context that
    // is going away: finish the walk, report the first error at the end.
    try {
      handle->ContextDestroying();
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  ownedHandles_.clear();
  Remove(sharedContexts_, this);
  PropagateGroup();
  sharedContexts_.clear();
  SetActive(false);
  // The native context goes: if it stayed current, destroying it releases it.
  if (State().idle == this) State().idle = nullptr;
  DoDestroyContext();
  outputDeviceLost_ = false;
  previous.Restore();
  if (firstError) std::rethrow_exception(firstError);
}

void TGLContext::Activate() {
  if (activationCount_ == 0) {
    if (!IsValid()) throw EGLContext("Context not created");
    if (outputDeviceLost_) throw EGLContext("Context activation failed: its window has been destroyed");
    ActivateNatively();
    State().current = this;
  } else {
    WB_ASSERT(State().current == this, "Activating a context that is active but not current");
  }
  ++activationCount_;
}

void TGLContext::Deactivate() {
  WB_ASSERT(State().current == this, "Deactivating a context that is not current");
  --activationCount_;
  if (activationCount_ == 0) {
    if (!IsValid()) throw EGLContext("Context not created");
    if (staysCurrentWhenIdle_ && DoCanStayCurrent())
      State().idle = this;
    else
      DoDeactivate();
    State().current = nullptr;
  } else if (activationCount_ < 0) {
    throw EGLContext("Unbalanced context activations");
  }
}

void TGLContext::ActivateNatively() {
  TGLContext*& idle = State().idle;
  if (idle == this) {
    idle = nullptr;
    if (DoIsStillCurrent()) {
      try {
        DoResume();
      } catch (...) {
        // Not activated: the native context is given up, as a failed activation leaves none.
        try {
          DoDeactivate();
        } catch (...) {
          // The first error is the one reported.
        }
        throw;
      }
      return;
    }
  } else if (idle != nullptr) {
    ReleaseIdleContext();
  }
  DoActivate();
}

void ReleaseIdleContext() {
  TGLContext* idle = State().idle;
  if (idle == nullptr) return;
  State().idle = nullptr;
  if (!idle->DoIsStillCurrent()) return;
  try {
    idle->DoDeactivate();
  } catch (...) {
    // The next activation makes its own context current anyway.
  }
}

void TGLContext::SetStaysCurrentWhenIdle(bool value) {
  staysCurrentWhenIdle_ = value;
  if (!value && State().idle == this) ReleaseIdleContext();
}

void TGLContext::SetActive(bool value) {
  while (Active() != value) {
    if (value)
      Activate();
    else
      Deactivate();
  }
}

void TGLContext::CheckNotActive() const {
  if (Active()) throw EGLContext("Cannot alter an active context");
}

void TGLContext::SetColorBits(int value) {
  CheckNotActive();
  colorBits_ = value;
}
void TGLContext::SetAlphaBits(int value) {
  CheckNotActive();
  alphaBits_ = value;
}
void TGLContext::SetDepthBits(int value) {
  CheckNotActive();
  depthBits_ = value;
}
void TGLContext::SetStencilBits(int value) {
  CheckNotActive();
  stencilBits_ = value;
}
void TGLContext::SetAccumBits(int value) {
  CheckNotActive();
  accumBits_ = value;
}
void TGLContext::SetAuxBuffers(int value) {
  CheckNotActive();
  auxBuffers_ = value;
}
void TGLContext::SetAntiAliasing(TGLAntiAliasing value) {
  CheckNotActive();
  antiAliasing_ = value;
}
void TGLContext::SetOptions(TGLContextOptions value) {
  CheckNotActive();
  options_ = value;
}

// ---------------------------------------------------------------------------------------
// Manager and free functions

std::unique_ptr<TGLContext> TGLContextManager::NewContext() {
  const auto& classes = State().classes;
  if (classes.empty()) return nullptr;
  return classes.front()();
}

void TGLContextManager::RegisterContext(TGLContext* context) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Contains(contexts_, context)) throw EGLContext("Invalid context registration");
  contexts_.push_back(context);
}

void TGLContextManager::UnregisterContext(TGLContext* context) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Contains(contexts_, context)) throw EGLContext("Invalid context registration");
  Remove(contexts_, context);
}

int TGLContextManager::ContextCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(contexts_.size());
}

void TGLContextManager::Terminate() {
  if (ContextCount() == 0) State().manager.reset();  // frees this object: nothing may follow
}

TGLContextManager* ContextManager() { return State().manager.get(); }

void RegisterContextClass(TGLContextClass contextClass) {
  auto& classes = State().classes;
  if (std::find(classes.begin(), classes.end(), contextClass) == classes.end())
    classes.push_back(contextClass);
}

void UnregisterContextClass(TGLContextClass contextClass) {
  auto& classes = State().classes;
  classes.erase(std::remove(classes.begin(), classes.end(), contextClass), classes.end());
}

TGLContext* CurrentContext() { return State().current; }

void ClearGLErrors() {
  for (int i = 0; i < 7; ++i)
    if (glGetError() == GL_NO_ERROR) break;
}

void CheckGLError() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  try {
    for (int i = 0; i < 7; ++i)
      if (glGetError() == GL_NO_ERROR) break;
  } catch (...) {
    // Draining is best effort.
  }
  const GLubyte* text = gluErrorString(error);
  throw EOpenGLError(text ? reinterpret_cast<const char*>(text) : "Unknown OpenGL error");
}

// ---------------------------------------------------------------------------------------
// Handles

TGLContextHandle::~TGLContextHandle() {
  // A concrete class has deleted the name already; never leave the context pointing here.
  if (renderingContext_) Remove(renderingContext_->ownedHandles_, this);
}

void TGLContextHandle::Detach() {
  handle_ = 0;
  renderingContext_ = nullptr;
}

void TGLContextHandle::DestroyBeforeFree() noexcept {
  try {
    DestroyHandle();
  } catch (...) {
    // A destructor cannot report; the handle is cleared either way.
  }
}

void TGLContextHandle::AllocateHandle() {
  WB_ASSERT(handle_ == 0, "Handle already allocated");
  WB_ASSERT(State().current != nullptr, "No current context to allocate a handle in");
  handle_ = DoAllocateHandle();
  if (handle_ != 0) {
    renderingContext_ = State().current;
    renderingContext_->ownedHandles_.push_back(this);
  }
}

void TGLContextHandle::DestroyHandle() {
  if (handle_ == 0) return;
  TGLContext* context = renderingContext_;
  // The name is deleted or unusable after this, even when the deletion reports an error: the
  // handle is cleared in every case so that it never points at a context that may go away.
  struct TClear {
    TGLContextHandle* handle;
    ~TClear() { handle->Detach(); }
  } clear{this};
  if (context) Remove(context->ownedHandles_, this);
  TGLContext* current = State().current;
  if (!context || context == current || (current && Contains(current->sharedContexts_, context))) {
    DoDestroyHandle();
    return;
  }
  TContextSwitch previous(context);
  TGLContextActivation activation(*context);
  DoDestroyHandle();
  activation.Deactivate();
  previous.Restore();
}

void TGLContextHandle::ContextDestroying() {
  if (handle_ == 0) return;
  struct TClear {
    TGLContextHandle* handle;
    ~TClear() { handle->Detach(); }
  } clear{this};
  DoDestroyHandle();
}

unsigned int TGLListHandle::DoAllocateHandle() { return glGenLists(1); }

void TGLListHandle::DoDestroyHandle() {
  ClearGLErrors();
  glDeleteLists(handle_, 1);
  CheckGLError();
}

unsigned int TGLTextureHandle::DoAllocateHandle() {
  GLuint name = 0;
  glGenTextures(1, &name);
  return name;
}

void TGLTextureHandle::DoDestroyHandle() {
  glGetError();  // one pending error is dropped
  if (glIsTexture(handle_)) {
    const GLuint name = handle_;
    glDeleteTextures(1, &name);
  }
  CheckGLError();
}

unsigned int TGLVirtualHandle::DoAllocateHandle() {
  unsigned int handle = 0;
  if (onAllocate_) onAllocate_(this, handle);
  return handle;
}

void TGLVirtualHandle::DoDestroyHandle() {
  ClearGLErrors();
  if (onDestroy_) onDestroy_(this, handle_);
  CheckGLError();
}

}  // namespace WaterBasin
