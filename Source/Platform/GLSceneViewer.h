// The scene viewer: the windowed control that shows a scene on a form. It owns one scene
// buffer, creates the buffer's rendering context when its X window exists (the window is
// made with the visual of the context's framebuffer configuration), renders one frame on
// every paint, keeps the viewport in step with the window size, never erases its background,
// applies the vertical-sync choice, and passes the buffer's camera and render events through.
// Nothing is drawn while the window is not showing (its form unmapped or iconified): the
// server shows no pixel of it then, and mapping the window again brings the paint that
// draws the next frame. A window destroyed by another client is never drawn to again.
#pragma once

#include <memory>
#include <string>

#include "../Framework/Controls.h"
#include "../Runtime/GLSceneBuffer.h"

namespace WaterBasin {

enum TVSyncMode { vsmSync, vsmNoSync };

class TGLSceneViewer : public TWinControl {
public:
  explicit TGLSceneViewer(TComponent* AOwner);
  ~TGLSceneViewer() override;

  TGLSceneBuffer& Buffer() { return *buffer_; }
  const TGLSceneBuffer& Buffer() const { return *buffer_; }
  // The buffer cannot be replaced: assigning one raises the platform's assignment error.
  void SetBuffer(const TGLSceneBuffer& value);

  TGLCamera* Camera() const { return buffer_->Camera(); }
  void SetCamera(TGLCamera* value);

  TVSyncMode VSync() const { return vSync_; }
  void SetVSync(TVSyncMode value) { vSync_ = value; }

  const TNotifyEvent& BeforeRender() const { return buffer_->BeforeRender(); }
  void SetBeforeRender(TNotifyEvent value) { buffer_->SetBeforeRender(std::move(value)); }
  const TNotifyEvent& PostRender() const { return buffer_->PostRender(); }
  void SetPostRender(TNotifyEvent value) { buffer_->SetPostRender(std::move(value)); }
  const TNotifyEvent& AfterRender() const { return buffer_->AfterRender(); }
  void SetAfterRender(TNotifyEvent value) { buffer_->SetAfterRender(std::move(value)); }

  const TNotifyEvent& OnMouseEnter() const { return onMouseEnter_; }
  void SetOnMouseEnter(TNotifyEvent value) { onMouseEnter_ = std::move(value); }
  const TNotifyEvent& OnMouseLeave() const { return onMouseLeave_; }
  void SetOnMouseLeave(TNotifyEvent value) { onMouseLeave_ = std::move(value); }
  bool MouseInControl() const { return mouseInControl_; }

  // The OpenGL libraries could be loaded when the viewer was constructed.
  bool IsOpenGLAvailable() const { return isOpenGLAvailable_; }
  // The device (display and window) the rendering context draws to; empty without a window.
  const TGLOutputDevice& OwnDC() const { return ownDC_; }

  // The buffer's frame rate as "<rate> FPS" with the given number of decimals.
  std::string FrameRateText(int decimals) const;
  void ResetFrameRateMonitor() { buffer_->ResetFrameRateMonitor(); }

  void Loaded() override;
  void WndProc(TMessage& Message) override;

protected:
  // The buffer's change signal: repaint unless a frame is being rendered.
  virtual void DoBufferChange(TObject* Sender);
  // The buffer's structural change: a new window, and with it a new context.
  void DoBufferStructuralChange(TObject* Sender);
  // Once per frame with the context current: applies VSync through the swap-control
  // extension the driver offers.
  void SetupVSync(TObject* Sender);

  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void DestroyWnd() override;
  // The window is gone: the context is released without being made current on it again.
  void WindowLost() override;
  void MouseEnter() override;
  void MouseLeave() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void ReleaseRenderingContext();
  void PaintFrame(TMessage& Message);
  // The viewer's window is still there on the server (a round trip).
  bool WindowExists();

  bool isOpenGLAvailable_ = false;
  std::unique_ptr<TGLSceneBuffer> buffer_;
  TVSyncMode vSync_ = vsmNoSync;
  TGLOutputDevice ownDC_;
  TNotifyEvent onMouseEnter_;
  TNotifyEvent onMouseLeave_;
  bool mouseInControl_ = false;
  TPoint lastScreenOrigin_;
};

}  // namespace WaterBasin
