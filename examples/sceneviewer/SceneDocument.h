// A scene description file loaded into a root component of its own: what the viewer shows.
#pragma once

#include <memory>
#include <string>

#include <WaterBasin/Framework/Classes.h>

namespace WaterBasin {
class TGLCamera;
class TGLScene;
}  // namespace WaterBasin

namespace SceneViewer {

class TSceneDocument {
public:
  // Builds the description at `path` into a new root. The file's top object is a form
  // (TForm) that is not shown: it owns a scene (TGLScene) with its scene objects nested in it
  // and at least one camera, and whatever the scene uses (material libraries, shaders). The
  // first scene is shown through the first camera under it. The viewer drives the scene with
  // its own cadencer, so a cadencer in the file is switched off. Raises
  // WaterBasin::Exception (ESceneFile for the file's own faults, with its line and column)
  // and leaves nothing behind when the file cannot be shown.
  explicit TSceneDocument(const std::string& path);

  WaterBasin::TGLScene& Scene() const { return *scene_; }
  WaterBasin::TGLCamera& Camera() const { return *camera_; }

private:
  struct TFree {
    void operator()(WaterBasin::TComponent* component) const { WaterBasin::TComponent::Free(component); }
  };
  std::unique_ptr<WaterBasin::TComponent, TFree> root_;
  WaterBasin::TGLScene* scene_ = nullptr;
  WaterBasin::TGLCamera* camera_ = nullptr;
};

}  // namespace SceneViewer
