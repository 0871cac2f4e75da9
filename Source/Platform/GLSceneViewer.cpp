// The scene viewer control: its X window with the buffer's visual, context, paint and input.
#include "GLSceneViewer.h"

#include <cstdio>

#include "GLGLXContext.h"
#include "../Framework/XErrorTrap.h"
#include "../SceneGraph.h"

namespace WaterBasin {

TGLSceneViewer::TGLSceneViewer(TComponent* AOwner)
    : TWinControl(AOwner), isOpenGLAvailable_(LoadOpenGLLibraries()) {
  // A viewer draws into an X window: its buffer's contexts are GLX contexts.
  RegisterGLXContextClass();
  TControlStyle style{csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks};
  if (ComponentState().Contains(csDesigning)) style.Include(csFramed);
  SetControlStyle(style);
  SetWidth(100);
  SetHeight(100);
  vSync_ = vsmNoSync;
  buffer_ = std::make_unique<TGLSceneBuffer>(this);
  buffer_->SetOnRenderStart([this](TObject* Sender) { SetupVSync(Sender); });
  buffer_->SetOnChange([this](TObject* Sender) { DoBufferChange(Sender); });
  buffer_->SetOnStructuralChange([this](TObject* Sender) { DoBufferStructuralChange(Sender); });
}

TGLSceneViewer::~TGLSceneViewer() {
  // The buffer goes first: its context is destroyed while the window still exists.
  buffer_.reset();
}

void TGLSceneViewer::SetBuffer(const TGLSceneBuffer& value) { buffer_->Assign(&value); }

void TGLSceneViewer::SetCamera(TGLCamera* value) {
  TGLCamera* old = buffer_->Camera();
  if (old != nullptr && old != value) RemoveFreeNotification(old);
  buffer_->SetCamera(value);
  if (buffer_->Camera() != nullptr) FreeNotification(buffer_->Camera());
}

std::string TGLSceneViewer::FrameRateText(int decimals) const {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f FPS", decimals, static_cast<double>(buffer_->FrameRate()));
  return text;
}

void TGLSceneViewer::Loaded() {
  TWinControl::Loaded();
  // The context must exist before the form is first shown.
  HandleNeeded();
}

// ---------------------------------------------------------------------------------------
// Window and context

void TGLSceneViewer::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Opaque = true;
  if (!isOpenGLAvailable_) return;
  // An X window's visual is fixed when it is made: ask the context class which visual the
  // buffer's request leads to, and make the window with it.
  std::unique_ptr<TGLContext> probe = ContextManager()->NewContext();
  auto* glx = dynamic_cast<TGLGLXContext*>(probe.get());
  if (glx == nullptr) return;
  buffer_->ApplyContextRequest(*glx);
  Display* display = XDisplay();
  const XVisualInfo info = glx->ChooseVisualInfo(display, DefaultScreen(display));
  Params.VisualID = info.visualid;
  Params.Depth = info.depth;
}

void TGLSceneViewer::WindowCreated() {
  TWinControl::WindowCreated();
  if (!isOpenGLAvailable_) return;
  buffer_->Resize(Width(), Height());
  ownDC_ = XOutputDevice(XDisplay(), Handle());
  buffer_->CreateRenderingContext(ownDC_, false);
}

void TGLSceneViewer::ReleaseRenderingContext() {
  buffer_->DestroyRenderingContext();
  ownDC_ = TGLOutputDevice{};
}

void TGLSceneViewer::DestroyWnd() {
  ReleaseRenderingContext();
  TWinControl::DestroyWnd();
}

void TGLSceneViewer::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      PaintFrame(Message);
      return;
    case WM_ERASEBKGND:
      if (isOpenGLAvailable_) {
        Message.Result = 1;  // nothing is erased: the frame covers the whole area
        return;
      }
      break;
    case WM_SIZE:
      TWinControl::WndProc(Message);
      buffer_->Resize(Message.LParamLo(), Message.LParamHi());
      return;
    case WM_DESTROY:
      ReleaseRenderingContext();
      break;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

void TGLSceneViewer::PaintFrame(TMessage& Message) {
  Message.Result = 0;
  if (!Showing()) return;
  // A moved window re-applies its viewport once, through a posted size message.
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  if (origin != lastScreenOrigin_) {
    if (buffer_->HasRenderingContext())
      PostMessage(Handle(), WM_SIZE, SIZE_RESTORED,
                  MakeLParam(static_cast<WORD>(Width()), static_cast<WORD>(Height())));
    lastScreenOrigin_ = origin;
  }
  if (!isOpenGLAvailable_) return;
  try {
    buffer_->Render(nullptr);
  } catch (...) {
    // The window may have been destroyed by another client after the loop last read the
    // server's events: then the frame is dropped, not reported, and the window is lost now.
    if (WindowExists()) throw;
    WindowLost();
  }
}

bool TGLSceneViewer::WindowExists() {
  if (!HandleAllocated() || ownDC_.display == nullptr) return false;
  Display* display = XDisplayOf(ownDC_);
  TXErrorTrap trap(display);
  XWindowAttributes attributes{};
  const Status ok = XGetWindowAttributes(display, XWindowOf(ownDC_), &attributes);
  return trap.Sync() == 0 && ok != 0;
}

void TGLSceneViewer::WindowLost() {
  if (TGLContext* context = buffer_->RenderingContext()) context->OutputDeviceLost();
  TWinControl::WindowLost();
  // WM_DESTROY released the context already, unless a handler kept the message from it.
  ReleaseRenderingContext();
}

void TGLSceneViewer::MouseEnter() {
  TWinControl::MouseEnter();
  mouseInControl_ = true;
  if (onMouseEnter_) onMouseEnter_(this);
}

void TGLSceneViewer::MouseLeave() {
  TWinControl::MouseLeave();
  mouseInControl_ = false;
  if (onMouseLeave_) onMouseLeave_(this);
}

void TGLSceneViewer::Notification(TComponent* AComponent, TOperation Operation) {
  // The notification comes while the camera is being destroyed: it must not be used.
  if (Operation == TOperation::opRemove && AComponent != nullptr &&
      AComponent == static_cast<TComponent*>(buffer_->Camera()))
    buffer_->CameraDestroying();
  TWinControl::Notification(AComponent, Operation);
}

// ---------------------------------------------------------------------------------------
// Buffer hooks

void TGLSceneViewer::DoBufferChange(TObject* /*Sender*/) {
  if (!buffer_->Rendering()) Invalidate();
}

void TGLSceneViewer::DoBufferStructuralChange(TObject* /*Sender*/) {
  // Destroying the window destroys the context; the new window gets a new context made
  // for the new request.
  if (HandleAllocated()) RecreateWnd();
}

void TGLSceneViewer::SetupVSync(TObject* /*Sender*/) {
  const int wanted = vSync_ == vsmSync ? 1 : 0;
  if (GLX_EXT_swap_control && OpenGL1x::glXSwapIntervalEXT != nullptr &&
      OpenGL1x::glXQueryDrawable != nullptr && ownDC_.display != nullptr) {
    Display* display = XDisplayOf(ownDC_);
    unsigned int current = 0;
    OpenGL1x::glXQueryDrawable(display, XWindowOf(ownDC_), GLX_SWAP_INTERVAL_EXT, &current);
    if (static_cast<int>(current) != wanted)
      OpenGL1x::glXSwapIntervalEXT(display, XWindowOf(ownDC_), wanted);
  } else if (GLX_MESA_swap_control && OpenGL1x::glXGetSwapIntervalMESA != nullptr &&
             OpenGL1x::glXSwapIntervalMESA != nullptr) {
    if (OpenGL1x::glXGetSwapIntervalMESA() != wanted)
      OpenGL1x::glXSwapIntervalMESA(static_cast<unsigned int>(wanted));
  }
}

}  // namespace WaterBasin
