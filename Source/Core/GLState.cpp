// The state cache: OpenGL switches, material colours and bindings set only when they change.
#include "GLState.h"

#include <cstring>

#include "../Base/OpenGL1x.h"

namespace WaterBasin {

namespace {

// The entries stand in the order of TGLCachedState, because a state's value is used directly as
// the index: gsCullFace is 4 and finds GL_CULL_FACE, the fifth entry. A new state needs the same
// position in both lists.
constexpr GLenum cStateSwitches[] = {
    GL_ALPHA_TEST,      GL_AUTO_NORMAL,     GL_BLEND,          GL_COLOR_MATERIAL,
    GL_CULL_FACE,       GL_DEPTH_TEST,      GL_DITHER,         GL_FOG,
    GL_LIGHTING,        GL_LINE_SMOOTH,     GL_LINE_STIPPLE,   GL_LOGIC_OP,      
    GL_NORMALIZE,       GL_POINT_SMOOTH,    GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
    GL_SCISSOR_TEST,    GL_STENCIL_TEST,    GL_TEXTURE_1D,     GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP,
};
// Stops the build when an entry is missing or surplus. Two swapped entries keep the count and
// pass, so the order has to be checked by eye.
static_assert(sizeof(cStateSwitches) / sizeof(cStateSwitches[0]) == gsTextureCubeMap + 1);

// Exact comparison without a tolerance, so even the smallest change of a component counts as a new
// colour and is sent.
bool SameRGB(const TVector4f& a, const TVector4f& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

bool SameRGBA(const TVector4f& a, const TVector4f& b) { return SameRGB(a, b) && a.W == b.W; }

bool SameMatrix(const TMatrix& a, const TMatrix& b) {
  for (int row = 0; row < 4; ++row)
    if (!SameRGBA(a[row], b[row])) return false;
  return true;
}

}  // namespace

GLenum GLStateSwitch(TGLCachedState state) { return cStateSwitches[state]; }

TGLStateCache::TGLStateCache() { ResetLights(); }

void TGLStateCache::SetLightEnabled(int index, bool on) {
  if (index < 0 || index >= cLights) return;
  std::int8_t& enabled = sentLights_[index].Enabled;
  // The unknown value -1 equals neither 0 nor 1, so after ResetLights the first request for a
  // light reaches OpenGL whichever way it goes.
  if (enabled == (on ? 1 : 0)) return;
  enabled = on ? 1 : 0;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(index);
  if (on)
    glEnable(light);
  else
    glDisable(light);
}

TGLSentLight* TGLStateCache::SentLight(int index) {
  return index >= 0 && index < cLights ? &sentLights_[index] : nullptr;
}

void TGLStateCache::ResetLights() {
  // All bits set: Enabled -1 and every float a NaN.
  std::memset(static_cast<void*>(sentLights_), 0xFF, sizeof(sentLights_));
}

void TGLStateCache::EnableState(TGLCachedState state) {
  // The set decides alone whether OpenGL is called. If it disagreed with the context, the request
  // would be dropped here and the switch would stay wrong.
  if (states_.Contains(state)) return;
  states_.Include(state);
  glEnable(cStateSwitches[state]);
}

void TGLStateCache::DisableState(TGLCachedState state) {
  if (!states_.Contains(state)) return;
  states_.Exclude(state);
  glDisable(cStateSwitches[state]);
}

// Index into colors_ and shininess_. GL_FRONT_AND_BACK gives -1 as well, so a material for both
// faces takes one call per face.
int TGLStateCache::FaceIndex(GLenum face) {
  if (face == GL_FRONT) return 0;
  if (face == GL_BACK) return 1;
  return -1;
}

// Each property is compared and stored by itself, so a material that differs only in emission
// costs one call. Alpha counts for diffuse alone, because OpenGL's lighting takes the alpha of a
// lit vertex from the diffuse colour. Going from alpha 1 to 0.5 with the same RGB therefore
// resends diffuse but leaves ambient, emission and specular alone.
void TGLStateCache::SetMaterialColors(GLenum face, const TVector4f& emission,
                                      const TVector4f& ambient, const TVector4f& diffuse,
                                      const TVector4f& specular, int shininess) {
  const int i = FaceIndex(face);
  if (i < 0) return;
  FaceColors& cached = colors_[i];
  if (shininess_[i] != shininess) {
    shininess_[i] = shininess;
    glMateriali(face, GL_SHININESS, shininess);
  }
  if (!SameRGB(cached.Emission, emission)) {
    cached.Emission = emission;
    glMaterialfv(face, GL_EMISSION, emission.Data());
  }
  if (!SameRGB(cached.Ambient, ambient)) {
    cached.Ambient = ambient;
    glMaterialfv(face, GL_AMBIENT, ambient.Data());
  }
  if (!SameRGBA(cached.Diffuse, diffuse)) {
    cached.Diffuse = diffuse;
    glMaterialfv(face, GL_DIFFUSE, diffuse.Data());
  }
  if (!SameRGB(cached.Specular, specular)) {
    cached.Specular = specular;
    glMaterialfv(face, GL_SPECULAR, specular.Data());
  }
}

// OpenGL takes the diffuse colour as a whole, so the cached RGB is sent along with the new alpha.
// The cache must therefore already hold a real diffuse colour for this face, from
// SetMaterialColors or ReadCurrentContext.
void TGLStateCache::SetMaterialAlpha(GLenum face, float alpha) {
  const int i = FaceIndex(face);
  if (i < 0) return;
  TVector4f& diffuse = colors_[i].Diffuse;
  if (diffuse.W == alpha) return;
  diffuse.W = alpha;
  glMaterialfv(face, GL_DIFFUSE, diffuse.Data());
}

void TGLStateCache::ResetMaterialColors() {
  static constexpr GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  static constexpr GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static constexpr GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  // 0x7F7F7F7F is a float near 3.4e38 that no real colour has, so the next request of
  // any colour, black included, is sent.
  std::memset(static_cast<void*>(colors_), 0x7F, sizeof(colors_));
  // Shininess is not poisoned like the colours: 0 has just been sent to both faces, so the cache
  // is exact and a request for 0 needs no call.
  shininess_[0] = shininess_[1] = 0;
}

void TGLStateCache::SetPolygonMode(GLenum face, GLenum mode) {
  switch (face) {
    case GL_FRONT:
      if (polygonModes_[0] == mode) return;
      polygonModes_[0] = mode;
      break;
    case GL_BACK:
      if (polygonModes_[1] == mode) return;
      polygonModes_[1] = mode;
      break;
    case GL_FRONT_AND_BACK:
      // One matching face is not enough to skip the call. With front GL_LINE and back GL_FILL, a
      // request for GL_LINE on both must still be sent for the back.
      if (polygonModes_[0] == mode && polygonModes_[1] == mode) return;
      polygonModes_[0] = polygonModes_[1] = mode;
      break;
    default:
      return;
  }
  glPolygonMode(face, mode);
}

// Makes no OpenGL call. No polygon mode has the value 0, so the next SetPolygonMode for either
// face is sent.
void TGLStateCache::ResetPolygonModes() { polygonModes_[0] = polygonModes_[1] = 0; }

// The unit only selects the cache slot, while glBindTexture acts on whichever unit is active. The
// handle is kept signed so that -1 can mean unknown, distinct from handle 0, which unbinds the
// texture.
void TGLStateCache::BindTexture(int unit, GLenum target, GLuint handle) {
  if (unit < 0 || unit >= cTextureUnits) return;
  const auto cached = static_cast<std::int32_t>(handle);
  if (textureBindings_[unit] == cached) return;
  glBindTexture(target, handle);
  textureBindings_[unit] = cached;
}

void TGLStateCache::ResetTextureBindings() {
  for (std::int32_t& binding : textureBindings_) binding = -1;
}

// Loads the matrix without comparing it to the last one; only the identity is remembered, which
// lets ResetTextureMatrix cost nothing when no texture matrix was set.
void TGLStateCache::SetTextureMatrix(const TMatrix& m) {
  textureMatrixIsIdentity_ = false;
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m.Data());
  // Leaves the modelview stack selected, as ResetTextureMatrix does too, so that matrix calls made
  // afterwards do not land on the texture matrix.
  glMatrixMode(GL_MODELVIEW);
}

void TGLStateCache::ResetTextureMatrix() {
  if (textureMatrixIsIdentity_) return;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  textureMatrixIsIdentity_ = true;
}

// Two calls cancel out, so nested inversions work as long as each is paired with a second call.
void TGLStateCache::InvertFrontFace() {
  glFrontFace(frontFaceCCW_ ? GL_CW : GL_CCW);
  frontFaceCCW_ = !frontFaceCCW_;
}

void TGLStateCache::ResetFrontFace() {
  glFrontFace(GL_CCW);
  frontFaceCCW_ = true;
}

void TGLStateCache::ReadCurrentContext() {
  // Starts from an empty set because the loop only adds states; one left from the previous context
  // would otherwise survive.
  states_ = {};
  for (int i = gsAlphaTest; i <= gsTextureCubeMap; ++i) {
    const auto state = static_cast<TGLCachedState>(i);
    // Without cube maps the switch cannot be on, and asking for it would be an error.
    if (state == gsTextureCubeMap && !GL_ARB_texture_cube_map) continue;
    if (glIsEnabled(cStateSwitches[i]) == GL_TRUE) states_.Include(state);
  }
  const GLenum faces[2] = {GL_FRONT, GL_BACK};
  for (int i = 0; i < 2; ++i) {
    glGetMaterialfv(faces[i], GL_EMISSION, colors_[i].Emission.Data());
    glGetMaterialfv(faces[i], GL_AMBIENT, colors_[i].Ambient.Data());
    glGetMaterialfv(faces[i], GL_DIFFUSE, colors_[i].Diffuse.Data());
    glGetMaterialfv(faces[i], GL_SPECULAR, colors_[i].Specular.Data());
    glGetMaterialiv(faces[i], GL_SHININESS, &shininess_[i]);
  }
  GLint modes[2] = {0, 0};
  // This query returns two values, the front mode and then the back mode, so it needs an array of
  // two.
  glGetIntegerv(GL_POLYGON_MODE, modes);
  polygonModes_[0] = static_cast<GLenum>(modes[0]);
  polygonModes_[1] = static_cast<GLenum>(modes[1]);
  ResetTextureBindings();
  ResetLights();
  GLint winding = GL_CCW;
  glGetIntegerv(GL_FRONT_FACE, &winding);
  frontFaceCCW_ = winding == GL_CCW;
  TMatrix textureMatrix;
  glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix.Data());
  // The matrix is read in the same element order in which SetTextureMatrix sends it, so no
  // transposing is needed. Any element that is not exactly the identity's clears the flag, and the
  // next ResetTextureMatrix then loads the identity.
  textureMatrixIsIdentity_ = SameMatrix(textureMatrix, IdentityHmgMatrix);
}

// Polygon modes and texture bindings are merely forgotten here, while material colours and winding
// are sent to OpenGL at once. A context must therefore be current.
void TGLStateCache::ResetAll() {
  ResetPolygonModes();
  ResetMaterialColors();
  ResetTextureBindings();
  ResetFrontFace();
}

}  // namespace WaterBasin
