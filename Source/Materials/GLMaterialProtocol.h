// What the render traversal needs of a material: apply it once before an object's
// geometry, then draw the geometry and unapply it until it answers False (a multi-pass
// material asks for the geometry again without being applied again), and whether it
// blends, which decides the drawing order of blended objects.
//
// TGLMaterial implements this protocol.
#pragma once

#include "../Core/GLRenderContextInfo.h"

namespace WaterBasin {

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

}  // namespace WaterBasin
