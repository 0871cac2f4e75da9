#include "SceneTestKit.h"

#include <exception>

#include "GLCamera.h"
#include "GLContext.h"
#include "Platform/GLGLXContext.h"
#include "GLScene.h"
#include "XTestWindow.h"

// ---------------------------------------------------------------------------------------
// TSceneGL

namespace {

// One display connection for the whole test process, never closed: closing the last
// connection unloads the GL driver, after which the leak checker (which runs after static
// destructors) can no longer name the driver's own process-lifetime allocations, and so
// cannot suppress them.
std::shared_ptr<TXTestDisplay> SharedDisplay() {
  static const auto* display = new std::shared_ptr<TXTestDisplay>(std::make_shared<TXTestDisplay>());
  return *display;
}

}  // namespace

struct TSceneGL::TImpl {
  std::shared_ptr<TXTestDisplay> display;
  std::unique_ptr<TXTestWindow> window;
  std::unique_ptr<TGLGLXContext> context;

  ~TImpl() {
    if (context && context->Active()) context->SetActive(false);
    context.reset();  // before its window
    window.reset();
  }
};

TSceneGL::TSceneGL(int width, int height) : TSceneGL(width, height, nullptr) {}

TSceneGL::TSceneGL(int width, int height, const TSceneGL* sibling)
    : impl_(std::make_unique<TImpl>()), width_(width), height_(height) {
  const bool activate = sibling == nullptr;
  impl_->display = sibling != nullptr ? sibling->impl_->display : SharedDisplay();
  if (impl_->display->Get() == nullptr) {
    error_ = "cannot open the X display";
    return;
  }
  try {
    Display* display = impl_->display->Get();
    impl_->context = std::make_unique<TGLGLXContext>();
    impl_->context->SetOptions({ctxDoubleBuffered});
    impl_->context->SetDepthBits(24);
    const XVisualInfo visual = impl_->context->ChooseVisualInfo(display, DefaultScreen(display));
    impl_->window = std::make_unique<TXTestWindow>(display, visual, 0, width, height);
    impl_->context->CreateContext({display, impl_->window->Get()});
    if (activate) impl_->context->Activate();
    valid_ = true;
  } catch (const std::exception& e) {
    error_ = e.what();
    impl_->context.reset();
    impl_->window.reset();
  }
}

TSceneGL::~TSceneGL() = default;

TGLContext* TSceneGL::Context() const { return impl_->context.get(); }

std::unique_ptr<TSceneGL> TSceneGL::MakeSibling() const {
  return std::unique_ptr<TSceneGL>(new TSceneGL(width_, height_, this));
}

// ---------------------------------------------------------------------------------------
// TTestBuffer

void TTestBuffer::NotifyChange(TObject* Sender) {
  (void)Sender;
  ++changeRequests;
}

void TTestBuffer::PushModelViewMatrix(const TMatrix& m) {
  modelViewStack.push_back(modelView);
  modelView = m;
}

void TTestBuffer::PopModelViewMatrix() {
  WB_ASSERT(!modelViewStack.empty(), "Unbalanced PopModelViewMatrix");
  modelView = modelViewStack.back();
  modelViewStack.pop_back();
}

void TTestBuffer::RenderAfterEffects(TRenderContextInfo& rci) {
  ++afterEffectsRendered;
  if (onAfterEffects) onAfterEffects(rci);
}

void TTestBuffer::Render(TGLScene& scene, int width, int height, TDrawState drawState,
                         TGLBaseSceneObject* baseObject) {
  scene.AttachBuffer(this);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The per-frame defaults, through the cache and directly so that both agree.
  const auto set = [this](TGLCachedState state, bool on) {
    if (on) {
      states.EnableState(state);
      glEnable(GLStateSwitch(state));
    } else {
      states.DisableState(state);
      glDisable(GLStateSwitch(state));
    }
  };
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient->ColorVector().Data());
  set(gsNormalize, true);
  set(gsDepthTest, depthTest);
  set(gsCullFace, faceCulling);
  set(gsLighting, lighting);
  set(gsFog, false);
  glDepthFunc(GL_LESS);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const TRectangle viewport{0, 0, width, height};
  if (camera != nullptr) camera->ApplyProjection(viewport, width, height, RenderDPI());
  projection = CurrentProjection();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (camera != nullptr) {
    scene.SetCurrentCamera(camera);
    camera->ApplyView();
    cameraPosition = PointFromVec4(camera->WorldPosition());
  }
  modelView = CurrentModelView();

  GLint maxLights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  scene.ApplyLights(maxLights);
  scene.DrawScene(this, width, height, drawState, baseObject);
}

// ---------------------------------------------------------------------------------------
// TRecordingObject and TPassCountingMaterial

void TRecordingObject::EmitGeometry(TRenderContextInfo& rci) {
  ++emitCount;
  if (log != nullptr) log->push_back(Name());
  glGetFloatv(GL_MODELVIEW_MATRIX, modelViewAtEmit.Data());
  if (onEmit) onEmit(*this, rci);
}

void TPassCountingMaterial::Apply(TRenderContextInfo& rci) {
  (void)rci;
  ++applies;
  if (log != nullptr) log->push_back("apply");
}

bool TPassCountingMaterial::UnApply(TRenderContextInfo& rci) {
  (void)rci;
  ++unapplies;
  if (log != nullptr) log->push_back("unapply");
  return unapplies % passes_ != 0;
}

TMatrix CurrentModelView() {
  TMatrix m;
  glGetFloatv(GL_MODELVIEW_MATRIX, m.Data());
  return m;
}

TMatrix CurrentProjection() {
  TMatrix m;
  glGetFloatv(GL_PROJECTION_MATRIX, m.Data());
  return m;
}
