// The viewer's window: a scene description shown with mouse orbit, driven by a cadencer, and
// loaded again whenever its file changes.
#pragma once

#include <memory>
#include <string>

#include <WaterBasin/Framework/Forms.h>

#include "FileWatch.h"
#include "SceneDocument.h"

namespace WaterBasin {
class TGLCadencer;
class TGLSceneViewer;
class TTimer;
}  // namespace WaterBasin

namespace SceneViewer {

class TViewerForm : public WaterBasin::TForm {
public:
  explicit TViewerForm(WaterBasin::TComponent* AOwner);

  // Shows the description at `path` and watches it. A load error shows in the title and in
  // an error box; the window stays open and the next change is tried again. Returns whether
  // the first load succeeded.
  bool Open(const std::string& path);
  // Ends the program after frame number `frames`, setting exitCode to 0 when that frame shows
  // something other than the background, 1 when not.
  void CheckFrame(int frames, int& exitCode);

private:
  // Builds the file into a new document and, when that succeeds, shows it in place of the
  // current one; otherwise the current one keeps running and the error is shown.
  bool Reload();
  // Shows the error in the title at once, and in a box at the next poll.
  void ShowError(const std::string& message);
  // Loads the file again when it has changed; shows a pending error's box.
  void Poll();
  void MouseDown(WaterBasin::TMouseButton Button, WaterBasin::TShiftState Shift, int X, int Y);
  void MouseMove(WaterBasin::TShiftState Shift, int X, int Y);

  WaterBasin::TGLSceneViewer* viewer_ = nullptr;
  WaterBasin::TGLCadencer* cadencer_ = nullptr;
  WaterBasin::TTimer* poll_ = nullptr;
  std::unique_ptr<TFileWatch> watch_;
  std::unique_ptr<TSceneDocument> document_;
  std::string pendingError_;   // the error of the last change, until its box is shown
  bool showingError_ = false;  // an error box is open
  int lastX_ = 0;
  int lastY_ = 0;
};

}  // namespace SceneViewer
