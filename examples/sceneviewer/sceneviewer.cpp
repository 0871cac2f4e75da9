// Shows a scene description file (docs/SCENE_FORMAT.md) and follows its edits.
//
//   sceneviewer FILE              a window on the scene, left drag orbiting the camera about
//                                 its target; the file is loaded again whenever it changes,
//                                 a load error shows in the title and in a box while the last
//                                 good scene keeps running; ends when the window is closed
//   sceneviewer --frames N FILE   the same window for N frames; exit status 0 when the last
//                                 one shows something other than the background, 1 when not
//                                 or when the file does not load
//   sceneviewer --png OUT FILE    no window: loads the file, draws one frame through a
//                                 memory viewer (EGL when DISPLAY is unset) and writes it to
//                                 OUT as a PNG picture; exit status 0, or 1 with the error
//                                 on stderr when the file does not load
//
// The file's top object is a form (TForm) that owns a scene with a camera (see README.md).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <WaterBasin/Base/OpenGL1x.h>
#include <WaterBasin/Framework/Application.h>
#include <WaterBasin/Framework/Bitmaps.h>
#include <WaterBasin/Framework/PngFormat.h>
#include <WaterBasin/Platform/GLPlatform.h>
#include <WaterBasin/Runtime/GLMemoryViewer.h>
#include <WaterBasin/Scene/GLCamera.h>

#include "FrameCheck.h"
#include "SceneDocument.h"
#include "ViewerForm.h"

using namespace WaterBasin;
using SceneViewer::TSceneDocument;
using SceneViewer::TViewerForm;

namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

int Usage() {
  std::fprintf(stderr, "usage: sceneviewer [--frames N | --png OUT] FILE\n");
  return 2;
}

int WritePicture(const std::string& out, const std::string& file) {
  UseGLPlatform();
  const TSceneDocument document(file);
  const auto owner = std::make_unique<TComponent>(nullptr);
  auto* viewer = new TGLMemoryViewer(owner.get());
  viewer->SetSize(kPictureWidth, kPictureHeight);
  viewer->SetCamera(&document.Camera());
  const auto* background = SceneViewer::kBackground;
  viewer->Buffer().SetBackgroundColor(RGB(background[0], background[1], background[2]));
  viewer->Render();
  TBitmap frame;
  viewer->CopyToBitmap(frame);
  SaveBitmapAsPngFile(frame, out);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(frame.Width()) * frame.Height() * 3);
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* bgra = frame.ScanLine(y);
    for (int x = 0; x < frame.Width(); ++x, bgra += 4) rgb.insert(rgb.end(), {bgra[2], bgra[1], bgra[0]});
  }
  SceneViewer::ShowsSomething(rgb, out.c_str());
  return 0;
}

int ShowWindow(const std::string& file, int frames) {
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sceneviewer: %s\n", e.what());
    return 1;
  }
  application->SetTitle("sceneviewer");
  TViewerForm* form = nullptr;
  application->CreateForm(form);
  int exitCode = 0;
  if (frames > 0) {
    // A checked run has nobody to answer a box: a file that does not load ends it, with
    // its error on stderr.
    application->SetInteractive(false);
    form->CheckFrame(frames, exitCode);
  }
  if (!form->Open(file) && frames > 0) {
    std::fprintf(stderr, "%s\n", form->Caption().c_str());
    return 1;
  }
  application->Run();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  SetFloatingPointControl();  // drivers and divisions by zero give infinities, never traps
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--png") {
    try {
      return WritePicture(args[1], args[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sceneviewer: %s\n", e.what());
      return 1;
    }
  }
  if (args.size() == 3 && args[0] == "--frames") {
    const int frames = std::atoi(args[1].c_str());
    return frames > 0 ? ShowWindow(args[2], frames) : Usage();
  }
  if (args.size() == 1 && args[0].rfind("--", 0) != 0) return ShowWindow(args[0], 0);
  return Usage();
}
