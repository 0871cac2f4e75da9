// Interactive water: a water plane over a dark floor, lit from above, in a window. Drag with
// the left mouse button to orbit the camera around the water's centre; press or drag with the
// right button to make ripples where the pointer meets the water. Rain falls on its own.
//
//   water              runs until the window is closed
//   water --frames N   makes one ripple in the middle as a right click would, draws N frames,
//                      checks that the last one shows lit, moving water (exit status 0 if it
//                      does, 1 if not) and ends
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <WaterBasin/WaterBasin.h>

using namespace WaterBasin;

class TWaterForm : public TForm {
public:
  explicit TWaterForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption("WaterBasin water - left drag: orbit, right button: ripples");
    SetBounds(100, 100, 640, 480);

    scene_ = new TGLScene(this);
    auto* light = scene_->ObjectRoot()->NewChild<TGLLightSource>();
    light->Position()->SetPoint(3.0f, 10.0f, 4.0f);

    // The water: 10 x 10 units in the XZ plane at y = 0, 128 cells per side.
    water_ = scene_->ObjectRoot()->NewChild<TGLWaterPlane>();
    water_->Scale()->SetVector(10.0f, 1.0f, 10.0f);
    water_->SetResolution(128);
    water_->SetRainTimeInterval(200);
    TGLFaceProperties* surface = water_->Material()->FrontProperties();
    surface->Diffuse()->SetColorVector({0.15f, 0.45f, 0.85f, 1.0f});
    surface->Specular()->SetColorVector({1.0f, 1.0f, 1.0f, 1.0f});
    surface->SetShininess(64);

    // The camera orbits a dummy at the water's centre.
    auto* centre = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
    camera_ = scene_->CameraRoot()->NewChild<TGLCamera>();
    camera_->Position()->SetPoint(0.0f, 6.0f, 9.0f);
    camera_->SetTargetObject(centre);

    viewer_ = new TGLSceneViewer(this);
    viewer_->SetParent(this);
    viewer_->SetAlign(alClient);
    viewer_->SetCamera(camera_);
    viewer_->Buffer().SetBackgroundColor(RGB(10, 16, 28));
    viewer_->SetOnMouseDown([this](TObject*, TMouseButton, TShiftState shift, int x, int y) {
      lastX_ = x;
      lastY_ = y;
      if (shift.Contains(ssRight)) RippleAt(x, y);
    });
    viewer_->SetOnMouseMove([this](TObject*, TShiftState shift, int x, int y) {
      if (shift.Contains(ssLeft))  // one degree per pixel
        camera_->OrbitTarget(static_cast<float>(lastY_ - y), static_cast<float>(lastX_ - x));
      else if (shift.Contains(ssRight))
        RippleAt(x, y);
      lastX_ = x;
      lastY_ = y;
    });

    // The cadencer runs the water's simulation and rain; each change draws a frame.
    auto* cadencer = new TGLCadencer(this);
    cadencer->SetScene(scene_);
  }

  // Ripples where the ray through the pixel (x, y) of the viewer meets the water's plane.
  void RippleAt(int x, int y) {
    // Window rows grow downwards, OpenGL's upwards.
    const TVector4f screenPoint{static_cast<float>(x), static_cast<float>(viewer_->Height() - y),
                                0.0f, 0.0f};
    TVector4f hit;
    if (viewer_->Buffer().IntersectScreenRayWithPlaneXZ(screenPoint, water_->Position()->Y(), hit))
      water_->RippleAtWorldPoint(Vec3FromVec4(hit));
  }

  // Ripples in the middle once the window is shown, checks frame number `frames` and ends.
  void CheckFrame(int frames, int& exitCode) {
    viewer_->SetPostRender([this, frames, &exitCode](TObject*) {
      const int frame = viewer_->Buffer().FrameCount() + 1;
      if (frame == 1) RippleAt(viewer_->Width() / 2, viewer_->Height() / 2);
      if (frame < frames) return;
      exitCode = ShowsLitWater() ? 0 : 1;
      Application->Terminate();
    });
  }

private:
  // The middle of the view is water, not background, and light on the waves gives it many
  // shades of blue.
  bool ShowsLitWater() const {
    const TRectangle& view = viewer_->Buffer().ViewPort();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(view.Width) * view.Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, view.Width, view.Height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::unordered_set<std::uint32_t> blues;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      if (rgb[i + 2] > rgb[i] + 20)
        blues.insert(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    const std::size_t middleRow = static_cast<std::size_t>(view.Height / 2) * view.Width;
    const std::uint8_t* middle = &rgb[(middleRow + view.Width / 2) * 3];
    std::printf("water: frame %d, %zu shades of blue, middle pixel %d %d %d\n",
                viewer_->Buffer().FrameCount() + 1, blues.size(), middle[0], middle[1], middle[2]);
    return middle[2] > middle[0] + 20 && blues.size() >= 32;
  }

  TGLScene* scene_ = nullptr;
  TGLWaterPlane* water_ = nullptr;
  TGLCamera* camera_ = nullptr;
  TGLSceneViewer* viewer_ = nullptr;
  int lastX_ = 0;
  int lastY_ = 0;
};

int main(int argc, char** argv) {
  int frames = 0;
  if (argc == 3 && std::string(argv[1]) == "--frames") frames = std::atoi(argv[2]);
  if (argc != 1 && frames <= 0) {
    std::fprintf(stderr, "usage: water [--frames N]\n");
    return 2;
  }
  SetFloatingPointControl();  // drivers and divisions by zero give infinities, never traps
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "water: %s\n", e.what());
    return 1;
  }
  TWaterForm* form = nullptr;
  application->CreateForm(form);
  int exitCode = 0;
  if (frames > 0) form->CheckFrame(frames, exitCode);
  application->Run();
  return exitCode;
}
