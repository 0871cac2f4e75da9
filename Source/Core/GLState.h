// The per-buffer cache of OpenGL server state: enable switches, material colours, polygon
// modes, texture bindings, the texture matrix and the front-face winding. Repeated
// requests for the state already set cost no OpenGL call.
//
// The cache must stay in step with OpenGL: nothing outside it may switch a cached state
// directly (or it must restore it before the next cached request).
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "../Framework/Sets.h"
#include "../Base/VectorTypes.h"

namespace WaterBasin {

// The switches the cache tracks, with the OpenGL capability of each in GLStateSwitch.
enum TGLCachedState : std::uint8_t {
  gsAlphaTest,
  gsAutoNormal,
  gsBlend,
  gsColorMaterial,
  gsCullFace,
  gsDepthTest,
  gsDither,
  gsFog,
  gsLighting,
  gsLineSmooth,
  gsLineStipple,
  gsLogicOp,
  gsNormalize,
  gsPointSmooth,
  gsPolygonSmooth,
  gsPolygonStipple,
  gsScissorTest,
  gsStencilTest,
  gsTexture1D,
  gsTexture2D,
  gsTextureCubeMap,
};
using TGLStates = TSet<TGLCachedState>;

// The OpenGL capability switched by a cached state.
GLenum GLStateSwitch(TGLCachedState state);

// What was last sent for one OpenGL light. Positions and spot directions are kept with the
// modelview they were sent under (view, then model), because OpenGL stores them in eye
// coordinates. Unknown values are NaN, which equals nothing, so that they are always sent.
struct TGLSentLight {
  std::int8_t Enabled;  // -1 unknown, 0 off, 1 on
  TMatrix View, Model;
  TVector4f Position, SpotDirection, Ambient, Diffuse, Specular;
  float SpotExponent, SpotCutOff, ConstAttenuation, LinearAttenuation, QuadraticAttenuation;
};

class TGLStateCache {
public:
  static constexpr int cTextureUnits = 8;
  static constexpr int cLights = 8;

  // All caches empty (zero), winding counter-clockwise, texture matrix identity.
  // Issues no OpenGL call.
  TGLStateCache();

  TGLStates States() const { return states_; }
  void EnableState(TGLCachedState state);
  void DisableState(TGLCachedState state);

  // `face` is GL_FRONT or GL_BACK (other values are ignored). Sends, in this order and
  // only where the cache differs: shininess, emission (RGB compared), ambient (RGB),
  // diffuse (RGBA), specular (RGB).
  void SetMaterialColors(GLenum face, const TVector4f& emission, const TVector4f& ambient,
                         const TVector4f& diffuse, const TVector4f& specular, int shininess);
  // Changes only the alpha of the cached diffuse colour of GL_FRONT or GL_BACK.
  void SetMaterialAlpha(GLenum face, float alpha);
  // Sends OpenGL's default material to both faces and poisons the colour caches so that
  // the next request of any colour is always sent.
  void ResetMaterialColors();

  // GL_FRONT, GL_BACK or GL_FRONT_AND_BACK; any other face is ignored.
  void SetPolygonMode(GLenum face, GLenum mode);
  void ResetPolygonModes();

  // Binds `handle` to `target` unless it is already cached for `unit` (0..7); the caller
  // has made `unit` active. The cache is per unit, not per target.
  void BindTexture(int unit, GLenum target, GLuint handle);
  void ResetTextureBindings();

  void SetTextureMatrix(const TMatrix& m);
  void ResetTextureMatrix();

  void InvertFrontFace();
  void ResetFrontFace();

  // Lights 0..7. The switch: glEnable / glDisable(GL_LIGHT0 + index) unless it is known to
  // be so already. The parameters: what was last sent, for the scene to send only what
  // differs (TGLScene::ApplyLights with a cache). Out-of-range indices are ignored / null.
  void SetLightEnabled(int index, bool on);
  TGLSentLight* SentLight(int index);
  // Every light switch and parameter unknown: the next request sends.
  void ResetLights();

  // Polygon modes, material colours, texture bindings and winding, in this order. The
  // enabled states, the texture-matrix flag and the lights are kept: they always mirror
  // OpenGL (lights are set only through ApplyLights, once per frame before the objects).
  void ResetAll();

  // Takes every cached value from the current context, which must be made current first: a
  // new context starts from OpenGL's defaults, whatever the previous context was left with.
  // Lights and texture bindings become unknown (the cache is per unit, OpenGL's per target). Issues
  // only queries.
  void ReadCurrentContext();

private:
  struct FaceColors {
    TVector4f Emission, Ambient, Diffuse, Specular;
  };
  static int FaceIndex(GLenum face);

  FaceColors colors_[2];    // GL_FRONT, GL_BACK
  int shininess_[2] = {0, 0};
  TGLStates states_;
  std::int32_t textureBindings_[cTextureUnits] = {};  // -1: nothing known
  GLenum polygonModes_[2] = {0, 0};                   // 0: nothing known
  bool frontFaceCCW_ = true;
  bool textureMatrixIsIdentity_ = true;
  TGLSentLight sentLights_[cLights];
};

}  // namespace WaterBasin
