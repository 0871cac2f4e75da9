// Frames of a small scene written as PNG files, with no window: a lit sphere above a textured
// height field, under a camera. A cadencer in manual mode on an external clock advances the
// scene by steps of 1/25 s; the sphere bobs and turns. With DISPLAY unset the frames
// are drawn through EGL with no X server at all, otherwise into a GLX pbuffer.
//
//   headless [--frames N] [--out DIR]   writes DIR/frame-000.png ... (10 frames into
//                                       "frames" by default), checks that the last frame
//                                       shows the scene (exit status 0 if it does) and ends
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>

#include <WaterBasin/WaterBasin.h>

using namespace WaterBasin;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kStep = 1.0 / 25.0;
constexpr BYTE kBackground[3] = {20, 30, 60};  // R, G, B

// Green and sand stripes: the height field's texture.
void PaintStripes(TBitmap& bitmap) {
  constexpr int kSize = 64;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    std::uint8_t* bgr = bitmap.ScanLine(y);
    for (int x = 0; x < kSize; ++x, bgr += 3) {
      const bool green = (x / 8) % 2 == 0;
      bgr[0] = green ? 60 : 140;
      bgr[1] = green ? 170 : 200;
      bgr[2] = green ? 70 : 220;
    }
  }
}

// The frame shows the scene: its middle is not background and light and texture give it
// many colours.
bool ShowsTheScene(const TBitmap& frame) {
  std::unordered_set<std::uint32_t> colours;
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* bgra = frame.ScanLine(y);
    for (int x = 0; x < frame.Width(); ++x, bgra += 4)
      colours.insert(std::uint32_t{bgra[2]} << 16 | std::uint32_t{bgra[1]} << 8 | bgra[0]);
  }
  const std::uint8_t* middle = frame.ScanLine(frame.Height() / 2) + frame.Width() / 2 * 4;
  const bool middleIsBackground = std::abs(middle[2] - kBackground[0]) <= 2 &&
                                  std::abs(middle[1] - kBackground[1]) <= 2 &&
                                  std::abs(middle[0] - kBackground[2]) <= 2;
  std::printf("headless: %zu colours, middle pixel %d %d %d\n", colours.size(), middle[2],
              middle[1], middle[0]);
  return !middleIsBackground && colours.size() >= 64;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 10;
  std::filesystem::path out = "frames";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      frames = 0;
      break;
    }
  }
  if (frames <= 0) {
    std::fprintf(stderr, "usage: headless [--frames N] [--out DIR]\n");
    return 2;
  }
  SetFloatingPointControl();  // drivers and divisions by zero give infinities, never traps
  // GLX pbuffers when DISPLAY names an X server, EGL with no X server at all.
  const TGLPlatform platform = UseGLPlatform();
  std::printf("headless: rendering through %s\n", platform == TGLPlatform::GLX ? "GLX" : "EGL");

  auto owner = std::make_unique<TComponent>(nullptr);
  auto* scene = new TGLScene(owner.get());
  scene->ObjectRoot()->NewChild<TGLLightSource>()->Position()->SetPoint(3.0f, 5.0f, 4.0f);

  // A gently rolling ground of 4 x 4 units, turned to lie in the XZ plane, textured.
  auto* ground = scene->ObjectRoot()->NewChild<TGLHeightField>();
  ground->SetPitchAngle(90.0f);
  for (TGLSamplingScale* scale : {ground->XSamplingScale(), ground->YSamplingScale()}) {
    scale->SetMin(-2.0f);
    scale->SetMax(2.0f);
    scale->SetStep(0.1f);
  }
  ground->SetOnGetHeight([](float x, float y, float& z, TVector4f&, TTexPoint& tex) {
    z = 0.15f * std::sin(2.0f * x) * std::cos(1.5f * y) - 0.6f;
    tex.S = x * 0.5f;
    tex.T = y * 0.5f;
  });
  ground->SetOptions({hfoTextureCoordinates, hfoTwoSided});
  TBitmap stripes;
  PaintStripes(stripes);
  TGLTexture* texture = ground->Material()->Texture();
  texture->Image()->Assign(&stripes);
  texture->SetTextureMode(tmModulate);
  texture->SetDisabled(false);

  auto* sphere = scene->ObjectRoot()->NewChild<TGLSphere>();
  sphere->SetRadius(0.5f);
  sphere->Material()->FrontProperties()->Diffuse()->SetColorVector({0.9f, 0.4f, 0.2f, 1.0f});

  auto* camera = new TGLCamera(owner.get());
  scene->CameraRoot()->AddChild(camera);
  camera->Position()->SetPoint(0.0f, 1.6f, 4.0f);
  camera->SetTargetObject(sphere);

  auto* viewer = new TGLMemoryViewer(owner.get());
  viewer->SetSize(kWidth, kHeight);
  viewer->SetCamera(camera);
  viewer->Buffer().SetBackgroundColor(RGB(kBackground[0], kBackground[1], kBackground[2]));

  // Manual ticks on an external clock that starts at 0; every tick moves one step.
  auto* cadencer = new TGLCadencer(owner.get());
  cadencer->SetMode(cmManual);
  cadencer->StartExternalClock();
  cadencer->SetScene(scene);
  cadencer->SetOnProgress([sphere](TObject*, double deltaTime, double newTime) {
    sphere->SetTurnAngle(static_cast<float>(std::fmod(sphere->TurnAngle() + 90.0 * deltaTime, 360.0)));
    sphere->Position()->SetY(static_cast<float>(0.3 * std::sin(2.0 * newTime)));
  });

  try {
    std::filesystem::create_directories(out);
    TBitmap frame;
    for (int i = 0; i < frames; ++i) {
      cadencer->StepExternalClock(kStep);
      cadencer->Progress();
      viewer->Render();
      viewer->CopyToBitmap(frame);
      char name[32];
      std::snprintf(name, sizeof name, "frame-%03d.png", i);
      SaveBitmapAsPngFile(frame, (out / name).string());
    }
    std::printf("headless: %d frames in %s\n", frames, out.string().c_str());
    return ShowsTheScene(frame) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "headless: %s\n", e.what());
    return 1;
  }
}
