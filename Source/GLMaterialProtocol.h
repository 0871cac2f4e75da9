// What the render traversal needs of a material: apply it once before an object's
// geometry, then draw the geometry and unapply it until it answers False (a multi-pass
// material asks for the geometry again without being applied again), and whether it
// blends, which decides the drawing order of blended objects.
//
// The material classes implement this protocol. TGLDefaultMaterial is the behaviour of a
// material whose properties all keep their defaults, so that objects carrying one draw the
// way they will with a freshly created material.
#pragma once

#include "GLRenderContextInfo.h"

class TGLMaterialProtocol {
public:
  TGLMaterialProtocol() = default;
  TGLMaterialProtocol(const TGLMaterialProtocol&) = delete;
  TGLMaterialProtocol& operator=(const TGLMaterialProtocol&) = delete;
  virtual ~TGLMaterialProtocol() = default;

  // State changes before the geometry is drawn; called once per draw of the object.
  virtual void Apply(TRenderContextInfo& rci) = 0;
  // State restoration after one pass; True asks the caller to draw the geometry again.
  virtual bool UnApply(TRenderContextInfo& rci) = 0;
  // True when the object must be drawn after the opaque ones, back to front.
  virtual bool Blended() const = 0;
};

// Default face colours (OpenGL's own default material): ambient 0.2, diffuse 0.8,
// specular and emission black, shininess 0, filled polygons, buffer-default face culling,
// opaque blending, no options and no texture.
class TGLDefaultMaterial final : public TGLMaterialProtocol {
public:
  // Sends the front colours through the state cache when lighting is on (the diffuse colour
  // as the vertex colour when it is off), sets up face culling from the buffer's setting
  // (with the back colours when back faces are visible) and switches blending and alpha
  // testing off.
  void Apply(TRenderContextInfo& rci) override;
  // Nothing to restore; one pass.
  bool UnApply(TRenderContextInfo& rci) override;
  bool Blended() const override { return false; }
};
