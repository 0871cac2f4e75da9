// The form's stored description: the components with their values, in stream order,
// then the references between them, then the loaded notifications.
#include "Runtime/GLCadencer.h"
#include "Objects/GLGraph.h"
#include "Materials/GLMaterial.h"
#include "Materials/GLMaterialLibrary.h"
#include "Objects/GLSphere.h"
#include "Materials/GLTexture.h"
#include "Materials/GLUserShader.h"
#include "Scene/GLCamera.h"
#include "Scene/GLLightSource.h"
#include "Objects/GLObjects.h"
#include "Scene/GLScene.h"
#include "Platform/GLSceneViewer.h"
#include "Objects/GLWaterPlane.h"
#include "Framework/Graphics.h"
#include "Unit1.h"

using namespace WaterBasin;

namespace {

// Ten exclamation marks, nine spaces, and two spaces between "F1" and the rest.
constexpr const char* kPanelCaption = "ШЕЙДЕРЫ!!!!!!!!!!         НАЖМИ F1  для справки";

// Coordinates are stored as raw values: no signal, no re-orthogonalisation.
void Stored(TGLCoordinates* coordinates, float x, float y, float z, float w) {
  coordinates->SetQuiet({x, y, z, w});
}

}  // namespace

void TForm1::ReadDescription() {
  SetName("Form1");
  // Width and Height are the outer size of the framed window; the X window is the client
  // area inside that frame.
  SetBounds(241, 212, 544, 375);
  SetCaption("Form1");
  SetColor(clBtnFace);
  Font()->SetColor(clWindowText);
  Font()->SetHeight(-11);
  Font()->SetName("MS Sans Serif");
  SetOnCreate([this](TObject* Sender) { FormCreate(Sender); });
  SetOnKeyDown([this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); });

  GLSceneViewer1 = new TGLSceneViewer(this);
  GLSceneViewer1->SetName("GLSceneViewer1");
  GLSceneViewer1->SetParent(this);
  GLSceneViewer1->SetBounds(0, 17, 536, 324);
  GLSceneViewer1->SetBeforeRender([this](TObject* Sender) { GLSceneViewer1BeforeRender(Sender); });
  GLSceneViewer1->Buffer().SetFaceCulling(false);
  GLSceneViewer1->SetAlign(alClient);
  GLSceneViewer1->SetOnMouseDown([this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    GLSceneViewer1MouseDown(Sender, Button, Shift, X, Y);
  });
  GLSceneViewer1->SetOnMouseMove(
      [this](TObject* Sender, TShiftState Shift, int X, int Y) { GLSceneViewer1MouseMove(Sender, Shift, X, Y); });

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(0, 0, 536, 17);
  Panel1->SetAlign(alTop);
  Panel1->SetBevelInner(bvLowered);
  Panel1->SetColor(clMenuHighlight);
  Panel1->SetCaption(kPanelCaption);

  GLScene1 = new TGLScene(this);
  GLScene1->SetName("GLScene1");
  ReadSceneDescription();

  GLCadencer1 = new TGLCadencer(this);
  GLCadencer1->SetName("GLCadencer1");
  GLCadencer1->SetOnProgress([this](TObject* Sender, double deltaTime, double newTime) {
    GLCadencer1Progress(Sender, deltaTime, newTime);
  });

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetOnTimer([this](TObject* Sender) { Timer1Timer(Sender); });

  GLMaterialLibrary1 = new TGLMaterialLibrary(this);
  GLMaterialLibrary1->SetName("GLMaterialLibrary1");
  TGLLibMaterial* cubeMap = GLMaterialLibrary1->Materials()->Add();
  cubeMap->SetName("CubeMap");
  TGLMaterial* material = cubeMap->Material();
  material->FrontProperties()->Ambient()->SetColorVector({1.0f, 1.0f, 1.0f, 1.0f});
  material->FrontProperties()->Diffuse()->SetColorVector({1.0f, 1.0f, 1.0f, 0.5f});
  material->SetMaterialOptions({moNoLighting});
  material->Texture()->SetTextureMode(tmModulate);
  material->Texture()->SetTextureWrap(twNone);
  material->Texture()->SetMappingMode(tmmCubeMapReflection);
  material->Texture()->SetDisabled(false);
  cubeMap->SetTag(0);

  GLUserShader1 = new TGLUserShader(this);
  GLUserShader1->SetName("GLUserShader1");
  GLUserShader1->SetShaderStyle(ssLowLevel);
  GLUserShader1->SetOnDoApply([this](TObject* Sender, TRenderContextInfo& rci) { GLUserShader1DoApply(Sender, rci); });
  GLUserShader1->SetOnDoUnApply([this](TObject* Sender, int Pass, TRenderContextInfo& rci, bool& Continue) {
    GLUserShader1DoUnApply(Sender, Pass, rci, Continue);
  });
}

// The scene tree: ordinary objects under the object root in drawing order, the camera under
// the camera root.
void TForm1::ReadSceneDescription() {
  TGLBaseSceneObject* objects = GLScene1->ObjectRoot();

  GLSphere1 = new TGLSphere(this);
  GLSphere1->SetName("GLSphere1");
  objects->AddChild(GLSphere1);
  GLSphere1->SetRadius(50.0f);
  GLSphere1->SetSlices(9);
  GLSphere1->SetStacks(9);

  DCTarget = new TGLDummyCube(this);
  DCTarget->SetName("DCTarget");
  objects->AddChild(DCTarget);
  Stored(DCTarget->Position(), 2.0f, 0.0f, 1.0f, 1.0f);
  DCTarget->SetCubeSize(1.0f);

  GLDirectOpenGL1 = new TGLDirectOpenGL(this);
  GLDirectOpenGL1->SetName("GLDirectOpenGL1");
  objects->AddChild(GLDirectOpenGL1);
  GLDirectOpenGL1->SetUseBuildList(false);
  GLDirectOpenGL1->SetOnRender([this](TObject* Sender, TRenderContextInfo& rci) { GLDirectOpenGL1Render(Sender, rci); });

  GLHeightField1 = new TGLHeightField(this);
  GLHeightField1->SetName("GLHeightField1");
  objects->AddChild(GLHeightField1);
  TGLTexture* floor = GLHeightField1->Material()->Texture();
  floor->SetMappingMode(tmmObjectLinear);
  floor->MappingSCoordinates()->SetQuiet({0.05f, 0.0f, 0.0f, 0.0f});
  floor->MappingTCoordinates()->SetQuiet({0.0f, 0.05f, 0.0f, 0.0f});
  floor->SetDisabled(false);
  Stored(GLHeightField1->Direction(), 0.0f, 1.0f, 0.0f, 0.0f);
  Stored(GLHeightField1->Position(), 0.0f, -1.0f, 0.0f, 1.0f);
  Stored(GLHeightField1->Scale(), 0.115f, 0.115f, 0.5f, 0.0f);
  Stored(GLHeightField1->Up(), 0.0f, 0.0f, -1.0f, 0.0f);
  for (TGLSamplingScale* scale : {GLHeightField1->XSamplingScale(), GLHeightField1->YSamplingScale()}) {
    scale->SetMin(-63.0f);
    scale->SetMax(63.0f);
    scale->SetStep(2.0f);
  }
  GLHeightField1->SetOnGetHeight([this](float x, float y, float& z, TVector4f& color, TTexPoint& texPoint) {
    GLHeightField1GetHeight(x, y, z, color, texPoint);
  });

  GLWaterPlane1 = new TGLWaterPlane(this);
  GLWaterPlane1->SetName("GLWaterPlane1");
  objects->AddChild(GLWaterPlane1);
  Stored(GLWaterPlane1->Position(), 0.0f, -1.0f, 0.0f, 1.0f);
  Stored(GLWaterPlane1->Scale(), 15.0f, 1.0f, 15.0f, 0.0f);
  GLWaterPlane1->SetRainForce(5000.0f);
  GLWaterPlane1->SetViscosity(0.99f);
  GLWaterPlane1->SetElastic(10.0f);
  GLWaterPlane1->SetResolution(128);
  GLWaterPlane1->SetOptions({});
  GLWaterPlane1->SetSimulationFrequency(100.0f);

  GLLightSource1 = new TGLLightSource(this);
  GLLightSource1->SetName("GLLightSource1");
  objects->AddChild(GLLightSource1);
  GLLightSource1->SetConstAttenuation(1.0f);
  Stored(GLLightSource1->Position(), 7.0f, 15.0f, 3.0f, 1.0f);
  GLLightSource1->SetSpotCutOff(180.0f);

  GLCamera1 = new TGLCamera(this);
  GLCamera1->SetName("GLCamera1");
  GLScene1->CameraRoot()->AddChild(GLCamera1);
  GLCamera1->SetDepthOfView(100.0f);
  GLCamera1->SetFocalLength(30.0f);
  Stored(GLCamera1->Position(), 7.0f, 4.0f, 3.0f, 1.0f);
}

void TForm1::ResolveReferences() {
  GLSphere1->Material()->SetMaterialLibrary(GLMaterialLibrary1);
  GLSphere1->Material()->SetLibMaterialName("CubeMap");
  GLWaterPlane1->Material()->SetMaterialLibrary(GLMaterialLibrary1);
  GLWaterPlane1->Material()->SetLibMaterialName("CubeMap");
  GLMaterialLibrary1->Materials()->Items(0)->SetShader(GLUserShader1);
  GLSceneViewer1->SetCamera(GLCamera1);
  GLCamera1->SetTargetObject(DCTarget);
  GLCadencer1->SetScene(GLScene1);
}

void TForm1::NotifyLoaded() {
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
}
