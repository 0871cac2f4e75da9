// Several lights: a red, a green and a blue light circle above a white floor and three white
// spheres, in a window; where their pools overlap the colours add up. A light is a scene
// object like any other: it moves with its parent, here a dummy that the cadencer turns.
//
//   lights              runs until the window is closed
//   lights --frames N   draws N frames, checks that the last one shows the light of each of the
//                       three colours (exit status 0 if it does, 1 if not) and ends
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <WaterBasin/WaterBasin.h>

using namespace WaterBasin;

class TLightsForm : public TForm {
public:
  explicit TLightsForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption("WaterBasin lights");
    SetBounds(100, 100, 640, 480);
    auto* scene = new TGLScene(this);

    // The floor: a flat height field of 8 x 8 units, finely sampled so that each light's
    // pool is round, turned to lie in the XZ plane.
    auto* floor = scene->ObjectRoot()->NewChild<TGLHeightField>();
    floor->SetPitchAngle(90.0f);
    for (TGLSamplingScale* scale : {floor->XSamplingScale(), floor->YSamplingScale()}) {
      scale->SetMin(-4.0f);
      scale->SetMax(4.0f);
      scale->SetStep(0.1f);
    }
    floor->SetOnGetHeight([](float, float, float& z, TVector4f&, TTexPoint&) { z = 0.0f; });
    floor->SetOptions({hfoTwoSided});
    floor->Material()->FrontProperties()->Ambient()->SetColorVector({0.0f, 0.0f, 0.0f, 1.0f});
    floor->Material()->FrontProperties()->Diffuse()->SetColorVector({1.0f, 1.0f, 1.0f, 1.0f});

    for (int i = 0; i < 3; ++i) {
      auto* ball = scene->ObjectRoot()->NewChild<TGLSphere>();
      const float angle = static_cast<float>(i) * 2.0944f;  // a third of a turn apart
      ball->Position()->SetPoint(1.6f * std::cos(angle), 0.5f, 1.6f * std::sin(angle));
      ball->SetRadius(0.5f);
    }

    // Three coloured lights on a turning arm: children of a dummy, so they turn with it.
    // Their light fades with distance, so each lights its own pool.
    arm_ = scene->ObjectRoot()->NewChild<TGLDummyCube>();
    const TVector4f colours[3] = {{1.0f, 0.1f, 0.1f, 1.0f}, {0.1f, 1.0f, 0.1f, 1.0f}, {0.1f, 0.1f, 1.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
      auto* light = arm_->NewChild<TGLLightSource>();
      const float angle = static_cast<float>(i) * 2.0944f + 1.0472f;
      light->Position()->SetPoint(2.6f * std::cos(angle), 1.5f, 2.6f * std::sin(angle));
      light->Diffuse()->SetColorVector(colours[i]);
      light->SetLinearAttenuation(0.6f);
    }

    auto* camera = scene->CameraRoot()->NewChild<TGLCamera>();
    camera->Position()->SetPoint(0.0f, 7.0f, 6.0f);
    camera->SetTargetObject(arm_);

    viewer_ = new TGLSceneViewer(this);
    viewer_->SetParent(this);
    viewer_->SetAlign(alClient);
    viewer_->SetCamera(camera);
    viewer_->Buffer().SetBackgroundColor(RGB(0, 0, 0));

    // The arm turns 30 degrees a second.
    auto* cadencer = new TGLCadencer(this);
    cadencer->SetScene(scene);
    cadencer->SetOnProgress([this](TObject*, double deltaTime, double) {
      arm_->SetTurnAngle(static_cast<float>(std::fmod(arm_->TurnAngle() + 30.0 * deltaTime, 360.0)));
    });
  }

  // Asks for a check of frame number `frames`; the program ends after it.
  void CheckFrame(int frames, int& exitCode) {
    viewer_->SetPostRender([this, frames, &exitCode](TObject*) {
      if (viewer_->Buffer().FrameCount() + 1 < frames) return;
      exitCode = ShowsEachLight() ? 0 : 1;
      Application->Terminate();
    });
  }

private:
  // Counts the pixels where one channel is bright and clearly above the other two: each
  // light's own colour must cover a part of the view.
  bool ShowsEachLight() const {
    const TRectangle& view = viewer_->Buffer().ViewPort();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(view.Width) * view.Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, view.Width, view.Height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::size_t dominant[3] = {0, 0, 0};
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      for (int c = 0; c < 3; ++c) {
        const int own = rgb[i + c];
        const int other = std::max(rgb[i + (c + 1) % 3], rgb[i + (c + 2) % 3]);
        if (own >= 80 && own > 2 * other) ++dominant[c];
      }
    std::printf("lights: frame %d, pixels lit mostly red %zu, green %zu, blue %zu\n",
                viewer_->Buffer().FrameCount() + 1, dominant[0], dominant[1], dominant[2]);
    const std::size_t enough = rgb.size() / 3 / 100;  // 1 % of the view each
    return dominant[0] >= enough && dominant[1] >= enough && dominant[2] >= enough;
  }

  TGLDummyCube* arm_ = nullptr;
  TGLSceneViewer* viewer_ = nullptr;
};

int main(int argc, char** argv) {
  int frames = 0;
  if (argc == 3 && std::string(argv[1]) == "--frames") frames = std::atoi(argv[2]);
  if (argc != 1 && frames <= 0) {
    std::fprintf(stderr, "usage: lights [--frames N]\n");
    return 2;
  }
  SetFloatingPointControl();  // drivers and divisions by zero give infinities, never traps
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "lights: %s\n", e.what());
    return 1;
  }
  TLightsForm* form = nullptr;
  application->CreateForm(form);
  int exitCode = 0;
  if (frames > 0) form->CheckFrame(frames, exitCode);
  application->Run();
  return exitCode;
}
