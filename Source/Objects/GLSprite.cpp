// The sprite: a camera-facing rectangle.
#include "GLSprite.h"

#include <algorithm>
#include <cmath>

#include "../Base/OpenGL1x.h"
#include "../Base/XOpenGL.h"
#include "GLShapeChecks.h"

namespace WaterBasin {

namespace {

// Pops the modelview matrix on every exit.
class TMatrixScope {
public:
  TMatrixScope() { glPushMatrix(); }
  ~TMatrixScope() { glPopMatrix(); }
  TMatrixScope(const TMatrixScope&) = delete;
  TMatrixScope& operator=(const TMatrixScope&) = delete;
};

}  // namespace

TGLSprite::TGLSprite(TComponent* AOwner) : TGLSceneObject(AOwner) {}

TGLBaseSceneObject* TGLSprite::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLSprite(AOwner);
}

void TGLSprite::Assign(const TPersistent* Source) {
  if (const auto* sprite = dynamic_cast<const TGLSprite*>(Source)) {
    width_ = sprite->width_;
    height_ = sprite->height_;
    rotation_ = sprite->rotation_;
    MarkStructureChanged();
  }
  TGLSceneObject::Assign(Source);
}

void TGLSprite::SetWidth(float value) {
  if (ShapeChecks::Size(value, "Width") == width_) return;
  width_ = value;
  MarkStructureChanged();
}

void TGLSprite::SetHeight(float value) {
  if (ShapeChecks::Size(value, "Height") == height_) return;
  height_ = value;
  MarkStructureChanged();
}

void TGLSprite::SetRotation(float value) {
  if (ShapeChecks::Finite(value, "Rotation") == rotation_) return;
  rotation_ = value;
  SignalChange(this);
}

void TGLSprite::EmitGeometry(TRenderContextInfo& rci) {
  (void)rci;
  const float w = 0.5f * width_;
  const float h = 0.5f * height_;
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  xglTexCoord2f(0.0f, 0.0f);
  glVertex3f(-w, -h, 0.0f);
  xglTexCoord2f(1.0f, 0.0f);
  glVertex3f(w, -h, 0.0f);
  xglTexCoord2f(1.0f, 1.0f);
  glVertex3f(w, h, 0.0f);
  xglTexCoord2f(0.0f, 1.0f);
  glVertex3f(-w, h, 0.0f);
  glEnd();
}

TVector4f TGLSprite::HalfExtents() const {
  const float w = 0.5f * width_;
  const float h = 0.5f * height_;
  return {w, h, std::max(w, h), 0.0f};
}

void TGLSprite::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
  if (drawSelf) {
    TMatrixScope scope;
    // The rows of the modelview's upper 3x3 are the object's axes in eye space: they become
    // the eye's own X and Y (turned by the rotation) and Z, each keeping its length, so
    // the object's scale survives and its orientation does not.
    TMatrix m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.Data());
    const float sx = Vec3Length(m[0]);
    const float sy = Vec3Length(m[1]);
    const float sz = Vec3Length(m[2]);
    const float a = DegreesToRadians(rotation_);
    const float c = std::cos(a);
    const float s = std::sin(a);
    m[0] = {c * sx, s * sx, 0.0f, 0.0f};
    m[1] = {-s * sy, c * sy, 0.0f, 0.0f};
    m[2] = {0.0f, 0.0f, sz, 0.0f};
    glLoadMatrixf(m.Data());
    TGLSceneObject::DrawSelfAndChildren(rci, true, false);
  }
  if (drawChildren) DrawChildren(0, ChildCount() - 1, rci);
}

}  // namespace WaterBasin
