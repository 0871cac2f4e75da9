// The scene buffer: one rendering target and its frame. It holds the rendering context and
// the request that becomes the context's framebuffer configuration, the link to the camera
// (and through it to the scene), the per-frame OpenGL defaults, the matrices of the last
// frame, a model-view stack for camera-invariant objects, a frame-rate monitor and the
// screen-to-world picking.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Framework/Classes.h"
#include "../Scene/GLCamera.h"
#include "../Materials/GLColor.h"
#include "../Core/GLContext.h"
#include "../Core/GLMisc.h"
#include "../Scene/GLSceneBufferBase.h"
#include "../Core/GLState.h"
#include "../Framework/Graphics.h"
#include "../Base/VectorGeometry.h"

namespace WaterBasin {

class TGLBaseSceneObject;
class TGLScene;
class TGLSceneBuffer;

// An effect that a scene object hands to the buffer while it is drawn, to be rendered after
// the whole tree (none of the system's objects uses one).
class TGLAfterRenderEffect {
public:
  virtual ~TGLAfterRenderEffect() = default;
  virtual void Render(TGLSceneBuffer& buffer, TRenderContextInfo& rci) = 0;
};

enum TGLDepthPrecision { dpDefault, dp16bits, dp24bits, dp32bits };
enum TGLColorDepth { cdDefault, cd8bits, cd16bits, cd24bits };
enum TGLShadeModel { smDefault, smSmooth, smFlat };

enum TFogMode { fmLinear, fmExp, fmExp2 };
enum TFogDistance { fdDefault, fdEyeRadial, fdEyePlane };

// Fog settings of a buffer. Fog is applied only when the buffer's FogEnable is on.
class TGLFogEnvironment : public TGLUpdateAbleObject {
public:
  explicit TGLFogEnvironment(TPersistent* AOwner);

  const TGLColor& FogColor() const { return fogColor_; }
  void SetFogColor(const TGLColor& value);
  float FogStart() const { return fogStart_; }
  void SetFogStart(float value);
  float FogEnd() const { return fogEnd_; }
  void SetFogEnd(float value);
  // Density of fmExp and fmExp2 fog; 0 or more (ERangeError otherwise), 1 by default.
  float FogDensity() const { return fogDensity_; }
  void SetFogDensity(float value);
  TFogMode FogMode() const { return fogMode_; }
  void SetFogMode(TFogMode value);
  TFogDistance FogDistance() const { return fogDistance_; }
  void SetFogDistance(TFogDistance value);

  // Copies every setting from another fog environment, then signals the change.
  void Assign(const TPersistent* Source) override;
  // Sends the settings to OpenGL (GL_FOG must be enabled by the caller).
  void ApplyFog() const;

private:
  TGLColor fogColor_;
  float fogStart_ = 10.0f;
  float fogEnd_ = 1000.0f;
  float fogDensity_ = 1.0f;
  TFogMode fogMode_ = fmLinear;
  TFogDistance fogDistance_ = fdDefault;
};

// Rectangle in window pixels, Y down, used for a picking pass.
struct TGLPickRectangle {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

class TGLSceneBuffer : public TGLSceneBufferBase {
public:
  explicit TGLSceneBuffer(TPersistent* AOwner);
  ~TGLSceneBuffer() override;

  // --- published properties
  TGLFogEnvironment& FogEnvironment() { return *fogEnvironment_; }
  void SetFogEnvironment(const TGLFogEnvironment& value);
  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor value);
  TGLColor* AmbientColor() const override { return ambientColor_.get(); }
  void SetAmbientColor(const TGLColor& value);
  TContextOptions ContextOptions() const override { return contextOptions_; }
  void SetContextOptions(TContextOptions value);
  int AccumBufferBits() const { return accumBufferBits_; }
  void SetAccumBufferBits(int value);
  bool DepthTest() const override { return depthTest_; }
  void SetDepthTest(bool value);
  bool FaceCulling() const override { return faceCulling_; }
  void SetFaceCulling(bool value);
  bool FogEnable() const { return fogEnable_; }
  void SetFogEnable(bool value);
  bool Lighting() const { return lighting_; }
  void SetLighting(bool value);
  TGLAntiAliasing AntiAliasing() const { return antiAliasing_; }
  void SetAntiAliasing(TGLAntiAliasing value);
  TGLDepthPrecision DepthPrecision() const { return depthPrecision_; }
  void SetDepthPrecision(TGLDepthPrecision value);
  TGLColorDepth ColorDepth() const { return colorDepth_; }
  void SetColorDepth(TGLColorDepth value);
  TGLShadeModel ShadeModel() const { return shadeModel_; }
  void SetShadeModel(TGLShadeModel value);

  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent value) { onChange_ = std::move(value); }
  const TNotifyEvent& OnStructuralChange() const { return onStructuralChange_; }
  void SetOnStructuralChange(TNotifyEvent value) { onStructuralChange_ = std::move(value); }
  const TNotifyEvent& BeforeRender() const { return beforeRender_; }
  void SetBeforeRender(TNotifyEvent value) { beforeRender_ = std::move(value); }
  const TNotifyEvent& PostRender() const { return postRender_; }
  void SetPostRender(TNotifyEvent value) { postRender_ = std::move(value); }
  const TNotifyEvent& AfterRender() const { return afterRender_; }
  void SetAfterRender(TNotifyEvent value) { afterRender_ = std::move(value); }
  const TNotifyEvent& OnRenderStart() const { return onRenderStart_; }
  void SetOnRenderStart(TNotifyEvent value) { onRenderStart_ = std::move(value); }

  // --- state of the buffer and of its last frame
  TGLStateCache& StateCache() override { return *stateCache_; }
  bool Rendering() const { return rendering_; }
  TGLContext* RenderingContext() const override { return renderingContext_.get(); }
  // Effects collected while the tree is drawn; the scene empties the list before drawing
  // and renders them after the tree.
  std::vector<TGLAfterRenderEffect*>& AfterEffects() { return afterEffects_; }
  void ClearAfterEffects() override { afterEffects_.clear(); }
  void RenderAfterEffects(TRenderContextInfo& rci) override;
  const TMatrix& ProjectionMatrix() const { return projectionMatrix_; }
  const TMatrix& ModelViewMatrix() const override { return modelViewMatrix_; }
  const TMatrix& BaseProjectionMatrix() const { return baseProjectionMatrix_; }
  TVector4f CameraAbsolutePosition() const override { return cameraAbsolutePosition_; }
  const TRectangle& ViewPort() const { return viewPort_; }
  float BackgroundAlpha() const { return backgroundAlpha_; }
  void SetBackgroundAlpha(float value) { backgroundAlpha_ = value; }
  int RenderDPI() const override { return renderDPI_; }

  TGLCamera* Camera() const override { return camera_; }
  // Accepts only a camera that belongs to a scene; any other camera leaves Camera nil.
  void SetCamera(TGLCamera* value);
  // The camera is being freed (its free notification): Camera becomes nil without the
  // camera being touched, as it is partly destroyed and has already left its scene; the
  // buffer leaves the scene it attached itself to.
  void CameraDestroying();

  // --- context
  void CreateRenderingContext(TGLOutputDevice outputDevice, bool memoryContext);
  void DestroyRenderingContext();
  bool HasRenderingContext() const { return renderingContext_ != nullptr; }
  // Copies the buffer's request (options, bit depths, antialiasing) into a new context, lets
  // it stay current between frames (TGLContext::SetStaysCurrentWhenIdle), then hands the
  // context to OnContextRequest.
  void ApplyContextRequest(TGLContext& context) const;
  // Lets an off-screen viewer adjust the request of its memory context.
  using TGLContextRequestEvent = std::function<void(TGLContext& context)>;
  const TGLContextRequestEvent& OnContextRequest() const { return onContextRequest_; }
  void SetOnContextRequest(TGLContextRequestEvent value) { onContextRequest_ = std::move(value); }

  // --- frame
  void Resize(int width, int height);
  void Render(TGLBaseSceneObject* baseObject = nullptr);
  void SetupGLDefaults();
  void ClearBuffers();
  void RenderScene(const TRectangle& viewport, int dpi, TDrawState drawState,
                   TGLBaseSceneObject* baseObject);
  void PrepareMatrices(const TRectangle& viewport, int dpi,
                       const TGLPickRectangle* pickRectangle);

  // --- model-view stack for camera-invariant objects (OpenGL is not touched)
  void PushModelViewMatrix(const TMatrix& newMatrix) override;
  void PopModelViewMatrix() override;

  // --- frame-rate monitor
  void ResetFrameRateMonitor();
  float FrameRate() const { return frameRate_; }
  int FrameCount() const { return frameCount_; }
  float LastFrameDuration() const { return lastFrameDuration_; }

  // --- picking with the matrices of the last frame; screen points are in OpenGL window
  // coordinates (Y up from the bottom of the viewport, Z the depth, 0 = near plane)
  TAffineVector ScreenToWorld(const TAffineVector& screenPoint) const;
  TVector4f ScreenToWorld(const TVector4f& screenPoint) const;
  TVector4f ScreenToRayDirection(const TVector4f& screenPoint) const;
  bool IntersectScreenRayWithPlane(const TVector4f& screenPoint, const TVector4f& planePoint,
                                   const TVector4f& planeNormal, TVector4f& intersection) const;
  bool IntersectScreenRayWithPlaneXZ(const TVector4f& screenPoint, float planeY,
                                     TVector4f& intersection) const;

  // Change signal (from the buffer's properties, its colours and its scene): fires
  // OnChange with the buffer as Sender.
  void SignalChange(TObject* Sender) override;
  void NotifyChange(TObject* Sender) override { SignalChange(Sender); }
  // Structural change: fires OnStructuralChange with the buffer as Sender.
  void NotifyStructuralChange();

private:
  bool OwnerIsDesigning() const;
  bool OwnerIsRunningComponent() const;
  void ApplyStateSwitch(TGLCachedState state, GLenum cap, bool on);
  void DetachFromScene();

  std::unique_ptr<TGLFogEnvironment> fogEnvironment_;
  TColor backgroundColor_;
  std::unique_ptr<TGLColor> ambientColor_;
  TContextOptions contextOptions_;
  int accumBufferBits_ = 0;
  bool depthTest_ = true;
  bool faceCulling_ = true;
  bool fogEnable_ = false;
  bool lighting_ = true;
  TGLAntiAliasing antiAliasing_ = aaDefault;
  TGLDepthPrecision depthPrecision_ = dpDefault;
  TGLColorDepth colorDepth_ = cdDefault;
  TGLShadeModel shadeModel_ = smDefault;
  TNotifyEvent onChange_;
  TNotifyEvent onStructuralChange_;
  TNotifyEvent beforeRender_;
  TNotifyEvent postRender_;
  TNotifyEvent afterRender_;

  std::unique_ptr<TGLStateCache> stateCache_;
  bool rendering_ = false;
  std::unique_ptr<TGLContext> renderingContext_;
  // Answers of the rendering context that cannot change while it lives, asked at its first
  // frame (a negative blue-bit count and no lights: not asked yet).
  GLint contextBlueBits_ = -1;
  GLint contextMaxLights_ = 0;
  std::vector<TGLAfterRenderEffect*> afterEffects_;
  TMatrix projectionMatrix_ = IdentityHmgMatrix;
  TMatrix modelViewMatrix_ = IdentityHmgMatrix;
  std::vector<TMatrix> modelViewStack_;
  TMatrix baseProjectionMatrix_ = IdentityHmgMatrix;
  TVector4f cameraAbsolutePosition_{0.0f, 0.0f, 0.0f, 1.0f};
  TRectangle viewPort_{0, 0, 1, 1};
  float backgroundAlpha_ = 1.0f;
  int renderDPI_ = 96;
  TGLCamera* camera_ = nullptr;
  // The scene this buffer attached itself to for its frames; it is detached from it when
  // the camera or the context goes (a camera being freed has already left its scene).
  TGLScene* attachedScene_ = nullptr;
  int frameCount_ = 0;
  float frameRate_ = 0.0f;
  std::int64_t firstFrameTime_ = 0;
  float lastFrameDuration_ = 0.0f;
  TNotifyEvent onRenderStart_;
  TGLContextRequestEvent onContextRequest_;
};

}  // namespace WaterBasin
