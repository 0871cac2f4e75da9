#include "SceneDocument.h"

#include <WaterBasin/Framework/Forms.h>
#include <WaterBasin/Persistence/SceneFile.h>
#include <WaterBasin/Runtime/GLCadencer.h>
#include <WaterBasin/Scene/GLCamera.h>
#include <WaterBasin/Scene/GLScene.h>

using namespace WaterBasin;

namespace SceneViewer {

// The root is a form that is never shown: the one kind of component that descriptions hold
// which can own scenes and libraries side by side.
TSceneDocument::TSceneDocument(const std::string& path) : root_(new TForm(nullptr)) {
  LoadDescriptionFile(root_.get(), path);
  for (int i = 0; i < root_->ComponentCount(); ++i) {
    TComponent* component = root_->Components(i);
    if (auto* cadencer = dynamic_cast<TGLCadencer*>(component)) cadencer->SetEnabled(false);
    if (scene_ == nullptr) scene_ = dynamic_cast<TGLScene*>(component);
  }
  if (scene_ == nullptr) throw Exception(path + ": the description has no scene (TGLScene)");
  for (int i = 0; i < root_->ComponentCount() && camera_ == nullptr; ++i) {
    auto* camera = dynamic_cast<TGLCamera*>(root_->Components(i));
    if (camera != nullptr && camera->Scene() == scene_) camera_ = camera;
  }
  if (camera_ == nullptr) throw Exception(path + ": the scene " + scene_->Name() + " has no camera (TGLCamera)");
}

}  // namespace SceneViewer
