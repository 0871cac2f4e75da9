// A lit, textured sphere turning under a camera, in a window: a small complete program on
// the WaterBasin engine. A cadencer advances the scene as fast as frames are drawn; its
// progress event turns the sphere, and the change makes the viewer draw the next frame.
//
//   sphere              runs until the window is closed
//   sphere --frames N   draws N frames, checks that the last one shows the shaded, textured
//                       sphere (exit status 0 if it does, 1 if not) and ends
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <WaterBasin/WaterBasin.h>

using namespace WaterBasin;

namespace {

constexpr BYTE kBackground[3] = {16, 24, 48};

// An orange and cream checkerboard of 8 x 8 squares: the sphere's texture.
void PaintCheckerboard(TBitmap& bitmap) {
  constexpr int kSize = 128;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    std::uint8_t* bgr = bitmap.ScanLine(y);
    for (int x = 0; x < kSize; ++x, bgr += 3) {
      const bool orange = (x / 16 + y / 16) % 2 != 0;
      bgr[0] = orange ? 30 : 200;
      bgr[1] = orange ? 120 : 235;
      bgr[2] = orange ? 240 : 250;
    }
  }
}

}  // namespace

class TSphereForm : public TForm {
public:
  explicit TSphereForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption("WaterBasin sphere");
    SetBounds(100, 100, 640, 480);

    // The scene: a light, the sphere, and a camera looking at it from above the front.
    scene_ = new TGLScene(this);
    auto* light = scene_->ObjectRoot()->NewChild<TGLLightSource>();
    light->Position()->SetPoint(4.0f, 6.0f, 5.0f);
    sphere_ = scene_->ObjectRoot()->NewChild<TGLSphere>();
    sphere_->SetRadius(1.0f);
    sphere_->SetSlices(48);
    sphere_->SetStacks(32);
    TGLTexture* texture = sphere_->Material()->Texture();
    TBitmap checkerboard;
    PaintCheckerboard(checkerboard);
    texture->Image()->Assign(&checkerboard);
    texture->SetTextureMode(tmModulate);  // the texture's colours times the lit material
    texture->SetDisabled(false);
    camera_ = new TGLCamera(this);
    scene_->CameraRoot()->AddChild(camera_);
    camera_->Position()->SetPoint(0.0f, 1.2f, 2.8f);
    camera_->SetTargetObject(sphere_);

    // The viewer fills the form and shows the scene through the camera.
    viewer_ = new TGLSceneViewer(this);
    viewer_->SetParent(this);
    viewer_->SetAlign(alClient);
    viewer_->SetCamera(camera_);
    viewer_->Buffer().SetBackgroundColor(RGB(kBackground[0], kBackground[1], kBackground[2]));

    // Time: 45 degrees a second about the vertical axis, whatever the frame rate.
    cadencer_ = new TGLCadencer(this);
    cadencer_->SetScene(scene_);
    cadencer_->SetOnProgress([this](TObject*, double deltaTime, double) {
      const double angle = std::fmod(sphere_->TurnAngle() + 45.0 * deltaTime, 360.0);
      sphere_->SetTurnAngle(static_cast<float>(angle));
    });
  }

  // Asks for a check of frame number `frames`; the program ends after it.
  void CheckFrame(int frames, int& exitCode) {
    viewer_->SetPostRender([this, frames, &exitCode](TObject*) {
      // The frame is drawn but not yet swapped: it is still in the back buffer.
      if (viewer_->Buffer().FrameCount() + 1 < frames) return;
      exitCode = ShowsTheSphere() ? 0 : 1;
      Application->Terminate();
    });
  }

private:
  // The middle of the view is not background, and light and texture give many colours.
  bool ShowsTheSphere() const {
    const TRectangle& view = viewer_->Buffer().ViewPort();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(view.Width) * view.Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, view.Width, view.Height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      colours.insert(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    const std::size_t middleRow = static_cast<std::size_t>(view.Height / 2) * view.Width;
    const std::uint8_t* middle = &rgb[(middleRow + view.Width / 2) * 3];
    bool middleIsBackground = true;
    for (int c = 0; c < 3; ++c) middleIsBackground &= std::abs(middle[c] - kBackground[c]) <= 2;
    std::printf("sphere: frame %d, %zu colours, middle pixel %d %d %d\n",
                viewer_->Buffer().FrameCount() + 1, colours.size(), middle[0], middle[1],
                middle[2]);
    return !middleIsBackground && colours.size() >= 64;
  }

  TGLScene* scene_ = nullptr;
  TGLSphere* sphere_ = nullptr;
  TGLCamera* camera_ = nullptr;
  TGLSceneViewer* viewer_ = nullptr;
  TGLCadencer* cadencer_ = nullptr;
};

int main(int argc, char** argv) {
  int frames = 0;
  if (argc == 3 && std::string(argv[1]) == "--frames") frames = std::atoi(argv[2]);
  if (argc != 1 && frames <= 0) {
    std::fprintf(stderr, "usage: sphere [--frames N]\n");
    return 2;
  }
  SetFloatingPointControl();  // drivers and divisions by zero give infinities, never traps
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "sphere: %s\n", e.what());
    return 1;
  }
  TSphereForm* form = nullptr;
  application->CreateForm(form);
  int exitCode = 0;
  if (frames > 0) form->CheckFrame(frames, exitCode);
  application->Run();
  return exitCode;
}
