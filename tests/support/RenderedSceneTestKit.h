// A scene drawn through a real scene buffer on a small window, for tests that look at the
// pixels an object produces: a camera on +Z looking down -Z at the origin with a wide view
// (at a distance of 40 it sees about 14 units either side of the centre), black background,
// no lighting, and the screen place of any world point in the last frame.
#pragma once

#include <memory>

#include "Base/VectorTypes.h"
#include "Runtime/GLSceneBuffer.h"
#include "Scene/GLCamera.h"
#include "Scene/GLScene.h"
#include "SceneBufferTestKit.h"

namespace WaterBasin::Testing {

class TRenderedScene {
public:
  static constexpr int cSize = 64;

  // `cameraDistance`: the camera's place on +Z. A small view has a long near plane, so the
  // camera stands well back.
  explicit TRenderedScene(float cameraDistance = 40.0f);
  ~TRenderedScene();
  TRenderedScene(const TRenderedScene&) = delete;
  TRenderedScene& operator=(const TRenderedScene&) = delete;

  bool Valid() const { return gl_ != nullptr && gl_->Valid(); }
  const std::string& Error() const;

  TComponent* Owner() const { return owner_.get(); }
  TGLScene& Scene() const { return *scene_; }
  TGLCamera& Camera() const { return *camera_; }
  TGLSceneBuffer& Buffer() const { return *buffer_; }

  void Render();
  // The pixel of the last frame at window coordinates (from the bottom left).
  TVector4f Pixel(int x, int y) const;
  // The window coordinates of a world point in the last frame (rounded to pixels).
  void ScreenOf(const TAffineVector& world, int& x, int& y) const;
  // The pixel of the last frame where the world point is seen.
  TVector4f PixelAt(const TAffineVector& world) const;
  // True when the pixel differs from the black background.
  static bool Lit(const TVector4f& pixel) { return pixel.X + pixel.Y + pixel.Z > 0.1f; }

private:
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  std::unique_ptr<TGLSceneBuffer> buffer_;
  std::unique_ptr<TBufferGL> gl_;
};

}  // namespace WaterBasin::Testing
