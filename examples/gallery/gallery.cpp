// The engine's facilities side by side: planes, cubes, sprites, points, lines, grids, fog, a
// cube spun by an inertia behaviour and proxies of one master (GalleryScene.h).
//
//   gallery              a window overlooking every station, the cube spinning, until the
//                        window is closed
//   gallery --frames N   the same window for N frames; checks that the last one shows the
//                        scene (exit status 0 if it does, 1 if not) and ends
//   gallery --out DIR    no window: draws each station from in front of it and writes
//                        DIR/<station>.png, one picture per facility; exit status 0 when
//                        every picture shows something and no two are alike
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <WaterBasin/Base/OpenGL1x.h>
#include <WaterBasin/Framework/Application.h>
#include <WaterBasin/Framework/Bitmaps.h>
#include <WaterBasin/Framework/Forms.h>
#include <WaterBasin/Framework/PngFormat.h>
#include <WaterBasin/Platform/GLPlatform.h>
#include <WaterBasin/Platform/GLSceneViewer.h>
#include <WaterBasin/Runtime/GLCadencer.h>
#include <WaterBasin/Runtime/GLMemoryViewer.h>

#include "GalleryScene.h"

using namespace WaterBasin;
using Gallery::TGalleryScene;

namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;

// Pixels as R, G, B bytes, bottom row first.
struct TPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// A picture shows something when at least a twentieth of it is not background and it has
// a few dozen colours.
bool ShowsSomething(const TPixels& p, const char* what) {
  std::unordered_set<std::uint32_t> colours;
  std::size_t foreground = 0;
  for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    colours.insert(std::uint32_t{p.rgb[i]} << 16 | std::uint32_t{p.rgb[i + 1]} << 8 | p.rgb[i + 2]);
    bool background = true;
    for (int c = 0; c < 3; ++c)
      background &= std::abs(p.rgb[i + static_cast<std::size_t>(c)] - TGalleryScene::kBackground[c]) <= 3;
    if (!background) ++foreground;
  }
  const std::size_t pixels = p.rgb.size() / 3;
  std::printf("gallery: %s: %zu colours, %zu of %zu pixels in front of the background\n", what,
              colours.size(), foreground, pixels);
  return foreground * 20 >= pixels && colours.size() >= 24;
}

// FNV-1a over the bytes: distinct pictures give distinct hashes.
std::uint64_t Hash(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TPixels FromBitmap(const TBitmap& bitmap) {
  TPixels p{bitmap.Width(), bitmap.Height(), {}};
  p.rgb.reserve(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = p.height - 1; y >= 0; --y) {
    const std::uint8_t* bgra = bitmap.ScanLine(y);
    for (int x = 0; x < p.width; ++x, bgra += 4) {
      p.rgb.push_back(bgra[2]);
      p.rgb.push_back(bgra[1]);
      p.rgb.push_back(bgra[0]);
    }
  }
  return p;
}

int WritePictures(const std::filesystem::path& out) {
  const TGLPlatform platform = UseGLPlatform();
  std::printf("gallery: drawing through %s\n", platform == TGLPlatform::GLX ? "GLX" : "EGL");
  auto owner = std::make_unique<TComponent>(nullptr);
  TGalleryScene gallery(owner.get());
  auto* viewer = new TGLMemoryViewer(owner.get());
  viewer->SetSize(kPictureWidth, kPictureHeight);
  viewer->SetCamera(&gallery.Camera());
  gallery.RunSteps(TGalleryScene::kStepsBeforePictures);

  std::filesystem::create_directories(out);
  bool allShow = true;
  std::set<std::uint64_t> distinct;  // hashes of the pictures
  TBitmap frame;
  for (std::size_t i = 0; i < Gallery::kFeatures.size(); ++i) {
    const std::string name(Gallery::kFeatures[i]);
    gallery.ShowFeature(static_cast<int>(i), viewer->Buffer());
    viewer->Render();
    viewer->CopyToBitmap(frame);
    SaveBitmapAsPngFile(frame, (out / (name + ".png")).string());
    const TPixels pixels = FromBitmap(frame);
    allShow &= ShowsSomething(pixels, name.c_str());
    distinct.insert(Hash(pixels.rgb));
  }
  std::printf("gallery: %zu pictures in %s, %zu distinct\n", Gallery::kFeatures.size(),
              out.string().c_str(), distinct.size());
  return allShow && distinct.size() == Gallery::kFeatures.size() ? 0 : 1;
}

class TGalleryForm : public TForm {
public:
  explicit TGalleryForm(TComponent* AOwner) : TForm(AOwner), gallery_(this) {
    SetCaption("WaterBasin gallery");
    SetBounds(80, 80, 800, 600);
    viewer_ = new TGLSceneViewer(this);
    viewer_->SetParent(this);
    viewer_->SetAlign(alClient);
    viewer_->SetCamera(&gallery_.Camera());
    gallery_.ShowFeature(Gallery::kNoFeature, viewer_->Buffer());
    // The camera's view widens with the window's width in pixels: a focal length in
    // proportion to this window's width keeps the overview of the 240-pixel pictures.
    gallery_.Camera().SetFocalLength(gallery_.Camera().FocalLength() * 800.0f / 240.0f);
    // The scene's time runs as fast as frames are drawn; the inertia spins the cube.
    cadencer_ = new TGLCadencer(this);
    cadencer_->SetScene(&gallery_.Scene());
  }

  // Asks for a check of frame number `frames`; the program ends after it.
  void CheckFrame(int frames, int& exitCode) {
    viewer_->SetPostRender([this, frames, &exitCode](TObject*) {
      // The frame is drawn but not yet swapped: it is still in the back buffer.
      if (viewer_->Buffer().FrameCount() + 1 < frames) return;
      const TRectangle& view = viewer_->Buffer().ViewPort();
      TPixels pixels{view.Width, view.Height, {}};
      pixels.rgb.resize(static_cast<std::size_t>(view.Width) * view.Height * 3);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, view.Width, view.Height, GL_RGB, GL_UNSIGNED_BYTE, pixels.rgb.data());
      exitCode = ShowsSomething(pixels, "window") ? 0 : 1;
      Application->Terminate();
    });
  }

private:
  TGalleryScene gallery_;
  TGLSceneViewer* viewer_ = nullptr;
  TGLCadencer* cadencer_ = nullptr;
};

int Usage() {
  std::fprintf(stderr, "usage: gallery [--frames N | --out DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SetFloatingPointControl();  // drivers and divisions by zero give infinities, never traps
  int frames = 0;
  if (argc == 3 && std::string(argv[1]) == "--out") {
    try {
      return WritePictures(argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gallery: %s\n", e.what());
      return 1;
    }
  }
  if (argc == 3 && std::string(argv[1]) == "--frames") {
    frames = std::atoi(argv[2]);
    if (frames <= 0) return Usage();
  } else if (argc != 1) {
    return Usage();
  }
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "gallery: %s\n", e.what());
    return 1;
  }
  TGalleryForm* form = nullptr;
  application->CreateForm(form);
  int exitCode = 0;
  if (frames > 0) form->CheckFrame(frames, exitCode);
  application->Run();
  return exitCode;
}
