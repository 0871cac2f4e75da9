// The demo's main window: a caption strip over the OpenGL view of the water basin.
#pragma once

#include <cstdint>
#include <string_view>

#include "Framework/Controls.h"
#include "Framework/ExtCtrls.h"
#include "Framework/Forms.h"

namespace WaterBasin {
class TGLScene;
class TGLSceneViewer;
class TGLCamera;
class TGLDummyCube;
class TGLCadencer;
class TGLWaterPlane;
class TGLLightSource;
class TGLMaterialLibrary;
class TGLUserShader;
class TGLSphere;
class TGLDirectOpenGL;
class TGLHeightField;
struct TRenderContextInfo;
struct TTexPoint;
struct TVector4f;
}  // namespace WaterBasin

class TForm1 : public WaterBasin::TForm {
public:
  // Loads the form's stored description (Unit1.scene, built into the program) into the
  // form: its components with their stored values, links and handlers, each given its loaded
  // notification; then fills the component fields below. OnCreate (FormCreate) runs after
  // this.
  explicit TForm1(WaterBasin::TComponent* AOwner);
  // The same from another description text (tests give altered ones); errors name the text
  // "Unit1.scene".
  TForm1(WaterBasin::TComponent* AOwner, std::string_view Description);

  // Components of the description, in declaration order. The form owns them.
  WaterBasin::TGLScene* GLScene1 = nullptr;
  WaterBasin::TGLSceneViewer* GLSceneViewer1 = nullptr;
  WaterBasin::TGLCamera* GLCamera1 = nullptr;
  WaterBasin::TGLDummyCube* DCTarget = nullptr;
  WaterBasin::TGLCadencer* GLCadencer1 = nullptr;
  WaterBasin::TTimer* Timer1 = nullptr;
  WaterBasin::TGLWaterPlane* GLWaterPlane1 = nullptr;
  WaterBasin::TGLMaterialLibrary* GLMaterialLibrary1 = nullptr;
  WaterBasin::TGLUserShader* GLUserShader1 = nullptr;
  WaterBasin::TGLSphere* GLSphere1 = nullptr;
  WaterBasin::TGLDirectOpenGL* GLDirectOpenGL1 = nullptr;
  WaterBasin::TGLHeightField* GLHeightField1 = nullptr;
  WaterBasin::TGLLightSource* GLLightSource1 = nullptr;
  WaterBasin::TPanel* Panel1 = nullptr;

  void FormCreate(WaterBasin::TObject* Sender);
  void FormKeyDown(WaterBasin::TObject* Sender, WaterBasin::WORD& Key, WaterBasin::TShiftState Shift);
  void GLSceneViewer1MouseDown(WaterBasin::TObject* Sender, WaterBasin::TMouseButton Button, WaterBasin::TShiftState Shift, int X, int Y);
  void GLSceneViewer1MouseMove(WaterBasin::TObject* Sender, WaterBasin::TShiftState Shift, int X, int Y);
  void GLSceneViewer1BeforeRender(WaterBasin::TObject* Sender);
  void GLCadencer1Progress(WaterBasin::TObject* Sender, double deltaTime, double newTime);
  void Timer1Timer(WaterBasin::TObject* Sender);
  void GLDirectOpenGL1Render(WaterBasin::TObject* Sender, WaterBasin::TRenderContextInfo& rci);
  void GLUserShader1DoApply(WaterBasin::TObject* Sender, WaterBasin::TRenderContextInfo& rci);
  void GLUserShader1DoUnApply(WaterBasin::TObject* Sender, int Pass, WaterBasin::TRenderContextInfo& rci, bool& Continue);
  void GLHeightField1GetHeight(float x, float y, float& z, WaterBasin::TVector4f& color, WaterBasin::TTexPoint& texPoint);

private:
  void LoadStoredDescription(std::string_view Description);
  // Sets each component field to the form's component of that name; a missing one, or one of
  // another class, raises an error that names it.
  void FetchComponents();
  // Disturbs the water where the ray through the viewer's client point (X, Y) meets it.
  void RippleAtCursor(int X, int Y);
  // The water's translucency from the camera's height over its target.
  void UpdateWaterAlpha();
  // Loads the six sky faces, the basin mask and the floor texture.
  void LoadImages();

  std::int32_t LastMouseX = 0;
  std::int32_t LastMouseY = 0;
  bool ReflectionPass = false;
};

extern TForm1* Form1;
