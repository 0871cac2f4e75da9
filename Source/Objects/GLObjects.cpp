// The camera-invariant base, the dummy cube and the direct-OpenGL object.
#include "GLObjects.h"

#include <GL/gl.h>


#include <cmath>
#include <cstdlib>
#include <string>

#include "../Scene/GLScene.h"
#include "../Scene/GLSceneBufferBase.h"
#include "../Core/GLState.h"
#include "../Base/XOpenGL.h"

namespace WaterBasin {


// ---------------------------------------------------------------------------------------
// TGLCameraInvariantObject

TGLCameraInvariantObject::TGLCameraInvariantObject(TComponent* AOwner)
    : TGLImmaterialSceneObject(AOwner) {}

TGLBaseSceneObject* TGLCameraInvariantObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLCameraInvariantObject(AOwner);
}

void TGLCameraInvariantObject::SetCamInvarianceMode(TGLCameraInvarianceMode value) {
  // Only stores the mode and notifies nobody; TGLDummyCube overrides this to signal the change.
  camInvarianceMode_ = value;
}

void TGLCameraInvariantObject::Assign(const TPersistent* Source) {
  // The field is written directly, so an overridden SetCamInvarianceMode does not run during an
  // assignment.
  if (const auto* other = dynamic_cast<const TGLCameraInvariantObject*>(Source))
    camInvarianceMode_ = other->camInvarianceMode_;
  TGLImmaterialSceneObject::Assign(Source);
}

void TGLCameraInvariantObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                                   bool drawChildren) {
  // Without invariance the inherited traversal does all the work, and neither the matrix stack nor
  // the buffer is touched here.
  if (camInvarianceMode_ == cimNone) {
    TGLImmaterialSceneObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
    return;
  }
  TGLSceneBufferBase* buffer = rci.Scene->CurrentBuffer();
  glPushMatrix();
  // The matrix the traversal multiplied is replaced: parents' transformations are ignored.
  switch (camInvarianceMode_) {
    case cimPosition:
      // Starts from the buffer's model-view matrix and moves to the camera, so the object's own
      // matrix, multiplied in below, acts as an offset from the camera. With the camera at (10, 0,
      // 5) and an offset of (0, 0, -2) the object's origin lands at (10, 0, 3).
      glLoadMatrixf(buffer->ModelViewMatrix().Data());
      glTranslatef(rci.CameraPosition.X, rci.CameraPosition.Y, rci.CameraPosition.Z);
      break;
    case cimOrientation:
      // No view matrix is loaded, so the camera's rotation has no effect. Flipping both Y and Z
      // amounts to a half turn about X, which keeps the winding of the faces: (1, 2, 3) becomes
      // (1, -2, -3).
      glLoadIdentity();
      glScalef(1.0f, -1.0f, -1.0f);
      break;
    default:
      // The push above must be undone before raising, as the handler further down does not cover
      // this point.
      glPopMatrix();
      RaiseAssertion("Unknown camera invariance mode");
  }
  // OpenGL multiplies on the right, so vertices pass through the object's matrix first and the
  // camera-dependent one afterwards.
  glMultMatrixf(ModelMatrix().Data());
  TMatrix current;
  glGetFloatv(GL_MODELVIEW_MATRIX, current.Data());
  // The buffer keeps a matrix stack of its own beside OpenGL's; both get an entry for the time of
  // the drawing and both must lose it again.
  buffer->PushModelViewMatrix(current);
  try {
    if (drawSelf) DrawGeometry(rci);
    // DrawChildren takes an inclusive range, 0 to 2 for three children. The count check avoids a
    // range ending at -1.
    if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
  } catch (...) {
    // Both stacks are popped before the exception travels on, so the caller finds them at the
    // depth it left them.
    buffer->PopModelViewMatrix();
    glPopMatrix();
    throw;
  }
  buffer->PopModelViewMatrix();
  glPopMatrix();
}

// ---------------------------------------------------------------------------------------
// TGLDummyCube

TGLDummyCube::TGLDummyCube(TComponent* AOwner)
    : TGLCameraInvariantObject(AOwner),
      edgeColor_(std::make_unique<TGLColor>(this, TVector4f{1.0f, 1.0f, 1.0f, 1.0f})) {
  SetObjectStyle(ObjectStyle() + TGLObjectStyle{sfDirectDraw});
}

TGLDummyCube::~TGLDummyCube() = default;

TGLBaseSceneObject* TGLDummyCube::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLDummyCube(AOwner);
}

void TGLDummyCube::SetCubeSize(float value) {
  if (value == cubeSize_) return;
  cubeSize_ = value;
  MarkStructureChanged();
}

void TGLDummyCube::SetEdgeColor(const TGLColor& value) {
  // The guard compares addresses, not colours: it only catches the object's own colour being
  // passed back in. Another colour object with equal values still marks the structure changed.
  if (&value == edgeColor_.get()) return;
  edgeColor_->Assign(&value);
  MarkStructureChanged();
}

void TGLDummyCube::SetVisibleAtRunTime(bool value) {
  if (value == visibleAtRunTime_) return;
  visibleAtRunTime_ = value;
  MarkStructureChanged();
}

void TGLDummyCube::SetAmalgamate(bool value) {
  if (value == amalgamate_) return;
  amalgamate_ = value;
  // Turning amalgamation on compiles nothing yet; the list is built at the next
  // DrawSelfAndChildren. Turning it off frees the list at once, and the style flag follows the
  // property in both directions.
  if (amalgamate_) {
    SetObjectStyle(ObjectStyle() + TGLObjectStyle{sfResetStatesAfter});
  } else {
    groupList_.DestroyHandle();
    SetObjectStyle(ObjectStyle() - TGLObjectStyle{sfResetStatesAfter});
  }
  MarkStructureChanged();
}

void TGLDummyCube::SetCamInvarianceMode(TGLCameraInvarianceMode value) {
  if (value == CamInvarianceMode()) return;
  TGLCameraInvariantObject::SetCamInvarianceMode(value);
  SignalChange(this);
}

void TGLDummyCube::Assign(const TPersistent* Source) {
  // Amalgamate and the visibility callback are not copied; the target keeps its own.
  if (const auto* other = dynamic_cast<const TGLDummyCube*>(Source)) {
    cubeSize_ = other->cubeSize_;
    edgeColor_->Assign(other->edgeColor_.get());
    visibleAtRunTime_ = other->visibleAtRunTime_;
    SignalChange(this);
  }
  TGLCameraInvariantObject::Assign(Source);
}

void TGLDummyCube::MarkStructureChanged() {
  // The amalgamated list holds the subtree as it was; it must be compiled again.
  if (amalgamate_) groupList_.DestroyHandle();
  TGLCameraInvariantObject::MarkStructureChanged();
}

TVector4f TGLDummyCube::HalfExtents() const {
  // The absolute value keeps the extents positive for a negative size: 2 and -2 both give 1 along
  // each axis.
  const float h = std::fabs(cubeSize_) * 0.5f;
  return {h, h, h, 0.0f};
}

TVector4f TGLDummyCube::CenterWorldPosition() const {
  const int count = ChildCount();
  if (count == 0) return WorldPosition();
  TVector4f sum{};
  // Each direct child counts once, however large its own subtree, and a child that is a dummy cube
  // with children answers with their mean in turn. Centres at x = 0 and x = 4 give 2.
  for (int i = 0; i < count; ++i) sum = Vec4Add(sum, Child(i)->CenterWorldPosition());
  return Vec4Scale(sum, 1.0f / static_cast<float>(count));
}

bool TGLDummyCube::RayHit(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) const {
  return false;
}

void TGLDummyCube::EmitGeometry(TRenderContextInfo& rci) {
  if (visibleAtRunTime_ || ComponentState().Contains(csDesigning))
    DrawDashedWireCube(rci, cubeSize_, edgeColor_->ColorVector());
}

void TGLDummyCube::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                       bool drawChildren) {
  // Asked before the display list is considered, so it can hide an already compiled subtree.
  // Returning false skips the children as well as the cube.
  if (onVisibilityDetermination_ && !onVisibilityDetermination_(this, rci)) return;
  // Display lists cannot be compiled inside one another, so a cube reached while an outer one is
  // compiling draws straight into the outer list. Its visibility callback then runs only when that
  // outer list is compiled.
  if (!amalgamate_ || rci.Amalgamating) {
    TGLCameraInvariantObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
    return;
  }
  // Handle 0 means there is no list: either none was built yet or MarkStructureChanged destroyed
  // it.
  if (groupList_.Handle() == 0) {
    groupList_.AllocateHandle();
    if (groupList_.Handle() == 0) {
      const std::string message = "Handle=0 for " + ClassName();
      RaiseAssertion(message);
    }
    // GL_COMPILE records without drawing; the glCallList at the end draws in the first frame as in
    // later ones.
    glNewList(groupList_.Handle(), GL_COMPILE);
    rci.Amalgamating = true;
    try {
      TGLCameraInvariantObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
    } catch (...) {
      // The flag must be cleared and the list closed before rethrowing, or later drawing would
      // still be recorded into it.
      rci.Amalgamating = false;
      glEndList();
      throw;
    }
    rci.Amalgamating = false;
    glEndList();
  }
  glCallList(groupList_.Handle());
}

// ---------------------------------------------------------------------------------------
// TGLDirectOpenGL

TGLDirectOpenGL::TGLDirectOpenGL(TComponent* AOwner) : TGLImmaterialSceneObject(AOwner) {
  SetObjectStyle(ObjectStyle() + TGLObjectStyle{sfDirectDraw, sfResetStatesAfter});
}

TGLBaseSceneObject* TGLDirectOpenGL::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLDirectOpenGL(AOwner);
}

void TGLDirectOpenGL::SetUseBuildList(bool value) {
  if (value == useBuildList_) return;
  useBuildList_ = value;
  if (useBuildList_)
    SetObjectStyle(ObjectStyle() - TGLObjectStyle{sfDirectDraw});
  else
    SetObjectStyle(ObjectStyle() + TGLObjectStyle{sfDirectDraw});
}

void TGLDirectOpenGL::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLDirectOpenGL*>(Source)) {
    // Goes through the setter so that the sfDirectDraw style changes together with the flag.
    SetUseBuildList(other->useBuildList_);
    onRender_ = other->onRender_;
    SetOnProgress(other->OnProgress());
  }
  TGLImmaterialSceneObject::Assign(Source);
}

void TGLDirectOpenGL::EmitGeometry(TRenderContextInfo& rci) {
  // Without a callback nothing is emitted and the texture coordinate mapping is left alone.
  if (!onRender_) return;
  MapTexCoordToMain();
  onRender_(this, rci);
}

// ---------------------------------------------------------------------------------------

void DrawDashedWireCube(TRenderContextInfo& rci, float size, const TVector4f& color) {
  const float h = 0.5f * size;
  // Blending, the enable switches, colour material, line state and the current colour are all
  // changed below, and each belongs to one of these groups.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT |
               GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineStipple(1, 0xCCCC);
  glLineWidth(1.0f);
  rci.States->ResetMaterialColors();
  // The tracked material property is chosen before tracking is enabled; the other way round, the
  // current colour would first be written into whichever property was selected before.
  glColorMaterial(GL_FRONT, GL_EMISSION);
  glEnable(GL_COLOR_MATERIAL);
  glColor4fv(color.Data());
  // Ten vertices in one strip trace nine edges: the four around +X, one across, three of -X and
  // one back.
  glBegin(GL_LINE_STRIP);
  glVertex3f(h, -h, -h);
  glVertex3f(h, h, -h);
  glVertex3f(h, h, h);
  glVertex3f(h, -h, h);
  glVertex3f(h, -h, -h);
  glVertex3f(-h, -h, -h);
  glVertex3f(-h, -h, h);
  glVertex3f(-h, h, h);
  glVertex3f(-h, h, -h);
  glVertex3f(h, h, -h);
  glEnd();
  // The three edges the strip could not reach without retracing, which makes twelve.
  glBegin(GL_LINES);
  glVertex3f(h, h, h);
  glVertex3f(-h, h, h);
  glVertex3f(-h, -h, -h);
  glVertex3f(-h, h, -h);
  glVertex3f(h, -h, h);
  glVertex3f(-h, -h, h);
  glEnd();
  glPopAttrib();
}

}  // namespace WaterBasin
