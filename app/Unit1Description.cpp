// The form's stored description: the components with their values, in stream order,
// then the references between them, then the loaded notifications.
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLLightSource.h"
#include "GLObjects.h"
#include "GLScene.h"
#include "GLSceneViewer.h"
#include "GLWaterPlane.h"
#include "Graphics.h"
#include "Unit1.h"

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
}

// The scene tree: ordinary objects under the object root in drawing order, the camera under
// the camera root.
void TForm1::ReadSceneDescription() {
  TGLBaseSceneObject* objects = GLScene1->ObjectRoot();

  DCTarget = new TGLDummyCube(this);
  DCTarget->SetName("DCTarget");
  objects->AddChild(DCTarget);
  Stored(DCTarget->Position(), 2.0f, 0.0f, 1.0f, 1.0f);
  DCTarget->SetCubeSize(1.0f);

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
  GLSceneViewer1->SetCamera(GLCamera1);
  GLCamera1->SetTargetObject(DCTarget);
  GLCadencer1->SetScene(GLScene1);
}

void TForm1::NotifyLoaded() {
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
}
