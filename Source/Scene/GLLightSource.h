// A light source: a scene object that stands for one OpenGL light. It draws nothing; its
// place in the tree gives the light its position (or direction) and its properties become
// the OpenGL light parameters, which the scene sends once per frame (TGLScene::ApplyLights).
#pragma once

#include <cstdint>
#include <memory>

#include "../Core/GLState.h"
#include "../Materials/GLColor.h"
#include "GLSceneObject.h"

namespace WaterBasin {

enum TLightStyle : std::uint8_t {
  lsSpot,      // positional, with a cone when the cut-off is below 180
  lsOmni,      // positional, all directions
  lsParallel,  // directional, along the spot direction carried by the light's own matrix
};

class TGLLightSource : public TGLBaseSceneObject {
public:
  explicit TGLLightSource(TComponent* AOwner);
  ~TGLLightSource() override;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another light: every light property, then the base assignment.
  void Assign(const TPersistent* Source) override;
  // The base behaviour; a change of the spot direction also marks the model matrix changed.
  void CoordinatesChanged(TGLCoordinates* Sender) override;

  // GL_LIGHT0 + slot, given by the scene when the light joins it; 0 before.
  std::uint32_t GLLightId() const { return glLightId_; }

  // --- Properties ----------------------------------------------------------------------

  TGLCoordinates* SpotDirection() const { return spotDirection_.get(); }
  // Copies the value quietly, then forces W to 0 (which signals).
  void SetSpotDirection(const TGLCoordinates& value);
  float SpotExponent() const { return spotExponent_; }
  void SetSpotExponent(float value);
  // Degrees: accepted in 0..90 and 180, anything else is ignored.
  float SpotCutOff() const { return spotCutOff_; }
  void SetSpotCutOff(float value);
  float ConstAttenuation() const { return constAttenuation_; }
  void SetConstAttenuation(float value);
  float LinearAttenuation() const { return linearAttenuation_; }
  void SetLinearAttenuation(float value);
  float QuadraticAttenuation() const { return quadraticAttenuation_; }
  void SetQuadraticAttenuation(float value);
  bool Shining() const { return shining_; }
  void SetShining(bool value);
  TGLColor* Ambient() const { return ambient_.get(); }
  TGLColor* Diffuse() const { return diffuse_.get(); }
  TGLColor* Specular() const { return specular_.get(); }
  // Copy the given colour's components into the light's own colour, then signal.
  void SetAmbient(const TGLColor& value);
  void SetDiffuse(const TGLColor& value);
  void SetSpecular(const TGLColor& value);
  TLightStyle LightStyle() const { return lightStyle_; }
  void SetLightStyle(TLightStyle value);

  // --- Sending to OpenGL ---------------------------------------------------------------

  // Multiplies onto the modelview matrix the frame the light's position is given in (its
  // own world matrix for lsParallel, its parent's otherwise) and sends GL_POSITION: the
  // spot direction (W 0) for lsParallel, the position (W 1) otherwise.
  void ApplyPosition() const;
  // Sends colours, spot and attenuation parameters.
  void ApplyParameters() const;
  // Both, sending only what differs from `sent` (then updated), in the same order. The
  // position and spot direction go again when they or the modelview they are sent under
  // (`view`, then the light's frame) changed; the light's frame is then put on the stack:
  // pushed the first time (`matrixPushed` becomes true), else popped back to `view` and
  // pushed again. The caller pops once after the last light when `matrixPushed` is set.
  void ApplyChanged(TGLSentLight& sent, const TMatrix& view, bool& matrixPushed) const;

  // --- Drawing -------------------------------------------------------------------------

  // No display list of its own.
  std::uint32_t DisplayListHandle(TRenderContextInfo& rci) override;
  // A light draws only its children.
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
  // Lights cannot be hit by rays.
  bool RayHit(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint = nullptr,
              TVector4f* hitNormal = nullptr) const override;

private:
  friend class TGLScene;  // gives the OpenGL light number with the slot

  std::uint32_t glLightId_ = 0;
  std::unique_ptr<TGLCoordinates> spotDirection_;
  float spotExponent_ = 0.0f;
  float spotCutOff_ = 180.0f;
  float constAttenuation_ = 1.0f;
  float linearAttenuation_ = 0.0f;
  float quadraticAttenuation_ = 0.0f;
  bool shining_ = true;
  std::unique_ptr<TGLColor> ambient_;
  std::unique_ptr<TGLColor> diffuse_;
  std::unique_ptr<TGLColor> specular_;
  TLightStyle lightStyle_ = lsSpot;
};

}  // namespace WaterBasin
