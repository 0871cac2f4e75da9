// What the form's stored description cannot say: which code each handler name stands for, and
// which component each field of the form is.
#include <string>

#include "Framework/ExtCtrls.h"
#include "Materials/GLMaterialLibrary.h"
#include "Materials/GLUserShader.h"
#include "Objects/GLGraph.h"
#include "Objects/GLObjects.h"
#include "Objects/GLSphere.h"
#include "Objects/GLWaterPlane.h"
#include "Persistence/SceneFile.h"
#include "Platform/GLSceneViewer.h"
#include "Runtime/GLCadencer.h"
#include "Scene/GLCamera.h"
#include "Scene/GLLightSource.h"
#include "Scene/GLScene.h"
#include "Unit1.h"

using namespace WaterBasin;

namespace {

// The name under which load errors report the built-in description.
constexpr const char* kDescriptionName = "Unit1.scene";

// The component of `owner` named `name`, which must be a T (`className` names T in errors).
template <class T>
T* ComponentField(const TComponent& owner, const std::string& name, const char* className) {
  // The name test and the class test stay apart so that the two failures read differently. The
  // null test must come first, because the second message calls ClassName through this pointer.
  TComponent* component = owner.FindComponent(name);
  if (component == nullptr)
    throw Exception(std::string(kDescriptionName) + ": the form has no component " + name);
  // The cast also accepts a class derived from T. It needs T's full definition, so the header of
  // each fetched class must be included here; Unit1.h only declares most of them.
  T* typed = dynamic_cast<T*>(component);
  if (typed == nullptr)
    throw Exception(std::string(kDescriptionName) + ": " + name + " is a " + component->ClassName() +
                    ", not a " + className);
  return typed;
}

}  // namespace

// Runs inside the constructor. Handler names are plain strings that the compiler can't check
// against the description, so renaming a handler there means changing its key here too. The
// lambdas capture this, so they must not be called once the form is gone.
void TForm1::LoadStoredDescription(std::string_view Description) {
  TEventTable handlers;
  handlers.Add("FormCreate", TNotifyEvent([this](TObject* Sender) { FormCreate(Sender); }));
  handlers.Add("FormKeyDown",
               TKeyEvent([this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); }));
  // Without this link ReflectionPass would stay true after the first frame, and later skies would
  // get the water's blended reflection look.
  handlers.Add("GLSceneViewer1BeforeRender",
               TNotifyEvent([this](TObject* Sender) { GLSceneViewer1BeforeRender(Sender); }));
  handlers.Add("GLSceneViewer1MouseDown",
               TMouseEvent([this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
                 GLSceneViewer1MouseDown(Sender, Button, Shift, X, Y);
               }));
  handlers.Add("GLSceneViewer1MouseMove", TMouseMoveEvent([this](TObject* Sender, TShiftState Shift, int X, int Y) {
                 GLSceneViewer1MouseMove(Sender, Shift, X, Y);
               }));
  handlers.Add("GLCadencer1Progress", TGLProgressEvent([this](TObject* Sender, double deltaTime, double newTime) {
                 GLCadencer1Progress(Sender, deltaTime, newTime);
               }));
  handlers.Add("Timer1Timer", TNotifyEvent([this](TObject* Sender) { Timer1Timer(Sender); }));
  handlers.Add("GLDirectOpenGL1Render", TDirectRenderEvent([this](TObject* Sender, TRenderContextInfo& rci) {
                 GLDirectOpenGL1Render(Sender, rci);
               }));
  handlers.Add("GLUserShader1DoApply", TOnDoApplyEvent([this](TObject* Sender, TRenderContextInfo& rci) {
                 GLUserShader1DoApply(Sender, rci);
               }));
  // Pass and Continue are forwarded for the signature's sake; the method uses neither.
  handlers.Add("GLUserShader1DoUnApply",
               TOnDoUnApplyEvent([this](TObject* Sender, int Pass, TRenderContextInfo& rci, bool& Continue) {
                 GLUserShader1DoUnApply(Sender, Pass, rci, Continue);
               }));
  // The height comes back through z, so the lambda must take it by reference; a by-value z would
  // compile and lose the result.
  handlers.Add("GLHeightField1GetHeight",
               THeightFieldGetHeightEvent([this](float x, float y, float& z, TVector4f& color, TTexPoint& texPoint) {
                 GLHeightField1GetHeight(x, y, z, color, texPoint);
               }));
  // The component fields are still null during this call, so a handler that uses one, as
  // GLHeightField1GetHeight uses GLWaterPlane1, must not run before FetchComponents returns.
  LoadDescription(this, Description, kDescriptionName, handlers);
  FetchComponents();
}

// Stops at the first mismatch, and the exception leaves the constructor, so no half-filled form is
// handed out. A new component needs its field in Unit1.h and a line here.
void TForm1::FetchComponents() {
  GLScene1 = ComponentField<TGLScene>(*this, "GLScene1", "TGLScene");
  GLSceneViewer1 = ComponentField<TGLSceneViewer>(*this, "GLSceneViewer1", "TGLSceneViewer");
  GLCamera1 = ComponentField<TGLCamera>(*this, "GLCamera1", "TGLCamera");
  DCTarget = ComponentField<TGLDummyCube>(*this, "DCTarget", "TGLDummyCube");
  GLCadencer1 = ComponentField<TGLCadencer>(*this, "GLCadencer1", "TGLCadencer");
  // If the description made Timer1 a TPanel, the error would read "Unit1.scene: Timer1 is a
  // TPanel, not a TTimer".
  Timer1 = ComponentField<TTimer>(*this, "Timer1", "TTimer");
  GLWaterPlane1 = ComponentField<TGLWaterPlane>(*this, "GLWaterPlane1", "TGLWaterPlane");
  GLMaterialLibrary1 = ComponentField<TGLMaterialLibrary>(*this, "GLMaterialLibrary1", "TGLMaterialLibrary");
  GLUserShader1 = ComponentField<TGLUserShader>(*this, "GLUserShader1", "TGLUserShader");
  GLSphere1 = ComponentField<TGLSphere>(*this, "GLSphere1", "TGLSphere");
  GLDirectOpenGL1 = ComponentField<TGLDirectOpenGL>(*this, "GLDirectOpenGL1", "TGLDirectOpenGL");
  GLHeightField1 = ComponentField<TGLHeightField>(*this, "GLHeightField1", "TGLHeightField");
  GLLightSource1 = ComponentField<TGLLightSource>(*this, "GLLightSource1", "TGLLightSource");
  // Past this line no component field is null, which the handlers rely on: they use the fields
  // unchecked.
  Panel1 = ComponentField<TPanel>(*this, "Panel1", "TPanel");
}
