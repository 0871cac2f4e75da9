// The scene buffer: context creation, the frame from clear to swap, matrices and picking.
#include "GLSceneBuffer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "../Framework/Diagnostics.h"
#include "../Core/FlagScope.h"
#include "../Core/GLContextActivation.h"
#include "../Core/GLCrossPlatform.h"
#include "../Base/OpenGL1x.h"
#include "../SceneGraph.h"
#include "../Base/XOpenGL.h"

namespace WaterBasin {

namespace {

// Ticks per second of the frame clock, read once.
std::int64_t FrameClockFrequency() {
  static const std::int64_t frequency = QueryPerformanceFrequency();
  return frequency;
}

// The caller must have a context current and pass a query name such as GL_MODELVIEW_MATRIX, not
// the matrix mode GL_MODELVIEW. OpenGL writes 16 floats straight into the storage behind Data().
void ReadMatrix(GLenum which, TMatrix& into) { glGetFloatv(which, into.Data()); }

// The scene component a camera belongs to, or null.
TGLScene* SceneOf(const TGLCamera* camera) {
  // Casting a null Scene() also yields null, so a camera outside any scene gives the same answer
  // as no camera at all.
  return camera != nullptr ? dynamic_cast<TGLScene*>(camera->Scene()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TGLFogEnvironment

TGLFogEnvironment::TGLFogEnvironment(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), fogColor_(this) {}

void TGLFogEnvironment::SetFogColor(const TGLColor& value) {
  fogColor_.Assign(&value);
  SignalChange(this);
}

void TGLFogEnvironment::SetFogStart(float value) {
  if (value == fogStart_) return;
  fogStart_ = value;
  SignalChange(this);
}

void TGLFogEnvironment::SetFogEnd(float value) {
  if (value == fogEnd_) return;
  fogEnd_ = value;
  SignalChange(this);
}

void TGLFogEnvironment::SetFogDensity(float value) {
  // The range test comes before the equality test, so NaN, infinity or -0.5 throws and the old
  // density stays in place without a signal.
  if (!std::isfinite(value) || value < 0.0f)
    throw ERangeError("FogDensity must be finite and not negative, not " + std::to_string(value));
  if (value == fogDensity_) return;
  fogDensity_ = value;
  SignalChange(this);
}

void TGLFogEnvironment::SetFogMode(TFogMode value) {
  if (value == fogMode_) return;
  fogMode_ = value;
  SignalChange(this);
}

void TGLFogEnvironment::SetFogDistance(TFogDistance value) {
  if (value == fogDistance_) return;
  fogDistance_ = value;
  SignalChange(this);
}

// The scalar settings are copied directly instead of through their setters, so listeners are not
// told about them one by one while the object is half updated. The density needs no second range
// test, because the source's own setter has already made it. Any other kind of source, null
// included, goes to the base class.
void TGLFogEnvironment::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLFogEnvironment*>(Source)) {
    fogColor_.SetColorVector(other->fogColor_.ColorVector());
    fogStart_ = other->fogStart_;
    fogEnd_ = other->fogEnd_;
    fogDensity_ = other->fogDensity_;
    fogMode_ = other->fogMode_;
    fogDistance_ = other->fogDistance_;
    SignalChange(this);
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

void TGLFogEnvironment::ApplyFog() const {
  // Indexed by TFogMode, so the entries must stay in the order fmLinear, fmExp, fmExp2.
  static constexpr GLint kModes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
  glFogi(GL_FOG_MODE, kModes[fogMode_]);
  glFogfv(GL_FOG_COLOR, fogColor_.ColorVector().Data());
  // OpenGL uses start and end only in linear mode and the density only in the two exponential
  // modes, so sending all three is harmless. With the defaults 10 and 1000, linear fog at distance
  // 505 leaves (1000 - 505) / 990 = 0.5 of the object's colour.
  glFogf(GL_FOG_START, fogStart_);
  glFogf(GL_FOG_END, fogEnd_);
  glFogf(GL_FOG_DENSITY, fogDensity_);
}

// ---------------------------------------------------------------------------------------
// TGLSceneBuffer: construction and properties

TGLSceneBuffer::TGLSceneBuffer(TPersistent* AOwner)
    : TGLSceneBufferBase(AOwner),
      fogEnvironment_(std::make_unique<TGLFogEnvironment>(this)),
      backgroundColor_(clBtnFace),
      ambientColor_(std::make_unique<TGLColor>(this, TVector4f{0.2f, 0.2f, 0.2f, 1.0f})),
      contextOptions_{roDoubleBuffer, roRenderToWindow},
      stateCache_(std::make_unique<TGLStateCache>()) {
  // This is capacity only, not a depth limit: a ninth nested push makes the vector grow.
  modelViewStack_.reserve(8);
  ResetFrameRateMonitor();
}

TGLSceneBuffer::~TGLSceneBuffer() {
  // The scene must forget this buffer while camera_ can still lead to it. With camera_ and
  // attachedScene_ both null afterwards, the second detach inside DestroyRenderingContext does
  // nothing.
  DetachFromScene();
  camera_ = nullptr;
  DestroyRenderingContext();
  stateCache_.reset();
}

// The camera's present scene and the scene attached at the last frame can differ, for instance
// when the camera has moved or is already gone. Both are told, and the comparison keeps a single
// scene from being told twice.
void TGLSceneBuffer::DetachFromScene() {
  TGLScene* scene = SceneOf(camera_);
  if (scene != nullptr) scene->DetachBuffer(this);
  if (attachedScene_ != nullptr && attachedScene_ != scene) attachedScene_->DetachBuffer(this);
  attachedScene_ = nullptr;
}

void TGLSceneBuffer::RenderAfterEffects(TRenderContextInfo& rci) {
  // Effects run in the order they were collected. The list holds plain pointers that the buffer
  // does not own, so each effect must live at least until this call; the list is not emptied here.
  for (TGLAfterRenderEffect* effect : afterEffects_) effect->Render(*this, rci);
}

void TGLSceneBuffer::SignalChange(TObject* /*Sender*/) {
  if (onChange_) onChange_(this);
}

void TGLSceneBuffer::NotifyStructuralChange() {
  if (onStructuralChange_) onStructuralChange_(this);
}

void TGLSceneBuffer::SetFogEnvironment(const TGLFogEnvironment& value) {
  // The assignment signals through the environment's owner, this buffer.
  fogEnvironment_->Assign(&value);
}

void TGLSceneBuffer::SetBackgroundColor(TColor value) {
  if (value == backgroundColor_) return;
  backgroundColor_ = value;
  SignalChange(this);
}

void TGLSceneBuffer::SetAmbientColor(const TGLColor& value) {
  // Assigning the colour signals through the colour's owner, which is this buffer.
  ambientColor_->Assign(&value);
}

// Settings that feed ApplyContextRequest raise the structural signal instead of SignalChange,
// because an existing context does not pick them up: they count only when CreateRenderingContext
// runs again. The same holds for accumulation bits, antialiasing, depth precision and colour
// depth.
void TGLSceneBuffer::SetContextOptions(TContextOptions value) {
  if (value == contextOptions_) return;
  contextOptions_ = value;
  NotifyStructuralChange();
}

void TGLSceneBuffer::SetAccumBufferBits(int value) {
  if (value == accumBufferBits_) return;
  accumBufferBits_ = value;
  NotifyStructuralChange();
}

void TGLSceneBuffer::SetDepthTest(bool value) {
  if (value == depthTest_) return;
  depthTest_ = value;
  SignalChange(this);
}

void TGLSceneBuffer::SetFaceCulling(bool value) {
  if (value == faceCulling_) return;
  faceCulling_ = value;
  SignalChange(this);
}

void TGLSceneBuffer::SetFogEnable(bool value) {
  if (value == fogEnable_) return;
  fogEnable_ = value;
  SignalChange(this);
}

void TGLSceneBuffer::SetLighting(bool value) {
  if (value == lighting_) return;
  lighting_ = value;
  SignalChange(this);
}

void TGLSceneBuffer::SetAntiAliasing(TGLAntiAliasing value) {
  if (value == antiAliasing_) return;
  antiAliasing_ = value;
  NotifyStructuralChange();
}

void TGLSceneBuffer::SetDepthPrecision(TGLDepthPrecision value) {
  if (value == depthPrecision_) return;
  depthPrecision_ = value;
  NotifyStructuralChange();
}

void TGLSceneBuffer::SetColorDepth(TGLColorDepth value) {
  if (value == colorDepth_) return;
  colorDepth_ = value;
  NotifyStructuralChange();
}

void TGLSceneBuffer::SetShadeModel(TGLShadeModel value) {
  if (value == shadeModel_) return;
  shadeModel_ = value;
  SignalChange(this);
}

bool TGLSceneBuffer::OwnerIsDesigning() const {
  const auto* owner = dynamic_cast<const TComponent*>(Owner());
  return owner != nullptr && owner->ComponentState().Contains(csDesigning);
}

// Not the plain opposite of OwnerIsDesigning: with an owner that is no TComponent, or with no
// owner, both return false. The BeforeRender, PostRender and AfterRender events then stay silent.
bool TGLSceneBuffer::OwnerIsRunningComponent() const {
  const auto* owner = dynamic_cast<const TComponent*>(Owner());
  return owner != nullptr && !owner->ComponentState().Contains(csDesigning);
}

// ---------------------------------------------------------------------------------------
// Camera link

void TGLSceneBuffer::SetCamera(TGLCamera* value) {
  CheckAlive(value, "SetCamera got");
  if (value == camera_) return;
  if (camera_ != nullptr) {
    // Must run while camera_ still holds the old camera, since DetachFromScene finds the scene
    // through it.
    DetachFromScene();
    camera_ = nullptr;
  }
  // By this point camera_ is null, so a camera without a scene leaves the buffer with none instead
  // of keeping the previous one. Passing null is the normal way to unlink and gives no diagnostic.
  if (SceneOf(value) != nullptr) {
    camera_ = value;
    camera_->MarkModelChanged();
  } else if (value != nullptr) {
    ReportDiagnostic("camera-not-in-scene",
                     "SetCamera: the camera \"" + value->Name() +
                         "\" is in no scene, so the viewer has no camera: put it under the "
                         "scene's CameraRoot first (scene->CameraRoot()->NewChild<TGLCamera>())");
  }
  SignalChange(this);
}

void TGLSceneBuffer::CameraDestroying() {
  if (camera_ == nullptr) return;
  // Cleared before the detach, so that DetachFromScene does not call into the dying camera and
  // relies on attachedScene_ alone.
  camera_ = nullptr;
  DetachFromScene();
  SignalChange(this);
}

// ---------------------------------------------------------------------------------------
// Context

void TGLSceneBuffer::ApplyContextRequest(TGLContext& context) const {
  TGLContextOptions options;
  if (contextOptions_.Contains(roDoubleBuffer)) options.Include(ctxDoubleBuffered);
  if (contextOptions_.Contains(roStereo)) options.Include(ctxStereo);
  context.SetOptions(options);

  if (contextOptions_.Contains(roNoColorBuffer)) {
    context.SetColorBits(0);
  } else {
    // Indexed by TGLColorDepth, as kDepthBits is by TGLDepthPrecision; keep the entries in enum
    // order. cdDefault asks for 24 bits and cd16bits for 16, while dpDefault asks for 24 and
    // dp32bits for 32.
    static constexpr int kColorBits[] = {24, 8, 16, 24};
    context.SetColorBits(kColorBits[colorDepth_]);
  }
  static constexpr int kDepthBits[] = {24, 16, 24, 32};
  context.SetDepthBits(kDepthBits[depthPrecision_]);
  context.SetStencilBits(contextOptions_.Contains(roStencilBuffer) ? 8 : 0);
  context.SetAlphaBits(contextOptions_.Contains(roDestinationAlpha) ? 8 : 0);
  context.SetAccumBits(accumBufferBits_);
  context.SetAuxBuffers(0);
  context.SetAntiAliasing(antiAliasing_);
  // Frame after frame on one thread: the context stays current between frames rather than
  // being released and made current again (two window-system calls and their round trips).
  context.SetStaysCurrentWhenIdle(true);
  // Called last, so the handler sees the complete request and can override any part of it.
  if (onContextRequest_) onContextRequest_(context);
}

void TGLSceneBuffer::CreateRenderingContext(TGLOutputDevice outputDevice, bool memoryContext) {
  DestroyRenderingContext();
  // While the flag is up, a Render that gets called during creation returns at once instead of
  // drawing into a half-made context.
  TFlagScope renderingFlag(rendering_);

  // These cached answers belong to the old context; resetting them makes SetupGLDefaults and
  // RenderScene ask the new one.
  contextBlueBits_ = -1;
  contextMaxLights_ = 0;
  renderingContext_ = ContextManager() != nullptr ? ContextManager()->NewContext() : nullptr;
  if (!renderingContext_)
    throw Exception(
        "Failed to create RenderingContext. No OpenGL platform is registered: call "
        "UseGLPlatform() (<WaterBasin/Platform/GLPlatform.h>) once before the first render, or "
        "show the scene in a TGLSceneViewer, which registers one itself.");
  ApplyContextRequest(*renderingContext_);
  try {
    // A memory context gets the size held in viewPort_ now, so Resize has to come first; without
    // it the size is 1 by 1.
    if (memoryContext)
      renderingContext_->CreateMemoryContext(outputDevice, viewPort_.Width, viewPort_.Height);
    else
      renderingContext_->CreateContext(outputDevice);
  } catch (...) {
    // Dropping the failed context keeps HasRenderingContext false, so later calls to Render report
    // a missing context instead of using an unusable one.
    renderingContext_.reset();
    throw;
  }

  TGLContextActivation activation(*renderingContext_);
  if (!GL_VERSION_1_1) throw EOpenGLError("Need at least OpenGL version 1.1");
  // The cache still describes the previous context (a re-created one starts from
  // OpenGL's defaults); requests it thinks redundant would never reach this one.
  stateCache_->ReadCurrentContext();
  glViewport(0, 0, viewPort_.Width, viewPort_.Height);
  SetupGLDefaults();
  // This clear colour lasts only until the first frame, as Render sets it again with the current
  // background and backgroundAlpha_.
  const TVector4f clear = WinColorToVector(backgroundColor_, 1.0f);
  glClearColor(clear.X, clear.Y, clear.Z, clear.W);
  activation.Deactivate();
}

void TGLSceneBuffer::DestroyRenderingContext() {
  if (!renderingContext_) return;
  // The camera link survives, so once a new context exists the next Render attaches the buffer to
  // the scene again.
  renderingContext_.reset();
  DetachFromScene();
}

void TGLSceneBuffer::Resize(int width, int height) {
  // Sizes below 1 become 1, so Resize(0, 480) gives a 1 by 480 viewport and the projection never
  // sees a zero extent. The size is kept even without a context, for CreateRenderingContext to
  // use.
  viewPort_.Width = width > 0 ? width : 1;
  viewPort_.Height = height > 0 ? height : 1;
  if (!renderingContext_) return;
  TGLContextActivation activation(*renderingContext_);
  glViewport(0, 0, viewPort_.Width, viewPort_.Height);
  activation.Deactivate();
}

// ---------------------------------------------------------------------------------------
// Frame

void TGLSceneBuffer::Render(TGLBaseSceneObject* baseObject) {
  // Guards against re-entry: an event handler or scene object that calls Render during a frame
  // gets no nested frame.
  if (rendering_) return;
  if (!renderingContext_) {
    ReportDiagnostic("render-without-context",
                     "Render: the scene buffer has no rendering context, so nothing is drawn: "
                     "a scene viewer makes it when its window is shown, a memory viewer on its "
                     "first Render; a bare buffer needs CreateRenderingContext first");
    return;
  }
  // There is no return here: without a camera the frame is still cleared, its events still fire
  // and it is still swapped.
  if (camera_ == nullptr)
    ReportDiagnostic("render-without-camera",
                     "Render: the viewer has no camera, so the frame shows only the background: "
                     "call SetCamera with a camera under the scene's CameraRoot");
  // System colours are resolved every frame, so a scheme change shows at once.
  const TVector4f backColor = WinColorToVector(backgroundColor_, backgroundAlpha_);
  // Taken before the attach and the activation, so LastFrameDuration covers both as well as the
  // swap.
  const std::int64_t t0 = QueryPerformanceCounter();
  if (TGLScene* scene = SceneOf(camera_)) {
    camera_->WorldMatrix();
    scene->AttachBuffer(this);
    // Remembered so that the buffer can still leave this scene when the camera can no longer lead
    // to it.
    attachedScene_ = scene;
  }

  {
    // Declared after the activation, the flag goes down before the context is given up.
    TGLContextActivation activation(*renderingContext_);
    TFlagScope renderingFlag(rendering_);
    // The first frame after a reset starts the clock that FrameRate is averaged over.
    if (frameCount_ == 0) firstFrameTime_ = QueryPerformanceCounter();
    renderDPI_ = 96;
    ClearGLErrors();
    SetupGLDefaults();
    glClearColor(backColor.X, backColor.Y, backColor.Z, backColor.W);
    ClearBuffers();
    CheckGLError();
    RenderScene(viewPort_, renderDPI_, dsRendering, baseObject);
    CheckGLError();
    if (!contextOptions_.Contains(roNoSwapBuffers)) renderingContext_->SwapBuffers();
    ++frameCount_;
    const std::int64_t t1 = QueryPerformanceCounter();
    const std::int64_t frequency = FrameClockFrequency();
    lastFrameDuration_ = static_cast<float>(static_cast<double>(t1 - t0) / frequency);
    // An average since the last reset, not the speed of the latest frame: 120 frames in 20,000,000
    // ticks at 10,000,000 ticks per second give 60. The test avoids dividing by zero when the
    // clock has not advanced.
    if (t1 - firstFrameTime_ > 0)
      frameRate_ = static_cast<float>(static_cast<double>(std::int64_t{frameCount_} * frequency) /
                                      static_cast<double>(t1 - firstFrameTime_));
    CheckGLError();
    // Lowered by hand because Deactivate runs before the flag's scope ends; the scope itself
    // covers the case where an exception leaves the block.
    rendering_ = false;
    activation.Deactivate();
  }

  // Fired outside the block, with rendering_ down and the activation over, so a handler that calls
  // Render is not turned away by the re-entry guard.
  if (afterRender_ && OwnerIsRunningComponent()) afterRender_(this);
}

// The caller must pass a matching pair, such as gsFog with GL_FOG; a mismatch would leave the
// cache describing a state that OpenGL does not have.
void TGLSceneBuffer::ApplyStateSwitch(TGLCachedState state, GLenum cap, bool on) {
  // The cache learns the state and GL gets it directly as well, so that both agree even if
  // GL was changed behind the cache's back.
  if (on) {
    stateCache_->EnableState(state);
    glEnable(cap);
  } else {
    stateCache_->DisableState(state);
    glDisable(cap);
  }
}

// Runs for each new context and again before each frame, so state left behind by the previous
// frame does not leak into the next. It needs a current context.
void TGLSceneBuffer::SetupGLDefaults() {
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientColor_->ColorVector().Data());
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, contextOptions_.Contains(roTwoSideLighting) ? 1 : 0);

  // Scaled objects also scale their normals; without renormalising, their lighting would come out
  // too dark or too bright.
  ApplyStateSwitch(gsNormalize, GL_NORMALIZE, true);
  ApplyStateSwitch(gsDepthTest, GL_DEPTH_TEST, depthTest_);
  ApplyStateSwitch(gsCullFace, GL_CULL_FACE, faceCulling_);
  ApplyStateSwitch(gsLighting, GL_LIGHTING, lighting_);
  ApplyStateSwitch(gsFog, GL_FOG, fogEnable_);

  if (contextBlueBits_ < 0) glGetIntegerv(GL_BLUE_BITS, &contextBlueBits_);
  // Dithering is used only for coarse colour: 5 blue bits turn it on, 8 turn it off.
  ApplyStateSwitch(gsDither, GL_DITHER, contextBlueBits_ < 8);

  // With GL_LESS, a fragment at exactly the stored depth is rejected, so of two coincident
  // surfaces the one drawn first stays visible.
  glDepthFunc(GL_LESS);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

  switch (shadeModel_) {
    case smDefault:
    case smSmooth:
      glShadeModel(GL_SMOOTH);
      break;
    case smFlat:
      glShadeModel(GL_FLAT);
      break;
    default:
      RaiseAssertion("Unknown shade model");
  }
}

void TGLSceneBuffer::ClearBuffers() {
  // Depth is cleared even when DepthTest is off. The colour bit is left out when there is no
  // colour buffer or when roNoColorBufferClear asks to keep the previous picture.
  GLbitfield bits = GL_DEPTH_BUFFER_BIT;
  if (!contextOptions_.Contains(roNoColorBuffer) && !contextOptions_.Contains(roNoColorBufferClear))
    bits |= GL_COLOR_BUFFER_BIT;
  if (contextOptions_.Contains(roStencilBuffer)) bits |= GL_STENCIL_BUFFER_BIT;
  glClear(bits);
}

void TGLSceneBuffer::RenderScene(const TRectangle& viewport, int dpi, TDrawState drawState,
                                 TGLBaseSceneObject* baseObject) {
  // Comes first because the event handlers, the lights and the scene all rely on the matrices of
  // this frame.
  PrepareMatrices(viewport, dpi, nullptr);
  // The detour through the null mode makes every routed entry point be assigned again.
  MapTexCoordToNull();
  MapTexCoordToMain();

  if (onRenderStart_) onRenderStart_(this);
  if (beforeRender_ && OwnerIsRunningComponent()) beforeRender_(this);

  if (TGLScene* scene = SceneOf(camera_)) {
    if (contextMaxLights_ <= 0) glGetIntegerv(GL_MAX_LIGHTS, &contextMaxLights_);
    scene->ApplyLights(contextMaxLights_, *stateCache_, modelViewMatrix_);
    // Fog is set once more after OnRenderStart and BeforeRender, whose handlers are free to change
    // OpenGL state. The parameters are sent only when fog is on.
    if (fogEnable_) {
      glEnable(GL_FOG);
      fogEnvironment_->ApplyFog();
    } else {
      glDisable(GL_FOG);
    }
    scene->DrawScene(this, viewport.Width, viewport.Height, drawState, baseObject);
  }

  if (postRender_ && OwnerIsRunningComponent()) postRender_(this);
  // Each PushModelViewMatrix made while drawing needs its pop before the frame ends, or the next
  // frame would start with leftovers on the stack.
  WB_ASSERT(modelViewStack_.empty(), "Unbalance Push/PopModelViewMatrix.");
}

void TGLSceneBuffer::PrepareMatrices(const TRectangle& viewport, int dpi,
                                     const TGLPickRectangle* pickRectangle) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The pick matrix must be multiplied in before the camera's projection, since OpenGL applies the
  // last multiplied matrix to vertices first. Window Y points down and OpenGL's points up: in a
  // viewport 480 high, a rectangle from Top 100 to Bottom 110 has its centre at 480 - 105 = 375.
  // Left 10 and Right 15 give 25 / 2 = 12.
  if (pickRectangle != nullptr) {
    GLint glViewportRect[4] = {viewport.Left, viewport.Top, viewport.Width, viewport.Height};
    // Integer division truncates towards zero, as the pick centre is defined.
    gluPickMatrix((pickRectangle->Left + pickRectangle->Right) / 2,
                  viewport.Height - (pickRectangle->Top + pickRectangle->Bottom) / 2,
                  std::abs(pickRectangle->Right - pickRectangle->Left),
                  std::abs(pickRectangle->Bottom - pickRectangle->Top), glViewportRect);
  }
  // Holds what precedes the camera's projection: the identity in a normal frame, the pick matrix
  // in a picking pass.
  ReadMatrix(GL_PROJECTION_MATRIX, baseProjectionMatrix_);
  if (camera_ != nullptr) {
    camera_->ApplyProjection(viewport, viewport.Width, viewport.Height, dpi);
    ReadMatrix(GL_PROJECTION_MATRIX, projectionMatrix_);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Without a camera, projectionMatrix_ and cameraAbsolutePosition_ keep their earlier values,
  // while modelViewMatrix_ becomes the identity.
  if (camera_ != nullptr) {
    if (TGLScene* scene = SceneOf(camera_)) scene->SetCurrentCamera(camera_);
    camera_->ApplyView();
    cameraAbsolutePosition_ = PointFromVec4(camera_->WorldPosition());
  }
  ReadMatrix(GL_MODELVIEW_MATRIX, modelViewMatrix_);
}

// ---------------------------------------------------------------------------------------
// Model-view stack

void TGLSceneBuffer::PushModelViewMatrix(const TMatrix& newMatrix) {
  // Only the buffer's own copy changes; code that wants OpenGL to use newMatrix must load it there
  // itself.
  modelViewStack_.push_back(modelViewMatrix_);
  modelViewMatrix_ = newMatrix;
}

void TGLSceneBuffer::PopModelViewMatrix() {
  WB_ASSERT(!modelViewStack_.empty(), "Unbalanced PopModelViewMatrix");
  modelViewMatrix_ = modelViewStack_.back();
  modelViewStack_.pop_back();
}

// ---------------------------------------------------------------------------------------
// Frame-rate monitor

void TGLSceneBuffer::ResetFrameRateMonitor() {
  // A frame count of zero is what makes the next Render take a new start time. LastFrameDuration
  // is left as it was.
  frameRate_ = 0.0f;
  frameCount_ = 0;
  firstFrameTime_ = 0;
}

// ---------------------------------------------------------------------------------------
// Picking

TAffineVector TGLSceneBuffer::ScreenToWorld(const TAffineVector& screenPoint) const {
  // With no camera there is nothing to project back through, so the point comes back unchanged.
  if (camera_ == nullptr) return screenPoint;
  double modelView[16];
  double projection[16];
  const float* mv = modelViewMatrix_.Data();
  const float* pr = projectionMatrix_.Data();
  // gluUnProject takes doubles; the element order is kept, as both sides use OpenGL's layout.
  for (int i = 0; i < 16; ++i) {
    modelView[i] = mv[i];
    projection[i] = pr[i];
  }
  // The viewport maps pixels to the range -1 to 1: at 640 by 480, the point (320, 240, 0) becomes
  // (0, 0, -1), the centre of the near plane.
  const GLint viewport[4] = {viewPort_.Left, viewPort_.Top, viewPort_.Width, viewPort_.Height};
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  // The status is ignored: a singular matrix leaves the zero result.
  gluUnProject(screenPoint.X, screenPoint.Y, screenPoint.Z, modelView, projection, viewport, &x,
               &y, &z);
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

TVector4f TGLSceneBuffer::ScreenToWorld(const TVector4f& screenPoint) const {
  return PointFromAffine(ScreenToWorld(Vec3FromVec4(screenPoint)));
}

TVector4f TGLSceneBuffer::ScreenToRayDirection(const TVector4f& screenPoint) const {
  // Runs from the camera position to the unprojected point and is not normalised, so its length
  // depends on the depth given in Z.
  TVector4f direction = Vec4Sub(ScreenToWorld(PointFromVec4(screenPoint)), cameraAbsolutePosition_);
  direction.W = 0.0f;
  return direction;
}

// Solves start + t * direction for the plane. Give planeNormal a W of 0, so that differing W
// values of the points cannot enter the dot products.
bool TGLSceneBuffer::IntersectScreenRayWithPlane(const TVector4f& screenPoint,
                                                 const TVector4f& planePoint,
                                                 const TVector4f& planeNormal,
                                                 TVector4f& intersection) const {
  if (camera_ == nullptr) return false;
  const TVector4f start = cameraAbsolutePosition_;
  const TVector4f direction = ScreenToRayDirection(screenPoint);
  bool hit = false;
  const float d = Vec4Dot(direction, planeNormal);
  // A value of d near zero means the ray runs along the plane and dividing by it would be
  // meaningless. d also grows with the lengths of the direction and the normal, so very short
  // vectors can count as parallel.
  if (d < -cParallelEpsilon || d > cParallelEpsilon) {
    // With the eye at (0, 10, 0), direction (0, -2, 1) and the plane Y = 0, d is -2 and t is -10 /
    // -2 = 5, so the hit is (0, 0, 5). A t of zero or less puts the plane at or behind the eye and
    // counts as a miss.
    const float t = Vec4Dot(Vec4Sub(planePoint, start), planeNormal) * (1.0f / d);
    if (t > 0) {
      intersection = Vec4AddScaled(start, direction, t);
      hit = true;
    }
  }
  // Set on a miss as well, where X, Y and Z keep the caller's values; only the early return
  // without a camera leaves the whole vector alone.
  intersection.W = 1.0f;
  return hit;
}

bool TGLSceneBuffer::IntersectScreenRayWithPlaneXZ(const TVector4f& screenPoint, float planeY,
                                                   TVector4f& intersection) const {
  const bool hit = IntersectScreenRayWithPlane(screenPoint, TVector4f{0.0f, planeY, 0.0f, 0.0f},
                                               TVector4f{0.0f, 1.0f, 0.0f, 0.0f}, intersection);
  // Replaces the W of 1 set by the general method, on a hit or a miss, so callers must set W to 1
  // before transforming the result as a point.
  intersection.W = 0.0f;
  return hit;
}

}  // namespace WaterBasin
