#include "GLMaterialProtocol.h"

#include "GLState.h"
#include "SysUtils.h"

namespace {

constexpr TVector4f cDefaultEmission{0.0f, 0.0f, 0.0f, 1.0f};
constexpr TVector4f cDefaultAmbient{0.2f, 0.2f, 0.2f, 1.0f};
constexpr TVector4f cDefaultDiffuse{0.8f, 0.8f, 0.8f, 1.0f};
constexpr TVector4f cDefaultSpecular{0.0f, 0.0f, 0.0f, 1.0f};
constexpr int cDefaultShininess = 0;

// The lit form of default face properties: colours and polygon mode of one face.
void ApplyDefaultFace(TGLStateCache& states, GLenum face) {
  states.SetMaterialColors(face, cDefaultEmission, cDefaultAmbient, cDefaultDiffuse,
                           cDefaultSpecular, cDefaultShininess);
  states.SetPolygonMode(face, GL_FILL);
}

}  // namespace

void TGLDefaultMaterial::Apply(TRenderContextInfo& rci) {
  WB_ASSERT(rci.States != nullptr, "A material needs the render pass's state cache",
            "Source/GLMaterial");
  TGLStateCache& states = *rci.States;

  if (states.States().Contains(gsLighting)) {
    ApplyDefaultFace(states, GL_FRONT);
  } else {
    // Unlit: the diffuse colour (alpha included) becomes the vertex colour.
    glColor4fv(cDefaultDiffuse.Data());
    states.SetPolygonMode(GL_FRONT, GL_FILL);
  }

  // Buffer-default culling: follow the buffer's setting; when back faces stay visible they
  // get the back colours (always the lit form).
  if (states.States().Contains(gsCullFace)) {
    if (!rci.BufferFaceCull) {
      states.DisableState(gsCullFace);
      ApplyDefaultFace(states, GL_BACK);
    }
  } else if (rci.BufferFaceCull) {
    states.EnableState(gsCullFace);
  } else {
    ApplyDefaultFace(states, GL_BACK);
  }

  if (!rci.IgnoreBlendingRequests) {
    states.DisableState(gsBlend);
    states.DisableState(gsAlphaTest);
  }
}

bool TGLDefaultMaterial::UnApply(TRenderContextInfo& rci) {
  (void)rci;
  return false;
}
