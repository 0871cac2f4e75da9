#include "ViewerForm.h"

#include <GL/gl.h>

#include <exception>
#include <vector>

#include <WaterBasin/Core/FlagScope.h>
#include <WaterBasin/Framework/Application.h>
#include <WaterBasin/Framework/Dialogs.h>
#include <WaterBasin/Framework/ExtCtrls.h>
#include <WaterBasin/Platform/GLSceneViewer.h>
#include <WaterBasin/Runtime/GLCadencer.h>
#include <WaterBasin/Scene/GLCamera.h>
#include <WaterBasin/Scene/GLScene.h>

#include "FrameCheck.h"

using namespace WaterBasin;

namespace SceneViewer {

namespace {
constexpr unsigned kPollInterval = 150;  // ms between looks at the file
}  // namespace

TViewerForm::TViewerForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("sceneviewer");
  SetBounds(80, 80, 640, 480);
  viewer_ = new TGLSceneViewer(this);
  viewer_->SetParent(this);
  viewer_->SetAlign(alClient);
  viewer_->Buffer().SetBackgroundColor(RGB(kBackground[0], kBackground[1], kBackground[2]));
  viewer_->SetOnMouseDown([this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
    MouseDown(Button, Shift, X, Y);
  });
  viewer_->SetOnMouseMove([this](TObject*, TShiftState Shift, int X, int Y) { MouseMove(Shift, X, Y); });
  // The scene's time runs as fast as frames are drawn, and a frame is drawn after each step
  // whether or not the scene changed, as in the demo.
  cadencer_ = new TGLCadencer(this);
  cadencer_->SetOnProgress([this](TObject*, double, double) { viewer_->Invalidate(); });
  poll_ = new TTimer(this);
  poll_->SetEnabled(false);
  poll_->SetInterval(kPollInterval);
  poll_->SetOnTimer([this](TObject*) { Poll(); });
}

bool TViewerForm::Open(const std::string& path) {
  watch_ = std::make_unique<TFileWatch>(path);
  const bool loaded = Reload();
  poll_->SetEnabled(true);
  return loaded;
}

bool TViewerForm::Reload() {
  const std::string& path = watch_->Path();
  std::unique_ptr<TSceneDocument> next;
  try {
    next = std::make_unique<TSceneDocument>(path);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  // The new scene takes over before the old one is freed.
  viewer_->SetCamera(&next->Camera());
  cadencer_->SetScene(&next->Scene());
  document_ = std::move(next);
  SetCaption("sceneviewer: " + path);
  pendingError_.clear();  // an error of an earlier change that has not been shown is stale
  return true;
}

void TViewerForm::ShowError(const std::string& message) {
  SetCaption("sceneviewer: " + message);
  if (Application->Interactive()) pendingError_ = message;  // else nobody answers a box
}

void TViewerForm::Poll() {
  if (watch_->Poll()) Reload();
  // The box waits for the timer, so that the window is up before it (the first load runs
  // before the message loop). The box is modal, but timers still run under it: a change made
  // while it is open is loaded and titled, and its error gets a box once this one is closed.
  if (pendingError_.empty() || showingError_) return;
  const std::string message = std::move(pendingError_);
  pendingError_.clear();
  const TFlagScope showing(showingError_);
  MessageDlg(message, mtError, {mbOK}, 0);
}

void TViewerForm::MouseDown(TMouseButton /*Button*/, TShiftState /*Shift*/, int X, int Y) {
  lastX_ = X;
  lastY_ = Y;
}

void TViewerForm::MouseMove(TShiftState Shift, int X, int Y) {
  // One pixel of a left drag turns the camera by one degree about its target.
  if (Shift.Contains(ssLeft) && document_)
    document_->Camera().OrbitTarget(static_cast<float>(lastY_ - Y), static_cast<float>(lastX_ - X));
  lastX_ = X;
  lastY_ = Y;
}

void TViewerForm::CheckFrame(int frames, int& exitCode) {
  viewer_->SetPostRender([this, frames, &exitCode](TObject*) {
    // The frame is drawn but not yet swapped: it is still in the back buffer.
    if (viewer_->Buffer().FrameCount() + 1 < frames) return;
    const TRectangle& view = viewer_->Buffer().ViewPort();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(view.Width) * view.Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, view.Width, view.Height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    exitCode = ShowsSomething(rgb, "window") ? 0 : 1;
    Application->Terminate();
  });
}

}  // namespace SceneViewer
