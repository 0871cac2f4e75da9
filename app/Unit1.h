// The demo's main window: a caption strip over the OpenGL view of the water basin.
#pragma once

#include <cstdint>

#include "Framework/Controls.h"
#include "Framework/ExtCtrls.h"
#include "Framework/Forms.h"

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

class TForm1 : public TForm {
public:
  // Builds the components of the form's description with their stored values and links,
  // then gives each its loaded notification. OnCreate (FormCreate) runs after this.
  explicit TForm1(TComponent* AOwner);

  // Components of the description, in declaration order. The form owns them.
  TGLScene* GLScene1 = nullptr;
  TGLSceneViewer* GLSceneViewer1 = nullptr;
  TGLCamera* GLCamera1 = nullptr;
  TGLDummyCube* DCTarget = nullptr;
  TGLCadencer* GLCadencer1 = nullptr;
  TTimer* Timer1 = nullptr;
  TGLWaterPlane* GLWaterPlane1 = nullptr;
  TGLMaterialLibrary* GLMaterialLibrary1 = nullptr;
  TGLUserShader* GLUserShader1 = nullptr;
  TGLSphere* GLSphere1 = nullptr;
  TGLDirectOpenGL* GLDirectOpenGL1 = nullptr;
  TGLHeightField* GLHeightField1 = nullptr;
  TGLLightSource* GLLightSource1 = nullptr;
  TPanel* Panel1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void GLSceneViewer1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void GLSceneViewer1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void GLSceneViewer1BeforeRender(TObject* Sender);
  void GLCadencer1Progress(TObject* Sender, double deltaTime, double newTime);
  void Timer1Timer(TObject* Sender);
  void GLDirectOpenGL1Render(TObject* Sender, TRenderContextInfo& rci);
  void GLUserShader1DoApply(TObject* Sender, TRenderContextInfo& rci);
  void GLUserShader1DoUnApply(TObject* Sender, int Pass, TRenderContextInfo& rci, bool& Continue);
  void GLHeightField1GetHeight(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint);

private:
  void ReadDescription();
  void ReadSceneDescription();
  void ResolveReferences();
  void NotifyLoaded();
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
