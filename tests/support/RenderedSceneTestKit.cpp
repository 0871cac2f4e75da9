/*
 * Sets up a scene, its camera and a buffer with a context on a test window, then maps world points
 * to pixels of the rendered frame. Render must come before the pixel reads, since ScreenOf uses
 * the matrices and viewport the buffer holds and Pixel reads its back buffer.
 */
#include "RenderedSceneTestKit.h"

#include <cmath>

#include "Base/VectorGeometry.h"
#include "Scene/GLSceneRootObject.h"

namespace WaterBasin::Testing {

TRenderedScene::TRenderedScene(float cameraDistance) {
  owner_ = std::make_unique<TComponent>(nullptr);
  scene_ = new TGLScene(owner_.get());
  camera_ = new TGLCamera(owner_.get());
  scene_->CameraRoot()->AddChild(camera_);
  camera_->Position()->SetPoint(0.0f, 0.0f, cameraDistance);
  camera_->SetDepthOfView(4.0f * cameraDistance);
  // A wide view: about 14 units either side of the centre at a distance of 40.
  camera_->SetFocalLength(12.0f);
  buffer_ = std::make_unique<TGLSceneBuffer>(owner_.get());
  // Without a swap the finished frame stays in the back buffer, where ReadBackPixel looks. The
  // options come before TBufferGL, which picks the window's visual from them.
  buffer_->SetContextOptions({roDoubleBuffer, roNoSwapBuffers});
  buffer_->SetBackgroundColor(RGB(0, 0, 0));
  buffer_->SetLighting(false);
  gl_ = std::make_unique<TBufferGL>(*buffer_, cSize, cSize, TBufferGL::NotCurrent);
  if (gl_->Valid()) buffer_->SetCamera(camera_);
}

TRenderedScene::~TRenderedScene() {
  // TBufferGL keeps a reference to the buffer and uses it in its destructor.
  gl_.reset();  // the buffer's context and its window
  buffer_.reset();
  owner_.reset();
}

const std::string& TRenderedScene::Error() const { return gl_->Error(); }

void TRenderedScene::Render() { buffer_->Render(); }

TVector4f TRenderedScene::Pixel(int x, int y) const { return ReadBackPixel(*buffer_, x, y); }

void TRenderedScene::ScreenOf(const TAffineVector& world, int& x, int& y) const {
  const TMatrix viewProjection = MatMultiply(buffer_->ModelViewMatrix(), buffer_->ProjectionMatrix());
  const TVector4f clip = Vec4Transform(TVector4f{world.X, world.Y, world.Z, 1.0f}, viewProjection);
  const TRectangle& viewport = buffer_->ViewPort();
  // From -1..1 to pixels: 0 gives 32 in a viewport 64 wide. Nothing is clamped, so 1.5 gives 80,
  // outside the window.
  x = static_cast<int>(std::floor((clip.X / clip.W + 1.0f) * 0.5f * static_cast<float>(viewport.Width)));
  y = static_cast<int>(std::floor((clip.Y / clip.W + 1.0f) * 0.5f * static_cast<float>(viewport.Height)));
}

TVector4f TRenderedScene::PixelAt(const TAffineVector& world) const {
  int x = 0;
  int y = 0;
  ScreenOf(world, x, y);
  return Pixel(x, y);
}

}  // namespace WaterBasin::Testing
